// A settings file from hostile bytes: the store loads it, every setting is
// read, and every layout runs on a small view with the layout settings it
// holds (so a round count or separation from the file cannot hang or break a
// layout). The store is saved and must load again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "model/check/zqrchecker.h"
#include "model/settings/layoutprops.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"
#include "views/layout/layoutfactory.h"
#include "views/layout/layoutview_model.h"

namespace fs = std::filesystem;

namespace {

// The view packs many cases into a few boxes: a nested box, a group with an inner arrow and one
// crossing its border, a cycle through RBOX1, RBOX4 and RBOX5, and arrows with two, one or no
// control points. Group membership is written twice, in GROUPMEMBERS and in each TOPLEVELGROUP, so
// change both together.
const char *const SmallView = R"(<ZQR VER="1.0" MAXID="50"><PROCS><PROC OID="PROC1" NAME="P"><VIEWS>
<VIEW OID="VIEW1" NAME="ControlFlow"><BOXES>
<RBOX OID="RBOX1" TYPE="0" X="-1" Y="0.5" DX="2" DY="1"><BOXES><RBOX OID="RBOX6" TYPE="4" X="0.5" Y="-0.25" DX="0.5" DY="0.25"/></BOXES></RBOX>
<RBOX OID="RBOX2" TYPE="0" X="4" Y="5.5" DX="2" DY="1" TOPLEVELGROUP="ELEMENTGROUP1"/>
<RBOX OID="RBOX3" TYPE="1" X="9" Y="-2.5" DX="2" DY="1" TOPLEVELGROUP="ELEMENTGROUP1"/>
<RBOX OID="RBOX4" TYPE="0" X="0" Y="-8" DX="3" DY="1"/>
<RBOX OID="RBOX5" TYPE="2" X="12" Y="3" DX="1" DY="1"/>
</BOXES><ARROWS>
<ARROW OID="ARROW1" ID1="RBOX1" ID2="RBOX2" CONTROLPOINTS="1 2 3 4"/>
<ARROW OID="ARROW2" ID1="RBOX2" ID2="RBOX3" TOPLEVELGROUP="ELEMENTGROUP1"/>
<ARROW OID="ARROW3" ID1="RBOX1" ID2="RBOX4" CONTROLPOINTS="7 7 8 8"/>
<ARROW OID="ARROW4" ID1="RBOX4" ID2="RBOX5" CONTROLPOINTS="2 -6"/>
<ARROW OID="ARROW5" ID1="RBOX5" ID2="RBOX1"/>
</ARROWS><ELEMENTGROUPS>
<ELEMENTGROUP OID="ELEMENTGROUP1" X="3.5" Y="6" DX="8" DY="9" GROUPMEMBERS="RBOX2 RBOX3 ARROW2"/>
</ELEMENTGROUPS></VIEW></VIEWS></PROC></PROCS><PROGRAMS/><RESOURCES/></ZQR>)";

// The body is empty because the work lies in evaluating the argument, which calls the getter. The
// template accepts whatever type a getter returns.
template <class T>
void Read(const T &) {}

// The getters are listed by hand, so a new setting is exercised only once it is added here.
void ReadEverySetting(const TOptionsDataObject &o) {
  Read(o.GetCommTimeout()), Read(o.GetConfirmLogout()), Read(o.GetHelpFileName()), Read(o.GetISDClientPort());
  Read(o.GetJavacPath()), Read(o.GetKVCPassword()), Read(o.GetKVCUser()), Read(o.GetLayLayerSep());
  Read(o.GetLayMaxCrossIter()), Read(o.GetLayMaxSpringIter()), Read(o.GetLayMoveParamNodes());
  Read(o.GetLayMoveSingleParamNodes()), Read(o.GetLayNodeSep()), Read(o.GetLayRotationAngle());
  Read(o.GetLaySpecialRanking()), Read(o.GetLayStratCptsRemoval()), Read(o.GetLayStratEdgeStraightening());
  Read(o.GetLayStratHierarchyAlignment()), Read(o.GetLayStretchAmount()), Read(o.GetLayStretchHorizontal());
  Read(o.GetLayStretchVertical()), Read(o.GetMaxRecentFiles()), Read(o.GetOptionsPageIndex());
  Read(o.GetOverwriteAccessArgs()), Read(o.GetPainterSPTX()), Read(o.GetPainterSTPX()), Read(o.GetPecPort());
  Read(o.GetPecSshCommand()), Read(o.GetPecSshPath()), Read(o.GetPecUser()), Read(o.GetRecentFiles());
  Read(o.GetRecentProcessFiles()), Read(o.GetRecentResourceFiles()), Read(o.GetRememberPassword());
  Read(o.GetResLiveAccessMode()), Read(o.GetResLiveDownload()), Read(o.GetResLiveLoad());
  Read(o.GetResLiveLoadFileName()), Read(o.GetRuntimeClientPort()), Read(o.GetSSLCAFile()), Read(o.GetSSLCertFile());
  Read(o.GetSSLEnable()), Read(o.GetSSLKeyFile()), Read(o.GetSSLSettings()), Read(o.GetSelectionColor());
  Read(o.GetServerAddressIndex()), Read(o.GetServerAddresses()), Read(o.GetShowCheckResults());
  Read(o.GetShowDesignTab()), Read(o.GetShowServerErrors()), Read(o.GetShowXMLTab()), Read(o.GetShowZQRTab());
  Read(o.GetUddiCommand()), Read(o.GetUddiDir()), Read(o.GetUddiRegistryURL()), Read(o.GetVDRClassPath());
  Read(o.GetVDRConfigFile()), Read(o.GetVDRDir()), Read(o.GetVDREnabled()), Read(o.GetViewToolText());
  Read(o.GetWSDLHistory()), Read(o.GetWSDLURL()), Read(o.GetZQRGenDescComments()), Read(o.GetZQRGenLevel());
  Read(o.GetZQRGenUniqueProgNames()), Read(o.GetZavroctlCommandIndex()), Read(o.GetZavroctlCommands());
  Read(o.IsPecLoginIncomplete());
  Read(o.LoadFormPlacement("TMainForm", TFormPlacement{}));
  // Only EOptionsError from this one getter is accepted. Any other exception leaves the function
  // uncaught and ends the run as a crash.
  try {
    Read(o.GetZavroctlCommand());
  } catch (const EOptionsError &) {
    // "Empty zavroctl command" is the documented answer.
  }
}

// The model is new for each call, but the layouts share one view, so each starts from the
// positions the previous one left.
void LayOutWith(TOptionsDataObject *options) {
  TZQRDataModel model;
  // The text is fixed, so a failed load means SmallView itself is broken, not that the input was
  // bad.
  if (!model.SetXML(SmallView)) std::abort();
  TZQRChecker checker;
  // The scope holds the address of the checker and is declared after it, so it is destroyed first.
  TZQRCheckerScope scope{&checker};
  auto view = As<TZQRView>(model.ObjectForNode(model.FindNodeByOID("VIEW1")));
  int n = 0;
  for (const std::string &tag : layout::RegisteredLayoutTags()) {
    // Each layout gets fresh parameters backed by the loaded options. The three setters then vary
    // orientation, selection mode and flip axis by position in the list: the sixth tag has n = 5,
    // giving 1, 0 and 1.
    TLayoutPropertyObject params(options);
    params.SetOrientation(n % 4);
    params.SetSelectionMode(n % 5);
    // The increment must stay in the last setter, so that all three see the same n.
    params.SetFlipDirection(n++ % 2);
    layout::ApplyLayoutToView(*view, tag, &params);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RegisterDataClassesOnce();
  // The process id keeps fuzzers running side by side off each other's file. Runs within one
  // process reuse the path.
  static const fs::path file = fs::temp_directory_path() / ("vdr_fuzz_settings_" + std::to_string(::getpid()) + ".ini");
  {
    // Binary mode keeps the input bytes unchanged and truncation drops the previous input. The
    // block closes the stream, so the data is written out before the store opens the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
  {
    TOptionsDataModel store(file.string());
    ReadEverySetting(*store.Options());
    LayOutWith(store.Options());
  }  // saved here
  {
    // This reads what the first store saved when its block ended, so the two stores must not share
    // a block.
    TOptionsDataModel again(file.string());
    ReadEverySetting(*again.Options());
  }
  std::error_code ec;
  // Removal comes after both blocks because a store writes its file when it is destroyed. The
  // error code overload keeps a failed removal from throwing.
  fs::remove(file, ec);
  fs::remove(file.string() + "~", ec);
  return 0;
}
