/*
 * Generates the Java that sets up a task's parameters and, for a task with explosive bindings, the
 * code that splits its inputs into chunks, runs one task instance per chunk and merges their
 * outputs. Prepare must come first: it collects the inputs to split and the outputs to merge from
 * the data flow. Compile then builds two texts from them, the start code that creates the chunks
 * and the running code that reacts to each chunk's state. The two texts meet only through counters
 * kept in the generated program's memory, under the parent task's system box.
 */
#include "zqrcompiler_explosive.h"

#include <algorithm>
#include <cstring>

#include "model/base/utils.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "zqrcompiler_dataflow.h"
#include "zqrgeneratordfw.h"

// Makes a parameter name usable inside a Java variable name: SYS.Program becomes SYS_Program.
// Compile relies on exactly this spelling when it writes st_SYS_Program itself.
std::string JavaIdentPart(const std::string &name) {
  std::string out = name;
  for (char &c : out)
    if (c == '.') c = '_';
  return out;
}

// ---------------------------------------------------------------- set-up

std::string TZQRCompiler_Setup::BoundConstant(TDataModel *model, pugi::xml_node task, pugi::xml_node param) {
  // The result is a finished Java literal with its quotes, so even an empty constant gives a
  // non-empty string. An empty result therefore means that no constant is bound, and the caller
  // falls back to the parameter's own value.
  if (!FDataFlow) return {};
  std::string paramOID = GetStrAttr(param, "OID");
  for (size_t i : FDataFlow->BindingsInto(GetStrAttr(task, "OID"))) {
    const auto &b = FDataFlow->Binding(i);
    if (b.SrcTID == ConstTaskID && b.DestPID == paramOID) {
      pugi::xml_node c = model->FindNodeByOID(b.SrcPID);
      if (c) return "\"" + JavaEscape(GetStrAttr(c, "NAME")) + "\"";
    }
  }
  return {};
}

std::string TZQRCompiler_Setup::SetupTask(TDataModel *model, pugi::xml_node task) {
  const std::string name = GetStrAttr(task, "NAME");
  const std::string c = "Context_TASK_" + name + ContextSuffix;
  const bool activity = std::strcmp(task.name(), "ACTIVITY") == 0;
  pugi::xml_node ref = JavaTaskReference(model, task);
  std::string out = Fmt("  SetupSystemBox(%s);\n", c);
  out += Fmt("  SetupParam(%s,Box.System,Box.Name,\"%s\"%s);\n", c, name, NameSuffix);
  out += Fmt(activity ? "  SetupParam(%s,Box.System,Box.Type,Box.Activity);\n"
                      : "  SetupParam(%s,Box.System,Box.Type,Box.SubProcess);\n",
             c);
  if (ref) {
    // ProgramExpression is inserted as Java code, so each chunk can run a different program; the
    // name of the referenced element is instead written as an escaped literal.
    if (!ProgramExpression.empty())
      out += Fmt("  SetupParam(%s,Box.System,Box.Prog,%s);\n", c, ProgramExpression);
    else
      out += Fmt("  SetupParam(%s,Box.System,Box.Prog,\"%s\");\n", c, JavaEscape(GetStrAttr(ref, "NAME")));
  }
  // An expression that is just Java's empty literal stands for "not set", and its statement is
  // left out.
  if (ChunkIdExpression != "\"\"") out += Fmt("  SetupParam(%s,Box.System,Box.ChunkID,%s);\n", c, ChunkIdExpression);
  if (ParentExpression != "\"\"") out += Fmt("  SetupParam(%s,Box.System,Box.Parent,%s);\n", c, ParentExpression);
  // Without a reference there are no parameter lists to read, so only the system parameters are
  // set up.
  if (!ref) return out;
  if (activity) out += Fmt("  SetupParam(%s,Box.System,Box.MaxRestart,\"%d\");\n", c, GetIntAttr(ref, "RESTART", 0));
  for (pugi::xml_node p = ref.child("INBOX").child("PARAM"); p; p = p.next_sibling("PARAM")) {
    std::string pname = GetStrAttr(p, "NAME");
    std::string value;
    // The value is chosen in order: the InputValue callback, then a bound constant, then the VALUE
    // attribute. The first two supply Java expressions that go in unchanged; only the attribute is
    // escaped and quoted here.
    std::optional<std::string> own = InputValue ? InputValue(pname) : std::nullopt;
    if (own)
      value = *own;
    else if (std::string bound = BoundConstant(model, task, p); !bound.empty())
      value = bound;
    else
      value = "\"" + JavaEscape(GetStrAttr(p, "VALUE")) + "\"";
    out += Fmt("  SetupParam(%s,Box.Input,\"%s\",%s);\n", c, pname, value);
  }
  for (pugi::xml_node p = ref.child("OUTBOX").child("PARAM"); p; p = p.next_sibling("PARAM"))
    out += Fmt("  SetupParam(%s,Box.Output,\"%s\",\"%s\");\n", c, GetStrAttr(p, "NAME"),
               JavaEscape(GetStrAttr(p, "VALUE")));
  return out;
}

// The prefix must be an unfinished call such as MakeAddress(Context_TASK_A_i,Box.Input, because
// the text added here supplies the parameter name and the closing parenthesis.
std::string TZQRCompiler_Setup::SetupInputs(const std::string &addressPrefix, pugi::xml_node box) {
  std::string out = "InputParams.clear();\n";
  for (pugi::xml_node p = box.child("INBOX").child("PARAM"); p; p = p.next_sibling("PARAM")) {
    std::string name = GetStrAttr(p, "NAME");
    out += Fmt("  InputParams.put(\"%s\", Memory.Load(%s, \"%s\")));\n", name, addressPrefix, name);
  }
  return out;
}

// ---------------------------------------------------------------- explosive tasks

void TZQRCompiler_Explosive::Prepare(TDataModel *model, pugi::xml_node task) {
  // All results of the previous task are reset before the early return, so one object can serve
  // several tasks. While FAction stays false, Compile leaves both texts empty.
  FModel = model;
  FTask = task;
  FName = GetStrAttr(task, "NAME");
  FReference = JavaTaskReference(model, task);
  FAction = false;
  FInputs.clear();
  FMerged.clear();
  FStartCode.clear();
  FRunningCode.clear();
  if (!FDataFlow || !FReference) return;
  const std::string oid = GetStrAttr(task, "OID");
  for (size_t i : FDataFlow->BindingsInto(oid)) {
    const auto &b = FDataFlow->Binding(i);
    if (b.Action != baExplosive) continue;
    TZQRBindingEnds ends;
    if (!FDataFlow->Resolve(i, ends)) continue;
    FAction = true;
    // One split per input, even when two explosive bindings feed it.
    if (std::any_of(FInputs.begin(), FInputs.end(), [&](const TInput &in) { return in.Name == ends.DestParam; }))
      continue;
    TInput in;
    in.Name = ends.DestParam;
    // A blank is the separator unless the binding refers to a BINDACTION element that gives its
    // own.
    in.Split = " ";
    pugi::xml_node action = model->FindNodeByOID(GetStrAttr(b.Node, "AREF"));
    if (action && std::strcmp(action.name(), "BINDACTION") == 0) {
      in.Split = GetStrAttr(action, "SPLIT", " ");
      in.Xml = GetBoolAttr(action, "XMLSPLIT", false);
    }
    // A constant's value is known while generating, so Compile can split it right away instead of
    // writing code that splits it at run time.
    if (b.SrcTID == ConstTaskID) {
      in.HasConstant = true;
      if (pugi::xml_node c = model->FindNodeByOID(b.SrcPID)) in.Constant = GetStrAttr(c, "NAME");
    }
    FInputs.push_back(in);
  }
  for (size_t i : FDataFlow->BindingsFrom(oid)) {
    if (FDataFlow->Binding(i).Action != baMerge) continue;
    TZQRBindingEnds ends;
    if (!FDataFlow->Resolve(i, ends)) continue;
    // An output feeding several merge bindings is listed once; a second entry would declare the
    // same Merge_ variable twice in the generated Java.
    if (std::find(FMerged.begin(), FMerged.end(), ends.SrcParam) == FMerged.end()) FMerged.push_back(ends.SrcParam);
  }
}

std::string TZQRCompiler_Explosive::ChunkDeclaration() const {
  // The declaration uses the Java variable i, so it's only valid inside a generated loop over the
  // chunks. For task A the instances are named A_0, A_1 and so on.
  return Fmt("TID Context_TASK_%s_i = TASK(Context, \"%s\" %s);\n", FName, FName, " + \"_\" + i");
}

// Loads a counter from memory, applies the operator and stores it back. The Java variable stays
// declared afterwards, so later code can compare it, but the same local name can't be used twice
// in one generated block.
std::string TZQRCompiler_Explosive::Counter(const char *local, const char *box, const char *op) const {
  return Fmt("  int %s = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_%s,Box.System,Box.%s))).intValue();\n",
             local, FName, box) +
         Fmt("  %s%s;\n", local, op) +
         Fmt("  Memory.Store(MakeAddress(Context_TASK_%s,Box.System,Box.%s),String.valueOf(%s));\n", FName, box, local);
}

std::string TZQRCompiler_Explosive::MergeCode() const {
  std::string out = "Results.clear();\n";
  for (const std::string &o : FMerged) out += Fmt("StringBuffer Merge_%s = new StringBuffer();\n", JavaIdentPart(o));
  // Chunks are read by index and not in the order they finished, so the merged text keeps the
  // order of the split. Each part is followed by a blank, the last one too: x and y give "x y ".
  out += "  for (int i = 0; i < nc; i++) {\n";
  out += ChunkDeclaration();
  for (const std::string &o : FMerged) {
    out += Fmt("Merge_%s.append(Memory.Load(MakeAddress(Context_TASK_%s_i,Box.Output,\"%s\")));\n", JavaIdentPart(o),
               FName, o);
    out += Fmt("Merge_%s.append(\" \");\n", JavaIdentPart(o));
  }
  out += "}\n";
  for (const std::string &o : FMerged) out += Fmt("Results.put(\"%s\",Merge_%s.toString());\n", o, JavaIdentPart(o));
  return out;
}

// Works on what Prepare collected; resultStores are the statements that pass on the task's
// results, adapted below so that they run for a chunk.
void TZQRCompiler_Explosive::Compile(const std::string &resultStores) {
  FStartCode.clear();
  FRunningCode.clear();
  if (!FAction) return;
  const std::string &t = FName;

  // ---- start: split, count, one task instance per chunk
  std::string s = "\n//Explosive\nnc = -1;\npart_ok = true;\n";
  std::string programExpression;
  for (const TInput &x : FInputs) {
    const std::string xn = JavaIdentPart(x.Name);
    const std::string label = JavaEscape(x.Name);
    const std::string address = Fmt("MakeAddress(Context_TASK_%s,%s)", t, TZQRJDataflowCompiler::DestAddress(x.Name));
    if (x.Name == "SYS.Program")
      programExpression = (x.HasConstant || x.Xml) ? "st_SYS_Program[i]" : "st_SYS_Program.nextToken()";
    if (x.HasConstant) {
      std::vector<std::string> parts;
      if (x.Split.empty())
        parts.push_back(x.Constant);
      else
        SplitToList(x.Constant, x.Split, parts);
      // At least one part is kept, so a constant input always yields at least one chunk, if need
      // be with an empty value.
      if (parts.empty()) parts.emplace_back();
      // Escaping follows the split, so the separator is matched against the raw text. The parts a
      // and b become { "a","b"} with a count of 2.
      for (auto &p : parts) p = JavaEscape(p);
      s += Fmt("  String[] st_%s = { \"", xn) + JoinList(parts, "\",\"") + "\"};\n";
      s += Fmt("  int nc_%s = st_%s.length;", xn, xn);
    } else if (x.Xml) {
      // The array starts out empty so that its length can still be read after a failed decode. The
      // catch block marks the task as failed and clears part_ok, which keeps the chunks from being
      // started.
      s += Fmt("  String[] st_%s = {}; String d_%s = Memory.Load(%s);\n try {\n st_%s = "
               "DOMUtils.decodeSOAPArray(d_%s,\"%s\");\n} catch (OpException e) {\n   "
               "Memory.Store(MakeAddress(Context_TASK_%s,Box.System,Box.StdError),\"Cannot split parameter '%s': "
               "\"+e.getMessage());\n   Memory.setState(Context_TASK_%s,State.FAILED);\n   part_ok = false;\n}\n",
               xn, xn, address, xn, xn, JavaEscape(x.Split), t, label, t);
      s += Fmt("  int nc_%s = st_%s.length;\n", xn, xn);
    } else {
      // StringTokenizer treats each character of the separator as a delimiter and skips empty
      // pieces, so "a,,b" split at a comma counts 2.
      s += Fmt("  StringTokenizer st_%s = new StringTokenizer(Memory.Load(%s),\"%s\");\n", xn, address,
               JavaEscape(x.Split));
      // Counted before the chunk loop, because countTokens only tells how many tokens are left.
      s += Fmt("  int nc_%s = st_%s.countTokens();\n", xn, xn);
    }
    // The first input sets nc, for which -1 means not yet known, and every further input must give
    // the same number. Counts of 3 and 2 fail the task with "3!=2" in the message.
    s += Fmt("  if (nc == -1) { nc = nc_%s; } \n  else if (nc != nc_%s) { \n   "
             "Memory.Store(MakeAddress(Context_TASK_%s,Box.System,Box.StdError),\"Invalid number of data partitions "
             "for parameter '%s' (\"+nc+\"!=\"+nc_%s+\")\");\n   Memory.setState(Context_TASK_%s,State.FAILED);\n   "
             "part_ok = false;\n }\n",
             xn, xn, t, label, xn, t);
  }
  s += "if (part_ok) {\n";
  // The total goes to memory because the running code executes in response to later events and
  // reloads it from there. The other counters start at "0", since the running code parses them as
  // integers.
  s += Fmt("  Memory.Store(MakeAddress(Context_TASK_%s,Box.System,Box.NumTotalChunks),String.valueOf(nc));\n", t);
  for (const char *box : {"NumRunningChunks", "NumFinishedChunks", "NumFailedChunks"})
    s += Fmt("  Memory.Store(MakeAddress(Context_TASK_%s,Box.System,Box.%s),\"0\");\n", t, box);
  s += "\n\n  for (int i = 0; i < nc; i++)\n";
  s += " {\n";
  s += ChunkDeclaration();
  TZQRCompiler_Setup chunk(FDataFlow);
  chunk.ContextSuffix = "_i";
  chunk.NameSuffix = " + \"_\" + i";
  chunk.ChunkIdExpression = "String.valueOf(i)";
  chunk.ParentExpression = "\"" + JavaEscape(t) + "\"";
  chunk.ProgramExpression = programExpression;
  // A split input takes its own piece, and any other input is copied from the parent task. The
  // callback always returns a value, so bound constants and VALUE attributes aren't consulted for
  // chunks. A tokenizer moves on by one with each pass, in step with i.
  chunk.InputValue = [&](const std::string &name) -> std::optional<std::string> {
    for (const TInput &x : FInputs)
      if (x.Name == name)
        return (x.HasConstant || x.Xml) ? Fmt("st_%s[i]", JavaIdentPart(name))
                                        : Fmt("st_%s.nextToken()", JavaIdentPart(name));
    return Fmt("Memory.Load(MakeAddress(Context_TASK_%s,Box.Input,\"%s\"))", t, name);
  };
  // The order matters: the chunk's parameters are stored first, then loaded into InputParams, and
  // only then is the chunk started with them.
  s += chunk.SetupTask(FModel, FTask);
  s += TZQRCompiler_Setup::SetupInputs(Fmt("MakeAddress(Context_TASK_%s_i,Box.Input", t), FReference);
  s += Fmt("    Exec.Start(Context_TASK_%s_i,InputParams);\n", t);
  s += " }\n";
  s += Fmt("SetupParam(Context_TASK_%s,Box.System,Box.Host,Zavro.getPeerAddress());\n", t);
  s += Fmt("Memory.setState(Context_TASK_%s,State.RUNNING);  \n", t);
  // With no chunks there will be no chunk event to complete the task, so it goes on to FINISHING
  // at once.
  s += "if (nc == 0) {\n";
  s += Fmt("Memory.setState(Context_TASK_%s,State.FINISHING);  \n", t);
  s += "  }\n }\n";
  FStartCode = s;

  // ---- running: chunk bookkeeping, merge when all chunks are done
  std::string chunkStores = resultStores;
  // Stores written for the whole task must read from the chunk that just finished, so
  // Context_TASK_A, becomes Context, in them. The comma in the search text keeps task A from
  // matching Context_TASK_AB. The step of 8 is the length of the replacement, so the search
  // resumes right behind it.
  const std::string own = "Context_TASK_" + t + ",";
  for (size_t at = chunkStores.find(own); at != std::string::npos; at = chunkStores.find(own, at + 8))
    chunkStores.replace(at, own.size(), "Context,");
  const std::string reloadTotal =
      Fmt("  nc = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_%s,Box.System,Box.NumTotalChunks))).intValue();\n", t);
  // This code looks at the context of the current event and acts only if it is a chunk whose
  // parent is this task; a context with an empty or null id is passed over.
  std::string r = "String id = Memory.Load(MakeAddress(Context,Box.System,Box.ChunkID));\n"
                  "String parentid = Memory.Load(MakeAddress(Context,Box.System,Box.Parent));\n"
                  "if ((id != null) && (parentid != null)) {\n";
  // By value: the kernel hands out new strings, never the literal itself.
  r += Fmt("if ((id.length() > 0) && (\"%s\".equals(parentid))) {\n", JavaEscape(t));
  r += " if (State_Context == State.RUNNING) {\n";
  r += "  TimeStamp(Context,Box.StartTime);\n";
  r += Counter("nr", "NumRunningChunks", "++");
  r += "  }\n";
  r += " else if (State_Context == State.FINISHING) {\n";
  r += Fmt("   TaskCompleted(Context,Context_TASK_%s);\n", t);
  // Each finished chunk passes on its own results here, before its state is set to FINISHED and
  // before the counters move.
  r += chunkStores;
  r += "  Memory.setState(Context,State.FINISHED);\n";
  r += reloadTotal;
  r += Counter("nr", "NumRunningChunks", "--");
  r += Counter("nf", "NumFinishedChunks", "++");
  // Only successfully finished chunks count in nf, so the merge runs when all nc of them have
  // succeeded.
  r += "  if (nf == nc) {\n";
  r += "   //bypass the memory (skip event) because we are using the Results hashmap\n";
  r += "   //Warning: this only works if the if FINISHING comes right after the RUNNING and not before\n";
  r += "//null parent because we have already added the realtime in the CodeMgr\n";
  r += Fmt("   TaskCompleted(Context_TASK_%s,null);\n", t);
  r += Fmt("   State_%s = State.FINISHING;\n", t);
  r += MergeCode();
  r += "  }\n";
  r += " }\n";
  r += " else\n";
  r += " if (State_Context == State.FAILED) {\n";
  r += Fmt("   TaskCompleted(Context,Context_TASK_%s);\n", t);
  r += reloadTotal;
  // The finished count is only read in this branch, so it's a plain load without the store that
  // Counter would add.
  r += Fmt("  int nf = Integer.valueOf(Memory.Load(MakeAddress(Context_TASK_%s,Box.System,Box.NumFinishedChunks))).intValue();\n", t);
  r += Counter("nr", "NumRunningChunks", "--");
  r += Counter("nfa", "NumFailedChunks", "++");
  // One failed chunk doesn't fail the task at once; the others may still be running. With 4 chunks
  // and 3 finished, the failing one raises nfa to 1, the sum reaches 4 and the parent is set to
  // FAILED.
  r += "  if (nc == nf + nfa) {";
  r += "//null parent because we have already added the realtime in the CodeMgr\n";
  r += Fmt("   TaskCompleted(Context_TASK_%s,null);\n", t);
  r += Fmt("   Memory.setState(Context_TASK_%s,State.FAILED);\n", t);
  r += Fmt("   State_%s = State.FAILED;\n", t);
  r += "  }\n";
  r += " }\n";
  r += "}\n";
  r += "}\n";
  FRunningCode = r;
}
