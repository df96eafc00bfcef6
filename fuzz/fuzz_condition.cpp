// A task condition from hostile bytes, translated to Java without a task and
// for a task whose parameters have each Java type, as the Java build does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "generation/zqrjconditionparser.h"
#include "model/zqr/zqrmodel.h"

namespace {

const char *const TypedTask = R"(<ZQR VER="1.0" MAXID="20"><PROCS><PROC OID="PROC1" NAME="P">
<INBOX><PARAM OID="PARAM1" NAME="a" TYPE="int"/><PARAM OID="PARAM2" NAME="s" TYPE="String"/></INBOX>
<TASKS><ACTIVITY OID="ACTIVITY1" NAME="T"><INBOX><PARAM OID="PARAM3" NAME="b" TYPE="boolean"/>
<PARAM OID="PARAM4" NAME="c" TYPE="char"/><PARAM OID="PARAM5" NAME="d" TYPE="double"/></INBOX>
<OUTBOX><PARAM OID="PARAM6" NAME="n" TYPE="long"/></OUTBOX></ACTIVITY></TASKS></PROC></PROCS>
<PROGRAMS/><RESOURCES/></ZQR>)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TZQRDataModel *model = [] {
    RegisterDataClasses();
    auto *m = new TZQRDataModel;
    if (!m->SetXML(TypedTask)) std::abort();
    return m;
  }();
  const std::string condition(reinterpret_cast<const char *>(data), size);

  TZQRJConditionParser plain;
  plain.Translate(condition);
  plain.DeclareParameters();

  pugi::xml_node process = model->FindNodeByOID("PROC1");
  TZQRJConditionParser typed;
  typed.SetTask(model, process, model->FindNodeByOID("ACTIVITY1"));
  typed.Translate(condition);
  typed.DeclareParameters();
  return 0;
}
