/*
 * Turns single data-flow bindings into Java statements that copy or store values between memory
 * addresses. Each address is a context (the process or a named task) followed by a box and a
 * parameter name, and SourceAddress and DestAddress supply the last two, sending names that begin
 * with "SYS." to the system box. An empty string means that a binding needs no statement at this
 * place.
 */
#include "zqrcompiler_dataflow.h"

#include <cstring>

#include "model/base/utils.h"
#include "model/zqr/zqrprocess.h"

// The attribute to follow depends on the element's tag. The node found must also carry the
// expected tag, so an ACTIVITY whose id leads to a PROC counts as having no reference.
pugi::xml_node JavaTaskReference(TDataModel *model, pugi::xml_node task) {
  if (!model || !task) return {};
  const char *tag = task.name();
  const char *attr = nullptr, *want = nullptr;
  if (std::strcmp(tag, "ACTIVITY") == 0) {
    attr = "PROGRAMID";
    want = "PROGRAM";
  } else if (std::strcmp(tag, "SUBPROC") == 0) {
    attr = "PROCESSID";
    want = "PROC";
  } else {
    return {};
  }
  std::string oid = GetStrAttr(task, attr);
  if (oid.empty()) return {};
  pugi::xml_node ref = model->FindNodeByOID(oid);
  return ref && std::strcmp(ref.name(), want) == 0 ? ref : pugi::xml_node();
}

TZQRJDataflowCompiler::TZQRJDataflowCompiler() { SetSeparator(std::string()); }

// The given box is ignored for system parameters: SYS.x always reads from Box.System under the
// name x, the four characters of the prefix being cut off.
std::string TZQRJDataflowCompiler::SourceAddress(const std::string &box, const std::string &param) {
  if (param.rfind("SYS.", 0) == 0) return Fmt("Box.System,\"%s\"", param.substr(4));
  return Fmt("%s,\"%s\"", box, param);
}

// SYS.Program has to be tested before the general prefix, since its address uses the constant
// Box.Prog instead of a quoted name.
std::string TZQRJDataflowCompiler::DestAddress(const std::string &param) {
  if (param == "SYS.Program") return "Box.System,Box.Prog";
  if (param.rfind("SYS.", 0) == 0) return Fmt("Box.System,\"%s\"", param.substr(4));
  return Fmt("Box.Input,\"%s\"", param);
}

// The target context comes from FTask, so the current task must be set before this is called.
std::string TZQRJDataflowCompiler::ConstInput(TZQRBinding *binding, const std::string &destParam) {
  // Other constants are set up with the task's parameters.
  if (destParam != "SYS.Program" || !binding) return {};
  return Fmt("  Memory.Store(MakeAddress(Context_TASK_%s,%s),\"%s\");\n", GetStrAttr(FTask, "NAME"),
             "Box.System,Box.Prog", JavaEscape(binding->GetConstValue()));
}

std::string TZQRJDataflowCompiler::TaskInput(TZQRBinding *, const std::string &destTask, const std::string &a,
                                             const std::string &b, const std::string &c) {
  // Here b tells where the value comes from: the whiteboard, the process, or else a task of that
  // name. With destTask B, a = x, b = A and c = y, output y of task A is copied to input x of task
  // B.
  if (b == "WB") return {};
  std::string context = b == "PROC" ? std::string("Context_PROC") : "Context_TASK_" + b;
  std::string source = SourceAddress(b == "PROC" ? "Box.Input" : "Box.Output", c);
  return Fmt("  Memory.Copy(MakeAddress(%s,%s),MakeAddress(Context_TASK_%s,%s));\n", context, source, destTask,
             DestAddress(a));
}

std::string TZQRJDataflowCompiler::WhiteboardInput(TZQRBinding *, const std::string &, const std::string &) {
  return {};
}

std::string TZQRJDataflowCompiler::Store(TZQRBinding *binding, const std::string &srcTask, const std::string &a,
                                         const std::string &b, const std::string &c) {
  if (b != "WB")
    return Fmt("  Memory.Copy(MakeAddress(Context_TASK_%s,%s),MakeAddress(Context_PROC,Box.Output,\"%s\"));\n", srcTask,
               SourceAddress("Box.Output", a), c);
  // A member of a fan-in group that a process input also feeds: the value
  // goes straight to the binding's own target.
  TZQRBindingEnds ends;
  // The arguments name only the whiteboard as target, so the real destination has to be solved
  // from the binding. If that fails, no statement is written.
  if (!binding || !ZQRChecker().SolveBinding(binding, ends)) return {};
  return Fmt("  Memory.Copy(MakeAddress(Context_TASK_%s,%s),MakeAddress(Context_TASK_%s,%s));\n", srcTask,
             SourceAddress("Box.Output", a), ends.DestTask, DestAddress(ends.DestParam));
}

std::string TZQRJDataflowCompiler::WhiteboardStore(TZQRBinding *, const std::string &srcTask,
                                                   const std::string &srcParam, const std::string &destTask,
                                                   const std::string &destParam) {
  // Copies straight from the producing task to the consuming one, with no whiteboard address in
  // between.
  return Fmt("  Memory.Copy(MakeAddress(Context_TASK_%s,%s),MakeAddress(Context_TASK_%s,%s));\n", srcTask,
             SourceAddress("Box.Output", srcParam), destTask, DestAddress(destParam));
}

std::string TZQRJDataflowCompiler::QuoteName(const std::string &) { return {}; }

std::string TZQRJDataflowCompiler::ProcessStore(TZQRBinding *, const std::string &srcParam,
                                                const std::string &destParam) {
  // Both ends lie in the process context, and both names are quoted as given, without the special
  // treatment of "SYS." names.
  return Fmt("  Memory.Copy(MakeAddress(Context_PROC,Box.Input,\"%s\"),MakeAddress(Context_PROC,Box.Output,\"%s\"));\n",
             srcParam, destParam);
}
