/*
 * Turns the process model document into ZQR text by walking its XML elements and joining one block
 * per program, process, host and group. The data-flow generator supplies the whiteboard, task
 * inputs and task stores, so GenProcess points it at a process before any task is written. Writing
 * tasks also fills two side texts, wrapper programs and remote interfaces, which the entry points
 * add once the tasks are done. Each entry point first binds the document and checks its texts, and
 * stops before writing if one is refused. GenerateProcess has to run before
 * GenerateProcessPrograms for the latter to return the wrapper programs.
 */
#include "zqrgenerator.h"

#include <cstring>

#include "model/base/dbg.h"
#include "model/base/utils.h"
#include "model/check/zqrchecker_validate.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrresource.h"
#include "zqrgenerator_explosive.h"

namespace {

// Placed directly before the RESTART line at level 0, so the text must end with a line break; at
// other levels an empty string takes its place.
const char *const CompensationLines = "\tCOMPENSATION SYSTEM,\n\tROLLBACK SYSTEM,\n";
const char *const NoRoot = "Warning: nil ROOT object";
const char *const CommentBreak = "\n// ";
// Counted in characters, not bytes, and without the leading "// ".
const size_t CommentWidth = 70;

// An empty node gives false, so callers can pass the result of a failed lookup.
bool IsTag(pugi::xml_node n, const char *tag) {
  return n && n.type() == pugi::node_element && std::strcmp(n.name(), tag) == 0;
}

std::string Attr(pugi::xml_node n, const char *name) { return GetStrAttr(n, name); }

// These are all ASCII, so a match cannot fall inside a multi-byte UTF-8 character and cutting
// after one keeps the text valid.
bool IsCommentBreakChar(char c) { return c == '\t' || c == ' ' || c == '-' || c == '.'; }

// UTF-8 continuation bytes have the form 10xxxxxx. For the bytes C3 A9 of one character, C3 & C0
// is C0, a lead byte, and A9 & C0 is 80, a continuation.
bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// One line of a description wrapped at the comment width: a break goes after
// the last break character that keeps the line within the width, which stays
// at the end of its line; a longer word is not broken but ends at the next
// break character. No character is dropped.
std::string WrapCommentLine(const std::string &line) {
  // Example: 80 ASCII characters with the only break character at index 65. The first pass sets
  // end to 70 and finds 65, so 66 characters go out and s becomes 66; the remaining 14 fit and end
  // the loop.
  std::string out;
  const size_t n = line.size();
  size_t s = 0;
  for (;;) {
    // Byte position after the first CommentWidth characters from s.
    size_t end = s;
    // Each step takes one lead byte and then its continuation bytes, so end stops on a character
    // boundary.
    for (size_t cols = 0; end < n && cols < CommentWidth; ++cols) {
      ++end;
      while (end < n && !IsLeadByte(line[end])) ++end;
    }
    // The rest fits within the width and is appended after the loop.
    if (end >= n) break;
    size_t b = std::string::npos;
    // Searches backwards from end - 1 down to s + 1. The character at s itself is left out, so a
    // piece cut here holds at least two bytes.
    for (size_t k = end; k-- > s + 1;)
      if (IsCommentBreakChar(line[k])) {
        b = k;
        break;
      }
    // No break character lies within the width, so the search goes forward and the line runs over
    // rather than splitting a word.
    if (b == std::string::npos)
      for (size_t k = end; k < n; ++k)
        if (IsCommentBreakChar(line[k])) {
          b = k;
          break;
        }
    // Stops when there is no place to break, or when the break character is the last one, since
    // cutting there would leave an empty comment line.
    if (b == std::string::npos || b + 1 >= n) break;
    out.append(line, s, b - s + 1);
    out += CommentBreak;
    s = b + 1;
  }
  out.append(line, s, std::string::npos);
  return out;
}

// A description as comment text (without the leading "// "): each of its own
// lines becomes a comment line too, so a line break in a description cannot
// end the comment.
std::string WrapComment(const std::string &text) {
  std::vector<std::string> lines = TextToLines(text);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += CommentBreak;
    out += WrapCommentLine(lines[i]);
  }
  return out;
}

} // namespace

// ---------------------------------------------------------------- life

TZQRGenerator::TZQRGenerator(int level) : FDFW(std::make_unique<TZQRGeneratorDFW>()) { SetLevel(level); }

TZQRGenerator::~TZQRGenerator() = default;

std::string TZQRGenerator::Quote(const std::string &text) { return "\"" + text + "\""; }

// A level outside 0 to 2 is logged but still stored. The collected wrapper and interface texts are
// dropped because they were written for the previous level.
void TZQRGenerator::SetLevel(int level) {
  FLevel = level;
  FCompensationText = level == 0 ? CompensationLines : "";
  FWrapperPrograms.clear();
  FWrapperOwner = pugi::xml_node();
  FInterfaces.clear();
  if (level < 0 || level > 2) Dbg().Log("[ZQRGenerator] WARNING - Unsupported ZQR Level: " + std::to_string(level));
}

// ---------------------------------------------------------------- model reads

void TZQRGenerator::BindDocument(TDataModel *model) {
  // The maps hold node handles into the document bound before, so they are emptied here and filled
  // again at the next lookup. Every entry point binds anew, which also picks up elements added or
  // removed since the last run.
  FModel = model;
  FRefsIndexed = false;
  FPrograms.clear();
  FProcesses.clear();
}

// Builds both maps at the first lookup after BindDocument. The flag is set before the model test,
// so without a model the maps stay empty and lookups find nothing until the next bind.
void TZQRGenerator::IndexReferences() {
  if (FRefsIndexed) return;
  FRefsIndexed = true;
  if (!FModel) return;
  pugi::xml_node doc = FModel->DocumentElement();
  // The first element with an OID wins, as a scan in document order finds it.
  for (pugi::xml_node p = doc.child("PROGRAMS").child("PROGRAM"); p; p = p.next_sibling("PROGRAM"))
    FPrograms.emplace(Attr(p, "OID"), p);
  for (pugi::xml_node p = doc.child("PROCS").child("PROC"); p; p = p.next_sibling("PROC"))
    FProcesses.emplace(Attr(p, "OID"), p);
}

// An empty OID is rejected before the map is asked, because an element with an empty OID is
// indexed under the empty key and would otherwise match.
pugi::xml_node TZQRGenerator::FindProgram(const std::string &oid) {
  if (oid.empty()) return {};
  IndexReferences();
  auto it = FPrograms.find(oid);
  return it == FPrograms.end() ? pugi::xml_node() : it->second;
}

pugi::xml_node TZQRGenerator::FindProcess(const std::string &oid) {
  if (oid.empty()) return {};
  IndexReferences();
  auto it = FProcesses.find(oid);
  return it == FProcesses.end() ? pugi::xml_node() : it->second;
}

// The referenced element's name wins over the PROGRAM attribute, so a renamed program is written
// under its current name; the attribute serves only when the reference is not found.
std::string TZQRGenerator::ActivityProgramName(pugi::xml_node task) {
  if (pugi::xml_node program = FindProgram(Attr(task, "PROGRAMID"))) return Attr(program, "NAME");
  return Attr(task, "PROGRAM");
}

std::string TZQRGenerator::SubProcProcessName(pugi::xml_node task) {
  if (pugi::xml_node process = FindProcess(Attr(task, "PROCESSID"))) return Attr(process, "NAME");
  return Attr(task, "PROCESS");
}

pugi::xml_node TZQRGenerator::TaskReference(pugi::xml_node task) {
  if (IsTag(task, "ACTIVITY")) return FindProgram(Attr(task, "PROGRAMID"));
  if (IsTag(task, "SUBPROC")) return FindProcess(Attr(task, "PROCESSID"));
  return {};
}

// Asks the data-flow generator, so SetProcessNode must have been called for the process that owns
// the task. The level plays no part here; the callers test it.
long TZQRGenerator::ExplosiveBinding(pugi::xml_node task) {
  if (!TaskReference(task)) return -1;
  return FDFW->FirstExplosiveInto(Attr(task, "OID"));
}

// ---------------------------------------------------------------- pieces

void TZQRGenerator::GenParams(pugi::xml_node owner, const char *box, std::string &names, std::string &values) {
  names.clear();
  values.clear();
  bool first = true;
  for (pugi::xml_node p = owner.child(box).child("PARAM"); p; p = p.next_sibling("PARAM")) {
    std::string name = Attr(p, "NAME");
    // Skipped before the separator is written, so a parameter without a name leaves no stray comma
    // in either list.
    if (name.empty()) {
      Dbg().Log("Empty Parameter Name for " + Attr(p, "OID"));
      continue;
    }
    if (!first) {
      names += ", ";
      values += ", ";
    }
    first = false;
    // At level 0 both lists get the same typed item, such as "A" : T for name A and type T.
    if (FLevel == 0) {
      std::string item = Fmt("%s : %s", Quote(name), Attr(p, "TYPE"));
      names += item;
      values += item;
    } else {
      names += Quote(name);
      values += Quote(name);
      // Only the values list carries the default: name A with value 5 gives "A" in names and "A" =
      // "5" in values. An empty value is left out.
      std::string value = Attr(p, "VALUE");
      if (!value.empty()) values += " = " + Quote(value);
    }
  }
}

std::string TZQRGenerator::ParamValues(pugi::xml_node owner, const char *box) {
  std::string names, values;
  GenParams(owner, box, names, values);
  return values;
}

// Returns nothing when description comments are off. Otherwise the text ends with a blank line
// that separates it from the block, and it is empty when the element has neither author nor
// description.
std::string TZQRGenerator::DescComments(pugi::xml_node element, bool withAuthor) {
  if (!FDescComments) return {};
  std::string out;
  if (withAuthor) {
    std::string author = Attr(element, "AUTHOR");
    if (!author.empty()) out += "// Author: " + author + "\n";
  }
  std::string desc = Attr(element, "DESC");
  if (!desc.empty()) out += "// " + WrapComment(desc) + "\n";
  if (!out.empty()) out += "\n";
  return out;
}

// With suffix P, program A becomes P_A. GenProgram and GenActivity both take the name from here,
// which keeps the block and the tasks that call it in step.
std::string TZQRGenerator::ProgramName(const std::string &name) const {
  return FUniqueNames ? FUniqueSuffix + "_" + name : name;
}

// With suffix P, process Q becomes P_RPG_Q, otherwise _RPG_Q. GenSubProc and GenInterface must
// both use this so the call and the interface block agree.
std::string TZQRGenerator::InterfaceName(const std::string &processName) const {
  std::string name = "_RPG_" + processName;
  return FUniqueNames ? FUniqueSuffix + name : name;
}

std::string TZQRGenerator::TaskBody(const std::string &inputs, const std::string &stores, const std::string &act,
                                    const std::string &cond) {
  return Fmt("\t\t ( %s )\n\t\tSTORE ( %s )\n\t(\n\t\tACT %s,\n\t\tCOND %s\n\t);\n", inputs, stores, act, cond);
}

// Inputs and stores come from the data-flow generator, which must be set to the task's process.
std::string TZQRGenerator::TaskBody(pugi::xml_node task) {
  return TaskBody(FDFW->GenTaskInputs(task), FDFW->GenTaskStores(task), Attr(task, "ACT"), Attr(task, "COND"));
}

// ---------------------------------------------------------------- blocks

std::string TZQRGenerator::GenProgram(pugi::xml_node program) {
  std::string methods;
  bool first = true;
  for (pugi::xml_node m = program.child("ACCESS").child("METHOD"); m; m = m.next_sibling("METHOD")) {
    if (!first) methods += ",\n\t";
    first = false;
    methods += Fmt("%s %s (%s)", Quote(Attr(m, "RES")), Attr(m, "SYS"), Attr(m, "CMD"));
  }
  TZQRProgram object(FModel);
  object.SetNode(program);
  std::string header = Fmt("%s%s %s ( %s )\n\tRETURNS ( %s )\n", DescComments(program, false), "PROGRAM",
                           Quote(ProgramName(Attr(program, "NAME"))), ParamValues(program, "INBOX"),
                           ParamValues(program, "OUTBOX"));
  return Fmt("%s\n%s\tRESTART %s,\n[\n\t%s\n]\nEND PROGRAM\n\n", header, FCompensationText,
             object.GetRestartText(), methods);
}

std::string TZQRGenerator::GenProcess(pugi::xml_node process) {
  // Must come before the whiteboard and the tasks, because they read this process's bindings
  // through the data-flow generator.
  FDFW->SetProcessNode(FModel, process);
  std::string inputs = ParamValues(process, "INBOX");
  std::string outputs = ParamValues(process, "OUTBOX");
  std::string whiteboard = FDFW->GenWhiteboard();

  pugi::xml_node tasks = process.child("TASKS");
  std::string explosive;
  // The section is written even if no task is explosive; it is then just the opening and closing
  // words, since GenExplosiveDefinition returns nothing for ordinary tasks.
  if (FLevel == 0) {
    explosive = "EXPLOSIVE ";
    for (const char *tag : {"ACTIVITY", "SUBPROC"})
      for (pugi::xml_node t = tasks.child(tag); t; t = t.next_sibling(tag)) explosive += GenExplosiveDefinition(t);
    explosive += "END EXPLOSIVE\n";
  }
  Dbg().LogTimed("GenWhiteboard");

  std::string taskText;
  if (FLevel == 1) {
    // Activities before sub-processes.
    for (const char *tag : {"ACTIVITY", "SUBPROC"})
      for (pugi::xml_node t = tasks.child(tag); t; t = t.next_sibling(tag)) taskText += GenTask(t);
  } else {
    // Other elements among the tasks do no harm: GenTask returns empty text for anything but
    // ACTIVITY and SUBPROC.
    for (pugi::xml_node t = tasks.first_child(); t; t = t.next_sibling())
      if (t.type() == pugi::node_element) taskText += GenTask(t);
  }
  Dbg().LogTimed("GenTasks");

  std::string meta;
  if (FLevel != 0) {
    // A process without the EXECUTABLE attribute counts as executable, so NOTEXEC appears only
    // when it is switched off.
    std::string notExec = GetBoolAttr(process, "EXECUTABLE", true) ? "" : "\tNOTEXEC\n";
    std::string author = Attr(process, "AUTHOR");
    std::string desc = Attr(process, "DESC");
    meta = Fmt("META\n%s%s%sEND META\n", notExec, author.empty() ? std::string() : "\tAUTHOR \"" + author + "\"\n",
               desc.empty() ? std::string() : "\tDESCRIPTION \"" + desc + "\"\n");
  }

  // One format serves all levels: the compensation and explosive texts are empty above level 0,
  // and the META text is empty at level 0.
  std::string block =
      Fmt("%sPROCESS %s ( %s )\n\tRETURNS ( %s )\n\tWHITEBOARD ( %s ),\n%s\tRESTART NOT-RESTARTABLE\n%sTASKS\n%s\n"
          "END TASKS\n%sEND PROCESS\n\n",
          DescComments(process, true), Quote(Attr(process, "NAME")), inputs, outputs, whiteboard, FCompensationText,
          explosive, taskText, meta);
  // Detaches the data-flow generator again, so it is not left set to this process after the block
  // is done.
  FDFW->SetProcessNode(nullptr, pugi::xml_node());
  return block;
}

// Explosive tasks take a special form only at level 0, or at level 2 if they are sub-processes. An
// explosive activity at level 2, and every explosive task at level 1, is written as an ordinary
// one.
std::string TZQRGenerator::GenTask(pugi::xml_node task) {
  bool activity = IsTag(task, "ACTIVITY");
  bool subProc = IsTag(task, "SUBPROC");
  if (!activity && !subProc) return {};
  if (FLevel == 0 && ExplosiveBinding(task) >= 0) return GenParallelTask(task);
  if (FLevel == 2 && subProc && ExplosiveBinding(task) >= 0) return GenExplosiveSubProc(task);
  return activity ? GenActivity(task) : GenSubProc(task);
}

// A task for which no program name can be found is left out of the process text altogether.
std::string TZQRGenerator::GenActivity(pugi::xml_node task) {
  std::string program = ActivityProgramName(task);
  if (program.empty()) return {};
  return Fmt("\tPROGRAM %s : %s\n%s", Quote(Attr(task, "NAME")), Quote(ProgramName(program)), TaskBody(task));
}

std::string TZQRGenerator::GenSubProc(pugi::xml_node task) {
  std::string process = SubProcProcessName(task);
  if (process.empty()) return {};
  // A remote sub-process is called as a program, whose PROGRAM block GenInterface adds to the
  // separate interface text.
  if (GetBoolAttr(task, "REMOTE", false)) {
    std::string text =
        Fmt("\tPROGRAM \"%s\" : \"%s\"\n%s", Attr(task, "NAME"), InterfaceName(process), TaskBody(task));
    GenInterface(task);
    return text;
  }
  return Fmt("\tPROCESS \"%s\" : \"%s\"\n%s", Attr(task, "NAME"), process, TaskBody(task));
}

// Adds the PROGRAM block that stands in for a remote process. The used set and the text belong to
// the sink, so a generator working for another shares one list with it and a process called from
// several tasks gets one block.
void TZQRGenerator::GenInterface(pugi::xml_node task) {
  TZQRGenerator &sink = *FInterfaceSink;
  std::string id = Attr(task, "PROCESSID");
  if (!sink.FUsedInterfaces.insert(id).second) return;
  pugi::xml_node called = FindProcess(id);
  if (!called) return;
  std::string name = Attr(called, "NAME");
  TZQRSubProcess object(FModel);
  // The parameters come from the called process but the resource group comes from the task, so
  // with several tasks calling the same process the first one decides the group.
  object.SetNode(task);
  std::string header = Fmt("%s%s %s ( %s )\n\tRETURNS ( %s )\n", sink.DescComments(called, true), "PROGRAM",
                           Quote(InterfaceName(name)), ParamValues(called, "INBOX"), ParamValues(called, "OUTBOX"));
  sink.FInterfaces += Fmt("%s\tRESTART not-restartable, \n\t[ \n\t\t%s ZAVRO (%s) \n\t] \nEND PROGRAM\n\n", header,
                          object.GetRGroup(), name);
}

// The text has no line break at its end; GenerateAll puts a blank line before each host and group
// instead. The tunnel line appears only when the host has a tunnel.
std::string TZQRGenerator::GenHost(pugi::xml_node host) {
  TZQRHost object(FModel);
  object.SetNode(host);
  std::string tunnel = object.GetTunnel() ? Fmt(",\n\tTUNNEL %d", object.GetTunnelPort()) : std::string();
  return Fmt("%sHOST %s\n\tADDRESS %s,\n\tPERF %2f%s\nEND HOST", DescComments(host, false), Quote(Attr(host, "NAME")),
             Attr(host, "IP"), object.GetPerf(), tunnel);
}

std::string TZQRGenerator::GenGroup(pugi::xml_node group) {
  std::string members;
  bool first = true;
  TZQRGroupItem item(FModel);
  for (pugi::xml_node r = group.child("RESITEMS").child("RES"); r; r = r.next_sibling("RES")) {
    if (!first) members += ",\n\t";
    first = false;
    item.SetNode(r);
    members += item.GetName();
  }
  std::string name = Attr(group, "NAME");
  return Fmt("%sGROUP %s (\n\t%s\n); //%s group", DescComments(group, false), Quote(name), members, name);
}

// ---------------------------------------------------------------- explosive tasks

std::string TZQRGenerator::GenExplosiveDefinition(pugi::xml_node task) {
  // The helper generator borrows this one's data flow, so it must run while that is set to the
  // task's process. It also gets the interface sink, so remote interfaces it meets end up in the
  // same text.
  if (ExplosiveBinding(task) < 0) return {};
  TZQRGeneratorExplosive explosive(FLevel);
  explosive.WorkFor(FUniqueNames, FUniqueSuffix, FInterfaceSink, FDFW.get());
  return explosive.GenExplosiveTask(FModel, task);
}

std::string TZQRGenerator::GenParallelTask(pugi::xml_node task) {
  return Fmt("\tPARALLEL %s\n%s", Attr(task, "NAME"), TaskBody(task));
}

// For task T of process P this writes task T_PARGEN running program T_P_PARGEN, then the
// sub-process. If outputs are merged, the sub-process is called SP_T and a task T running
// T_P_PARMERGE follows; otherwise it keeps the name T.
std::string TZQRGenerator::GenExplosiveSubProc(pugi::xml_node task) {
  const std::string t = Attr(task, "NAME");
  const std::string p = SubProcProcessName(task);

  // Outputs merged from the chunks, and where the merge task stores them.
  std::string outputs, mergeStores;
  for (size_t i : FDFW->BindingsFrom(Attr(task, "OID"))) {
    if (FDFW->Binding(i).Action != baMerge) continue;
    TZQRBindingEnds ends;
    if (!FDFW->Resolve(i, ends)) continue;
    if (!outputs.empty()) outputs += ", ";
    outputs += ends.SrcParam;
    // An output bound to PROC is still returned by the merge program but gets no store entry in
    // the merge task.
    if (ends.DestTask != "PROC") {
      if (!mergeStores.empty()) mergeStores += ", ";
      mergeStores += ends.SrcParam + "> " + ends.DestParam;
    }
  }
  const bool merging = !outputs.empty();
  // The merge task takes over the plain task name, so text elsewhere that names T refers to the
  // step with the merged outputs, not to the sub-process.
  const std::string s = merging ? "SP_" + t : t;
  const std::string bigG = Quote(t + "_" + p + "_PARGEN");
  const std::string g = Quote(t + "_PARGEN");

  // %CMD%, %ID%, %SERVER% and %SSL% are the wrapper programs' own inputs,
  // filled in by the server: literal text here.
  const std::string generatorCommand = std::string("%CMD%") + " -g " + "%SERVER% %ID% -%SSL%ssl";
  // Differs from the generator command only in -o for -g. Both must reach Fmt as arguments and not
  // as part of its format, where their percent signs would be read as conversions.
  const std::string mergerCommand = std::string("%CMD%") + " -o " + "%SERVER% %ID% -%SSL%ssl";

  // A wrapper program: the server runs the explosive runtime with the command.
  auto addWrapper = [this](const std::string &name, const std::string &returns, const std::string &command) {
    // Appends, so the wrappers of several tasks and processes collect here until an entry point
    // clears them. The name must arrive already quoted.
    FWrapperPrograms += Fmt("PROGRAM %s ( CMD, ID, SERVER, SSL ) \n\tRETURNS ( %s )\n\tRESTART not-restartable, "
                            "\n\t[ \n\t\tany UNIX (%s) \n\t] \nEND PROGRAM\n\n",
                            name, returns, command);
  };
  addWrapper(bigG, "PROCNAME", generatorCommand);
  const std::string wrapperInputs =
      Fmt("CMD = %s, ID = %s.SYS.ID, SERVER = %s, SSL = %s", "CONF.\"runtime.expl.path\"", s,
          "CONF.\"infoserv.host\"", "CONF.\"ssl.infoserv.enable\"");

  // The generator task takes the activation and start condition of the original task, so the whole
  // chain starts when that task would have started.
  std::string text = Fmt("\tPROGRAM %s : %s\n%s", g, bigG,
                         TaskBody(wrapperInputs, std::string(), Attr(task, "ACT"), Attr(task, "COND")));
  // No process is named here: the generator's PROCNAME output is passed in as SYS.procname, and
  // the task waits for the generator to finish.
  text += Fmt("\tPROCESS %s : NULL\n%s", s,
              TaskBody(Fmt("SYS.procname = %s.PROCNAME", g), std::string(), Fmt("finished (%s)", g), "TRUE"));
  if (merging) {
    const std::string bigM = Quote(t + "_" + p + "_PARMERGE");
    const std::string m = Quote(t);
    addWrapper(bigM, outputs, mergerCommand);
    text += Fmt("\tPROGRAM %s : %s\n%s", m, bigM,
                TaskBody(wrapperInputs, mergeStores, Fmt("finished (%s)", s), "TRUE"));
  }
  return text;
}

// ---------------------------------------------------------------- entry points

bool TZQRGenerator::Refuse(const std::string &fault) {
  // Stores an empty fault too, which clears an earlier error. True means the caller must stop.
  FError = fault;
  if (fault.empty()) return false;
  Dbg().Log("[ZQRGenerator] Refused: " + fault);
  return true;
}

std::string TZQRGenerator::SectionTextFault(pugi::xml_node doc) {
  // Uses the same section numbers as GenerateAll, so a fault in a section that is not written does
  // not block the others. Only the first fault found is returned.
  if (FSection == 0 || FSection == 1)
    for (pugi::xml_node p = doc.child("PROGRAMS").child("PROGRAM"); p; p = p.next_sibling("PROGRAM"))
      if (std::string f = ZQRProgramTextFault(FModel, p); !f.empty()) return f;
  if (FSection == 0 || FSection == 2)
    for (pugi::xml_node p = doc.child("PROCS").child("PROC"); p; p = p.next_sibling("PROC"))
      if (std::string f = ZQRProcessTextFault(FModel, p); !f.empty()) return f;
  if (FSection == 0 || FSection == 3)
    for (pugi::xml_node h = doc.child("RESOURCES").child("HOST"); h; h = h.next_sibling("HOST"))
      if (std::string f = ZQRHostTextFault(FModel, h); !f.empty()) return f;
  return {};
}

std::string TZQRGenerator::GenerateAll() {
  FError.clear();
  if (!FRoot || !FRoot->Valid()) return NoRoot;
  // Must come before the text check, which reads the model bound here.
  BindDocument(FRoot->Model());
  if (Refuse(SectionTextFault(FRoot->Node()))) return "Error: " + FError;
  FWrapperPrograms.clear();
  // With no owner, a later GenerateProcessPrograms does not take the wrappers of this run for
  // those of its own process.
  FWrapperOwner = pugi::xml_node();
  FInterfaces.clear();
  // Each remote interface once per document, and again in the next run.
  FUsedInterfaces.clear();
  FUniqueSuffix.clear();
  FInterfaceSink = this;

  pugi::xml_node doc = FRoot->Node();
  std::string programs, processes, hosts, groups;
  if (FSection == 0 || FSection == 1)
    for (pugi::xml_node p = doc.child("PROGRAMS").child("PROGRAM"); p; p = p.next_sibling("PROGRAM"))
      programs += GenProgram(p);
  if (FSection == 0 || FSection == 2)
    for (pugi::xml_node p = doc.child("PROCS").child("PROC"); p; p = p.next_sibling("PROC")) processes += GenProcess(p);
  if (FSection == 0 || FSection == 3) {
    pugi::xml_node resources = doc.child("RESOURCES");
    for (pugi::xml_node h = resources.child("HOST"); h; h = h.next_sibling("HOST")) hosts += "\n\n" + GenHost(h);
    for (pugi::xml_node g = resources.child("GROUP"); g; g = g.next_sibling("GROUP")) groups += "\n\n" + GenGroup(g);
  }
  // Joined only now because GenProcess fills the wrapper and interface texts as it goes, although
  // they stand before the processes in the result.
  return programs + FWrapperPrograms + FInterfaces + processes + hosts + groups;
}

std::string TZQRGenerator::GenerateProcess(TDataObject *process) {
  // The flag stays off after the call, so a later GenerateAll on this object writes no description
  // comments unless they are switched on again.
  FDescComments = false;
  FWrapperPrograms.clear();
  FWrapperOwner = pugi::xml_node();
  FInterfaces.clear();
  FInterfaceSink = this;
  FError.clear();
  // An unusable object also gives empty text, but ErrorText stays empty; that is how a caller
  // tells it from a refusal.
  if (!process || !process->Valid() || !IsTag(process->Node(), "PROC")) return {};
  BindDocument(process->Model());
  pugi::xml_node node = process->Node();
  if (Refuse(ZQRProcessTextFault(FModel, node))) return {};
  FUniqueSuffix = FUniqueNames ? Attr(node, "NAME") : std::string();
  std::string text = GenProcess(node);
  FUniqueSuffix.clear();
  // Recorded only after the block was written, so a refused or invalid call leaves no owner.
  FWrapperOwner = node;
  return text;
}

std::string TZQRGenerator::GenerateProcessPrograms(TDataObject *process) {
  FDescComments = false;
  FInterfaceSink = this;
  FError.clear();
  if (!process || !process->Valid() || !IsTag(process->Node(), "PROC")) return {};
  BindDocument(process->Model());
  pugi::xml_node node = process->Node();
  if (Refuse(ZQRProcessTextFault(FModel, node))) return {};
  FUniqueSuffix = FUniqueNames ? Attr(node, "NAME") : std::string();
  // GenerateProcess marks interfaces as used while writing its tasks. Without emptying the set,
  // GenInterface below would skip them and their blocks would be absent.
  FUsedInterfaces.clear();
  FInterfaces.clear();

  pugi::xml_node tasks = node.child("TASKS");
  std::string programs;
  std::unordered_set<std::string> usedPrograms;
  for (pugi::xml_node t = tasks.child("ACTIVITY"); t; t = t.next_sibling("ACTIVITY")) {
    std::string id = Attr(t, "PROGRAMID");
    // Programs are told apart by OID, so one that several activities run is written once, at the
    // place of the first.
    if (!usedPrograms.insert(id).second) continue;
    if (pugi::xml_node program = FindProgram(id)) programs += GenProgram(program);
  }
  for (pugi::xml_node t = tasks.child("SUBPROC"); t; t = t.next_sibling("SUBPROC"))
    if (GetBoolAttr(t, "REMOTE", false)) GenInterface(t);

  // Wrapper programs belong to the process whose GenerateProcess made them.
  std::string wrappers = FWrapperOwner == node ? FWrapperPrograms : std::string();
  // The separating line breaks are written even when some or all of the three parts are empty.
  std::string text = programs + "\n" + wrappers + "\n" + FInterfaces;
  FUniqueSuffix.clear();
  return text;
}

// The generator lives only for this call, so no wrapper programs, interfaces or error text carry
// over to the next. A refusal reaches the caller only as the "Error: " text in the result.
std::string GenerateZQRCodeWith(TDataObject *root, int section, bool descComments, int level, bool uniqueNames) {
  TZQRGenerator generator(2);
  generator.SetDescComments(descComments);
  generator.SetLevel(level);
  generator.SetUniqueNames(uniqueNames);
  generator.SetRoot(root);
  generator.SetSection(section);
  return generator.GenerateAll();
}
