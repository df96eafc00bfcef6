#include "zqrgenerator_explosive.h"

#include <cstring>

#include "model/base/utils.h"
#include "model/check/zqrchecker.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"

namespace {

bool IsTag(pugi::xml_node n, const char *tag) {
  return n && n.type() == pugi::node_element && std::strcmp(n.name(), tag) == 0;
}

std::string Attr(pugi::xml_node n, const char *name) { return GetStrAttr(n, name); }

// Whether the parameter element holds a list type.
bool IsListParam(const TDataObjectPtr &param) { return param && IsListTypeText(param->Str("TYPE")); }

} // namespace

TZQRGeneratorExplosive::TZQRGeneratorExplosive(int level) : TZQRGenerator(level) {
  SetUniqueNames(false);
  SetDescComments(false);
}

void TZQRGeneratorExplosive::WorkFor(bool uniqueNames, const std::string &uniqueSuffix,
                                     TZQRGenerator *interfaceSink, TZQRGeneratorDFW *ownerFlow) {
  FUniqueNames = uniqueNames;
  FUniqueSuffix = uniqueSuffix;
  FInterfaceSink = interfaceSink ? interfaceSink : this;
  FOwnerFlow = ownerFlow;
}

std::string TZQRGeneratorExplosive::GenExplosiveTask(TDataObject *task) {
  return task && task->Valid() ? GenExplosiveTask(task->Model(), task->Node()) : std::string();
}

std::string TZQRGeneratorExplosive::GenExplosiveTask(TDataModel *model, pugi::xml_node task) {
  if (!model || !task) return {};
  const bool activity = IsTag(task, "ACTIVITY");
  if (!activity && !IsTag(task, "SUBPROC")) return {};
  BindDocument(model);
  pugi::xml_node reference = TaskReference(task);
  pugi::xml_node process = task.parent().parent();
  if (!reference || !IsTag(process, "PROC")) return {};

  // The bindings of the task's own process: the owner's data-flow generator
  // when it is set to that process, else a private one.
  TZQRGeneratorDFW privateFlow;
  TZQRGeneratorDFW *flow = FOwnerFlow;
  if (!flow || flow->ProcessNode() != process) {
    privateFlow.SetProcessNode(model, process);
    flow = &privateFlow;
  }

  const std::string taskOID = Attr(task, "OID");
  const std::string taskName = Attr(task, "NAME");
  FInputDecls.clear();
  FOutputDecls.clear();
  FForEachInputs.clear();
  FForEachStores.clear();
  FInnerInputs.clear();
  FInnerStores.clear();

  // Each parameter of the box with its separator in a list of them, and
  // whether the other end of its first binding (into an input, out of an
  // output) is a list.
  auto eachParam = [&](const char *box, bool input, auto add) {
    bool first = true;
    for (pugi::xml_node p = reference.child(box).child("PARAM"); p; p = p.next_sibling("PARAM")) {
      const std::string n = Attr(p, "NAME");
      const std::string type = Attr(p, "TYPE");
      const std::string pid = Attr(p, "OID");
      bool list = false;
      for (size_t i : input ? flow->BindingsInto(taskOID) : flow->BindingsFrom(taskOID))
        if ((input ? flow->Binding(i).DestPID : flow->Binding(i).SrcPID) == pid) {
          TZQRBinding *binding = flow->BindingObject(i);
          list = IsListParam(input ? ZQRChecker().GetBindingSrcParam(binding)
                                   : ZQRChecker().GetBindingDestParam(binding));
          break;
        }
      const std::string sep = first ? "" : ", ";
      first = false;
      add(sep, n, type, list);
    }
  };
  // Inputs: a list mark where the value bound to the input is a list.
  eachParam("INBOX", true, [&](const std::string &sep, const std::string &n, const std::string &type, bool list) {
    FInputDecls += Fmt("%s%s : %s%s", sep, n, type, list ? " [ ]" : "");
    FInnerInputs += Fmt("%s%s = PROC.%s", sep, n, n);
    FForEachInputs += Fmt("%s%s = THIS.%s%s", sep, n, n, list ? "[i]" : "");
  });
  // Outputs: a list mark where the output is bound to a list.
  eachParam("OUTBOX", false, [&](const std::string &sep, const std::string &n, const std::string &type, bool list) {
    FOutputDecls += Fmt("%s%s : %s%s", sep, n, type, list ? " [ ]" : "");
    FInnerStores += Fmt("%s%s > %s", sep, n, n);
    FForEachStores += Fmt("%s%s > %s%s", sep, n, n, list ? "[i]" : "");
  });

  const std::string unitName = taskName + "_unit";
  const std::string inputs = ParamValues(reference, "INBOX");
  const std::string outputs = ParamValues(reference, "OUTBOX");
  // The unit's whiteboard and tasks: one program call, or the called process inline.
  std::string whiteboard, tasks;
  if (activity) {
    whiteboard = outputs;
    tasks = Fmt("\t\t\t\tPROGRAM A_%s : %s\n\t\t\t\t( %s )\n\t\t\t\tSTORE ( %s )\n\t\t\t\t(\n"
                "\t\t\t\t\tACT initial(STARTUP),\n\t\t\t\t\tCOND TRUE\n\t\t\t\t);\n",
                taskName, ProgramName(Attr(reference, "NAME")), FInnerInputs, FInnerStores);
  } else {
    // The called process runs inline, with its own data flow.
    FDFW->SetProcessNode(model, reference);
    whiteboard = FDFW->GenWhiteboard();
    if (!whiteboard.empty() && !outputs.empty())
      whiteboard += ", " + outputs;
    else if (whiteboard.empty())
      whiteboard = outputs;
    pugi::xml_node calledTasks = reference.child("TASKS");
    for (pugi::xml_node t = calledTasks.child("ACTIVITY"); t; t = t.next_sibling("ACTIVITY")) tasks += GenActivity(t);
    for (pugi::xml_node t = calledTasks.child("SUBPROC"); t; t = t.next_sibling("SUBPROC")) tasks += GenSubProc(t);
    FDFW->SetProcessNode(nullptr, pugi::xml_node());
  }
  const std::string unit =
      Fmt("\t\tEXECUNIT %s\n\t\t( %s )\n\t\tRETURNS ( %s )\n\t\t(\n\t\t\tWHITEBOARD ( %s ),\n"
          "\t\t\tCOMPENSATION SYSTEM,\n\t\t\tROLLBACK SYSTEM,\n\t\t\tRESTART NOT-RESTARTABLE\n\t\t\tTASKS\n"
          "%s\n\t\t\tEND TASKS\n\t\t)\n",
          unitName, inputs, outputs, whiteboard, tasks);

  // The loop runs over the input that the explosive binding feeds.
  std::string loopParam;
  long explosive = flow->FirstExplosiveInto(taskOID);
  if (explosive >= 0) {
    TDataObjectPtr param = ZQRChecker().GetBindingDestParam(flow->BindingObject(static_cast<size_t>(explosive)));
    if (param) loopParam = (GetIntAttr(flow->Binding(static_cast<size_t>(explosive)).Node, "DESTTYP", 0) != 0 ? "SYS." : "") +
                           param->Str("NAME");
  }
  std::string loop = Fmt("FOREACH i FROM 1 TO THIS.%s.length()\n\t\t(\n\t\t\t%s[i]:%s\n\t\t\t\t( %s )\n"
                         "\t\t\t\tSTORE ( %s )\n\t\t)\n",
                         loopParam, unitName, unitName, FForEachInputs, FForEachStores);

  return Fmt("\n\tPARALLEL %s\n\t\t( %s )\n\t\tRETURNS ( %s )\n\t\tWHITEBOARD ( %s ),\n\t\tCOMPENSATION SYSTEM,\n"
             "\t\tROLLBACK SYSTEM,\n\t\tRESTART NOT-RESTARTABLE\n\n%s\n\t\t%s\n\tEND PARALLEL\n",
             taskName, FInputDecls, FOutputDecls, FOutputDecls, unit, loop);
}
