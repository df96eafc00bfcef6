/*
 * Checks how the data-flow bindings of a process are resolved into task, parameter and type texts,
 * and what the checker writes into the document from them. The first tests read a binding's ends,
 * from the model's elements or from its SRC and DEST texts; the middle ones fill box labels and
 * end texts and clear them again. The later ones switch a binding between plain (0), explosive (1)
 * and merge (2) and follow the change to the target task's outputs and their arrows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/base/dbg.h"
#include "model/check/zqrchecker.h"
#include "model/check/zqrchecker_binding.h"
#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"

namespace {

// Process P runs program Prog in A and B and process Q in S. Data-flow views
// draw A.out1 -> B.in1 (BIND40) and B.out1 -> P.res (BIND41, in both views).
const char *const Fixture = R"(<ZQR VER="1.0" MAXID="100">
<PROCS>
 <PROC OID="PROC1" NAME="P">
  <INBOX><PARAM OID="PARAM2" NAME="pin" TYPE="String"/></INBOX>
  <OUTBOX><PARAM OID="PARAM3" NAME="res" TYPE="xsd:string"/></OUTBOX>
  <TASKS>
   <ACTIVITY OID="ACTIVITY10" NAME="A" PROGRAM="Prog" PROGRAMID="PROGRAM50"/>
   <ACTIVITY OID="ACTIVITY11" NAME="B" PROGRAM="Prog" PROGRAMID="PROGRAM50"/>
   <SUBPROC OID="SUBPROC12" NAME="S" PROCESS="Q" PROCESSID="PROC60"/>
   <ACTIVITY OID="ACTIVITY13" NAME="Lost" PROGRAM="Gone" PROGRAMID="PROGRAM99"/>
  </TASKS>
  <SYSDFW>
   <SYSINTF OID="_P_"><INBOX><PARAM OID="PARAM20" NAME="ID" TYPE=""/></INBOX><OUTBOX/></SYSINTF>
   <SYSINTF OID="_SP_"><INBOX><PARAM OID="PARAM21" NAME="priority" TYPE=""/></INBOX>
    <OUTBOX><PARAM OID="PARAM22" NAME="cputime" TYPE="Integer"/></OUTBOX></SYSINTF>
   <SYSINTF OID="_A_"><INBOX><PARAM OID="PARAM23" NAME="stdin" TYPE="String"/></INBOX>
    <OUTBOX><PARAM OID="PARAM24" NAME="stdout" TYPE="String"/></OUTBOX></SYSINTF>
  </SYSDFW>
  <DATAFLOW>
   <CONST OID="CONST30" NAME="http://host:8080/x"/>
   <BIND OID="BIND40" SRCTID="ACTIVITY10" SRCPID="PARAM51" SRCTYP="0" DESTTID="ACTIVITY11" DESTPID="PARAM52" DESTTYP="0" ACTION="0"/>
   <BIND OID="BIND41" SRCTID="ACTIVITY11" SRCPID="PARAM51" SRCTYP="0" DESTTID="PROC1" DESTPID="PARAM3" DESTTYP="0" ACTION="0"/>
  </DATAFLOW>
  <VIEWS>
   <VIEW OID="VIEW70" NAME="ControlFlow">
    <BOXES><RBOX OID="RBOX71" TYPE="0" REF="ACTIVITY10"/><RBOX OID="RBOX72" TYPE="0" REF="ACTIVITY11"/></BOXES>
    <ARROWS><ARROW OID="ARROW73" ID1="RBOX71" ID2="RBOX72" TYPE="0" REF="BIND40"/></ARROWS>
   </VIEW>
   <VIEW OID="VIEW80" NAME="DataFlow">
    <BOXES>
     <RBOX OID="RBOX81" TYPE="0" REF="ACTIVITY10"><BOXES><RBOX OID="RBOX82" TYPE="4" REF="PARAM51"/></BOXES></RBOX>
     <RBOX OID="RBOX83" TYPE="0" REF="ACTIVITY11"><BOXES>
      <RBOX OID="RBOX84" TYPE="3" REF="PARAM52"/><RBOX OID="RBOX85" TYPE="4" REF="PARAM51"/></BOXES></RBOX>
     <RBOX OID="RBOX86" TYPE="6" REF="PROC1"><BOXES><RBOX OID="RBOX87" TYPE="3" REF="PARAM3"/></BOXES></RBOX>
    </BOXES>
    <ARROWS>
     <ARROW OID="ARROW88" ID1="RBOX82" ID2="RBOX84" TYPE="0" REF="BIND40"/>
     <ARROW OID="ARROW89" ID1="RBOX85" ID2="RBOX87" TYPE="0" REF="BIND41"/>
    </ARROWS>
   </VIEW>
   <VIEW OID="VIEW90" NAME="DataFlow/1">
    <BOXES>
     <RBOX OID="RBOX91" TYPE="0" REF="ACTIVITY11"><BOXES><RBOX OID="RBOX92" TYPE="4" REF="PARAM51"/></BOXES></RBOX>
     <RBOX OID="RBOX93" TYPE="6" REF="PROC1"><BOXES><RBOX OID="RBOX94" TYPE="3" REF="PARAM3"/></BOXES></RBOX>
    </BOXES>
    <ARROWS><ARROW OID="ARROW95" ID1="RBOX92" ID2="RBOX94" TYPE="0" REF="BIND41"/></ARROWS>
   </VIEW>
  </VIEWS>
 </PROC>
 <PROC OID="PROC60" NAME="Q">
  <INBOX><PARAM OID="PARAM61" NAME="qin" TYPE="Integer"/></INBOX>
  <OUTBOX><PARAM OID="PARAM62" NAME="qout" TYPE="Real"/></OUTBOX>
 </PROC>
</PROCS>
<PROGRAMS>
 <PROGRAM OID="PROGRAM50" NAME="Prog">
  <INBOX><PARAM OID="PARAM52" NAME="in1" TYPE="String"/></INBOX>
  <OUTBOX><PARAM OID="PARAM51" NAME="out1" TYPE="Integer"/></OUTBOX>
 </PROGRAM>
</PROGRAMS>
<RESOURCES/>
</ZQR>)";

// Each test gets a new fixture object and with it a newly parsed document, so changes made through
// wrappers or straight on nodes do not reach the next test.
class BindingTest : public ::testing::Test {
protected:
  // An ASSERT cannot be used in a constructor, so a document that fails to parse is reported but
  // the test body still runs. The log is cleared last, so checks on log lines see nothing written
  // while loading.
  BindingTest() {
    RegisterDataClasses();
    EXPECT_TRUE(model.SetXMLText(Fixture)) << model.ErrorText();
    Dbg().Clear();
  }

  // The caller owns the returned wrapper, often a temporary that dies at the end of the statement.
  // What is changed through it stays in the document node, where Attr and Node find it.
  template <class T> std::unique_ptr<T> Get(const std::string &oid) {
    return As<T>(model.ObjectForNode(model.FindNodeByOID(oid)));
  }
  std::string Attr(const std::string &oid, const char *name) { return GetStrAttr(model.FindNodeByOID(oid), name); }
  pugi::xml_node Node(const std::string &oid) { return model.FindNodeByOID(oid); }
  // A binding with the given ends, added to P's data flow.
  std::unique_ptr<TZQRBinding> AddBinding(const std::string &srcTID, const std::string &srcPID, int srcTyp,
                                          const std::string &destTID, const std::string &destPID, int destTyp) {
    // The type numbers choose where a parameter OID is looked up: 0 means the own parameters of
    // the task or process, 1 the system parameters under SYSDFW. No ACTION is set and no arrow is
    // drawn, so a test that needs either has to add it.
    auto process = Get<TZQRProcess>("PROC1");
    auto b = As<TZQRBinding>(process->AddChild("BIND"));
    b->SetSrcTID(srcTID);
    b->SetSrcPID(srcPID);
    b->SetSrcTyp(srcTyp);
    b->SetDestTID(destTID);
    b->SetDestPID(destPID);
    b->SetDestTyp(destTyp);
    return b;
  }
  // Counts direct children of DATAFLOW. The fixture starts without a BINDACTION, so the count
  // tells whether one was created or an existing one reused.
  int CountTag(const std::string &tag) {
    int n = 0;
    for (auto x = Node("PROC1").child("DATAFLOW").first_child(); x; x = x.next_sibling()) n += tag == x.name();
    return n;
  }
  bool LogHas(const std::string &text) {
    for (auto &l : Dbg().Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // Members are built in this order and destroyed in reverse. scope is given the address of
  // checker, so it must be declared after it for checker to outlive it.
  TZQRDataModel model;
  TZQRCheckerFacade checker;
  TZQRDataFlowBindingChecker binder;
  TZQRCheckerScope scope{&checker};
};

// ---------------------------------------------------------------- end texts

struct SplitCase {
  const char *text;
  bool ok;
  const char *task, *param, *type;
};

TEST(SplitBindingEnd, SplitsAtTheFirstTwoColonsAndKeepsConstantValuesWhole) {
  const SplitCase cases[] = {
      {"A:x:String", true, "A", "x", "String"},
      {"A:x:xsd:string", true, "A", "x", "xsd:string"},
      {"PROC:SYS.ID:", true, "PROC", "SYS.ID", ""},
      {"A::", true, "A", "", ""},
      {"CONST:http://host:8080/x:", true, "CONST", "http://host:8080/x", ""},
      {"CONST:a b:", true, "CONST", "a b", ""},
      {"CONST::", true, "CONST", "", ""},
      {"A:x", false, "", "", ""},
      {"", false, "", "", ""},
      {"no colon", false, "", "", ""},
  };
  for (const auto &c : cases) {
    std::string task, param, type;
    EXPECT_EQ(SplitBindingEnd(c.text, task, param, type), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(task, c.task) << c.text;
    EXPECT_EQ(param, c.param) << c.text;
    EXPECT_EQ(type, c.type) << c.text;
  }
}

// ---------------------------------------------------------------- resolution from the model

struct ResolveCase {
  const char *name;
  const char *srcTID, *srcPID;
  int srcTyp;
  const char *destTID, *destPID;
  int destTyp;
  bool ok;
  TZQRBindingEnds ends;
};

// Resolution goes from the source task to its parameter and then to the destination, and stops at
// the first part it cannot find. So ACTIVITY77 leaves all six texts empty, ACTIVITY13 gives only
// the name Lost, and a wrong destination parameter still leaves A, out1, Integer and B filled. The
// process itself is written as PROC and not by its name P, system parameters get the prefix SYS.,
// and a sub-process task takes its parameters from the process it refers to, here Q.
TEST_F(BindingTest, ResolvesEachKindOfEndFromTheModel) {
  const ResolveCase cases[] = {
      {"task output to process output", "ACTIVITY10", "PARAM51", 0, "PROC1", "PARAM3", 0, true,
       {"A", "out1", "Integer", "PROC", "res", "xsd:string"}},
      {"process input to task input", "PROC1", "PARAM2", 0, "ACTIVITY11", "PARAM52", 0, true,
       {"PROC", "pin", "String", "B", "in1", "String"}},
      {"system output of an activity", "ACTIVITY10", "PARAM24", 1, "ACTIVITY11", "PARAM52", 0, true,
       {"A", "SYS.stdout", "String", "B", "in1", "String"}},
      {"system output of a sub-process", "SUBPROC12", "PARAM22", 1, "ACTIVITY11", "PARAM52", 0, true,
       {"S", "SYS.cputime", "Integer", "B", "in1", "String"}},
      {"system input of an activity", "ACTIVITY10", "PARAM51", 0, "ACTIVITY11", "PARAM23", 1, true,
       {"A", "out1", "Integer", "B", "SYS.stdin", "String"}},
      {"process system input", "PROC1", "PARAM20", 1, "ACTIVITY11", "PARAM52", 0, true,
       {"PROC", "SYS.ID", "", "B", "in1", "String"}},
      {"sub-process input", "ACTIVITY10", "PARAM51", 0, "SUBPROC12", "PARAM61", 0, true,
       {"A", "out1", "Integer", "S", "qin", "Integer"}},
      {"sub-process output", "SUBPROC12", "PARAM62", 0, "PROC1", "PARAM3", 0, true,
       {"S", "qout", "Real", "PROC", "res", "xsd:string"}},
      // An activity's system parameter is looked up in "_A_" only.
      {"activity system output in the wrong interface", "ACTIVITY10", "PARAM22", 1, "ACTIVITY11", "PARAM52", 0,
       false, {"A", "", "", "", "", ""}},
      {"missing source task", "ACTIVITY77", "PARAM51", 0, "ACTIVITY11", "PARAM52", 0, false,
       {"", "", "", "", "", ""}},
      {"task whose program is gone", "ACTIVITY13", "PARAM51", 0, "ACTIVITY11", "PARAM52", 0, false,
       {"Lost", "", "", "", "", ""}},
      {"missing destination parameter", "ACTIVITY10", "PARAM51", 0, "ACTIVITY11", "PARAM3", 0, false,
       {"A", "out1", "Integer", "B", "", ""}},
      {"constant source", "_CONST_", "CONST30", 0, "ACTIVITY11", "PARAM52", 0, true,
       {"CONST", "http://host:8080/x", "", "B", "in1", "String"}},
      {"constant into a missing input", "_CONST_", "CONST30", 0, "ACTIVITY11", "PARAM99", 0, false,
       {"CONST", "http://host:8080/x", "", "B", "", ""}},
  };
  for (const auto &c : cases) {
    auto b = AddBinding(c.srcTID, c.srcPID, c.srcTyp, c.destTID, c.destPID, c.destTyp);
    TZQRBindingEnds ends;
    EXPECT_EQ(ZQRChecker().SolveBinding(b.get(), ends), c.ok) << c.name;
    EXPECT_EQ(ends.SrcTask, c.ends.SrcTask) << c.name;
    EXPECT_EQ(ends.SrcParam, c.ends.SrcParam) << c.name;
    EXPECT_EQ(ends.SrcType, c.ends.SrcType) << c.name;
    EXPECT_EQ(ends.DestTask, c.ends.DestTask) << c.name;
    EXPECT_EQ(ends.DestParam, c.ends.DestParam) << c.name;
    EXPECT_EQ(ends.DestType, c.ends.DestType) << c.name;
    // The parameter elements of a resolved binding are the ends' parameters.
    if (c.ok) {
      auto dest = b->GetDestParam();
      ASSERT_TRUE(dest) << c.name;
      EXPECT_EQ(dest->GetOID(), c.destPID) << c.name;
      // A constant source is a CONST element and not a parameter, so GetSrcParam is checked only
      // for the other sources.
      if (std::string(c.srcTID) != "_CONST_") {
        auto src = b->GetSrcParam();
        ASSERT_TRUE(src) << c.name;
        EXPECT_EQ(src->GetOID(), c.srcPID) << c.name;
      }
    }
    model.DeleteObject(b.get());
  }
}

TEST_F(BindingTest, ConstantSourceTypeIsLeftAsPassed) {
  auto b = AddBinding("_CONST_", "CONST30", 0, "ACTIVITY11", "PARAM52", 0);
  TZQRBindingEnds ends;
  // SolveBinding does not write the source type of a constant. Code that reuses one
  // TZQRBindingEnds for several bindings would carry the previous type into it; a new object gives
  // the empty type expected in the table above.
  ends.SrcType = "as passed";
  EXPECT_TRUE(binder.SolveBinding(b.get(), ends));
  EXPECT_EQ(ends.SrcType, "as passed");
}

TEST_F(BindingTest, SolveBindingDestResolvesOnlyTheDestination) {
  // The missing task ACTIVITY77 would make SolveBinding fail, so success here shows that the
  // source is not looked at.
  auto b = AddBinding("ACTIVITY77", "PARAM51", 0, "PROC1", "PARAM3", 0);
  std::string task, param, type;
  EXPECT_TRUE(binder.SolveBindingDest(b.get(), task, param, type));
  EXPECT_EQ(task + "|" + param + "|" + type, "PROC|res|xsd:string");
  // PARAM3 is an output of the process and not an input of B's program. The strings still hold
  // PROC, res and xsd:string from the call before, so B|| also shows that a failure empties the
  // parameter and type instead of leaving old values.
  auto bad = AddBinding("ACTIVITY10", "PARAM51", 0, "ACTIVITY11", "PARAM3", 0);
  EXPECT_FALSE(binder.SolveBindingDest(bad.get(), task, param, type));
  EXPECT_EQ(task + "|" + param + "|" + type, "B||");
}

// ---------------------------------------------------------------- resolution from SRC and DEST

TEST_F(BindingTest, DerivedTextsAnswerWithoutTheModelAndKeepColonsInTypesAndValues) {
  struct Case {
    const char *src, *dest;
    TZQRBindingEnds ends;
  } cases[] = {
      {"A:x:String", "B:y:Integer", {"A", "x", "String", "B", "y", "Integer"}},
      {"A:x:xsd:string", "PROC:res:xsd:int", {"A", "x", "xsd:string", "PROC", "res", "xsd:int"}},
      {"CONST:http://host:8080/x:", "B:SYS.stdin:String", {"CONST", "http://host:8080/x", "", "B", "SYS.stdin", "String"}},
  };
  for (const auto &c : cases) {
    // Ends that name nothing in the model: only the texts can answer.
    auto b = AddBinding("NOTASK", "NOPARAM", 0, "NOTASK2", "NOPARAM2", 0);
    // With both texts present and well formed, the ends are split from them and the OIDs are not
    // looked up, so a text that has gone stale is returned as it stands.
    b->SetSrcDest(c.src, c.dest);
    TZQRBindingEnds ends;
    EXPECT_TRUE(ZQRChecker().SolveBinding(b.get(), ends)) << c.src;
    EXPECT_EQ(ends.SrcTask, c.ends.SrcTask) << c.src;
    EXPECT_EQ(ends.SrcParam, c.ends.SrcParam) << c.src;
    EXPECT_EQ(ends.SrcType, c.ends.SrcType) << c.src;
    EXPECT_EQ(ends.DestTask, c.ends.DestTask) << c.src;
    EXPECT_EQ(ends.DestParam, c.ends.DestParam) << c.src;
    EXPECT_EQ(ends.DestType, c.ends.DestType) << c.src;
  }
}

TEST_F(BindingTest, MalformedTextIsLoggedAndTheModelAnswers) {
  auto b = Get<TZQRBinding>("BIND40");
  // A:x has only one colon and does not split, so the source is resolved from its OIDs and gives
  // out1, not x.
  b->SetSrcDest("A:x", "B:in1:String");
  TZQRBindingEnds ends;
  EXPECT_TRUE(ZQRChecker().SolveBinding(b.get(), ends));
  EXPECT_EQ(ends.SrcParam, "out1");
  EXPECT_EQ(ends.DestType, "String");
  EXPECT_EQ(Dbg().LastLine().rfind("Binding_SolveBinding: ", 0), 0u) << Dbg().LastLine();
  EXPECT_TRUE(LogHas("\"A:x\""));
}

TEST_F(BindingTest, OnlyOneTextPresentResolvesFromTheModel) {
  auto b = Get<TZQRBinding>("BIND40");
  // Z:z:Z would split, but with DEST empty it is not used; the result A comes from ACTIVITY10.
  b->SetSrcDest("Z:z:Z", "");
  TZQRBindingEnds ends;
  EXPECT_TRUE(ZQRChecker().SolveBinding(b.get(), ends));
  EXPECT_EQ(ends.SrcTask, "A");
}

// ---------------------------------------------------------------- derived attributes

TEST_F(BindingTest, FillWritesLabelsAtEveryDepthAndResolvedEndsOnly) {
  auto b = AddBinding("ACTIVITY77", "PARAM51", 0, "ACTIVITY11", "PARAM52", 0); // does not resolve
  auto c = AddBinding("_CONST_", "CONST30", 0, "ACTIVITY11", "PARAM52", 0);
  auto process = Get<TZQRProcess>("PROC1");
  // One call covers all views of the process. A task box gets its name and program as REFNAME and
  // REFNAME2, a parameter box its name and type, and a binding gets SRC and DEST. RBOX82 and
  // RBOX87 lie inside other boxes, so the fill has to go down into nested BOXES.
  ZQRChecker().FillDerivedAttributes(process.get());

  EXPECT_EQ(Attr("RBOX81", "REFNAME"), "A");
  EXPECT_EQ(Attr("RBOX81", "REFNAME2"), "Prog");
  EXPECT_EQ(Attr("RBOX82", "REFNAME"), "out1");
  EXPECT_EQ(Attr("RBOX82", "REFNAME2"), "Integer");
  EXPECT_EQ(Attr("RBOX87", "REFNAME"), "res");
  EXPECT_EQ(Attr("RBOX71", "REFNAME"), "A");
  EXPECT_EQ(Attr("BIND40", "SRC"), "A:out1:Integer");
  EXPECT_EQ(Attr("BIND40", "DEST"), "B:in1:String");
  EXPECT_EQ(Attr("BIND41", "DEST"), "PROC:res:xsd:string");
  // The closing colon stands before an empty type. It has to be written, because the value holds
  // colons itself and the split needs the last one to find where the value ends.
  EXPECT_EQ(GetStrAttr(c->Node(), "SRC"), "CONST:http://host:8080/x:");
  // An end that does not resolve gets no text that would later pass as resolved.
  EXPECT_FALSE(HasAttr(b->Node(), "SRC"));
  // The destination alone would resolve to B:in1:String, but both texts are left out when one end
  // fails.
  EXPECT_FALSE(HasAttr(b->Node(), "DEST"));
  TZQRBindingEnds ends;
  EXPECT_FALSE(ZQRChecker().SolveBinding(b.get(), ends));

  // What was filled reads back the same from the texts.
  TZQRBindingEnds fromText;
  EXPECT_TRUE(ZQRChecker().SolveBinding(c.get(), fromText));
  EXPECT_EQ(fromText.SrcParam, "http://host:8080/x");
  EXPECT_EQ(fromText.DestParam, "in1");
}

TEST_F(BindingTest, FillKeepsPresentEndTextsAndRefreshesStaleLabels) {
  auto b = Get<TZQRBinding>("BIND40");
  b->SetSrcDest("X:y:Z", "U:v:W");
  SetStrAttr(Node("RBOX82"), "REFNAME", "stale");
  // Labels are written anew, while a binding that already has SRC and DEST keeps them even when
  // they disagree with its OIDs. A fill alone therefore does not bring changed ends up to date;
  // the old texts have to be cleared first.
  ZQRChecker().FillDerivedAttributes(Get<TZQRProcess>("PROC1").get());
  EXPECT_EQ(Attr("BIND40", "SRC"), "X:y:Z");
  EXPECT_EQ(Attr("RBOX82", "REFNAME"), "out1");
}

// Task boxes nested in each other as deep as a file can make them, each with
// an input parameter box: labelling them all finds the view once, not once
// per box by walking up through every box above it.
TEST(DeepNesting, LabelsEveryLevelWithoutWalkingUpFromEachBox) {
  RegisterDataClasses();
  const int depth = 300;
  std::string boxes;
  // Each round leaves its task box open, so the next one lands inside it, beside the parameter
  // box. A depth of 2 would give RBOXA0 holding RBOXP0 and RBOXA1, and RBOXA1 holding RBOXP1.
  for (int i = 0; i < depth; ++i) {
    const std::string n = std::to_string(i);
    boxes += "<RBOX OID=\"RBOXA" + n + "\" TYPE=\"0\" REF=\"ACTIVITY5\"><BOXES><RBOX OID=\"RBOXP" + n +
             "\" TYPE=\"3\" REF=\"PARAM3\"/>";
  }
  for (int i = 0; i < depth; ++i) boxes += "</BOXES></RBOX>";
  TZQRDataModel model;
  ASSERT_TRUE(model.SetXMLText(
      "<ZQR VER=\"1.0\" MAXID=\"10\"><PROCS><PROC OID=\"PROC1\" NAME=\"Deep\"><TASKS>"
      "<ACTIVITY OID=\"ACTIVITY5\" NAME=\"a\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM2\"/></TASKS><VIEWS>"
      "<VIEW OID=\"VIEW7\" NAME=\"DataFlow\"><BOXES>" +
      boxes +
      "</BOXES></VIEW></VIEWS></PROC></PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM2\" NAME=\"Prog\">"
      "<INBOX><PARAM OID=\"PARAM3\" NAME=\"in1\" TYPE=\"String\"/></INBOX></PROGRAM></PROGRAMS></ZQR>"));
  TZQRCheckerFacade checker;
  TZQRCheckerScope scope(&checker);
  auto process = As<TZQRProcess>(model.ObjectForNode(model.FindNodeByOID("PROC1")));
  // The counter is not reset here, so the cost of the fill is the difference between two readings.
  // The limit is 4 * 300 = 1200 steps, two for each of the 600 boxes. The boxes above each box add
  // up to 44850 for the task boxes and 45150 for the parameter boxes, 90000 together.
  const std::uint64_t before = ElementViewSteps();
  ZQRChecker().FillDerivedAttributes(process.get());
  // A walk up from every box would take about depth * depth steps.
  EXPECT_LE(ElementViewSteps() - before, static_cast<std::uint64_t>(4 * depth));
  for (const char *oid : {"RBOXA0", "RBOXA150", "RBOXA299"}) {
    EXPECT_EQ(GetStrAttr(model.FindNodeByOID(oid), "REFNAME"), "a") << oid;
    EXPECT_EQ(GetStrAttr(model.FindNodeByOID(oid), "REFNAME2"), "Prog") << oid;
  }
  for (const char *oid : {"RBOXP0", "RBOXP150", "RBOXP299"}) {
    EXPECT_EQ(GetStrAttr(model.FindNodeByOID(oid), "REFNAME"), "in1") << oid;
    EXPECT_EQ(GetStrAttr(model.FindNodeByOID(oid), "REFNAME2"), "String") << oid;
  }
  // A box on its own still finds its view by walking up, and the same label.
  auto deepest = As<TRefBoxObject>(model.ObjectForNode(model.FindNodeByOID("RBOXP299")));
  deepest->ClearLabel();
  EXPECT_EQ(deepest->GetLabel(), "in1");
  EXPECT_EQ(deepest->GetSubLabel(), "String");
}

TEST_F(BindingTest, ClearRemovesEveryDerivedAttributeSoTheDocumentIsAsBefore) {
  std::string before = model.GetXML();
  auto process = Get<TZQRProcess>("PROC1");
  ZQRChecker().FillDerivedAttributes(process.get());
  // Without this check, a fill that wrote nothing would let the comparison below succeed without
  // testing the clear.
  ASSERT_NE(model.GetXML(), before);
  ZQRChecker().ClearDerivedAttributes(process.get());
  EXPECT_EQ(model.GetXML(), before);

  ZQRChecker().FillDerivedAttributes(process.get());
  ZQRChecker().ClearAllDerivedAttributes(model.Root());
  EXPECT_EQ(model.GetXML(), before);
}

TEST_F(BindingTest, ProcessXMLCarriesDerivedAttributesAndTheDocumentDoesNot) {
  std::string before = model.GetXML();
  // The process text carries derived attributes although the test asked for no fill. The equal
  // model text afterwards shows that writing it leaves nothing behind.
  std::string xml = Get<TZQRProcess>("PROC1")->GetXML();
  EXPECT_NE(xml.find("SRC=\"A:out1:Integer\""), std::string::npos);
  EXPECT_NE(xml.find("REFNAME=\"out1\""), std::string::npos);
  EXPECT_EQ(model.GetXML(), before);
}

// Pairs are joined in document order and nothing is escaped: b with the value x y gives b=x y. An
// empty value keeps its equals sign, and no parameters give an empty text.
TEST_F(BindingTest, StartArgumentsJoinNameValuePairs) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> params;
    const char *text;
  } cases[] = {
      {{}, ""},
      {{{"a", "1"}}, "a=1"},
      {{{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
      {{{"a", ""}, {"b", "x y"}}, "a=&b=x y"},
  };
  for (const auto &c : cases) {
    TZQRDataModel live;
    ASSERT_TRUE(live.SetXMLText("<ZQR><PROCESS OID=\"T\"><INBOX/></PROCESS></ZQR>"));
    pugi::xml_node t = live.DocumentElement().child("PROCESS");
    for (auto &[name, value] : c.params) {
      pugi::xml_node p = t.child("INBOX").append_child("PARAM");
      SetStrAttr(p, "NAME", name);
      SetStrAttr(p, "VALUE", value);
    }
    TDataObject wrapper(&live);
    wrapper.SetNode(t);
    EXPECT_EQ(ZQRChecker().GetStartArguments(&wrapper), c.text);
  }
}

// ---------------------------------------------------------------- explosive bindings

TEST_F(BindingTest, ExplosiveArrowSwitchesTheTargetTasksOutputsAndBack) {
  auto arrow = Get<TArrowObject>("ARROW88");
  // One write on the arrow sets off a chain. ARROW88 draws BIND40, which becomes explosive and
  // gets a binding action; BIND40 enters B, so B's output BIND41 turns to merge; and ARROW89 and
  // ARROW95, which draw BIND41 in two views, follow it.
  arrow->SetType(1);

  ASSERT_EQ(CountTag("BINDACTION"), 1);
  std::string aref = Attr("ARROW88", "AREF");
  EXPECT_FALSE(aref.empty());
  EXPECT_EQ(GetStrAttr(Node("PROC1").child("DATAFLOW").child("BINDACTION"), "OID"), aref);
  EXPECT_EQ(Attr("BIND40", "ACTION"), "1");
  EXPECT_EQ(Attr("BIND40", "AREF"), aref);
  // B runs once per element: its outgoing binding merges, in every view.
  EXPECT_EQ(Attr("BIND41", "ACTION"), "2");
  EXPECT_EQ(Attr("ARROW89", "TYPE"), "2");
  EXPECT_EQ(Attr("ARROW95", "TYPE"), "2");
  // The control-flow arrow that names the binding is not a drawing of it.
  EXPECT_EQ(Attr("ARROW73", "TYPE"), "0");
  EXPECT_EQ(ZQRChecker().GetExplosiveBinding(Get<TZQRTask>("ACTIVITY11").get())->GetOID(), "BIND40");

  // Going back resets actions and arrow kinds but keeps the BINDACTION element, so the count below
  // is still 1 after the next switch.
  arrow->SetType(0);
  EXPECT_EQ(Attr("BIND40", "ACTION"), "0");
  EXPECT_EQ(Attr("BIND41", "ACTION"), "0");
  EXPECT_EQ(Attr("ARROW89", "TYPE"), "0");
  EXPECT_EQ(Attr("ARROW95", "TYPE"), "0");
  EXPECT_FALSE(ZQRChecker().GetExplosiveBinding(Get<TZQRTask>("ACTIVITY11").get()));

  // A second switch reuses the arrow's binding action.
  arrow->SetType(1);
  EXPECT_EQ(CountTag("BINDACTION"), 1);
  EXPECT_EQ(Attr("BIND40", "AREF"), aref);
  EXPECT_EQ(Attr("BIND41", "ACTION"), "2");
}

TEST_F(BindingTest, AnotherExplosiveInputKeepsTheOutputsMerging) {
  auto other = AddBinding("PROC1", "PARAM2", 0, "ACTIVITY11", "PARAM52", 0);
  Get<TArrowObject>("ARROW88")->SetType(1);
  // This binding enters B as BIND40 does. When ARROW88 goes back to plain, B still has an
  // explosive input, so the reset must look at B's other inputs before it touches BIND41.
  other->SetStr("ACTION", "1");
  Get<TArrowObject>("ARROW88")->SetType(0);
  EXPECT_EQ(Attr("BIND40", "ACTION"), "0");
  EXPECT_EQ(Attr("BIND41", "ACTION"), "2");
  EXPECT_EQ(Attr("ARROW89", "TYPE"), "2");
}

TEST_F(BindingTest, ArrowWithoutActionReferenceKeepsTheBindingsSplitSettings) {
  auto action = As<TZQRBindingAction>(Get<TZQRProcess>("PROC1")->AddChild("BINDACTION"));
  action->SetSplit(";");
  // At this point only the binding refers to the action; its arrows have no AREF. If the arrow's
  // missing reference alone decided, a new BINDACTION would replace this one and its split text
  // would no longer apply.
  SetStrAttr(Node("BIND41"), "AREF", action->GetOID());
  Get<TArrowObject>("ARROW95")->SetType(1);
  EXPECT_EQ(CountTag("BINDACTION"), 1);
  EXPECT_EQ(Attr("BIND41", "AREF"), action->GetOID());
  EXPECT_EQ(Attr("ARROW95", "AREF"), action->GetOID());
  EXPECT_EQ(Attr("ARROW89", "AREF"), action->GetOID());
  EXPECT_EQ(Attr("ARROW89", "TYPE"), "1");
}

TEST_F(BindingTest, BindingActionIsMirroredByEveryArrowOfTheBinding) {
  auto action = As<TZQRBindingAction>(Get<TZQRProcess>("PROC1")->AddChild("BINDACTION"));
  auto b = Get<TZQRBinding>("BIND41");
  b->SetActionRef(action->GetOID());
  // Here the change starts at the binding and runs to its arrows, the reverse of the tests above.
  b->SetAction(2);
  EXPECT_EQ(Attr("ARROW89", "TYPE"), "2");
  EXPECT_EQ(Attr("ARROW95", "TYPE"), "2");
  EXPECT_EQ(Attr("ARROW89", "AREF"), action->GetOID());
  // Following the binding is not a new explosive switch.
  EXPECT_EQ(CountTag("BINDACTION"), 1);
  EXPECT_EQ(Attr("BIND40", "ACTION"), "0");
}

TEST_F(BindingTest, ArrowKindOutsideTheActionsIsLogged) {
  auto arrow = Get<TArrowObject>("ARROW88");
  // The kind is written as text and ArrowTypeChanged called by hand, so that a number outside the
  // actions 0 to 2 reaches its check.
  arrow->SetStr("TYPE", "5");
  ZQRChecker().ArrowTypeChanged(arrow.get());
  EXPECT_EQ(Dbg().LastLine(), "invalid ArrowRefType");
  EXPECT_EQ(Attr("BIND40", "ACTION"), "0");
  // An arrow whose REF names no binding is left alone.
  arrow->SetStr("REF", "BIND999");
  arrow->SetStr("TYPE", "1");
  ZQRChecker().ArrowTypeChanged(arrow.get());
  EXPECT_EQ(CountTag("BINDACTION"), 0);
}

TEST_F(BindingTest, SwitchOutgoingActionsTakesOnlyPlainAndMerge) {
  auto box = Get<TRefBoxObject>("RBOX83");
  checker.SwitchOutgoingActions(box.get(), 1);
  EXPECT_EQ(Dbg().LastLine(), "Unsupported Binding Action");
  EXPECT_EQ(Attr("BIND41", "ACTION"), "0");
  // RBOX83 lies in the view DataFlow, yet ARROW95 in DataFlow/1 changes as well: the switch goes
  // by the task's bindings and not by the arrows at this box.
  checker.SwitchOutgoingActions(box.get(), 2);
  EXPECT_EQ(Attr("BIND41", "ACTION"), "2");
  EXPECT_EQ(Attr("ARROW95", "TYPE"), "2");
  // The process output box has no outgoing bindings of its own.
  auto processBox = Get<TRefBoxObject>("RBOX86");
  // This binding starts at PROC1, which RBOX86 refers to, so a search by source OID alone would
  // find it. The ACTION that stays empty shows it was left out.
  auto in = AddBinding("PROC1", "PARAM2", 0, "ACTIVITY11", "PARAM52", 0);
  checker.SwitchOutgoingActions(processBox.get(), 2);
  EXPECT_EQ(GetStrAttr(in->Node(), "ACTION"), "");
}

TEST_F(BindingTest, ExplosiveTargetNeedsATaskBoxAndHonoursTheExclusion) {
  SetStrAttr(Node("BIND40"), "ACTION", "1");
  auto taskBox = Get<TRefBoxObject>("RBOX83");
  // The second argument names a binding to ignore. BIND40 is B's only explosive input, so ignoring
  // it gives false, while BIND41 leaves B and makes no difference. RBOX84 is a parameter box, and
  // RBOX81 stands for A, which no binding enters.
  EXPECT_TRUE(checker.IsExplosiveTarget(taskBox.get(), ""));
  EXPECT_FALSE(checker.IsExplosiveTarget(taskBox.get(), "BIND40"));
  EXPECT_TRUE(checker.IsExplosiveTarget(taskBox.get(), "BIND41"));
  EXPECT_FALSE(checker.IsExplosiveTarget(Get<TRefBoxObject>("RBOX84").get(), ""));
  EXPECT_FALSE(checker.IsExplosiveTarget(Get<TRefBoxObject>("RBOX81").get(), ""));
}

TEST_F(BindingTest, ExplosiveBindingNeedsTheTasksProgram) {
  SetStrAttr(Node("BIND40"), "ACTION", "1");
  SetStrAttr(Node("BIND40"), "DESTTID", "ACTIVITY13");
  // BIND40 has ACTION 1 and ends at this task, but the task's program does not exist. Pointing it
  // back to ACTIVITY11 succeeds, so the program makes the difference.
  EXPECT_FALSE(ZQRChecker().GetExplosiveBinding(Get<TZQRTask>("ACTIVITY13").get()));
  SetStrAttr(Node("BIND40"), "DESTTID", "ACTIVITY11");
  EXPECT_TRUE(ZQRChecker().GetExplosiveBinding(Get<TZQRTask>("ACTIVITY11").get()));
}

// ---------------------------------------------------------------- task reference

TEST_F(BindingTest, ChangedProgramDropsParameterBoxesThatNoLongerResolve) {
  auto program = As<TZQRProgram>(model.Root()->AddChild("PROGRAM"));
  program->SetStr("NAME", "Other");
  auto a = Get<TZQRActivity>("ACTIVITY11");
  // The new program has no parameters, so in1 and out1 can no longer be found for B. Its parameter
  // boxes go from both data-flow views.
  a->SetProgram("Other");
  EXPECT_FALSE(Node("RBOX84"));
  EXPECT_FALSE(Node("RBOX85"));
  EXPECT_FALSE(Node("RBOX92"));
  // Their arrows went with them; the task boxes and other tasks' boxes stay.
  EXPECT_FALSE(Node("ARROW88"));
  EXPECT_TRUE(Node("RBOX83"));
  // RBOX82 refers to the same parameter as the removed RBOX85 but belongs to A, which still runs
  // Prog. Removal has to go by the task and not by the parameter alone.
  EXPECT_TRUE(Node("RBOX82"));
  EXPECT_TRUE(Node("RBOX87"));
}

} // namespace
