/*
 * Checks that a document stays consistent when what it refers to is renamed, deleted, imported or
 * generated. RefsTest parses one XML text afresh for each test, in which two processes share a
 * program; the test changes it through the model or the checker and reads the outcome back by OID.
 * The fixture's scope makes its checker the one the elements call, so command texts, parameter
 * boxes, arrows and group entries follow a change without a further call. Import and test-process
 * runs create elements, so they also look for OIDs used twice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/base/dbg.h"
#include "model/check/zqrchecker_binding.h"
#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_refs.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrresource.h"
#include "model/zqr/zqrview.h"

namespace fs = std::filesystem;

namespace {

// Program Prog (inputs x, y; output r) runs in activity A of process P and
// activity B of process Q; Q also starts P as sub-process S. Both processes
// show Prog's parameters in their data-flow views; P also has a process input.
const char *const RefsFixture = R"(<ZQR VER="1.0" MAXID="100">
<PROCS>
 <PROC OID="PROC1" NAME="P">
  <INBOX><PARAM OID="PARAM2" NAME="pin" TYPE="String"/></INBOX>
  <TASKS><ACTIVITY OID="ACTIVITY10" NAME="A" PROGRAM="Prog" PROGRAMID="PROGRAM50"/></TASKS>
  <DATAFLOW/>
  <VIEWS>
   <VIEW OID="VIEW70" NAME="ControlFlow"><BOXES><RBOX OID="RBOX71" TYPE="0" REF="ACTIVITY10"/></BOXES></VIEW>
   <VIEW OID="VIEW80" NAME="DataFlow">
    <BOXES>
     <RBOX OID="RBOX81" TYPE="5" REF="PROC1"><BOXES><RBOX OID="RBOX82" TYPE="4" REF="PARAM2"/></BOXES></RBOX>
     <RBOX OID="RBOX83" TYPE="0" REF="ACTIVITY10"><BOXES>
      <RBOX OID="RBOX84" TYPE="3" REF="PARAM52"/><RBOX OID="RBOX85" TYPE="3" REF="PARAM54"/>
      <RBOX OID="RBOX86" TYPE="4" REF="PARAM51"/></BOXES></RBOX>
    </BOXES>
    <ARROWS><ARROW OID="ARROW87" ID1="RBOX82" ID2="RBOX84" TYPE="0"/></ARROWS>
   </VIEW>
  </VIEWS>
 </PROC>
 <PROC OID="PROC20" NAME="Q">
  <TASKS>
   <ACTIVITY OID="ACTIVITY21" NAME="B" PROGRAM="Prog" PROGRAMID="PROGRAM50"/>
   <SUBPROC OID="SUBPROC22" NAME="S" PROCESS="P" PROCESSID="PROC1"/>
  </TASKS>
  <VIEWS>
   <VIEW OID="VIEW90" NAME="DataFlow/1">
    <BOXES><RBOX OID="RBOX91" TYPE="0" REF="ACTIVITY21"><BOXES>
     <RBOX OID="RBOX92" TYPE="3" REF="PARAM52"/><RBOX OID="RBOX93" TYPE="4" REF="PARAM51"/></BOXES></RBOX>
     <RBOX OID="RBOX94" TYPE="1" REF="SUBPROC22"><BOXES><RBOX OID="RBOX95" TYPE="3" REF="PARAM2"/></BOXES></RBOX>
    </BOXES>
   </VIEW>
   <VIEW OID="VIEW96" NAME="ControlFlow"><BOXES><RBOX OID="RBOX97" TYPE="0" REF="ACTIVITY21"/></BOXES></VIEW>
  </VIEWS>
 </PROC>
</PROCS>
<PROGRAMS>
 <PROGRAM OID="PROGRAM50" NAME="Prog">
  <INBOX><PARAM OID="PARAM52" NAME="x" TYPE="String"/><PARAM OID="PARAM54" NAME="y" TYPE="Integer"/></INBOX>
  <OUTBOX><PARAM OID="PARAM51" NAME="r" TYPE="String"/></OUTBOX>
  <ACCESS>
   <METHOD OID="METHOD55" CMD="run %x% %xx% and %x%" RES="h1" SYS="UNIX"/>
   <METHOD OID="METHOD56" CMD="other %x%@h" RES="h2" SYS="UNIX"/>
  </ACCESS>
 </PROGRAM>
</PROGRAMS>
<RESOURCES>
 <HOST OID="HOST30" NAME="H1" STATE="UP"/>
 <HOST OID="HOST31" NAME="H2" STATE="up"/>
 <HOST OID="HOST32" NAME="H3" STATE="DOWN"/>
 <GROUP OID="GROUP33" NAME="G1"><RESITEMS>
  <RES OID="RES34" REF="HOST30" TYPE="0"/><RES OID="RES35" REF="GROUP36" TYPE="1"/></RESITEMS></GROUP>
 <GROUP OID="GROUP36" NAME="G2"><RESITEMS><RES OID="RES37" REF="HOST30" TYPE="0"/><RES OID="RES38" REF="HOST31" TYPE="0"/></RESITEMS></GROUP>
 <GROUP OID="GROUP39" NAME="G3"/>
</RESOURCES>
</ZQR>)";

// Holds a document, a checker and its scope for one test, and a temporary directory once TempFile
// has been called. The order of the members matters: the checker is built before the scope that
// points to it and destroyed after it, so the scope never refers to a dead checker. Both exist
// before the constructor body parses the document.
class RefsTest : public ::testing::Test {
protected:
  // The classes are registered before the text is read. The log is cleared last, so LogHas and
  // LastLine see only what the test itself causes.
  RefsTest() {
    RegisterDataClasses();
    EXPECT_TRUE(model.SetXMLText(RefsFixture)) << model.ErrorText();
    Dbg().Clear();
  }
  // With an error_code, remove_all reports a file system error there instead of throwing out of
  // the destructor.
  ~RefsTest() override {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }

  // The caller owns the returned object, but it works on the document's node: a change made
  // through a temporary stays in the document, and dropping the object deletes no element.
  template <class T> std::unique_ptr<T> Get(const std::string &oid) {
    return As<T>(model.ObjectForNode(model.FindNodeByOID(oid)));
  }
  std::string Attr(const std::string &oid, const char *name) { return GetStrAttr(model.FindNodeByOID(oid), name); }
  bool Exists(const std::string &oid) { return static_cast<bool>(model.FindNodeByOID(oid)); }
  std::string TempFile(const std::string &name, const std::string &text) {
    // The directory is made on the first call. The process id and the test's name in its path keep
    // runs and tests that go on at the same time apart.
    if (dir.empty()) {
      dir = fs::temp_directory_path() / ("vdr_refs_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
      fs::create_directories(dir);
    }
    fs::path p = dir / name;
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the caller gets the path.
    std::ofstream(p) << text;
    return p.string();
  }
  // Every OID of the document, with the number of elements carrying it.
  std::vector<std::string> DuplicateOIDs() {
    // The multiset counts how often each OID occurs. Just those found more than once are returned,
    // so an empty result means that all are unique.
    std::multiset<std::string> all;
    std::vector<pugi::xml_node> stack{model.DocumentElement()};
    while (!stack.empty()) {
      pugi::xml_node n = stack.back();
      stack.pop_back();
      if (n.attribute("OID")) all.insert(n.attribute("OID").value());
      for (auto c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) stack.push_back(c);
    }
    std::vector<std::string> dups;
    // Going through a set names a repeated OID once, however many elements carry it.
    for (const auto &oid : std::set<std::string>(all.begin(), all.end()))
      if (all.count(oid) > 1) dups.push_back(oid);
    return dups;
  }
  // Compares whole lines: a longer line with the same beginning does not count.
  bool LogHas(const std::string &line) {
    for (auto &l : Dbg().Lines())
      if (l == line) return true;
    return false;
  }

  TZQRDataModel model;
  TZQRCheckerFacade checker;
  TZQRCheckerScope scope{&checker};
  fs::path dir;
};

// ---------------------------------------------------------------- command placeholders

TEST(ProgramChecker, CommandsAreRebuiltFromTheInputs) {
  // The placeholder list brings its own leading space. With replace set, everything from the first
  // placeholder on is dropped, along with the blanks before it: "run   %a% %b%" is cut to "run",
  // and "run%old% tail" loses its tail as well. Without replace, a command that already has a
  // placeholder stays as it is.
  struct Case {
    const char *cmd;
    bool replace;
    const char *result;
  } cases[] = {
      {"run", false, "run %x% %y%"},
      {"run", true, "run %x% %y%"},
      {"run %old%", true, "run %x% %y%"},
      {"run %old%", false, "run %old%"},
      {"run%old% tail", true, "run %x% %y%"},
      {"run   %a% %b%", true, "run %x% %y%"},
      {"", false, " %x% %y%"},
      {"%a%", true, " %x% %y%"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TZQRProgramChecker::RebuildCommand(c.cmd, " %x% %y%", c.replace), c.result) << c.cmd;
  // A program without inputs gives an empty list, and the command does not even gain a trailing
  // blank.
  EXPECT_EQ(TZQRProgramChecker::RebuildCommand("run", "", false), "run");
}

TEST_F(RefsTest, UpdateCommandParamsRewritesEveryAccessMethod) {
  auto program = Get<TZQRProgram>("PROGRAM50");
  // The new list comes from the inputs x and y; the output r is not in it. METHOD56 loses its
  // "@h", which stood behind the first placeholder.
  program->UpdateCommandParams(true);
  EXPECT_EQ(Attr("METHOD55", "CMD"), "run %x% %y%");
  EXPECT_EQ(Attr("METHOD56", "CMD"), "other %x% %y%");
  SetStrAttr(model.FindNodeByOID("METHOD56"), "CMD", "plain");
  // With false only a command without placeholders is completed: METHOD55 has some and stays,
  // "plain" gets both.
  program->UpdateCommandParams(false);
  EXPECT_EQ(Attr("METHOD55", "CMD"), "run %x% %y%");
  EXPECT_EQ(Attr("METHOD56", "CMD"), "plain %x% %y%");
}

TEST_F(RefsTest, RenamedInputFollowsIntoEveryCommandExactly) {
  // The name is matched together with its percent signs: both %x% change, while %xx% stays
  // although it contains an x.
  Get<TZQRParameter>("PARAM52")->SetName("z");
  EXPECT_EQ(Attr("METHOD55", "CMD"), "run %z% %xx% and %z%");
  EXPECT_EQ(Attr("METHOD56", "CMD"), "other %z%@h");
  // Through the parameter grid of the program the same upkeep runs.
  Get<TZQRProgram>("PROGRAM50")->SetChildAttr("INBOX", "NAME", 0, "w");
  EXPECT_EQ(Attr("PARAM52", "NAME"), "w");
  EXPECT_EQ(Attr("METHOD55", "CMD"), "run %w% %xx% and %w%");
  // Case matters: %W% is another placeholder.
  checker.ParameterNameChanged(Get<TZQRProgram>("PROGRAM50").get(), Get<TZQRParameter>("PARAM52").get(), "W", "v");
  EXPECT_EQ(Attr("METHOD55", "CMD"), "run %w% %xx% and %w%");
  // The output r is no placeholder of the commands; renaming it leaves them.
  Get<TZQRParameter>("PARAM51")->SetName("xx");
  EXPECT_EQ(Attr("METHOD55", "CMD"), "run %w% %xx% and %w%");
  // Naming an unnamed input (a new grid row) leaves literal "%%" alone.
  Get<TZQRParameter>("PARAM52")->SetName("");
  // The name is empty at this point, so the next rename goes from "" to "w". Searching for the old
  // name between percent signs would then find "%%" and turn "100%%" into "100%w%".
  SetStrAttr(model.FindNodeByOID("METHOD55"), "CMD", "printf 100%% %w%");
  Get<TZQRParameter>("PARAM52")->SetName("w");
  EXPECT_EQ(Attr("METHOD55", "CMD"), "printf 100%% %w%");
}

// ---------------------------------------------------------------- deletions

TEST_F(RefsTest, DeletedProgramLeavesItsActivitiesWithoutReference) {
  auto program = Get<TZQRProgram>("PROGRAM50");
  ASSERT_TRUE(model.DeleteObject(program.get()));
  // The two activities belong to different processes, so the upkeep has to go through the whole
  // document.
  for (const char *task : {"ACTIVITY10", "ACTIVITY21"}) {
    EXPECT_EQ(Attr(task, "PROGRAM"), "") << task;
    EXPECT_EQ(Attr(task, "PROGRAMID"), "") << task;
  }
  // S refers to a process and not to the program, so its reference must survive.
  EXPECT_EQ(Attr("SUBPROC22", "PROCESS"), "P");
  // Their parameter boxes went with the program; the sub-process's stayed.
  for (const char *box : {"RBOX84", "RBOX85", "RBOX86", "RBOX92", "RBOX93"}) EXPECT_FALSE(Exists(box)) << box;
  // ARROW87 ended at RBOX84; with that box gone it would point to nothing, so it goes as well.
  EXPECT_FALSE(Exists("ARROW87"));
  EXPECT_TRUE(Exists("RBOX95"));
  // The activity still exists, and so does its own box, now without parameter boxes.
  EXPECT_TRUE(Exists("RBOX83"));
  // The validator now names the missing reference.
  checker.RunCheck(model.Root());
  EXPECT_NE(checker.GetReport().find("Error: Missing Program reference (Activity \"A\" of Process \"P\")\n"),
            std::string::npos);
}

TEST_F(RefsTest, DeletedProgramParameterLeavesEveryProcessView) {
  auto x = Get<TZQRParameter>("PARAM52");
  ASSERT_TRUE(model.DeleteObject(x.get()));
  // P shows x on RBOX84 and Q shows it on RBOX92. The boxes that stay belong to other parameters
  // of the same program: RBOX85 to y and RBOX93 to r.
  EXPECT_FALSE(Exists("RBOX84"));
  EXPECT_FALSE(Exists("RBOX92"));
  EXPECT_FALSE(Exists("ARROW87"));
  EXPECT_TRUE(Exists("RBOX85"));
  EXPECT_TRUE(Exists("RBOX93"));
}

TEST_F(RefsTest, DeletedProcessParameterLeavesItsProcessAndItsCallers) {
  // RBOX95 in Q shows P's input on the box of the sub-process task S.
  auto pin = Get<TZQRParameter>("PARAM2");
  ASSERT_TRUE(model.DeleteObject(pin.get()));
  // RBOX82 shows pin on the box of P itself and is where ARROW87 starts. RBOX84 at the arrow's
  // other end stands for the program's x, so it outlives the arrow.
  EXPECT_FALSE(Exists("RBOX82"));
  EXPECT_FALSE(Exists("ARROW87"));
  EXPECT_FALSE(Exists("RBOX95"));
  EXPECT_TRUE(Exists("RBOX94"));
  EXPECT_TRUE(Exists("RBOX84"));
}

TEST_F(RefsTest, DeletedSystemParameterLeavesItsProcessViews) {
  auto process = Get<TZQRProcess>("PROC1");
  auto sys = ZQRDataFactory().AddParam(ZQRDataFactory().GetSystemInterface(process.get(), "_A_").get(), "OUTBOX",
                                       "stdout", "", "");
  // The fixture has no system parameter in its views, so its box is made by hand. The REF set
  // below is what ties the box to the parameter.
  auto box = As<TRefBoxObject>(Get<TRefBoxObject>("RBOX83")->AddChild("RBOX"));
  box->SetRef(sys->GetOID());
  box->SetBoxType(bkOutputSysParam);
  // Kept as text, since the box object must not be asked for its OID once its node is gone.
  std::string oid = box->GetOID();
  ASSERT_TRUE(model.DeleteObject(sys.get()));
  EXPECT_FALSE(Exists(oid));
}

TEST_F(RefsTest, DeletedHostLeavesEveryGroup) {
  auto host = Get<TZQRHost>("HOST30");
  ASSERT_TRUE(model.DeleteObject(host.get()));
  // HOST30 is a member of G1 through RES34 and of G2 through RES37. RES35 stands for the group G2
  // and RES38 for HOST31, so these two stay.
  EXPECT_FALSE(Exists("RES34"));
  EXPECT_FALSE(Exists("RES37"));
  EXPECT_TRUE(Exists("RES35"));
  EXPECT_TRUE(Exists("RES38"));
  EXPECT_TRUE(LogHas("Delete Object RES34"));
  EXPECT_TRUE(LogHas("Delete Object RES37"));
  // A group goes from the groups it is a member of as well.
  ASSERT_TRUE(model.DeleteObject(Get<TZQRGroup>("GROUP36").get()));
  EXPECT_FALSE(Exists("RES35"));
}

// ---------------------------------------------------------------- resource lists

TEST_F(RefsTest, AddableGroupsAndHostsLeaveOutSelfAndMembers) {
  // Joins names and OIDs into one string, so a single comparison covers the content, the order and
  // the node behind each entry.
  auto names = [](const TZQRNodeList &list) {
    std::string text;
    for (auto &[name, node] : list) text += name + "(" + GetStrAttr(node, "OID") + ") ";
    return text;
  };
  // The stale entry shows that the list is cleared before it is filled.
  TZQRNodeList list{{"stale", {}}};
  auto g1 = Get<TZQRGroup>("GROUP33");
  // G1 itself and its member G2 drop out, which leaves G3. With null in the next call there is no
  // group to compare with, so all three are listed.
  checker.GetAddableGroups(model.Root(), list, g1.get());
  EXPECT_EQ(names(list), "G3(GROUP39) ");
  checker.GetAddableGroups(model.Root(), list, nullptr);
  EXPECT_EQ(names(list), "G1(GROUP33) G2(GROUP36) G3(GROUP39) ");
  // G1 holds G2: adding G1 to G2 would close a ring.
  checker.GetAddableGroups(model.Root(), list, Get<TZQRGroup>("GROUP36").get());
  EXPECT_EQ(names(list), "G3(GROUP39) ");
  // For hosts just the direct members count: H1 is an entry of G1 and drops out, while H2 is
  // offered although G1 already holds it through G2.
  checker.GetAddableHosts(model.Root(), list, g1.get());
  EXPECT_EQ(names(list), "H2(HOST31) H3(HOST32) ");
  // G3 is empty, so every host is offered, H3 too although its STATE is DOWN.
  checker.GetAddableHosts(model.Root(), list, Get<TZQRGroup>("GROUP39").get());
  EXPECT_EQ(names(list), "H1(HOST30) H2(HOST31) H3(HOST32) ");
}

TEST_F(RefsTest, AddableGroupsLeaveOutEveryGroupHoldingTheGroupThroughOthers) {
  // G3 holds G1 (by name), which holds G2: neither G1 nor G3 may join G2.
  auto g3 = Get<TZQRGroup>("GROUP39");
  // This entry gives its group by NAME and has no REF, unlike the RES entries of the fixture. The
  // search for rings has to follow both kinds.
  TDataObjectPtr item = g3->AddChild("GROUP");
  ASSERT_TRUE(item);
  item->SetStr("NAME", "G1");
  TZQRNodeList list;
  // From G2 the way up leads to G1 and on to G3, and G2 cannot join itself, so no group is left.
  checker.GetAddableGroups(model.Root(), list, Get<TZQRGroup>("GROUP36").get());
  EXPECT_TRUE(list.empty()) << list.size();
  // Seen from G3, G3 itself and its member G1 drop out. G2 is in G3 only through G1, which closes
  // no ring, so it may still be added directly.
  checker.GetAddableGroups(model.Root(), list, g3.get());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].first, "G2");
}

TEST_F(RefsTest, CountHostsUpTakesExactlyUP) {
  int up = -1, total = -1;
  // STATE is compared as written: "UP" of H1 counts, "up" of H2 and "DOWN" of H3 do not, which
  // makes 1 of 3.
  checker.CountHostsUp(model.Root(), up, total);
  EXPECT_EQ(up, 1);
  EXPECT_EQ(total, 3);
  TZQRResourceChecker resources;
  // Without a root both counts are set to 0; the values of the call before must not remain.
  resources.CountHostsUp(nullptr, up, total);
  EXPECT_EQ(up, 0);
  EXPECT_EQ(total, 0);
}

// ---------------------------------------------------------------- import

std::string ImportFile(int maxID, const std::string &programs) {
  // The counter is written as given, whatever OIDs the programs carry, so a test can build a file
  // whose MAXID does not fit its content.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<ZQR VER=\"1.0\" MAXID=\"" + std::to_string(maxID) +
         "\"><PROCS/><PROGRAMS>" + programs + "</PROGRAMS><RESOURCES/></ZQR>";
}

TEST_F(RefsTest, ImportCopiesProgramsAndKeepsOIDsThatAreFree) {
  std::string file = TempFile("free.qvl", ImportFile(12, R"(
    <PROGRAM OID="PROGRAM7" NAME="Imp1"><INBOX><PARAM OID="PARAM8" NAME="a" TYPE="String"/></INBOX>
     <ACCESS><METHOD OID="METHOD9" CMD="imp %a%" RES="h"/></ACCESS></PROGRAM>
    <PROGRAM OID="PROGRAM10" NAME="Imp2"/>)"));
  // The result counts programs only, not the parameter and the method that come with Imp1. None of
  // the file's OIDs is taken in the document, so all are kept.
  EXPECT_EQ(checker.ImportPrograms(model.Root(), file), 2);
  auto programs = model.Root()->ChildNodes("PROGRAMS", "PROGRAM");
  ASSERT_EQ(programs.size(), 3u);
  EXPECT_EQ(GetStrAttr(programs[1], "NAME"), "Imp1");
  EXPECT_EQ(GetStrAttr(programs[2], "NAME"), "Imp2");
  EXPECT_EQ(Attr("PARAM8", "NAME"), "a");
  EXPECT_EQ(Attr("METHOD9", "CMD"), "imp %a%");
  // The file's counter is lower: the document's stays.
  EXPECT_EQ(model.GetMaxID(), 100);
  EXPECT_TRUE(DuplicateOIDs().empty());
}

TEST_F(RefsTest, ImportGivesCollidingProgramsFreshOIDs) {
  std::string file = TempFile("clash.qvl", ImportFile(60, R"(
    <PROGRAM OID="PROGRAM50" NAME="Other"><INBOX><PARAM OID="PARAM52" NAME="b" TYPE="String"/></INBOX>
     <ACCESS><METHOD OID="METHOD57" CMD="o %b%" RES="h"/></ACCESS></PROGRAM>)"));
  EXPECT_EQ(checker.ImportPrograms(model.Root(), file), 1);
  EXPECT_TRUE(DuplicateOIDs().empty());
  auto programs = model.Root()->ChildNodes("PROGRAMS", "PROGRAM");
  ASSERT_EQ(programs.size(), 2u);
  // The document's own program and its references are untouched.
  EXPECT_EQ(Attr("PROGRAM50", "NAME"), "Prog");
  EXPECT_EQ(Attr("PARAM52", "NAME"), "x");
  pugi::xml_node imported = programs[1];
  EXPECT_EQ(GetStrAttr(imported, "NAME"), "Other");
  // MAXID is the next number to give out. PROGRAM50 and PARAM52 are taken, so the whole program is
  // renumbered, METHOD57 included although it is free. Starting at 100, the parameter gets 100,
  // the method 101 and the program itself, coming last, 102; the counter then stands at 103.
  EXPECT_EQ(GetStrAttr(imported, "OID"), "PROGRAM102");
  EXPECT_EQ(GetStrAttr(imported.child("INBOX").child("PARAM"), "OID"), "PARAM100");
  EXPECT_EQ(GetStrAttr(imported.child("ACCESS").child("METHOD"), "OID"), "METHOD101");
  EXPECT_EQ(model.GetMaxID(), 103);
  // New elements draw numbers nobody has.
  auto next = ZQRDataFactory().NewProgram(model.Root(), "Later");
  EXPECT_EQ(next->GetOID(), "PROGRAM103");
}

TEST_F(RefsTest, ImportRaisesTheCounterToTheFilesWhenHigher) {
  std::string file = TempFile("high.qvl", ImportFile(500, R"(<PROGRAM OID="PROGRAM400" NAME="Imp"/>)"));
  EXPECT_EQ(checker.ImportPrograms(model.Root(), file), 1);
  // The file's 500 is above the document's 100 and the imported 400, so it is taken over as it is.
  EXPECT_EQ(model.GetMaxID(), 500);
  EXPECT_TRUE(Exists("PROGRAM400"));
  // A file whose counter lies below its own numbers still leaves none reusable.
  std::string low = TempFile("low.qvl", ImportFile(1, R"(<PROGRAM OID="PROGRAM700" NAME="Imp2"/>)"));
  EXPECT_EQ(checker.ImportPrograms(model.Root(), low), 1);
  // The file claims 1 and the document stands at 500, yet the result is one more than the highest
  // imported number, 700.
  EXPECT_EQ(model.GetMaxID(), 701);
}

TEST_F(RefsTest, ImportOfABadFileOnlyLogs) {
  // Compared after both attempts: a failed import must leave no half-copied program behind.
  std::string before = model.GetXML();
  std::string broken = TempFile("broken.qvl", "<ZQR><PROGRAMS><PROGRAM NAME=\"x\">");
  // Failure shows in the returned 0 and in a log line with the file's path. Nothing is thrown, so
  // a caller has to look at the count.
  EXPECT_EQ(checker.ImportPrograms(model.Root(), broken), 0);
  EXPECT_EQ(Dbg().LastLine(), "Error while importing: " + broken);
  // The directory is not created here, so this is a file that cannot be opened, while the one
  // before opens but is not well formed.
  std::string missing = (fs::temp_directory_path() / "vdr_no_such_dir" / "none.qvl").string();
  EXPECT_EQ(checker.ImportPrograms(model.Root(), missing), 0);
  EXPECT_EQ(Dbg().LastLine(), "Error while importing: " + missing);
  EXPECT_EQ(model.GetXML(), before);
}

// ---------------------------------------------------------------- test process

TEST_F(RefsTest, TestProcessWiresEveryProgramParameterByName) {
  // An empty name lets the checker choose one, "Test_" and the program's name, and hand it back
  // through this argument.
  std::string name;
  checker.MakeTestProcess(Get<TZQRProgram>("PROGRAM50").get(), name);
  EXPECT_EQ(name, "Test_Prog");
  auto procs = model.Root()->ChildNodes("PROCS", "PROC");
  ASSERT_EQ(procs.size(), 3u);
  // The new process is appended behind P and Q.
  pugi::xml_node test = procs[2];
  EXPECT_EQ(GetStrAttr(test, "NAME"), "Test_Prog");
  // The program's interface, with OIDs of its own.
  std::vector<std::string> inputs, outputs;
  for (auto p = test.child("INBOX").child("PARAM"); p; p = p.next_sibling("PARAM")) inputs.push_back(GetStrAttr(p, "NAME"));
  for (auto p = test.child("OUTBOX").child("PARAM"); p; p = p.next_sibling("PARAM")) outputs.push_back(GetStrAttr(p, "NAME"));
  EXPECT_EQ(inputs, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(outputs, (std::vector<std::string>{"r"}));
  EXPECT_TRUE(DuplicateOIDs().empty());
  pugi::xml_node activity = test.child("TASKS").child("ACTIVITY");
  EXPECT_EQ(GetStrAttr(activity, "NAME"), "ATest_Prog");
  // The activity runs the program already in the document, not a copy of it.
  EXPECT_EQ(GetStrAttr(activity, "PROGRAMID"), "PROGRAM50");

  // The bindings derived from the new view: each input fed by the process
  // input of its name, the output feeding the process output of its name.
  TZQRDataFlowBindingChecker binder;
  // A set, so the comparison does not depend on the order in which the bindings were derived.
  std::set<std::string> flows;
  for (auto b = test.child("DATAFLOW").child("BIND"); b; b = b.next_sibling("BIND")) {
    TZQRBindingEnds ends;
    EXPECT_TRUE(binder.SolveBinding(&model, b, ends));
    // A flow is written as "PROC.x>ATest_Prog.x"; an end at the process itself has PROC for its
    // task.
    flows.insert(ends.SrcTask + "." + ends.SrcParam + ">" + ends.DestTask + "." + ends.DestParam);
  }
  EXPECT_EQ(flows, (std::set<std::string>{"PROC.x>ATest_Prog.x", "PROC.y>ATest_Prog.y", "ATest_Prog.r>PROC.r"}));
  // One data-flow view, re-derived, and no derived attribute left behind.
  int views = 0;
  for (auto v = test.child("VIEWS").child("VIEW"); v; v = v.next_sibling("VIEW"))
    if (GetStrAttr(v, "NAME") == "DataFlow") {
      ++views;
      // A missing DIRTY counts as false. True would mean that the view still waits for its
      // bindings to be derived.
      EXPECT_FALSE(GetBoolAttr(v, "DIRTY", false));
    }
  EXPECT_EQ(views, 1);
  EXPECT_EQ(model.GetXML().find("REFNAME"), std::string::npos);
  // The validator finds nothing to say about the test process.
  checker.RunCheck(model.Root());
  // Findings about P and Q may well be in the report; just the test process must not be named.
  EXPECT_EQ(checker.GetReport().find("Test_Prog"), std::string::npos) << checker.GetReport();
}

TEST_F(RefsTest, TestProcessNameTakenFailsWithoutNameAndIsReplacedWithOne) {
  auto program = Get<TZQRProgram>("PROGRAM50");
  std::string name;
  checker.MakeTestProcess(program.get(), name);
  int notified = 0;
  // Registered after the first run, so that only the failing call is counted.
  int id = model.RegisterListener([&](int, TDataObject *) { ++notified; });
  std::string again;
  try {
    checker.MakeTestProcess(program.get(), again);
    FAIL() << "no exception";
  } catch (const EZQRChecker &e) {
    EXPECT_STREQ(e.what(), "Process \"Test_Prog\" already exists.");
  }
  // The bracket was closed all the same, with its notification.
  EXPECT_EQ(model.UpdateCount(), 0);
  EXPECT_GE(notified, 1);
  // Taken off before the next run, whose notifications are not meant to count; the lambda also
  // refers to a local variable and must not outlive it.
  model.UnregisterListener(id);

  // A name passed in by the caller allows replacing: the process that has it goes and the new one
  // takes its place. With an empty name the same clash raised the exception above.
  std::string given = "Test_Prog";
  checker.MakeTestProcess(program.get(), given);
  int count = 0;
  for (auto p : model.Root()->ChildNodes("PROCS", "PROC")) count += GetStrAttr(p, "NAME") == "Test_Prog";
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(DuplicateOIDs().empty());
}

} // namespace
