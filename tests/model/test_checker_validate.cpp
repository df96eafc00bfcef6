/*
 * Feeds small edited XML documents to the checker and compares whole report texts, so an extra,
 * missing or reordered finding fails a case. The fixture loads a document that yields no findings;
 * a test then changes it through helpers or direct DOM calls and runs Check, which hands the root
 * to the facade and returns its report. The rule table works on a single fixture by reloading the
 * base text ahead of each edit. Further tests cover the order and counting of findings, name
 * rules, arrows that lost a box, validation of a copy on another thread, and the stop flag.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "model/base/dbg.h"
#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_validate.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"

namespace {

// A document without findings: process P runs program Prog in activity A; the
// data-flow view wires P.pin -> A.in1 and A.out1 -> P.res, and every task and
// parameter has a box.
const char *const Clean = R"(<ZQR VER="1.0" MAXID="100">
<PROCS>
 <PROC OID="PROC1" NAME="P">
  <INBOX><PARAM OID="PARAM2" NAME="pin" TYPE="String"/></INBOX>
  <OUTBOX><PARAM OID="PARAM3" NAME="res" TYPE="String"/></OUTBOX>
  <TASKS><ACTIVITY OID="ACTIVITY10" NAME="A" PROGRAM="Prog" PROGRAMID="PROGRAM50"/></TASKS>
  <DATAFLOW>
   <BIND OID="BIND40" SRCTID="PROC1" SRCPID="PARAM2" SRCTYP="0" DESTTID="ACTIVITY10" DESTPID="PARAM52" DESTTYP="0"/>
   <BIND OID="BIND41" SRCTID="ACTIVITY10" SRCPID="PARAM51" SRCTYP="0" DESTTID="PROC1" DESTPID="PARAM3" DESTTYP="0"/>
  </DATAFLOW>
  <VIEWS>
   <VIEW OID="VIEW70" NAME="ControlFlow"><BOXES><RBOX OID="RBOX71" TYPE="0" REF="ACTIVITY10"/></BOXES><ARROWS/></VIEW>
   <VIEW OID="VIEW80" NAME="DataFlow">
    <BOXES>
     <RBOX OID="RBOX81" TYPE="5" REF="PROC1"><BOXES><RBOX OID="RBOX82" TYPE="4" REF="PARAM2"/></BOXES></RBOX>
     <RBOX OID="RBOX83" TYPE="0" REF="ACTIVITY10"><BOXES>
      <RBOX OID="RBOX84" TYPE="3" REF="PARAM52"/><RBOX OID="RBOX85" TYPE="4" REF="PARAM51"/></BOXES></RBOX>
     <RBOX OID="RBOX86" TYPE="6" REF="PROC1"><BOXES><RBOX OID="RBOX87" TYPE="3" REF="PARAM3"/></BOXES></RBOX>
    </BOXES>
    <ARROWS>
     <ARROW OID="ARROW88" ID1="RBOX82" ID2="RBOX84" TYPE="0" REF="BIND40"/>
     <ARROW OID="ARROW89" ID1="RBOX85" ID2="RBOX87" TYPE="0" REF="BIND41"/>
    </ARROWS>
   </VIEW>
  </VIEWS>
 </PROC>
</PROCS>
<PROGRAMS>
 <PROGRAM OID="PROGRAM50" NAME="Prog">
  <INBOX><PARAM OID="PARAM52" NAME="in1" TYPE="String"/></INBOX>
  <OUTBOX><PARAM OID="PARAM51" NAME="out1" TYPE="String"/></OUTBOX>
  <ACCESS><METHOD OID="METHOD53" CMD="run %in1%" RES="host1" SYS="UNIX"/></ACCESS>
 </PROGRAM>
</PROGRAMS>
<RESOURCES/>
</ZQR>)";

// Members are built before the constructor body runs, in the order of their declaration, so the
// checker exists when scope takes its address and the scope is in place by the time Load runs.
class ValidateTest : public ::testing::Test {
public:
  ValidateTest() {
    RegisterDataClasses();
    Load(Clean);
    // Drops what loading may have logged, so that a test which searches the log finds lines
    // written after this point.
    Dbg().Clear();
  }
  // A failed ASSERT_TRUE returns from this function alone: the failure is recorded, but the
  // calling test runs on. Being a separate void function also lets the constructor use it, since a
  // fatal assertion cannot stand directly in a constructor.
  void Load(const std::string &body) { ASSERT_TRUE(model.SetXMLText(body)) << model.ErrorText(); }
  // Gives an empty node when nothing bears the OID; the tests rely on that to see that an element
  // has been removed.
  pugi::xml_node Node(const std::string &oid) { return model.FindNodeByOID(oid); }
  // Appends an element given as XML to the element with that OID's container.
  void Append(const std::string &oid, const char *container, const std::string &xml) {
    pugi::xml_node owner = Node(oid);
    ASSERT_TRUE(owner) << oid;
    // The container is a direct child of the owner, such as INBOX or TASKS, and is made if the
    // element does not have it yet.
    AppendXMLFragment(GetOrCreateChild(owner, container), xml);
  }
  void Set(const std::string &oid, const char *attr, const std::string &value) {
    // A misspelt OID must fail here. Otherwise the document could stay as loaded, and a case that
    // expects an empty report would pass without testing its rule.
    ASSERT_TRUE(Node(oid)) << oid;
    SetStrAttr(Node(oid), attr, value);
  }
  void Remove(const std::string &oid) {
    pugi::xml_node n = Node(oid);
    ASSERT_TRUE(n) << oid;
    n.parent().remove_child(n);
    // After remove_child, pugixml handles to the element are no longer valid, so the model's
    // objects are cleared straight after the removal.
    model.ClearObjects();
  }
  // Works on the live document and may change it: arrows that lost a box are removed during the
  // run. A test that needs the document as it was has to compare it before calling this.
  std::string Check() {
    checker.RunCheck(model.Root());
    return checker.GetReport();
  }

  TZQRDataModel model;
  TZQRCheckerFacade checker;
  // Stays below checker: members are destroyed in reverse order, so the scope ends while the
  // object whose address it was given still exists.
  TZQRCheckerScope scope{&checker};
};

// The base of the other tests: their expected reports hold only what an edit causes, which is true
// only as long as the unedited document reports nothing.
TEST_F(ValidateTest, CleanAndEmptyDocumentsHaveNoFindings) {
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(checker.GetSummary(), "Check found 0 Warnings. and 0 Errors.");
  EXPECT_FALSE(checker.HasErrors());

  model.New();
  EXPECT_EQ(Check(), "");
  // A root without PROCS, PROGRAMS or RESOURCES has to pass as well. It is a model of its own, so
  // RunCheck is called directly instead of through the fixture's Check.
  TZQRDataModel bare;
  ASSERT_TRUE(bare.SetXMLText("<ZQR/>"));
  checker.RunCheck(bare.Root());
  EXPECT_EQ(checker.GetReport(), "");
}

struct Rule {
  const char *name;
  // Gets the fixture as an argument, which lets the lambdas in the table capture nothing and still
  // reach its helpers and its model.
  std::function<void(ValidateTest &)> edit;
  const char *report; // the whole report, last finding first
};

// Every rule's finding with its message and the element it is reported on.
TEST_F(ValidateTest, EachRuleReportsItsMessageOnItsElement) {
  // Since the whole report is compared, a case also shows that its edit causes no second finding.
  // Many edits therefore add boxes or arrows that the rule itself does not need. An empty report
  // marks an edit that the checker has to accept.
  const Rule rules[] = {
      {"empty process name", [](ValidateTest &t) { t.Set("PROC1", "NAME", ""); },
       "Error: Empty Name (Process \"\")\n"},
      {"invalid process name", [](ValidateTest &t) { t.Set("PROC1", "NAME", "1abc"); },
       "Error: Name is not a valid Identifier (Process \"1abc\")\n"},
      {"a program may share a process's name", [](ValidateTest &t) { t.Set("PROGRAM50", "NAME", "P"); }, ""},
      {"invalid task name", [](ValidateTest &t) { t.Set("ACTIVITY10", "NAME", "a-b"); },
       "Error: Name is not a valid Identifier (Activity \"a-b\" of Process \"P\")\n"},
      {"empty task name", [](ValidateTest &t) { t.Set("ACTIVITY10", "NAME", ""); },
       "Error: Empty Name (Activity \"\" of Process \"P\")\n"},
      {"a task may share a parameter's name", [](ValidateTest &t) { t.Set("ACTIVITY10", "NAME", "pin"); }, ""},
      {"an input may share an output's name", [](ValidateTest &t) { t.Set("PARAM3", "NAME", "PIN"); }, ""},
      {"duplicate input name",
       [](ValidateTest &t) {
         // PIN equals the existing pin because case is ignored, and both are inputs; an input and
         // an output may share a name, as the case above shows. The box and the arrow that follow
         // keep PARAM5 from being reported as hidden or disconnected too.
         t.Append("PROC1", "INBOX", "<PARAM OID=\"PARAM5\" NAME=\"PIN\" TYPE=\"String\"/>");
         t.Append("RBOX81", "BOXES", "<RBOX OID=\"RBOX9\" TYPE=\"4\" REF=\"PARAM5\"/>");
         t.Append("VIEW80", "ARROWS", "<ARROW OID=\"ARROW9\" ID1=\"RBOX9\" ID2=\"RBOX84\"/>");
       },
       "Error: Duplicate Name (Input Parameter \"PIN\" of Process \"P\")\n"},
      {"invalid program output name", [](ValidateTest &t) { t.Set("PARAM51", "NAME", "out 1"); },
       "Error: Name is not a valid Identifier (Output Parameter \"out 1\" of Program \"Prog\")\n"},
      {"data flow mismatch", [](ValidateTest &t) { t.Set("PARAM3", "TYPE", "Integer"); },
       "Warning: Data flow mismatch (Data flow connection from \"A.out1\" to \"PROC.res\" of Process \"P\")\n"},
      {"data flow mismatch on a namespaced type", [](ValidateTest &t) {
         // BIND41 leads from PARAM51 to PARAM3, so both types have to change together; changing
         // one of them gives the mismatch of the case before.
         t.Set("PARAM3", "TYPE", "xsd:string");
         t.Set("PARAM51", "TYPE", "xsd:string");
       }, ""},
      {"constant bindings are not compared",
       [](ValidateTest &t) {
         // CONST6 gets a binding but no box, and the report stays empty: a constant without a box
         // is not a finding, nor is a second binding into PARAM52, which BIND40 already feeds.
         t.Append("PROC1", "DATAFLOW", "<CONST OID=\"CONST6\" NAME=\"http://h:80/x\"/>");
         t.Append("PROC1", "DATAFLOW",
                  "<BIND OID=\"BIND7\" SRCTID=\"_CONST_\" SRCPID=\"CONST6\" DESTTID=\"ACTIVITY10\" "
                  "DESTPID=\"PARAM52\"/>");
       },
       ""},
      {"disconnected constant",
       [](ValidateTest &t) {
         // The box has no arrow, and the finding is reported on this box and its view, not on the
         // CONST element.
         t.Append("PROC1", "DATAFLOW", "<CONST OID=\"CONST6\" NAME=\"42\"/>");
         t.Append("VIEW80", "BOXES", "<RBOX OID=\"RBOX8\" TYPE=\"7\" REF=\"CONST6\"/>");
       },
       "Warning: Disconnected Constant (Constant Box \"42\" of View \"DataFlow\" of Process \"P\")\n"},
      {"disconnected parameter boxes", [](ValidateTest &t) { t.Remove("ARROW88"); },
       "Warning: Disconnected Parameter Box (Input Parameter Box \"in1\" of View \"DataFlow\" of Process \"P\")\n"
       "Warning: Disconnected Parameter Box (Output Parameter Box \"pin\" of View \"DataFlow\" of Process \"P\")\n"},
      {"hidden task",
       [](ValidateTest &t) {
         // B has no box in either view. The parameters of its program still count as shown through
         // the boxes nested in A's box, so the hidden task is the only finding.
         t.Append("PROC1", "TASKS", "<ACTIVITY OID=\"ACTIVITY11\" NAME=\"B\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM50\"/>");
       },
       "Warning: Hidden task. (Activity \"B\" of Process \"P\")\n"},
      {"a task boxed only in a data-flow view is not hidden", [](ValidateTest &t) { t.Remove("RBOX71"); }, ""},
      {"missing program reference",
       [](ValidateTest &t) {
         // The box in the control-flow view keeps B from being reported as a hidden task besides
         // the missing program.
         t.Append("PROC1", "TASKS", "<ACTIVITY OID=\"ACTIVITY11\" NAME=\"B\" PROGRAM=\"\"/>");
         t.Append("VIEW70", "BOXES", "<RBOX OID=\"RBOX12\" TYPE=\"0\" REF=\"ACTIVITY11\"/>");
       },
       "Error: Missing Program reference (Activity \"B\" of Process \"P\")\n"},
      {"unknown program reference",
       [](ValidateTest &t) {
         // A name that leads to no program gives the message that quotes it, whereas the empty
         // name in the case above gives the one for a missing reference.
         t.Append("PROC1", "TASKS", "<ACTIVITY OID=\"ACTIVITY11\" NAME=\"B\" PROGRAM=\"Nope\"/>");
         t.Append("VIEW70", "BOXES", "<RBOX OID=\"RBOX12\" TYPE=\"0\" REF=\"ACTIVITY11\"/>");
       },
       "Error: Cannot find Program reference \"Nope\" (Activity \"B\" of Process \"P\")\n"},
      {"missing process reference",
       [](ValidateTest &t) {
         // Here the reference attributes are absent rather than empty, and the result is the same
         // kind of message as for the activity's empty PROGRAM.
         t.Append("PROC1", "TASKS", "<SUBPROC OID=\"SUBPROC11\" NAME=\"S\"/>");
         t.Append("VIEW70", "BOXES", "<RBOX OID=\"RBOX12\" TYPE=\"1\" REF=\"SUBPROC11\"/>");
       },
       "Error: Missing Process reference (SubProcess \"S\" of Process \"P\")\n"},
      {"unknown process reference",
       [](ValidateTest &t) {
         t.Append("PROC1", "TASKS", "<SUBPROC OID=\"SUBPROC11\" NAME=\"S\" PROCESS=\"Q\" PROCESSID=\"PROC9\"/>");
         t.Append("VIEW70", "BOXES", "<RBOX OID=\"RBOX12\" TYPE=\"1\" REF=\"SUBPROC11\"/>");
       },
       "Error: Cannot find Process reference \"Q\" (SubProcess \"S\" of Process \"P\")\n"},
      {"hidden program parameter, once per process for two tasks",
       [](ValidateTest &t) {
         // Two activities run Prog and neither shows in2, yet one line is expected: the finding
         // belongs to the program's parameter within the process and is not repeated for each
         // task.
         t.Append("PROGRAM50", "INBOX", "<PARAM OID=\"PARAM54\" NAME=\"in2\" TYPE=\"String\"/>");
         t.Set("METHOD53", "CMD", "run %in1% %in2%");
         t.Append("PROC1", "TASKS", "<ACTIVITY OID=\"ACTIVITY11\" NAME=\"B\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM50\"/>");
         t.Append("VIEW70", "BOXES", "<RBOX OID=\"RBOX12\" TYPE=\"0\" REF=\"ACTIVITY11\"/>");
       },
       "Warning: Hidden parameter. (Input Parameter \"in2\" of Program \"Prog\")\n"},
      {"hidden process parameter",
       [](ValidateTest &t) { t.Append("PROC1", "OUTBOX", "<PARAM OID=\"PARAM4\" NAME=\"res2\" TYPE=\"String\"/>"); },
       "Warning: Hidden parameter. (Output Parameter \"res2\" of Process \"P\")\n"},
      {"empty command", [](ValidateTest &t) { t.Set("METHOD53", "CMD", ""); },
       "Warning: Empty Command (Access Method \"host1\" of Program \"Prog\")\n"},
      {"placeholder without input", [](ValidateTest &t) { t.Set("METHOD53", "CMD", "run %in1% %in2%"); },
       "Error: Parameter \"in2\" not found in Program Inbox (Access Method \"host1\" of Program \"Prog\")\n"},
      {"placeholder names the input before the at sign, any case",
       [](ValidateTest &t) { t.Set("METHOD53", "CMD", "run %IN1@host:8080% x"); }, ""},
      {"a single percent sign is no placeholder", [](ValidateTest &t) { t.Set("METHOD53", "CMD", "run 50% in1"); },
       ""},
      {"two percent signs name an empty parameter", [](ValidateTest &t) { t.Set("METHOD53", "CMD", "run %%"); },
       "Error: Parameter \"\" not found in Program Inbox (Access Method \"host1\" of Program \"Prog\")\n"},
      {"outputs are no placeholders", [](ValidateTest &t) { t.Set("METHOD53", "CMD", "run %out1%"); },
       "Error: Parameter \"out1\" not found in Program Inbox (Access Method \"host1\" of Program \"Prog\")\n"},
      {"program without access methods", [](ValidateTest &t) { t.Remove("METHOD53"); },
       "Error: Program is empty. It needs at least one Access Method. (Program \"Prog\")\n"},
      // Kinds outside their tables, as a damaged file may hold them.
      {"control-flow arrow kind outside the table",
       [](ValidateTest &t) {
         // A loop from A's box to itself is enough, as only the kind is at fault. The value 8 is
         // the first one past the table, whose kinds 0 to 7 are accepted below.
         t.Append("VIEW70", "ARROWS", "<ARROW OID=\"ARROW72\" ID1=\"RBOX71\" ID2=\"RBOX71\" TYPE=\"8\"/>");
       },
       "Error: Invalid arrow type (Arrow from \"A\" to \"A\" of View \"ControlFlow\" of Process \"P\")\n"},
      {"negative control-flow arrow kind",
       [](ValidateTest &t) {
         t.Append("VIEW70", "ARROWS", "<ARROW OID=\"ARROW72\" ID1=\"RBOX71\" ID2=\"RBOX71\" TYPE=\"-1\"/>");
       },
       "Error: Invalid arrow type (Arrow from \"A\" to \"A\" of View \"ControlFlow\" of Process \"P\")\n"},
      {"every control-flow kind of the table is valid",
       [](ValidateTest &t) {
         // Each arrow gets its own OID, ARROW70 to ARROW77, as a repeated one would be reported as
         // a duplicate. Eight arrows between the same two ends are no finding in themselves.
         for (int kind = 0; kind < 8; ++kind)
           t.Append("VIEW70", "ARROWS",
                    "<ARROW OID=\"ARROW7" + std::to_string(kind) + "\" ID1=\"RBOX71\" ID2=\"RBOX71\" TYPE=\"" +
                        std::to_string(kind) + "\"/>");
       },
       ""},
      {"data-flow arrow kind outside the table", [](ValidateTest &t) { t.Set("ARROW88", "TYPE", "3"); },
       "Error: Invalid arrow type (Arrow from \"pin\" to \"in1\" of View \"DataFlow\" of Process \"P\")\n"},
      {"merge word outside the table", [](ValidateTest &t) { t.Set("ACTIVITY10", "MERGE", "3"); },
       "Error: Invalid merge operator (Activity \"A\" of Process \"P\")\n"},
      {"negative merge word", [](ValidateTest &t) { t.Set("ACTIVITY10", "MERGE", "-1"); },
       "Error: Invalid merge operator (Activity \"A\" of Process \"P\")\n"},
      {"xor is a merge word", [](ValidateTest &t) { t.Set("ACTIVITY10", "MERGE", "2"); }, ""},
      {"an OID two elements bear",
       [](ValidateTest &t) {
         // B comes second in the document and is therefore the one reported. It is not called
         // hidden, because RBOX71 refers to ACTIVITY10, the OID that B now bears too.
         t.Append("PROC1", "TASKS", "<ACTIVITY OID=\"ACTIVITY10\" NAME=\"B\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM50\"/>");
       },
       "Error: Duplicate OID \"ACTIVITY10\" (Activity \"B\" of Process \"P\")\n"},
      {"an OID borne by elements of two tags",
       [](ValidateTest &t) { t.Append("PROC1", "DATAFLOW", "<CONST OID=\"METHOD53\" NAME=\"42\"/>"); },
       "Error: Duplicate OID \"METHOD53\" (Access Method \"host1\" of Program \"Prog\")\n"},
      {"system interfaces bear their kind as OID in every process",
       [](ValidateTest &t) {
         // PROC9 must yield no finding of its own, so it has an activity, a box for it, and boxes
         // for PARAM52 and PARAM51, without which the program's parameters would be hidden in this
         // process. Those two boxes have no arrows, but in this control-flow view that is not
         // reported.
         AppendXMLFragment(GetOrCreateChild(t.Node("PROC1"), "SYSDFW"), "<SYSINTF OID=\"_P_\"/>");
         AppendXMLFragment(t.model.DocumentElement().child("PROCS"),
                           "<PROC OID=\"PROC9\" NAME=\"Q\"><SYSDFW><SYSINTF OID=\"_P_\"/></SYSDFW>"
                           "<TASKS><ACTIVITY OID=\"ACTIVITY91\" NAME=\"A\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM50\"/>"
                           "</TASKS><VIEWS><VIEW OID=\"VIEW92\" NAME=\"ControlFlow\"><BOXES>"
                           "<RBOX OID=\"RBOX93\" TYPE=\"0\" REF=\"ACTIVITY91\"/><RBOX OID=\"RBOX94\" TYPE=\"3\" REF=\"PARAM52\"/>"
                           "<RBOX OID=\"RBOX95\" TYPE=\"4\" REF=\"PARAM51\"/></BOXES></VIEW></VIEWS></PROC>");
       },
       ""},
      {"a system interface twice in one process",
       [](ValidateTest &t) {
         // Within one process the second interface with the same OID is the duplicate. The
         // parentheses in the expected line are empty because the report has no description for a
         // SYSINTF element.
         pugi::xml_node sys = GetOrCreateChild(t.Node("PROC1"), "SYSDFW");
         AppendXMLFragment(sys, "<SYSINTF OID=\"_A_\"/>");
         AppendXMLFragment(sys, "<SYSINTF OID=\"_A_\"/>");
       },
       "Error: Duplicate OID \"_A_\" ()\n"},
      {"an interface's OID on other elements: the second of those is the duplicate",
       [](ValidateTest &t) {
         // Three elements bear _A_, but the interface is not counted with the hosts: h1 is the
         // first of its OID and h2 the duplicate. Counting them together would report h1 as well.
         AppendXMLFragment(GetOrCreateChild(t.Node("PROC1"), "SYSDFW"), "<SYSINTF OID=\"_A_\"/>");
         pugi::xml_node hosts = t.model.DocumentElement().child("RESOURCES");
         AppendXMLFragment(hosts, "<HOST OID=\"_A_\" NAME=\"h1\" IP=\"10.0.0.1\"/>");
         AppendXMLFragment(hosts, "<HOST OID=\"_A_\" NAME=\"h2\" IP=\"10.0.0.2\"/>");
       },
       "Error: Duplicate OID \"_A_\" (Host \"h2\")\n"},
      {"an element's OID borne later by an interface",
       [](ValidateTest &t) {
         // The reverse order of the case above, with the ordinary element first. Interfaces and
         // other elements do not clash whichever comes first.
         AppendXMLFragment(GetOrCreateChild(t.Node("PROC1"), "SYSDFW"), "<SYSINTF OID=\"ACTIVITY10\"/>");
       },
       ""},
      {"binding action outside the table", [](ValidateTest &t) { t.Set("BIND40", "ACTION", "7"); },
       "Error: Invalid binding action (Data flow connection from \"PROC.pin\" to \"A.in1\" of Process \"P\")\n"},
      // Texts that ZQR code carries in quotes or as they stand.
      {"double quote in a value", [](ValidateTest &t) { t.Set("PARAM2", "VALUE", "say \"hi\""); },
       "Error: Value holds a double quote or a line break (Input Parameter \"pin\" of Process \"P\")\n"},
      {"line break in a program's value", [](ValidateTest &t) { t.Set("PARAM51", "VALUE", "a\nEND PROGRAM"); },
       "Error: Value holds a double quote or a line break (Output Parameter \"out1\" of Program \"Prog\")\n"},
      {"carriage return in a command", [](ValidateTest &t) { t.Set("METHOD53", "CMD", "run %in1%\r"); },
       "Error: Command holds a double quote or a line break (Access Method \"host1\" of Program \"Prog\")\n"},
      {"double quote in a resource", [](ValidateTest &t) { t.Set("METHOD53", "RES", "h\"1"); },
       "Error: Resource holds a double quote or a line break (Access Method \"h\"1\" of Program \"Prog\")\n"},
      {"line break in a host's address",
       [](ValidateTest &t) {
         // A line break typed straight into an attribute is turned into a space when XML is
         // parsed. The numeric character reference survives as a real line feed, so the address
         // holds one when it is checked.
         AppendXMLFragment(t.model.DocumentElement().child("RESOURCES"),
                           "<HOST OID=\"HOST9\" NAME=\"h1\" IP=\"10.0.0.1&#10;END HOST\"/>");
       },
       "Error: Address holds a double quote or a line break (Host \"h1\")\n"},
      {"double quote in a constant",
       [](ValidateTest &t) {
         // This finding names the process as its element, not the constant.
         t.Append("PROC1", "DATAFLOW", "<CONST OID=\"CONST6\" NAME=\"a&quot;b\"/>");
         t.Append("PROC1", "DATAFLOW",
                  "<BIND OID=\"BIND7\" SRCTID=\"_CONST_\" SRCPID=\"CONST6\" DESTTID=\"ACTIVITY10\" "
                  "DESTPID=\"PARAM52\"/>");
       },
       "Error: Constant holds a double quote or a line break (Process \"P\")\n"},
      {"apostrophes, tabs and percent signs are carried as they are",
       [](ValidateTest &t) {
         // Only double quotes and line breaks are refused, and a tab counts as neither. The lone
         // percent sign does no harm here, as placeholders are looked for in commands.
         t.Set("PARAM2", "VALUE", "it's\t50%");
         t.Set("METHOD53", "RES", "host 'one'");
       },
       ""},
  };
  // Load replaces the document each time, so no case builds on the one before. EXPECT_EQ lets the
  // remaining cases run after a failure, and the rule's name tells which one it was.
  for (const Rule &rule : rules) {
    Load(Clean);
    rule.edit(*this);
    EXPECT_EQ(Check(), rule.report) << rule.name;
  }
}

TEST_F(ValidateTest, DuplicateNamesAreFoundWithoutRegardToCase) {
  // This process has no tasks, so it gives two findings: its name repeats P, and it is empty.
  AppendXMLFragment(model.DocumentElement().child("PROCS"), "<PROC OID=\"PROC200\" NAME=\"p\"/>");
  // The access method keeps PROG from being reported as an empty program. Its command has no
  // placeholder, so no inputs are needed, and its missing OID draws no finding.
  AppendXMLFragment(model.DocumentElement().child("PROGRAMS"), "<PROGRAM OID=\"PROGRAM201\" NAME=\"PROG\"><ACCESS><METHOD CMD=\"x\" RES=\"h\"/></ACCESS></PROGRAM>");
  model.ClearObjects();
  // Process names first, then program names, then each process, then each
  // program; the last finding stands first.
  EXPECT_EQ(Check(),
            "Error: Process is empty. Add at least one Activity or one SubProcess to it. (Process \"p\")\n"
            "Error: Duplicate Name (Program \"PROG\")\n"
            "Error: Duplicate Name (Process \"p\")\n");
  EXPECT_EQ(checker.ErrorCount(), 3);
  EXPECT_EQ(checker.GetSummary(), "Check found 0 Warnings. and 3 Errors.");
}

TEST_F(ValidateTest, ReportListsTheLastFindingFirstAndSummaryCountsBoth) {
  Set("PARAM3", "TYPE", "Integer");     // warning in the process checks
  Set("METHOD53", "CMD", "run %zz%");   // error in the program checks, later
  EXPECT_EQ(Check(),
            "Error: Parameter \"zz\" not found in Program Inbox (Access Method \"host1\" of Program \"Prog\")\n"
            "Warning: Data flow mismatch (Data flow connection from \"A.out1\" to \"PROC.res\" of Process \"P\")\n");
  EXPECT_EQ(checker.GetSummary(), "Check found 1 Warning. and 1 Error.");
  EXPECT_TRUE(checker.HasErrors());

  // A second run does not add to the first.
  Set("METHOD53", "CMD", "run %in1%");
  EXPECT_EQ(Check(),
            "Warning: Data flow mismatch (Data flow connection from \"A.out1\" to \"PROC.res\" of Process \"P\")\n");
  EXPECT_EQ(checker.GetSummary(), "Check found 1 Warning. and 0 Errors.");
  // HasErrors looks at errors alone; the warning that remains does not make it true.
  EXPECT_FALSE(checker.HasErrors());
}

// The arguments are warnings first, then errors. The singular is used for 1 alone, so 0 takes the
// plural, and the full stop after the warnings belongs to the expected text.
TEST(QVLReport, SummaryPhrases) {
  EXPECT_EQ(TQVLReport::Summary(0, 0), "Check found 0 Warnings. and 0 Errors.");
  EXPECT_EQ(TQVLReport::Summary(1, 1), "Check found 1 Warning. and 1 Error.");
  EXPECT_EQ(TQVLReport::Summary(2, 1), "Check found 2 Warnings. and 1 Error.");
  EXPECT_EQ(TQVLReport::Summary(1, 12), "Check found 1 Warning. and 12 Errors.");
}

// A name is one or more ASCII letters, digits or underscores and does not start with a digit. The
// check is made per byte range, as letters outside ASCII are refused at either end of a name.
TEST(NameChecker, IdentifierRule) {
  struct Case {
    const char *name;
    bool valid;
  } cases[] = {{"a", true},     {"_x1", true},  {"Abc_9", true}, {"_", true},    {"", false},
               {"1abc", false}, {"a-b", false}, {"a b", false},  {"a.b", false}, {"\xc3\xa4x", false},
               {"x\xc3\xa4", false}, {"process", true}};
  for (const auto &c : cases) EXPECT_EQ(TZQRNameChecker::IsValidName(c.name), c.valid) << c.name;
  TZQRNameChecker names;
  // Keywords are known but not refused.
  EXPECT_TRUE(names.IsKeyword("Process"));
  // Keywords are found in any case, here in lower case and above with a capital.
  EXPECT_TRUE(names.IsKeyword("ramsize"));
  EXPECT_FALSE(names.IsKeyword("P"));
  EXPECT_EQ(names.KeywordCount(), 57u); // words of several sections counted once
}

TEST_F(ValidateTest, ArrowThatLostABoxIsRemovedAndOnlyLogged) {
  // RBOX85 exists and RBOX999 does not, so one end is lost. BIND99 names no binding either, and
  // that is not reported.
  Append("VIEW80", "ARROWS", "<ARROW OID=\"ARROW90\" ID1=\"RBOX85\" ID2=\"RBOX999\" TYPE=\"0\" REF=\"BIND99\"/>");
  EXPECT_EQ(Check(), "");
  EXPECT_FALSE(Node("ARROW90"));
  // Only the arrow that lost its box went.
  EXPECT_TRUE(Node("ARROW89"));
  // BIND41 belongs to ARROW89, which starts at the same box as the removed arrow. A repair that
  // went by the box instead of the arrow would take it along.
  EXPECT_TRUE(Node("BIND41"));
  // The loop looks through the whole log and not just its last line, so the test does not depend
  // on what else the run writes.
  bool logged = false;
  for (const auto &line : Dbg().Lines()) logged |= line == "Warning: arrow ARROW90 without both boxes!";
  EXPECT_TRUE(logged);
}

TEST_F(ValidateTest, PrivateCopyIsValidatedOnAnotherThreadWithoutTouchingTheDocument) {
  Set("PARAM3", "TYPE", "Integer");
  Append("VIEW80", "ARROWS", "<ARROW OID=\"ARROW90\" ID1=\"RBOX85\" ID2=\"RBOX999\"/>");
  std::string before = model.GetXML();
  // The copy is made before the worker starts. The worker then uses only the copy and result, and
  // result is read after join, so no lock is needed.
  auto copy = CopyDocumentForCheck(model);
  TQVLResult result;
  std::thread worker([&] { result = ValidateDocument(copy->Root(), false); });
  worker.join();
  EXPECT_EQ(result.Report,
            "Warning: Data flow mismatch (Data flow connection from \"A.out1\" to \"PROC.res\" of Process \"P\")\n");
  EXPECT_EQ(result.Summary, "Check found 1 Warning. and 0 Errors.");
  EXPECT_EQ(result.Warnings, 1);
  EXPECT_FALSE(result.HasErrors);
  // Without repair the copy keeps the arrow; the document is untouched.
  EXPECT_TRUE(copy->FindNodeByOID("ARROW90"));
  // Has to come before Check below, which repairs the live document and would remove ARROW90 from
  // it.
  EXPECT_EQ(model.GetXML(), before);

  // The same findings as the check on the GUI thread.
  EXPECT_EQ(Check(), result.Report);
}

TEST_F(ValidateTest, RemoveDanglingArrowsBeforeCopying) {
  // This arrow has lost its first end and the next one its second, in a data-flow and a
  // control-flow view, so both ends and both kinds of view are covered.
  Append("VIEW80", "ARROWS", "<ARROW OID=\"ARROW90\" ID1=\"RBOX999\" ID2=\"RBOX84\"/>");
  Append("VIEW70", "ARROWS", "<ARROW OID=\"ARROW91\" ID1=\"RBOX71\" ID2=\"RBOX998\"/>");
  // The result is the number of arrows removed: one from each view makes 2. The second call at the
  // end gives 0, as nothing is left to repair.
  EXPECT_EQ(TQVLChecker::RemoveDanglingArrows(model.Root()), 2);
  EXPECT_FALSE(Node("ARROW90"));
  EXPECT_FALSE(Node("ARROW91"));
  EXPECT_TRUE(Node("ARROW88"));
  EXPECT_EQ(TQVLChecker::RemoveDanglingArrows(model.Root()), 0);
}

TEST_F(ValidateTest, StopFlagEndsTheRun) {
  // Two errors are planted, so that a count of 1 can only come from stopping after the first.
  Set("PROC1", "NAME", "");
  Set("PROGRAM50", "NAME", "");
  TQVLChecker validator;
  int findings = 0;
  // The flag is passed by reference: setting it in the handler is what tells the running check to
  // end.
  validator.OnError = [&](TDataObject *, const std::string &, bool &stop) {
    ++findings;
    stop = true;
  };
  validator.SetDocument(model.Root());
  validator.Check();
  EXPECT_EQ(findings, 1);
  // Without an error event nothing runs.
  TQVLChecker silent;
  silent.SetDocument(model.Root());
  silent.Check();
}

} // namespace
