#include "zqrjcompiler.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "model/base/dbg.h"
#include "model/base/javaliteral.h"
#include "model/base/utils.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"

namespace {

std::string Attr(pugi::xml_node n, const char *name) { return GetStrAttr(n, name); }

std::string BoxXML(pugi::xml_node owner, const char *box) {
  pugi::xml_node b = owner.child(box);
  if (b) return GetNodeXML(b);
  std::string empty = "<";
  return empty.append(box).append("/>");
}

// Activation and deactivation clause of an arrow TYPE ("%s" and "%0:s" are
// the State variable of the task the arrow comes from); empty for the
// types that start nothing.
const char *Activation(int type) {
  switch (type) {
  case 0: return "(%s == State.FINISHED)";
  case 3: return "(%s == State.FAILED)";
  case 4: return "((%s == State.FINISHED) || (%0:s == State.FAILED))";
  case 5: return "(%s == State.ABORTED)";
  case 6: return "(%s == State.UNREACHABLE)";
  case 7: return "(%s == State.RUNNING)";
  default: return "";
  }
}

const char *Deactivation(int type) {
  switch (type) {
  case 0: return "((%0:s == State.FAILED) || (%0:s == State.ABORTED) || (%0:s == State.UNREACHABLE))";
  case 3: return "((%0:s == State.FINISHED) || (%0:s == State.ABORTED) || (%0:s == State.UNREACHABLE))";
  case 4: return "((%0:s == State.ABORTED) || (%0:s == State.UNREACHABLE))";
  case 5: return "((%0:s == State.FINISHED) || (%0:s == State.FAILED) || (%0:s == State.UNREACHABLE))";
  case 6: return "((%0:s == State.FAILED) || (%0:s == State.ABORTED) || (%0:s == State.FINISHED))";
  case 7:
    return "((%0:s == State.FAILED) || (%0:s == State.ABORTED) || (%0:s == State.FINISHED) || (%0:s == "
           "State.UNREACHABLE))";
  default: return "";
  }
}

const char *const TemplateHead =
    "\n//Vindra Process Template Plugin\n//QVL2Java Compiler Version %s\n\npackage plumex.korvalde.templates;\n\n"
    "import plumex.korvalde.kernel.*;\n\nimport plumex.korvalde.ws.tools.*;\n\nimport plumex.korvalde.common.*;\n\n"
    "import java.util.*;\n\npublic class T%sTemplate extends Template\n{\n\n//T%sTemplate()\n//{\n//}\n\n%s%s%s%s%s%s";

const char *const EvaluateMethod =
    "public void Evaluate(TID Context)\n   throws MemoryException\n{\nboolean part_ok;\nint nc;\nState State_PROC;\n"
    "TID Context_PROC = PROC(Context);\n%s  State_PROC = Memory.getState(Context_PROC);\n"
    "  if (State_PROC == State.INITIAL){\n    TimeStamp(Context_PROC, Box.StartTime);\n%s"
    "    Memory.setState(Context_PROC, State.RUNNING);\n  }\n  else {\n"
    "    State State_Context = Memory.getState(Context);\n"
    "  if ((State_PROC == State.RUNNING) || (State_Context == State.FINISHING) || (State_Context == State.FAILED) || "
    "(State_Context == State.UNREACHABLE)) {\n%s%s   if (%s) {\n    if (State_PROC != State.FINISHED)\n"
    "     Memory.setState(Context_PROC, State.FINISHED);\n   }\n   if (%s){\n    if (State_PROC != State.FAILED)\n"
    "     Memory.setState(Context_PROC, State.FAILED);\n   }\n  }; //PROC.Running\n"
    "  if ((State_PROC == State.FINISHED) || (State_PROC == State.FAILED)) {\n//Copy results\n%s\n"
    "     Completed(Context_PROC);\n }}\n}\n";

const char *const RestartLoop =
    "    if (State_%0:s == State.FINISHED) { \n"
    "       MemoryAddress cadrs = MakeAddress(Context_TASK_%0:s, Box.System, Box.Restart);\n"
    "       int restartCounter = Integer.valueOf(Memory.Load(cadrs)).intValue();\n"
    "       restartCounter++;\n       Memory.Store(cadrs, String.valueOf(restartCounter));\n"
    "       Memory.setState(Context_TASK_%0:s,State.INITIAL);\n       State_%0:s = State.INITIAL;\n    }\n";

const char *const ProgramHeadFormat =
    "\n//Vindra Program Template Plugin\n//QVL2Java Compiler Version %s\n\npackage plumex.korvalde.templates.%s;\n\n"
    "import plumex.korvalde.kernel.*;\nimport plumex.korvalde.ws.tools.*;\nimport java.util.*;\n\n\n"
    "public class T%sProgram extends Program\n{\n\n%s%s%s";

// A default value written as plain text, as a Java value of the parameter's
// type: a string literal, a converted primitive, or (for any other type)
// the text itself as the Java expression the user wrote.
std::string DefaultValue(const std::string &type, const std::string &value) {
  if (type == "String") {
    std::string literal = "\"";
    AppendJavaEscape(literal, value);
    return literal.append("\"");
  }
  std::string wrapper = JavaWrapperClassName(type);
  if (!wrapper.empty()) return Fmt("%s.valueOf(\"%s\").%sValue()", wrapper, JavaEscape(value), type);
  return value;
}

// javac turns Evaluate and SetupImage into 0.23-0.30 bytes of bytecode per
// byte of text (measured on chains, fan-ins of every arrow type and merge,
// and explosive start tasks), and one Java method holds at most 64 KB of
// bytecode. Up to 96 KiB of text a method stays whole, which fits up to
// 0.68 bytes per byte; a larger one is split into parts of at most 32 KiB,
// whatever the task count.
constexpr size_t MaxMethodText = 96 * 1024;
constexpr size_t MaxPartText = 32 * 1024;
// Terms of the end and failure conditions per part: javac walks a chain of
// && or || recursively.
constexpr size_t MaxPartTerms = 200;

// Consecutive pieces joined into parts of at most MaxPartText bytes and
// maxCount pieces each (a larger piece stands alone); empty pieces go. A part
// is written straight into the output, its pieces with the separator between
// them, without a copy of its own.
class TParts {
public:
  TParts(const std::vector<std::string_view> &pieces, std::string_view separator, size_t maxCount = SIZE_MAX) {
    size_t size = 0, count = 0;
    for (std::string_view piece : pieces) {
      if (piece.empty()) continue;
      if (FRuns.empty() || count >= maxCount || size + separator.size() + piece.size() > MaxPartText) {
        FRuns.push_back({FPieces.size(), 0});
        size = piece.size();
        count = 0;
      } else {
        size += separator.size() + piece.size();
      }
      FPieces.push_back(piece);
      ++FRuns.back().second;
      ++count;
    }
    FSeparator = separator;
  }
  size_t Count() const { return FRuns.size(); }
  void Write(std::string &out, size_t part) const {
    const auto [first, count] = FRuns[part];
    for (size_t i = first; i < first + count; ++i) {
      if (i != first) out.append(FSeparator);
      out.append(FPieces[i]);
    }
  }

private:
  std::vector<std::string_view> FPieces;       // the non-empty ones
  std::vector<std::pair<size_t, size_t>> FRuns; // first piece and count of each part
  std::string_view FSeparator;
};

// Declarations of a task's context and state at the head of Evaluate.
const char *const TidDeclaration = "   TID Context_TASK_%s = TASK(Context,\"%s\"); \n";
const char *const StateDeclaration = "   State State_%s = Memory.getState(Context_TASK_%s);\n";
// Length of such a text with each of its two "%s" replaced by the name.
size_t DeclarationSize(const char *format, const std::string &name) {
  return std::strlen(format) - 4 + 2 * name.size();
}
const char *const EndJoin = "\n  && ";
const char *const FailJoin = "\n  || ";

// Evaluate of a large process: its shared locals become fields, as they do
// for Results, one evaluation at a time.
const char *const SplitEvaluateHead =
    "//Evaluate in parts, as a Java method holds at most 64 KB of bytecode.\n"
    "private boolean part_ok;\nprivate int nc;\nprivate State State_PROC;\nprivate TID Context_PROC;\n"
    "private State State_Context;\n%s\n";

const char *const SplitEvaluateMethod =
    "public void Evaluate(TID Context)\n   throws MemoryException\n{\n  Context_PROC = PROC(Context);\n"
    "%s  State_PROC = Memory.getState(Context_PROC);\n"
    "  if (State_PROC == State.INITIAL){\n    TimeStamp(Context_PROC, Box.StartTime);\n%s"
    "    Memory.setState(Context_PROC, State.RUNNING);\n  }\n  else {\n"
    "    State_Context = Memory.getState(Context);\n"
    "  if ((State_PROC == State.RUNNING) || (State_Context == State.FINISHING) || (State_Context == State.FAILED) || "
    "(State_Context == State.UNREACHABLE)) {\n%s%s   if (%s) {\n    if (State_PROC != State.FINISHED)\n"
    "     Memory.setState(Context_PROC, State.FINISHED);\n   }\n   if (%s){\n    if (State_PROC != State.FAILED)\n"
    "     Memory.setState(Context_PROC, State.FAILED);\n   }\n  }; //PROC.Running\n"
    "  if ((State_PROC == State.FINISHED) || (State_PROC == State.FAILED)) {\n//Copy results\n%s\n"
    "     Completed(Context_PROC);\n }}\n}\n";

} // namespace

TZQRJCompiler::TZQRJCompiler()
    : FConditions(std::make_unique<TZQRJConditionParser>()), FDataFlow(std::make_unique<TZQRJDataflowCompiler>()),
      FExplosive(std::make_unique<TZQRCompiler_Explosive>(FDataFlow.get())),
      FSetup(std::make_unique<TZQRCompiler_Setup>(FDataFlow.get())) {}

TZQRJCompiler::~TZQRJCompiler() = default;

TDataModel *TZQRJCompiler::Model() const { return FRoot ? FRoot->Model() : nullptr; }

std::string TZQRJCompiler::Getter(const std::string &property, const std::string &value) {
  std::string out;
  AppendGetter(out, property, value);
  return out;
}

namespace {
void OpenGetter(std::string &out, std::string_view property) {
  out.append("public String get").append(property).append("()\n{\n  ");
}
void CloseGetter(std::string &out) { out.append("\n}\n\n"); }
} // namespace

void TZQRJCompiler::AppendGetter(std::string &out, std::string_view property, std::string_view value) {
  OpenGetter(out, property);
  AppendJavaReturnLiteral(out, value);
  CloseGetter(out);
}

void TZQRJCompiler::AppendQVLGetter(std::string &out, pugi::xml_node process) {
  // The process text is escaped as it is printed: of a large process no
  // copy is made apart.
  struct TLiteralWriter : pugi::xml_writer {
    TJavaReturnLiteralWriter Literal;
    explicit TLiteralWriter(std::string &text) : Literal(text) {}
    void write(const void *data, size_t size) override {
      Literal.Append(std::string_view(static_cast<const char *>(data), size));
    }
  };
  OpenGetter(out, "QVL");
  TLiteralWriter writer(out);
  TZQRProcess p(Model());
  p.SetNode(process);
  p.WriteXML(writer);
  writer.Literal.Finish();
  CloseGetter(out);
}

std::string TZQRJCompiler::CompileDate() const {
  return FFixedDate.empty() ? FormatTimestamp(std::chrono::system_clock::now()) : FFixedDate;
}

std::string TZQRJCompiler::ProcessXML(pugi::xml_node process) {
  TZQRProcess p(Model());
  p.SetNode(process);
  return p.GetXML();
}

std::string TZQRJCompiler::Compile() {
  if (!FRoot || !FRoot->Valid()) return {};
  FDate = CompileDate();
  std::string templates, programs;
  if (FSingle) {
    templates = CompileProcess(FSingle);
    programs = FProgramText;
  } else {
    pugi::xml_node doc = FRoot->Node();
    for (pugi::xml_node p = doc.child("PROCS").child("PROC"); p; p = p.next_sibling("PROC")) {
      std::string code = CompileProcess(p);
      if (templates.empty())
        templates = std::move(code);
      else
        templates += code;
      programs += FProgramText;
    }
    for (pugi::xml_node p = doc.child("PROGRAMS").child("PROGRAM"); p; p = p.next_sibling("PROGRAM")) {
      std::string code = CompileProgram(p, "progs");
      if (OnProgramGenerated) OnProgramGenerated(std::string(), Attr(p, "NAME"), code);
      programs += "\n" + code;
    }
  }
  templates += programs;
  return templates;
}

// ---------------------------------------------------------------- template class

void TZQRJCompiler::IndexView(pugi::xml_node view) {
  FIncoming.clear();
  FOutgoing.clear();
  std::unordered_map<std::string, std::string> taskNames; // task OID -> name
  for (pugi::xml_node t = FProcess.child("TASKS").first_child(); t; t = t.next_sibling())
    if (t.type() == pugi::node_element) taskNames.emplace(Attr(t, "OID"), Attr(t, "NAME"));
  std::unordered_map<std::string, std::string> boxTask; // box OID -> task OID
  std::unordered_set<std::string> boxed;
  for (pugi::xml_node b = view.child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX")) {
    std::string ref = Attr(b, "REF");
    // A task's box is the first box that refers to it.
    if (taskNames.count(ref) && boxed.insert(ref).second) boxTask.emplace(Attr(b, "OID"), ref);
  }
  for (pugi::xml_node a = view.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW")) {
    auto from = boxTask.find(Attr(a, "ID1"));
    auto to = boxTask.find(Attr(a, "ID2"));
    if (from == boxTask.end() || to == boxTask.end()) continue;
    int type = GetIntAttr(a, "TYPE", 0);
    FIncoming[to->second].push_back({taskNames[from->second], type});
    FOutgoing[from->second].push_back({taskNames[to->second], type});
  }
}

std::string TZQRJCompiler::CompileProcess(pugi::xml_node process) {
  TDataModel *model = Model();
  FProgramText.clear();
  if (!model || !process) return {};
  if (FDate.empty()) FDate = CompileDate();
  FProcess = process;
  FProcessName = Attr(process, "NAME");
  const std::string &name = FProcessName;

  // 1. data flow and image set-up start
  FResultCopy = {"Results.clear();\n"};
  FDataFlow->SetProcessNode(model, process);
  const std::string whiteboard = FDataFlow->GenWhiteboard();

  // 2. header
  // Written piece by piece: the QVL getter holds the whole process, and a
  // formatted copy of it would be made again for each piece.
  std::string header = Fmt(TemplateHead, Version, name, name, "", "", "", "", "", "");
  AppendQVLGetter(header, process);
  AppendGetter(header, "QVLInterface", BoxXML(process, "INBOX") + BoxXML(process, "OUTBOX"));
  AppendGetter(header, "Name", name);
  AppendGetter(header, "Author", Attr(process, "AUTHOR"));
  AppendGetter(header, "Description", Attr(process, "DESC"));
  AppendGetter(header, "CompileDate", FDate);

  // 3. SetupImage
  FProcessSetup.clear();
  for (pugi::xml_node p = process.child("INBOX").child("PARAM"); p; p = p.next_sibling("PARAM"))
    FProcessSetup.push_back(Fmt("  SetupParam(PROC(Context),Box.Input,\"%s\",Params.get(\"%s\"));\n", Attr(p, "NAME"),
                                Attr(p, "NAME")));
  for (pugi::xml_node p = process.child("OUTBOX").child("PARAM"); p; p = p.next_sibling("PARAM")) {
    FProcessSetup.push_back(Fmt("  SetupParam(PROC(Context),%s,\"%s\",\"%s\");\n", "Box.Output", Attr(p, "NAME"),
                                JavaEscape(Attr(p, "VALUE"))));
    FResultCopy.push_back(Fmt("Results.put(\"%s\",Memory.Load(MakeAddress(Context_PROC,Box.Output,\"%s\")));\n",
                              Attr(p, "NAME"), Attr(p, "NAME")));
  }
  FTaskSetup.clear();
  for (pugi::xml_node t = process.child("TASKS").first_child(); t; t = t.next_sibling()) {
    if (t.type() != pugi::node_element) continue;
    const std::string task = Attr(t, "NAME");
    FTaskSetup.push_back(
        {task, Fmt("  TID Context_TASK_%s = TASK(Context,\"%s\");\n", task, task) + FSetup->SetupTask(model, t)});
  }
  const std::string setupHead =
      Fmt("public void SetupImage(TID Context, Map Params)\n{\n  SetupSystemBox(PROC(Context));\n%s", whiteboard);

  // 4. Evaluate, 5. the class
  // One text for the whole class: Evaluate and SetupImage are written into
  // it, and no large part of it is copied again.
  std::string code = std::move(header);
  code += "\n";
  try {
    Evaluate(process, code);
  } catch (...) {
    FDataFlow->SetProcessNode(nullptr, pugi::xml_node());
    throw;
  }
  code += "\n\n";
  SetupImage(setupHead, code);
  code += "\n\n}";
  {
    // The box names and binding ends filled while the class was made go again.
    bool modified = model->GetModified();
    TZQRProcess p(model);
    p.SetNode(process);
    ZQRChecker().ClearDerivedAttributes(&p);
    model->SetModified(modified);
  }
  if (OnClassGenerated) OnClassGenerated(name, code);

  // 6. the classes of its programs and called processes, each once
  std::unordered_set<std::string> usedPrograms, usedProcesses;
  const std::string package = "progs_" + name;
  for (pugi::xml_node t = process.child("TASKS").child("ACTIVITY"); t; t = t.next_sibling("ACTIVITY")) {
    pugi::xml_node ref = JavaTaskReference(model, t);
    if (!ref || !usedPrograms.insert(Attr(t, "PROGRAMID")).second) continue;
    std::string program = CompileProgram(ref, package);
    if (OnProgramGenerated) OnProgramGenerated(name, Attr(ref, "NAME"), program);
    FProgramText += "\n" + program;
  }
  for (pugi::xml_node t = process.child("TASKS").child("SUBPROC"); t; t = t.next_sibling("SUBPROC")) {
    pugi::xml_node ref = JavaTaskReference(model, t);
    if (!ref || !usedProcesses.insert(Attr(t, "PROCESSID")).second) continue;
    std::string program = CompileSubProcess(ref, package);
    if (OnProgramGenerated) OnProgramGenerated(name, Attr(ref, "NAME"), program);
    FProgramText += "\n" + program;
  }
  FDataFlow->SetProcessNode(nullptr, pugi::xml_node());
  return code;
}

void TZQRJCompiler::Evaluate(pugi::xml_node process, std::string &out) {
  pugi::xml_node view;
  for (pugi::xml_node v = process.child("VIEWS").child("VIEW"); v; v = v.next_sibling("VIEW"))
    if (IsControlFlowViewName(Attr(v, "NAME"))) {
      view = v;
      break;
    }
  if (!view) throw EZQRJCompileError("Cannot find control flow view for process " + FProcessName);
  IndexView(view);

  FProcessStores = FDataFlow->GenProcessStores();
  FTaskCode.clear();
  FCompiled.clear();
  TDataModel *model = Model();
  for (pugi::xml_node t = process.child("TASKS").first_child(); t; t = t.next_sibling())
    if (t.type() == pugi::node_element && JavaTaskReference(model, t)) FCompiled.insert(Attr(t, "NAME"));
  for (pugi::xml_node t = process.child("TASKS").first_child(); t; t = t.next_sibling())
    if (t.type() == pugi::node_element) CompileTask(t);

  // The length of the whole method is known from its pieces: a method too
  // large for one is written in parts straight away, and only once.
  const size_t slots = 7; // "%s" in the method's text
  size_t size = std::strlen(EvaluateMethod) - 2 * slots + FProcessStores.size();
  size_t ends = 0, fails = 0;
  for (const TTaskCode &c : FTaskCode) {
    size += DeclarationSize(TidDeclaration, c.Name) + DeclarationSize(StateDeclaration, c.Name) + c.Initial.size() +
            c.Logic.size() + c.EndItem.size() + (ends++ ? std::strlen(EndJoin) : 0);
    if (!c.FailItem.empty()) size += c.FailItem.size() + (fails++ ? std::strlen(FailJoin) : 0);
  }
  if (!ends) size += 4;  // "true"
  if (!fails) size += 5; // "false"
  for (const std::string &r : FResultCopy) size += r.size();
  // Room for this method (a little more when it is split), SetupImage and
  // the closing lines, so that the class text grows once.
  size_t setup = 0;
  for (const std::string &p : FProcessSetup) setup += p.size();
  for (const TTaskSetup &s : FTaskSetup) setup += s.Setup.size();
  out.reserve(out.size() + (size + setup) + (size + setup) / 4 + 4096);
  if (size > MaxMethodText) {
    SplitEvaluate(out);
    return;
  }

  std::string tidDecls, initial = FProcessStores, stateDecls, taskLogic, endCondition, failCondition;
  for (const TTaskCode &c : FTaskCode) {
    tidDecls += Fmt(TidDeclaration, c.Name, c.Name);
    stateDecls += Fmt(StateDeclaration, c.Name, c.Name);
    initial += c.Initial;
    taskLogic += c.Logic;
    if (!endCondition.empty()) endCondition += EndJoin;
    endCondition += c.EndItem;
    if (!c.FailItem.empty()) {
      if (!failCondition.empty()) failCondition += FailJoin;
      failCondition += c.FailItem;
    }
  }
  // Without tasks (or with every failure handled) the conditions are empty:
  // the process then finishes at once and never fails by a task.
  std::string method = Fmt(EvaluateMethod, tidDecls, initial, stateDecls, taskLogic,
                           endCondition.empty() ? std::string("true") : endCondition,
                           failCondition.empty() ? std::string("false") : failCondition, JoinList(FResultCopy, ""));
  assert(method.size() == size);
  out += method;
}

// Evaluate of a large process: the locals its parts share become fields,
// and private methods run the declarations, start blocks, task blocks and
// conditions part by part in the same order; the task code stays as it is.
void TZQRJCompiler::SplitEvaluate(std::string &out) {
  std::string fields;
  std::vector<std::string> tids, states;
  std::vector<std::string_view> initial{FProcessStores}, logic, ends, fails, results;
  for (const TTaskCode &c : FTaskCode) {
    fields += Fmt("private TID Context_TASK_%s;\nprivate State State_%s;\n", c.Name, c.Name);
    tids.push_back(Fmt("   Context_TASK_%s = TASK(Context,\"%s\"); \n", c.Name, c.Name));
    states.push_back(Fmt("   State_%s = Memory.getState(Context_TASK_%s);\n", c.Name, c.Name));
    initial.push_back(c.Initial);
    logic.push_back(c.Logic);
    ends.push_back(c.EndItem);
    fails.push_back(c.FailItem);
  }
  for (const std::string &r : FResultCopy) results.push_back(r);
  const std::string andSeparator = "\n  && ", orSeparator = "\n  || ";
  const TParts tidParts(std::vector<std::string_view>(tids.begin(), tids.end()), std::string_view());
  const TParts initialParts(initial, std::string_view());
  const TParts stateParts(std::vector<std::string_view>(states.begin(), states.end()), std::string_view());
  const TParts logicParts(logic, std::string_view());
  const TParts endParts(ends, andSeparator, MaxPartTerms);
  const TParts failParts(fails, orSeparator, MaxPartTerms);
  const TParts resultParts(results, std::string_view());

  // The calls first, then the private methods in the same order.
  auto name = [](const char *section, size_t i) { return std::string("Evaluate_") + section + "_" + std::to_string(i); };
  auto statementCalls = [&](const char *section, const TParts &parts) {
    std::string calls;
    for (size_t i = 0; i < parts.Count(); ++i) calls.append("  ").append(name(section, i)).append("(Context);\n");
    return calls;
  };
  auto conditionCalls = [&](const char *section, const TParts &parts, const char *op, const char *none) {
    std::string calls;
    for (size_t i = 0; i < parts.Count(); ++i) {
      if (i) calls.append(" ").append(op).append(" ");
      calls.append(name(section, i)).append("()");
    }
    return calls.empty() ? std::string(none) : calls;
  };
  out += Fmt(SplitEvaluateHead, fields);
  out += Fmt(SplitEvaluateMethod, statementCalls("Contexts", tidParts), statementCalls("Start", initialParts),
             statementCalls("States", stateParts), statementCalls("Tasks", logicParts),
             conditionCalls("Finished", endParts, "&&", "true"), conditionCalls("Failed", failParts, "||", "false"),
             statementCalls("Results", resultParts));
  auto statements = [&](const char *section, const TParts &parts) {
    for (size_t i = 0; i < parts.Count(); ++i) {
      out.append("\nprivate void ").append(name(section, i)).append("(TID Context)\n   throws MemoryException\n{\n");
      parts.Write(out, i);
      out.append("}\n");
    }
  };
  auto condition = [&](const char *section, const TParts &parts) {
    for (size_t i = 0; i < parts.Count(); ++i) {
      out.append("\nprivate boolean ").append(name(section, i)).append("()\n{\n  return ");
      parts.Write(out, i);
      out.append(";\n}\n");
    }
  };
  statements("Contexts", tidParts);
  statements("Start", initialParts);
  statements("States", stateParts);
  statements("Tasks", logicParts);
  condition("Finished", endParts);
  condition("Failed", failParts);
  statements("Results", resultParts);
}

void TZQRJCompiler::SetupImage(const std::string &head, std::string &out) {
  // Its length first: a method too large for one is written in parts only.
  size_t size = head.size() + 2;
  for (const std::string &p : FProcessSetup) size += p.size();
  for (const TTaskSetup &s : FTaskSetup) size += s.Setup.size();
  for (const TTaskCode &c : FTaskCode) size += c.Explosive.size();
  if (size > MaxMethodText) {
    SplitSetupImage(head, out);
    return;
  }
  out += head;
  for (const std::string &p : FProcessSetup) out += p;
  for (const TTaskSetup &s : FTaskSetup) out += s.Setup;
  for (const TTaskCode &c : FTaskCode) out += c.Explosive;
  out += "\n}";
}

// SetupImage of a large process: the set-up of the process's parameters and
// of its tasks in private methods, each declaring the contexts it uses,
// called in the same order.
void TZQRJCompiler::SplitSetupImage(const std::string &head, std::string &out) {
  std::vector<std::string> explosive;
  std::vector<std::string_view> tasks;
  for (const TTaskSetup &s : FTaskSetup) tasks.push_back(s.Setup);
  for (const TTaskCode &c : FTaskCode)
    if (!c.Explosive.empty())
      explosive.push_back(Fmt("  TID Context_TASK_%s = TASK(Context,\"%s\");\n", c.Name, c.Name) + c.Explosive);
  struct TSection {
    const char *Name;
    TParts Parts;
    bool Params;
  };
  const TSection sections[] = {
      {"Process", TParts(std::vector<std::string_view>(FProcessSetup.begin(), FProcessSetup.end()), std::string_view()),
       true},
      {"Tasks", TParts(tasks, std::string_view()), false},
      {"Explosive", TParts(std::vector<std::string_view>(explosive.begin(), explosive.end()), std::string_view()), false},
  };
  auto name = [](const TSection &s, size_t i) { return std::string("SetupImage_") + s.Name + "_" + std::to_string(i); };
  out += head;
  for (const TSection &s : sections)
    for (size_t i = 0; i < s.Parts.Count(); ++i)
      out.append("  ").append(name(s, i)).append(s.Params ? "(Context, Params);\n" : "(Context);\n");
  out += "}\n";
  for (const TSection &s : sections)
    for (size_t i = 0; i < s.Parts.Count(); ++i) {
      out.append("\nprivate void ").append(name(s, i)).append(s.Params ? "(TID Context, Map Params)" : "(TID Context)");
      out.append("\n{\n");
      s.Parts.Write(out, i);
      out.append("}\n");
    }
}

void TZQRJCompiler::CompileTask(pugi::xml_node task) {
  TDataModel *model = Model();
  pugi::xml_node ref = JavaTaskReference(model, task);
  if (!ref) return; // left out entirely
  const std::string t = Attr(task, "NAME");
  const std::string oid = Attr(task, "OID");
  const std::string st = "State_" + t;
  TTaskCode code;
  code.Name = t;

  // 1. arrows
  int merge = GetIntAttr(task, "MERGE", 0);
  const char *actOp = merge == 1 ? " || " : merge == 2 ? " ^ " : " && ";
  const char *deactOp = merge == 1 ? " && " : merge == 2 ? " ^ " : " || ";
  std::string activation, deactivation, restarts;
  bool failureHandled = false;
  if (auto in = FIncoming.find(oid); in != FIncoming.end())
    for (const TArrowEnd &a : in->second) {
      // An arrow from a task that gets no code has no state to test.
      if (!FCompiled.count(a.Task) || !*Activation(a.Type)) continue;
      std::string s = "State_" + a.Task;
      std::string act = Fmt(Activation(a.Type), s);
      std::string deact = Fmt(std::string("(") + Deactivation(a.Type) + " )", s);
      if (!activation.empty()) activation.append("\n").append(actOp);
      activation += act;
      if (!deactivation.empty()) deactivation.append("\n").append(deactOp);
      deactivation += deact;
    }
  if (auto out = FOutgoing.find(oid); out != FOutgoing.end())
    for (const TArrowEnd &a : out->second) {
      if (a.Type == 0 && FCompiled.count(a.Task)) restarts += Fmt(RestartLoop, a.Task);
      if (a.Type == 3 || a.Type == 4 || a.Type == 5) failureHandled = true;
    }

  // 2. result stores, the latest first
  std::string resultStores;
  const std::string address = Fmt("MakeAddress(Context_TASK_%s, Box.Output", t);
  for (pugi::xml_node p = ref.child("OUTBOX").child("PARAM"); p; p = p.next_sibling("PARAM"))
    resultStores = Fmt("  Memory.Store(%s, \"%s\"), (String)Results.get(\"%s\"));\n", address, Attr(p, "NAME"),
                       Attr(p, "NAME")) +
                   resultStores;

  // 3./4. inputs and start
  std::string inputs = FDataFlow->GenTaskInputs(task);
  std::string start;
  FExplosive->Prepare(model, task);
  if (FExplosive->IsExplosive()) {
    inputs = resultStores + inputs;
    code.Explosive = Fmt("  SetupParam(Context_TASK_%s,Box.System,Box.isExplosive,\"true\");\n", t);
    FExplosive->Compile(resultStores);
    start = Fmt("TimeStamp(Context_TASK_%s,Box.StartTime);\n%s;\n", t, FExplosive->StartCode());
  } else {
    inputs.append("\n").append(TZQRCompiler_Setup::SetupInputs(Fmt("MakeAddress(Context_TASK_%s, Box.Input", t), ref));
    start = Fmt("TimeStamp(Context_TASK_%s,Box.StartTime);\n    Exec.Start(Context_TASK_%s,InputParams);", t, t);
  }

  // 5./6. the guard condition
  const std::string unreachable =
      Fmt("    Memory.setState(Context_TASK_%s,State.UNREACHABLE);\n//  %s = State.UNREACHABLE;", t, st);
  const std::string cond = Attr(task, "COND");
  if (IsCustomCondition(cond)) {
    FConditions->SetTask(model, FProcess, task);
    std::string expression = FConditions->Translate(cond);
    // A clause left out would change what the process does: no class.
    if (!FConditions->ErrorText().empty())
      throw EZQRJCompileError("Cannot translate the condition of task " + t + " of process " + FProcessName + ": " +
                              FConditions->ErrorText());
    std::string check = Fmt("%s\n if (%s) ", FConditions->DeclareParameters(), expression);
    start = Fmt("%s { %s } \nelse { \n %s  \n}", check, start, unreachable);
  }

  // 7./8. start: with the process, or when the incoming arrows say so
  start = inputs + "\n" + start;
  if (!activation.empty()) {
    code.Logic += Fmt("  if (%s == State.INITIAL) {\n  if (%s) {\n%s\n }\n", st, activation, start);
    if (!deactivation.empty())
      code.Logic += Fmt("  //deactivate clause\n  else if (%s) {\n%s\n  };\n", deactivation, unreachable);
    code.Logic += "}";
  } else {
    // Each task's start code in a block of its own: two start tasks may
    // declare the same locals.
    code.Initial = "{\n" + start + "\n}\n";
  }

  // 9. chunk bookkeeping of an explosive task
  if (FExplosive->IsExplosive())
    code.Logic += Fmt("  if ((%s == State.RUNNING) || (State_Context == State.FAILED))\n{\n%s};\n", st,
                      FExplosive->RunningCode());

  // 10. finish
  code.Logic += Fmt("  if ((State_%s == State.FINISHING)) {\n%s %s\n   Memory.setState(Context_TASK_%s,State.FINISHED);\n"
                    "   %s = State.FINISHED;\n  }\n",
                    t, resultStores + FDataFlow->GenTaskStores(task), restarts, t, st);

  // 11. end and failure conditions
  code.EndItem = Fmt(failureHandled ? "((%s == State.FINISHED) || (%0:s == State.UNREACHABLE) || (%0:s == State.FAILED))"
                                    : "((%s == State.FINISHED) || (%0:s == State.UNREACHABLE))",
                     st);
  if (!failureHandled) code.FailItem = Fmt("(%s == State.FAILED)", st);
  FTaskCode.push_back(std::move(code));
}

// ---------------------------------------------------------------- program classes

std::string TZQRJCompiler::ProgramHead(pugi::xml_node element, const std::string &xml, const std::string &package) {
  if (FDate.empty()) FDate = CompileDate();
  std::string name = Attr(element, "NAME");
  return Fmt(ProgramHeadFormat, Version, package, name, Getter("QVL", xml), Getter("Name", name),
             Getter("CompileDate", FDate));
}

std::string TZQRJCompiler::CompileSubProcess(pugi::xml_node process, const std::string &package) {
  return ProgramHead(process, ProcessXML(process), package) + "public void SetupJob(IJob Job)\n" + " {\n" +
         "  Job.setCommand(\"ZAVRO\",\"any\",null);\n" + " }\n}";
}

std::string TZQRJCompiler::CompileProgram(pugi::xml_node program, const std::string &package) {
  std::string commands;
  bool first = true;
  for (pugi::xml_node m = program.child("ACCESS").child("METHOD"); m; m = m.next_sibling("METHOD")) {
    if (!first) commands += "\n";
    first = false;
    commands += CommandBlock(m);
  }
  bool expect = static_cast<bool>(program.child("OUTBOX").first_child());
  std::string setupJob = Fmt("public void SetupJob(IJob Job)\n{\n  Map Input = Job.getInput();\n\n//setup the commands\n"
                             "  String command;\n%s\n%s\n%s\n}\n",
                             commands, "", Fmt("Job.setExpectOutput(%s);\n", expect ? "true" : "false"));
  return ProgramHead(program, GetNodeXML(program), package) + setupJob + "}";
}

std::string TZQRJCompiler::CommandBlock(pugi::xml_node method) {
  const std::string sys = Attr(method, "SYS");
  const std::string cmd = Attr(method, "CMD");
  if (sys == "JAVASCRIPT") return UserCode(method.parent().parent(), cmd);
  const bool soap = sys == "SOAP";
  std::string out = "  command = \"\"\n";
  std::vector<std::string> parts;
  SplitToList(cmd, '%', parts);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string &part = parts[i];
    if (part.empty()) continue;
    if (i % 2 == 0) {
      out += Fmt("\n  +\"%s\"", JavaEscape(part));
      continue;
    }
    size_t at = soap ? part.find('@') : std::string::npos;
    if (at == std::string::npos) {
      out += Fmt("\n  +Input.get(\"%s\")", JavaEscape(part));
      continue;
    }
    std::string name = JavaEscape(part.substr(0, at));
    std::string filter = part.substr(at + 1);
    if (filter == "count") {
      out += Fmt("\n  +XMLUtils.Element.countChildren(\"<xml>\"+Input.get(\"%s\")+\"</xml>\")", name);
    } else {
      // The filter stands in a line comment: keep it on one line.
      for (char &c : filter)
        if (c == '\n' || c == '\r') c = ' ';
      out += Fmt("\n  +Input.get(\"%s\") //unsupported filter ", name) + filter + "\n";
    }
  }
  out += ";\n";
  out += Fmt("  Job.setCommand(\"%s\",\"%s\",command);", JavaEscape(sys), JavaEscape(Attr(method, "RES")));
  return out;
}

std::string TZQRJCompiler::UserCode(pugi::xml_node program, const std::string &code) {
  std::string out = "long tStart = new Date().getTime();\ntry {\n";
  // A parameter without TYPE holds a text.
  auto typeOf = [](pugi::xml_node p) {
    std::string type = Attr(p, "TYPE");
    return type.empty() ? std::string("String") : type;
  };
  for (pugi::xml_node p = program.child("INBOX").child("PARAM"); p; p = p.next_sibling("PARAM")) {
    const std::string name = Attr(p, "NAME"), type = typeOf(p), value = Attr(p, "VALUE");
    out += Fmt("%s %s;\n", type, name);
    const std::string g = Fmt("Input.get(\"%s\")", name);
    const std::string wrapper = JavaWrapperClassName(type);
    std::string assign = !wrapper.empty() ? Fmt("%s = %s.valueOf((String)%s).%sValue();\n", name, wrapper, g, type)
                                          : Fmt("%s = (%s) %s;\n", name, type, g);
    if (!value.empty())
      assign = Fmt("if (null == %s) { %s = %s; } else { %s };", g, name, DefaultValue(type, value), assign);
    out += assign;
  }
  for (pugi::xml_node p = program.child("OUTBOX").child("PARAM"); p; p = p.next_sibling("PARAM")) {
    const std::string name = Attr(p, "NAME"), type = typeOf(p), value = Attr(p, "VALUE");
    out += value.empty() ? Fmt("%s %s;\n", type, name) : Fmt("%s %s = %s;\n", type, name, DefaultValue(type, value));
  }
  out += "\n";
  out += "//User provided code begins here\n";
  out += code;
  // A last line without line feed must not swallow the code that follows.
  if (!code.empty() && code.back() != '\n') out += "\n";
  out += "//User provided code ends here\n";
  for (pugi::xml_node p = program.child("OUTBOX").child("PARAM"); p; p = p.next_sibling("PARAM")) {
    const std::string name = Attr(p, "NAME"), type = typeOf(p);
    std::string value = !JavaWrapperClassName(type).empty() ? Fmt("String.valueOf(%s)", name)
                        : type != "String"                  ? name + ".toString()"
                                                            : name;
    out += Fmt("Job.getOutput().put(\"%s\",%s);\n", name, value);
  }
  out += "\n";
  out += "  Job.setExitCode(0);\n";
  out += "}\ncatch(Exception e)\n{";
  out += "  Job.getOutput().put(Box.StdError,e.getMessage());\n";
  out += "  Job.setExitCode(-3);\n";
  out += "}\n";
  out += "long tEnd = new Date().getTime();\n";
  out += "Job.getOutput().put(Box.RealTime, String.valueOf((float)(tEnd - tStart)/1000));\n";
  return out;
}
