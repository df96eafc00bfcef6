/*
 * Builds, for each process, one string holding an XML declaration, a WSDL description and a
 * process definition. GenProcess clears the per-process fields, indexes the control-flow arrows
 * and hands the process to FDataFlow before it visits a task. TaskDefinition returns a task's
 * element and, on the side, fills FNamespaces and FImports, so the enclosing element can be put
 * together only after the last task. The overrides of TKeldaGenDataFlow supply the dependency
 * elements and return empty text for the bindings that have no counterpart in the export.
 */
#include "keldagen.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "model/base/utils.h"
#include "model/doc/dataxml.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"
#include "zqrcompiler_dataflow.h"

namespace {

std::string Attr(pugi::xml_node n, const char *name) { return GetStrAttr(n, name); }

// The process name goes in unescaped; GenProcess escapes the whole URI when it becomes an
// attribute value.
std::string NamespaceURI(const std::string &process) { return KeldaNamespaceBase + process + ".wsdl"; }

} // namespace

// ---------------------------------------------------------------- data flow

TKeldaGenDataFlow::TKeldaGenDataFlow() {
  // Dependencies are elements of their own: nothing between them.
  SetSeparator(std::string());
}

// A constant has no source task or process to name, so it yields no element.
std::string TKeldaGenDataFlow::ConstInput(TZQRBinding *, const std::string &) { return {}; }

std::string TKeldaGenDataFlow::TaskInput(TZQRBinding *, const std::string &, const std::string &a,
                                         const std::string &b, const std::string &c) {
  // A process input, also when it reaches the task through the whiteboard.
  const bool fromProcess = b == "PROC" || b == "WB";
  // For b "PROC" or "WB" the source is the process itself with message type input; for b "Load" it
  // is the task Load with message type output.
  std::string source = fromProcess ? GetStrAttr(ProcessNode(), "NAME") : b;
  return Fmt("<dataDependency source=\"%s\" sourceMessageType=\"%s\" sourcePartName=\"%s\" sinkPartName=\"%s\"/>",
             TKeldaGenerator::AttrEscape(source), fromProcess ? "input" : "output", TKeldaGenerator::AttrEscape(c),
             TKeldaGenerator::AttrEscape(a));
}

std::string TKeldaGenDataFlow::WhiteboardInput(TZQRBinding *, const std::string &, const std::string &) { return {}; }

std::string TKeldaGenDataFlow::Store(TZQRBinding *, const std::string &srcTask, const std::string &a,
                                     const std::string &b, const std::string &c) {
  // Only stores into the process's outputs are output dependencies.
  if (b == "WB") return {};
  // Output part a of the task feeds output part c of the process. The element names no sink, only
  // the sink's message type and part.
  return Fmt("<dataDependency source=\"%s\" sourceMessageType=\"output\" sourcePartName=\"%s\" "
             "sinkMessageType=\"output\" sinkPartName=\"%s\"/>",
             TKeldaGenerator::AttrEscape(srcTask), TKeldaGenerator::AttrEscape(a), TKeldaGenerator::AttrEscape(c));
}

std::string TKeldaGenDataFlow::WhiteboardStore(TZQRBinding *, const std::string &, const std::string &,
                                               const std::string &, const std::string &) {
  return {};
}

// Names stay as they are because TaskInput and Store escape them with AttrEscape; quotes added
// here would end up inside the attribute values.
std::string TKeldaGenDataFlow::QuoteName(const std::string &name) { return name; }

// ---------------------------------------------------------------- generator

std::string TKeldaGenerator::AttrEscape(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of an entity just written is not escaped a second
  // time.
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    // Line breaks and tabs are written as character references, since an XML parser turns literal
    // ones in an attribute value into spaces.
    case '\n': out += "&#10;"; break;
    case '\r': out += "&#13;"; break;
    case '\t': out += "&#9;"; break;
    default: out += c;
    }
  }
  return out;
}

std::string TKeldaGenerator::TagText(const std::string &text, const std::string &name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  // A plain text search, not XML parsing: an opening tag with attributes is not found, and
  // entities in the result stay undecoded.
  size_t start = text.find(open);
  if (start == std::string::npos) return {};
  start += open.size();
  size_t end = text.find(close, start);
  if (end == std::string::npos) return {};
  return text.substr(start, end - start);
}

std::string TKeldaGenerator::Generate() {
  // Cleared before the validity check, so ProcessTexts is empty after a call without a usable
  // root.
  FTexts.clear();
  if (!FRoot || !FRoot->Valid()) return {};
  std::string out;
  for (pugi::xml_node p = FRoot->Node().child("PROCS").child("PROC"); p; p = p.next_sibling("PROC")) {
    FTexts.push_back(GenProcess(p));
    out += FTexts.back();
  }
  // The data flow keeps no model or process node from this run.
  FDataFlow.SetProcessNode(nullptr, pugi::xml_node());
  return out;
}

std::string TKeldaGenerator::InputDependencies(pugi::xml_node task) {
  std::string out;
  // Looked up with find, because the index operator would add an empty entry for a task without
  // arrows.
  auto in = FIncoming.find(Attr(task, "OID"));
  if (in != FIncoming.end())
    for (const auto &[source, type] : in->second)
      out += Fmt("<dependency source=\"%s\" sourceMessageType=\"%s\"/>", AttrEscape(source),
                 type == 0 ? "input" : "fault");
  return out + FDataFlow.GenTaskInputs(task);
}

// Arrows join boxes of the view, not tasks, so ID1 and ID2 are first translated through each box's
// REF. Must run after FView is set and before the first TaskDefinition.
void TKeldaGenerator::IndexArrows() {
  FIncoming.clear();
  if (!FView) return;
  std::unordered_map<std::string, std::string> boxRef;
  // If two boxes share an OID, emplace keeps the first.
  for (pugi::xml_node b = FView.child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
    boxRef.emplace(Attr(b, "OID"), Attr(b, "REF"));
  for (pugi::xml_node a = FView.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW")) {
    auto to = boxRef.find(Attr(a, "ID2"));
    // Without a known target box there is no task to file the arrow under, so it is dropped.
    if (to == boxRef.end()) continue;
    auto from = boxRef.find(Attr(a, "ID1"));
    // An unknown source box does not drop the arrow: it is recorded with the name read from an
    // empty node.
    pugi::xml_node source = from == boxRef.end() ? pugi::xml_node() : FRoot->Model()->FindNodeByOID(from->second);
    FIncoming[to->second].emplace_back(Attr(source, "NAME"), GetIntAttr(a, "TYPE", 0));
  }
}

std::string TKeldaGenerator::TaskDefinition(pugi::xml_node task) {
  TDataModel *model = FRoot->Model();
  pugi::xml_node ref = JavaTaskReference(model, task);
  const std::string name = Attr(task, "NAME");
  if (std::strcmp(task.name(), "SUBPROC") == 0) {
    // An unresolved reference falls back to the name stored on the task itself.
    std::string called = ref ? Attr(ref, "NAME") : Attr(task, "PROCESS");
    std::string import = Fmt("<import name=\"%s\" location=\"\"/>", AttrEscape(called));
    // Two calls of the same process give one import. The search uses the whole element with its
    // closing quote, so "Pay" is not taken for present because "PayAll" is.
    if (FImports.find(import) == std::string::npos) FImports += import;
    return Fmt("<processDefinition name=\"%s\" definition=\"%s\"><inputDependencies>%s</inputDependencies>"
               "</processDefinition>",
               AttrEscape(name), AttrEscape(called), InputDependencies(task));
  }
  std::string location, service, operation;
  // The first SOAP method decides. With no reference or no such method, the three strings stay
  // empty and the element is still written.
  for (pugi::xml_node m = ref.child("ACCESS").child("METHOD"); m; m = m.next_sibling("METHOD"))
    if (Attr(m, "SYS") == "SOAP") {
      std::string cmd = Attr(m, "CMD");
      location = TagText(cmd, "WSDLLOCATION");
      service = TagText(cmd, "SERVICE");
      operation = TagText(cmd, "OPERATION");
      break;
    }
  std::string portType = service;
  // A prefix only for a service with a location: an empty namespace URI
  // cannot be bound to a prefix.
  if (ref && !location.empty()) {
    // The index operator creates an empty entry on first use, so empty means not yet declared.
    // Later tasks with the same program reuse the prefix and add no second declaration.
    std::string &prefix = FPrefixes[Attr(ref, "OID")];
    if (prefix.empty()) {
      // "ws_" + the program name, made a valid XML name and unique.
      std::string base = "ws_" + Attr(ref, "NAME");
      // A program "Get Rate" gives "ws_Get_Rate". The cast is needed because isalnum is undefined
      // for negative char values.
      for (char &c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') c = '_';
      prefix = base;
      // Replacing characters can make two names equal: after "Get Rate", a program "Get_Rate" gets
      // "ws_Get_Rate_2".
      for (int n = 2; std::find(FDeclared.begin(), FDeclared.end(), prefix) != FDeclared.end(); ++n)
        prefix = base + "_" + std::to_string(n);
      FDeclared.push_back(prefix);
      FNamespaces += Fmt(" xmlns:%s=\"%s\"", prefix, AttrEscape(location));
    }
    portType = prefix + ":" + service;
  }
  return Fmt("<taskDefinition name=\"%s\" portType=\"%s\" operation=\"%s\"><inputDependencies>%s</inputDependencies>"
             "</taskDefinition>",
             AttrEscape(name), AttrEscape(portType), AttrEscape(operation), InputDependencies(task));
}

std::string TKeldaGenerator::GenProcess(pugi::xml_node process) {
  FProcess = process;
  FNamespaces.clear();
  FDeclared.clear();
  FPrefixes.clear();
  FImports.clear();
  FOutputDependencies.clear();
  FView = pugi::xml_node();
  // The first matching view is used. Without one FView stays empty, and the tasks get no control
  // dependencies.
  for (pugi::xml_node v = process.child("VIEWS").child("VIEW"); v; v = v.next_sibling("VIEW"))
    if (IsControlFlowViewName(Attr(v, "NAME"))) {
      FView = v;
      break;
    }
  IndexArrows();
  FDataFlow.SetProcessNode(FRoot->Model(), process);
  FDataFlow.GenWhiteboard();

  std::string tasks;
  // Activities come before sub-processes, whatever their order in the document.
  for (const char *tag : {"ACTIVITY", "SUBPROC"})
    for (pugi::xml_node t = process.child("TASKS").child(tag); t; t = t.next_sibling(tag)) {
      tasks += TaskDefinition(t);
      FOutputDependencies += FDataFlow.GenTaskStores(t);
    }

  // Both values are escaped here once; the format calls below insert them as they are.
  const std::string name = AttrEscape(Attr(process, "NAME"));
  const std::string ns = AttrEscape(NamespaceURI(Attr(process, "NAME")));
  std::string wsdl = "<?xml version=\"1.0\" ?>\n\n";
  wsdl += Fmt("<definitions name=\"%s\" targetNamespace=\"%s\" xmlns:tns=\"%s\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
              "xmlns=\"http://schemas.xmlsoap.org/wsdl/\">",
              name, ns, ns);
  for (const char *box : {"INBOX", "OUTBOX"}) {
    // A process "Order" gets the messages "OrderInput" and "OrderOutput", the names that the
    // operation below refers to.
    wsdl += Fmt(std::strcmp(box, "INBOX") == 0 ? "<message name=\"%sInput\">" : "<message name=\"%sOutput\">", name);
    for (pugi::xml_node p = process.child(box).child("PARAM"); p; p = p.next_sibling("PARAM"))
      wsdl += Fmt("<part name=\"%s\" type=\"%s\"/>", AttrEscape(Attr(p, "NAME")), AttrEscape(Attr(p, "TYPE")));
    wsdl += "</message>";
  }
  wsdl += Fmt("<portType name=\"%sPortType\">", name);
  wsdl += Fmt("<operation name=\"%s\">", name);
  wsdl += Fmt("<input message=\"%sInput\"/>", name);
  wsdl += Fmt("<output message=\"%sOutput\"/>", name);
  wsdl += "</operation></portType></definitions>";

  // FNamespaces is complete only now that all tasks are done. Each of its declarations starts with
  // a space, so it can be appended directly.
  std::string attributes = "logicalHost=\"ws:server1\" xmlns:ws=\"" + ns + "\"" + FNamespaces +
                           " xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\""
                           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
  return Fmt("%s<processDefinition name=\"%s\" portType=\"%sPortType\" operation=\"%s\" %s>%s<subprocesses>%s"
             "</subprocesses><outputDependencies>%s</outputDependencies></processDefinition>",
             wsdl, name, name, name, attributes, FImports, tasks, FOutputDependencies);
}

std::string ExportKeldaProcesses(TDataObject *root) {
  TKeldaGenerator generator(root);
  return PrettyPrintXML(generator.Generate());
}
