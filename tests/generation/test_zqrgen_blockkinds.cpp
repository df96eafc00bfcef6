// Which blocks and sections each language level writes: one table per
// document, counting each block's marker line at levels 0, 1 and 2. The
// counts are worked out from the block formats, not taken from the output.
#include "test_zqrgen_support.h"

namespace {

class ZQRGenBlockKinds : public ZQRGenTest {};

size_t Count(const std::string &text, const std::string &marker) {
  size_t n = 0;
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + marker.size())) ++n;
  return n;
}

struct KindCase {
  const char *kind;
  std::string marker;
  size_t level0, level1, level2;
};

void CheckKinds(const std::string (&texts)[3], const std::vector<KindCase> &cases) {
  for (const KindCase &c : cases) {
    const size_t expected[3] = {c.level0, c.level1, c.level2};
    for (int level = 0; level < 3; ++level)
      EXPECT_EQ(Count(texts[level], c.marker), expected[level]) << c.kind << " at level " << level << "\n"
                                                                << texts[level];
  }
}

// orders.qvl: five programs, two processes (Billing is called remotely by
// Orders' task Bill), an explosive activity Price over a list, two hosts (one
// tunnelled) and two groups.
TEST_F(ZQRGenBlockKinds, OrdersExample) {
  LoadExample("orders.qvl");
  const std::string texts[3] = {All(0), All(1), All(2)};
  CheckKinds(texts, {
      // five programs and the remote interface of Billing
      {"PROGRAM", "END PROGRAM\n", 6, 6, 6},
      {"remote interface", "ZAVRO (Billing)", 1, 1, 1},
      {"PROCESS", "END PROCESS\n", 2, 2, 2},
      // level 0 adds the execution unit of Price's PARALLEL definition
      {"TASKS", "END TASKS\n", 3, 2, 2},
      // six tasks; at level 0 also the inner task of the unit and the
      // FOREACH loop
      {"STORE", "STORE (", 8, 6, 6},
      {"WHITEBOARD", "\tWHITEBOARD (", 4, 2, 2},
      // programs, interface, processes; at level 0 PARALLEL and EXECUNIT too
      {"RESTART", "RESTART ", 10, 8, 8},
      {"COMPENSATION", "COMPENSATION SYSTEM,\n", 9, 0, 0},
      {"ROLLBACK", "ROLLBACK SYSTEM,\n", 9, 0, 0},
      {"META", "\nMETA\n", 0, 2, 2},
      {"NOTEXEC", "\tNOTEXEC\n", 0, 1, 1},
      {"EXPLOSIVE", "EXPLOSIVE ", 2, 0, 0},
      {"END EXPLOSIVE", "END EXPLOSIVE\n", 2, 0, 0},
      // the definition and the task line
      {"PARALLEL", "\tPARALLEL Price\n", 2, 0, 0},
      {"END PARALLEL", "\tEND PARALLEL\n", 1, 0, 0},
      {"EXECUNIT", "\t\tEXECUNIT Price_unit\n", 1, 0, 0},
      {"FOREACH", "FOREACH i FROM 1 TO THIS.order.length()\n", 1, 0, 0},
      {"explosive activity as plain task", "\tPROGRAM \"Price\" : \"PriceOrder\"\n", 0, 1, 1},
      {"HOST", "\n\nHOST \"", 2, 2, 2},
      {"TUNNEL", ",\n\tTUNNEL 2022\n", 1, 1, 1},
      {"GROUP", "\n\nGROUP \"", 2, 2, 2},
      {"level-2 wrapper programs", "_PARGEN", 0, 0, 0},
  });
}

// An explosive sub-process task T calling Sub, with two merged outputs.
TEST_F(ZQRGenBlockKinds, ExplosiveSubProcess) {
  Load("<ZQR VER=\"1.0\" MAXID=\"1000\"><PROCS>"
       "<PROC OID=\"PROC1\" NAME=\"Main\">"
       "<INBOX><PARAM OID=\"PARAM2\" NAME=\"items\" TYPE=\"String[]\"/></INBOX>"
       "<OUTBOX><PARAM OID=\"PARAM3\" NAME=\"total\" TYPE=\"String\"/></OUTBOX>"
       "<TASKS>"
       "<SUBPROC OID=\"SUBPROC10\" NAME=\"T\" PROCESS=\"Sub\" PROCESSID=\"PROC5\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>"
       "<ACTIVITY OID=\"ACTIVITY11\" NAME=\"after\" PROGRAM=\"W\" PROGRAMID=\"PROGRAM20\" ACT=\"finished(T)\" "
       "COND=\"TRUE\"/>"
       "</TASKS><DATAFLOW>"
       "<BIND OID=\"BIND13\" SRCTID=\"PROC1\" SRCPID=\"PARAM2\" DESTTID=\"SUBPROC10\" DESTPID=\"PARAM6\" ACTION=\"1\"/>"
       "<BIND OID=\"BIND14\" SRCTID=\"SUBPROC10\" SRCPID=\"PARAM7\" DESTTID=\"ACTIVITY11\" DESTPID=\"PARAM21\" "
       "ACTION=\"2\"/>"
       "<BIND OID=\"BIND15\" SRCTID=\"SUBPROC10\" SRCPID=\"PARAM7\" DESTTID=\"PROC1\" DESTPID=\"PARAM3\" ACTION=\"2\"/>"
       "</DATAFLOW></PROC>"
       "<PROC OID=\"PROC5\" NAME=\"Sub\">"
       "<INBOX><PARAM OID=\"PARAM6\" NAME=\"item\" TYPE=\"String\"/></INBOX>"
       "<OUTBOX><PARAM OID=\"PARAM7\" NAME=\"res\" TYPE=\"String\"/></OUTBOX>"
       "<TASKS><ACTIVITY OID=\"ACTIVITY8\" NAME=\"work\" PROGRAM=\"W\" PROGRAMID=\"PROGRAM20\" "
       "ACT=\"initial(STARTUP)\" COND=\"TRUE\"/></TASKS>"
       "<DATAFLOW><BIND OID=\"BIND30\" SRCTID=\"PROC5\" SRCPID=\"PARAM6\" DESTTID=\"ACTIVITY8\" DESTPID=\"PARAM21\"/>"
       "</DATAFLOW></PROC>"
       "</PROCS><PROGRAMS>"
       "<PROGRAM OID=\"PROGRAM20\" NAME=\"W\"><INBOX><PARAM OID=\"PARAM21\" NAME=\"a\" TYPE=\"String\"/></INBOX>"
       "<OUTBOX><PARAM OID=\"PARAM22\" NAME=\"b\" TYPE=\"String\"/></OUTBOX></PROGRAM>"
       "</PROGRAMS><RESOURCES/></ZQR>");
  const std::string texts[3] = {All(0), All(1), All(2)};
  CheckKinds(texts, {
      // W, and at level 2 the generator and merge wrapper programs
      {"PROGRAM", "END PROGRAM\n", 1, 1, 3},
      {"generator program", "PROGRAM \"T_Sub_PARGEN\" ( CMD, ID, SERVER, SSL ) \n", 0, 0, 1},
      {"merge program", "PROGRAM \"T_Sub_PARMERGE\" ( CMD, ID, SERVER, SSL ) \n\tRETURNS ( res, res )\n", 0, 0, 1},
      {"generator task", "\tPROGRAM \"T_PARGEN\" : \"T_Sub_PARGEN\"\n", 0, 0, 1},
      {"sub-process task", "\tPROCESS SP_T : NULL\n", 0, 0, 1},
      {"merge task", "\tPROGRAM \"T\" : \"T_Sub_PARMERGE\"\n", 0, 0, 1},
      {"merge STORE", "STORE ( res> a )", 0, 0, 1},
      {"plain sub-process task", "\tPROCESS \"T\" : \"Sub\"\n", 0, 1, 0},
      {"PARALLEL", "\tPARALLEL T\n", 2, 0, 0},
      {"EXECUNIT", "\t\tEXECUNIT T_unit\n", 1, 0, 0},
      {"FOREACH", "FOREACH i FROM 1 TO THIS.item.length()\n", 1, 0, 0},
      // Main and Sub; at level 0 Sub's tasks also run inline in the unit
      {"TASKS", "END TASKS\n", 3, 2, 2},
      {"inlined task", "\tPROGRAM \"work\" : \"W\"\n", 2, 1, 1},
      {"META", "\nMETA\n", 0, 2, 2},
  });
}

} // namespace
