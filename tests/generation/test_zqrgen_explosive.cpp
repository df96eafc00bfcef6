// Explosive tasks: PARALLEL definitions at level 0, generator / sub-process /
// merge tasks with their wrapper programs at level 2, plain tasks at level 1.
#include "generation/zqrgenerator_explosive.h"
#include "test_zqrgen_support.h"

namespace {

// Main (input items: String[], output total) runs T, an explosive call of
// Sub over items, then "after". Sub (input item, output res) runs "work"
// (program W: a -> b). mergeBinds are Main's bindings leaving T.
std::string ExplosiveDoc(const std::string &mergeBinds) {
  // BIND13 is the explosive binding: with ACTION 1 it feeds Main's String[] into the single String
  // that Sub takes. Bindings at T point to PARAM6 and PARAM7, the parameters of Sub, as T lists
  // none of its own. Tests look T up as SUBPROC10 and replace its PROCESSID text, so both must
  // stay as written.
  return "<ZQR VER=\"1.0\" MAXID=\"1000\"><PROCS>"
         "<PROC OID=\"PROC1\" NAME=\"Main\">"
         "<INBOX><PARAM OID=\"PARAM2\" NAME=\"items\" TYPE=\"String[]\"/></INBOX>"
         "<OUTBOX><PARAM OID=\"PARAM3\" NAME=\"total\" TYPE=\"String\"/></OUTBOX>"
         "<TASKS>"
         "<SUBPROC OID=\"SUBPROC10\" NAME=\"T\" PROCESS=\"Sub\" PROCESSID=\"PROC5\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
         "<ACTIVITY OID=\"ACTIVITY11\" NAME=\"after\" PROGRAM=\"W\" PROGRAMID=\"PROGRAM20\" ACT=\"finished(T)\" COND=\"TRUE\"/>"
         "</TASKS><DATAFLOW>"
         "<BINDACTION OID=\"BINDACTION12\"/>"
         "<BIND OID=\"BIND13\" SRCTID=\"PROC1\" SRCPID=\"PARAM2\" DESTTID=\"SUBPROC10\" DESTPID=\"PARAM6\" ACTION=\"1\" "
         "AREF=\"BINDACTION12\"/>" +
         mergeBinds +
         "</DATAFLOW></PROC>"
         "<PROC OID=\"PROC5\" NAME=\"Sub\">"
         "<INBOX><PARAM OID=\"PARAM6\" NAME=\"item\" TYPE=\"String\"/></INBOX>"
         "<OUTBOX><PARAM OID=\"PARAM7\" NAME=\"res\" TYPE=\"String\"/></OUTBOX>"
         "<TASKS><ACTIVITY OID=\"ACTIVITY8\" NAME=\"work\" PROGRAM=\"W\" PROGRAMID=\"PROGRAM20\" ACT=\"initial(STARTUP)\" "
         "COND=\"TRUE\"/></TASKS>"
         "<DATAFLOW>"
         "<BIND OID=\"BIND30\" SRCTID=\"PROC5\" SRCPID=\"PARAM6\" DESTTID=\"ACTIVITY8\" DESTPID=\"PARAM21\"/>"
         "<BIND OID=\"BIND31\" SRCTID=\"ACTIVITY8\" SRCPID=\"PARAM22\" DESTTID=\"PROC5\" DESTPID=\"PARAM7\"/>"
         "</DATAFLOW></PROC>"
         "</PROCS><PROGRAMS>"
         "<PROGRAM OID=\"PROGRAM20\" NAME=\"W\"><INBOX><PARAM OID=\"PARAM21\" NAME=\"a\" TYPE=\"String\"/></INBOX>"
         "<OUTBOX><PARAM OID=\"PARAM22\" NAME=\"b\" TYPE=\"String\"/></OUTBOX></PROGRAM>"
         "</PROGRAMS><RESOURCES/></ZQR>";
}

// Both bindings leave the same output res, one for after and one for Main's total, with ACTION 2.
// They make level 2 add a merge task; with an empty string in their place there is none.
const std::string MergeBinds =
    "<BIND OID=\"BIND14\" SRCTID=\"SUBPROC10\" SRCPID=\"PARAM7\" DESTTID=\"ACTIVITY11\" DESTPID=\"PARAM21\" ACTION=\"2\"/>"
    "<BIND OID=\"BIND15\" SRCTID=\"SUBPROC10\" SRCPID=\"PARAM7\" DESTTID=\"PROC1\" DESTPID=\"PARAM3\" ACTION=\"2\"/>";

// Appends the body to a head line, which must end in a newline. Empty inputs or stores come out as
// two spaces between brackets, the way the generator prints an empty list.
std::string Task(const std::string &head, const std::string &inputs, const std::string &stores,
                 const std::string &act, const std::string &cond = "TRUE") {
  return head + "\t\t ( " + inputs + " )\n\t\tSTORE ( " + stores + " )\n\t(\n\t\tACT " + act + ",\n\t\tCOND " + cond +
         "\n\t);\n";
}

// s names the PROCESS task whose SYS.ID the wrapper receives: SP_T when a merge task has taken the
// name T, otherwise T itself. The four inputs match those of the wrapper programs below.
std::string WrapperInputs(const std::string &s) {
  return "CMD = CONF.\"runtime.expl.path\", ID = " + s +
         ".SYS.ID, SERVER = CONF.\"infoserv.host\", SSL = CONF.\"ssl.infoserv.enable\"";
}

// The program name joins task, called process and role: T, Sub, PARGEN. Parameters have no quotes
// here, and the host is any. PROCNAME is the output that the PROCESS task reads into SYS.procname,
// so this program has to finish before that task starts.
const std::string GeneratorProgram = "PROGRAM \"T_Sub_PARGEN\" ( CMD, ID, SERVER, SSL ) \n"
                                     "\tRETURNS ( PROCNAME )\n"
                                     "\tRESTART not-restartable, \n"
                                     "\t[ \n"
                                     "\t\tany UNIX (%CMD% -g %SERVER% %ID% -%SSL%ssl) \n"
                                     "\t] \n"
                                     "END PROGRAM\n"
                                     "\n";

// Differs from GeneratorProgram in the role suffix, the -o switch and the outputs. res is listed
// twice, in step with the two bindings in MergeBinds.
const std::string MergeProgram = "PROGRAM \"T_Sub_PARMERGE\" ( CMD, ID, SERVER, SSL ) \n"
                                 "\tRETURNS ( res, res )\n"
                                 "\tRESTART not-restartable, \n"
                                 "\t[ \n"
                                 "\t\tany UNIX (%CMD% -o %SERVER% %ID% -%SSL%ssl) \n"
                                 "\t] \n"
                                 "END PROGRAM\n"
                                 "\n";

// W has no hosts, which leaves a line holding just a tab between the brackets.
const std::string ProgramW = "PROGRAM \"W\" ( \"a\" )\n"
                             "\tRETURNS ( \"b\" )\n"
                             "\n"
                             "\tRESTART not-restartable,\n"
                             "[\n"
                             "\t\n"
                             "]\n"
                             "END PROGRAM\n"
                             "\n";

// The frame of Main at levels 1 and 2. The document gives items no default, so its name stands
// alone in the parameter list.
std::string MainProcess(const std::string &tasks) {
  return "PROCESS \"Main\" ( \"items\" )\n"
         "\tRETURNS ( \"total\" )\n"
         "\tWHITEBOARD ( \"items\", \"total\" ),\n"
         "\tRESTART NOT-RESTARTABLE\n"
         "TASKS\n" +
         tasks +
         "\n"
         "END TASKS\n"
         "META\n"
         "END META\n"
         "END PROCESS\n"
         "\n";
}

class ZQRGenExplosive : public ZQRGenTest {};

// One explosive call becomes a chain of three tasks: T_PARGEN runs at startup, SP_T starts when it
// has finished, and the merge task waits for SP_T. after still waits for finished(T), which now
// means the merge.
TEST_F(ZQRGenExplosive, LevelTwoWithMergedOutputs) {
  Load(ExplosiveDoc(MergeBinds));
  auto main = Process("Main");
  TZQRGenerator generator(2);
  const std::string tasks =
      Task("\tPROGRAM \"T_PARGEN\" : \"T_Sub_PARGEN\"\n", WrapperInputs("SP_T"), "", "initial(STARTUP)") +
      Task("\tPROCESS SP_T : NULL\n", "SYS.procname = \"T_PARGEN\".PROCNAME", "", "finished (\"T_PARGEN\")") +
      // The merge task bears T's name: "after" reads the merged value.
      Task("\tPROGRAM \"T\" : \"T_Sub_PARMERGE\"\n", WrapperInputs("SP_T"), "res> a", "finished (SP_T)") +
      Task("\tPROGRAM \"after\" : \"W\"\n", "a = T.res", "", "finished(T)");
  EXPECT_EQ(generator.GenerateProcess(main.get()), MainProcess(tasks));
  // Depends on the GenerateProcess call just before it, which made the two wrapper programs. They
  // stand between two newlines that GenerateAll does not print.
  EXPECT_EQ(generator.GenerateProcessPrograms(main.get()), ProgramW + "\n" + GeneratorProgram + MergeProgram + "\n");

  // The whole document: wrapper programs right after the programs.
  generator.SetRoot(Root());
  std::string all = generator.GenerateAll();
  // Compares only the beginning of the text, so Sub and what follows it are left out. The wrappers
  // are not doubled, although GenerateProcess has already run on this generator.
  EXPECT_EQ(all.substr(0, ProgramW.size() + GeneratorProgram.size() + MergeProgram.size() + MainProcess(tasks).size()),
            ProgramW + GeneratorProgram + MergeProgram + MainProcess(tasks));
}

// With no outputs to merge, the PROCESS task keeps the name T itself. finished(T) in after then
// refers to the sub-process directly, and the generator task reads T.SYS.ID.
TEST_F(ZQRGenExplosive, LevelTwoWithoutMergedOutputs) {
  Load(ExplosiveDoc(""));
  auto main = Process("Main");
  TZQRGenerator generator(2);
  const std::string tasks =
      Task("\tPROGRAM \"T_PARGEN\" : \"T_Sub_PARGEN\"\n", WrapperInputs("T"), "", "initial(STARTUP)") +
      Task("\tPROCESS T : NULL\n", "SYS.procname = \"T_PARGEN\".PROCNAME", "", "finished (\"T_PARGEN\")") +
      Task("\tPROGRAM \"after\" : \"W\"\n", "", "", "finished(T)");
  EXPECT_EQ(generator.GenerateProcess(main.get()), MainProcess(tasks));
  EXPECT_EQ(generator.GenerateProcessPrograms(main.get()), ProgramW + "\n" + GeneratorProgram + "\n");
}

// Wrapper programs belong to the process whose GenerateProcess made them.
TEST_F(ZQRGenExplosive, WrapperProgramsOnlyForTheirProcess) {
  Load(ExplosiveDoc(MergeBinds));
  auto main = Process("Main");
  auto sub = Process("Sub");
  TZQRGenerator generator(2);
  generator.GenerateProcess(main.get());
  // Main's wrappers are held back although they are the latest made. W is listed because Sub calls
  // it too, and the two newlines stay with nothing between them.
  EXPECT_EQ(generator.GenerateProcessPrograms(sub.get()), ProgramW + "\n\n");
  // Makes the wrappers again, so that the check below depends on SetLevel alone.
  generator.GenerateProcess(main.get());
  // Sets the level the generator already has: the call itself discards the wrappers, not a change
  // of level.
  generator.SetLevel(2);
  EXPECT_EQ(generator.GenerateProcessPrograms(main.get()), ProgramW + "\n\n");
}

// T is a single plain call of Sub that receives the whole list at once, and no wrapper programs
// are made.
TEST_F(ZQRGenExplosive, LevelOneIgnoresExplosiveBindings) {
  Load(ExplosiveDoc(MergeBinds));
  auto main = Process("Main");
  TZQRGenerator generator(1);
  // The activity is printed before the sub-process although it waits for T: ACT decides when a
  // task starts, not its place in the text. res reaches after as T.res and Main's total through
  // STORE.
  const std::string tasks = Task("\tPROGRAM \"after\" : \"W\"\n", "a = T.res", "", "finished(T)") +
                            Task("\tPROCESS \"T\" : \"Sub\"\n", "item = PROC.items", "res > total", "initial(STARTUP)");
  EXPECT_EQ(generator.GenerateProcess(main.get()), MainProcess(tasks));
  EXPECT_EQ(generator.GenerateProcessPrograms(main.get()), ProgramW + "\n\n");
}

// The one task of Sub as it is copied into the unit. It keeps its single tab and so stands less
// indented than the lines around it.
const std::string SubUnitTasks = "\tPROGRAM \"work\" : \"W\"\n"
                                 "\t\t ( a = PROC.item )\n"
                                 "\t\tSTORE ( b > res )\n"
                                 "\t(\n"
                                 "\t\tACT initial(STARTUP),\n"
                                 "\t\tCOND TRUE\n"
                                 "\t);\n";

// The unit's tasks are a parameter because the program names in them change with unique names.
// With two items, T_unit[1] and T_unit[2] each read their own element of THIS.item, and both store
// into plain res, without an index.
std::string SubDefinition(const std::string &unitTasks) {
  return "\n"
         "\tPARALLEL T\n"
         "\t\t( item : String [ ] )\n"
         "\t\tRETURNS ( res : String )\n"
         "\t\tWHITEBOARD ( res : String ),\n"
         "\t\tCOMPENSATION SYSTEM,\n"
         "\t\tROLLBACK SYSTEM,\n"
         "\t\tRESTART NOT-RESTARTABLE\n"
         "\n"
         "\t\tEXECUNIT T_unit\n"
         "\t\t( \"item\" : String )\n"
         "\t\tRETURNS ( \"res\" : String )\n"
         "\t\t(\n"
         "\t\t\tWHITEBOARD ( \"item\", \"res\", \"res\" : String ),\n"
         "\t\t\tCOMPENSATION SYSTEM,\n"
         "\t\t\tROLLBACK SYSTEM,\n"
         "\t\t\tRESTART NOT-RESTARTABLE\n"
         "\t\t\tTASKS\n" +
         unitTasks +
         "\n"
         "\t\t\tEND TASKS\n"
         "\t\t)\n"
         "\n"
         "\t\tFOREACH i FROM 1 TO THIS.item.length()\n"
         "\t\t(\n"
         "\t\t\tT_unit[i]:T_unit\n"
         "\t\t\t\t( item = THIS.item[i] )\n"
         "\t\t\t\tSTORE ( res > res )\n"
         "\t\t)\n"
         "\n"
         "\tEND PARALLEL\n";
}

TEST_F(ZQRGenExplosive, LevelZeroSubProcess) {
  Load(ExplosiveDoc(MergeBinds));
  auto main = Process("Main");
  TZQRGenerator generator(0);
  std::string expected = "PROCESS \"Main\" ( \"items\" : String[] )\n"
                         "\tRETURNS ( \"total\" : String )\n"
                         "\tWHITEBOARD ( \"items\", \"total\" ),\n"
                         "\tCOMPENSATION SYSTEM,\n"
                         "\tROLLBACK SYSTEM,\n"
                         "\tRESTART NOT-RESTARTABLE\n"
                         "EXPLOSIVE " +
                         SubDefinition(SubUnitTasks) +
                         "END EXPLOSIVE\n"
                         "TASKS\n" +
                         Task("\tPARALLEL T\n", "item = PROC.items", "res > total", "initial(STARTUP)") +
                         Task("\tPROGRAM \"after\" : \"W\"\n", "a = T.res", "", "finished(T)") +
                         "\n"
                         "END TASKS\n"
                         "END PROCESS\n"
                         "\n";
  EXPECT_EQ(generator.GenerateProcess(main.get()), expected);

  // The explosive generator on its own gives the same definition.
  TZQRGeneratorExplosive explosive(0);
  auto t = model.ObjectForNode(model.FindNodeByOID("SUBPROC10"));
  // Called without GenerateProcess before it, which shows that the definition can be built from
  // the task and its model alone.
  EXPECT_EQ(explosive.GenExplosiveTask(t.get()), SubDefinition(SubUnitTasks));
}

// With unique names the inlined tasks call the programs by the names the
// PROGRAM blocks carry.
TEST_F(ZQRGenExplosive, LevelZeroInlineTasksUseUniqueNames) {
  Load(ExplosiveDoc(MergeBinds));
  std::string all = All(0, false, true);
  // find gives the end of the first line, so substr keeps the body from the second line on and
  // only the head with the call is replaced.
  std::string inlined = "\tPROGRAM \"work\" : \"_W\"\n" + SubUnitTasks.substr(SubUnitTasks.find('\n') + 1);
  EXPECT_NE(all.find(SubDefinition(inlined)), std::string::npos) << all;
  // PROGRAM "_W" is twelve characters long, so the comparison includes the closing quote and fixes
  // the whole name.
  EXPECT_EQ(all.substr(0, 12), "PROGRAM \"_W\"");
}

TEST_F(ZQRGenExplosive, NotExplosiveWithoutAReference) {
  // The explosive binding leads into a task whose process does not exist.
  std::string doc = ExplosiveDoc("");
  std::string from = "PROCESSID=\"PROC5\"";
  // The text occurs once, at T. The process Sub stays in the document, so only the reference to it
  // is broken. The edit has to come before Load.
  doc.replace(doc.find(from), from.size(), "PROCESSID=\"PROC404\"");
  Load(doc);
  auto main = Process("Main");
  // Levels 0 and 2 are the ones that expand an explosive sub-process; level 1 prints a plain call
  // in either case.
  for (int level : {0, 2}) {
    TZQRGenerator generator(level);
    std::string text = generator.GenerateProcess(main.get());
    EXPECT_EQ(text.find("PARALLEL"), std::string::npos) << level;
    EXPECT_EQ(text.find("PARGEN"), std::string::npos) << level;
    // T falls back to an ordinary call. Sub is still printed as its target, the name held in the
    // task's own PROCESS attribute.
    EXPECT_NE(text.find("\tPROCESS \"T\" : \"Sub\"\n"), std::string::npos) << level;
  }
  TZQRGeneratorExplosive explosive(0);
  auto t = model.ObjectForNode(model.FindNodeByOID("SUBPROC10"));
  EXPECT_EQ(explosive.GenExplosiveTask(t.get()), "");
  // A null task gets the same answer as a task that cannot be expanded: an empty string.
  EXPECT_EQ(explosive.GenExplosiveTask(nullptr), "");
}

} // namespace
