// Shared pieces of the view checker tests: the program's checker with a
// fixed-metric text layout, a message box that records what it shows, and
// helpers to read the debug log and the document.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/base/dbg.h"
#include "model/base/messagebox.h"
#include "model/base/textmeasure.h"
#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_view.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"

// Keeps error texts in call order instead of raising a dialog, so a test can check that an error
// was shown, how it was worded and how often. Nothing here clears the list.
class TRecordingMessageBox : public IMessageBox {
public:
  std::vector<std::string> Shown;
  void ShowError(const std::string &text) override { Shown.push_back(text); }
};

// Points the process-wide message box and checker at members of the fixture for the length of one
// test, and takes both back at the end.
class CheckerTest : public ::testing::Test {
protected:
  // The members below are built before this body runs, so the addresses handed out here belong to
  // finished objects.
  CheckerTest() {
    RegisterDataClasses();
    SetMessageBox(&messages);
    Checker().SetTextLayout(&layout);
    // The log is shared by the tests of a process, so the start position is remembered rather than
    // the log being emptied.
    logStart = Dbg().LineCount();
  }
  // This body runs before the members are destroyed. Without it the message box and the checker
  // would keep pointers into a fixture that is gone, and the next user would follow them.
  ~CheckerTest() override {
    SetMessageBox(nullptr);
    Checker().SetTextLayout(nullptr);
  }

  static TZQRCheckerFacade &Checker() { return ZQRCheckerFacade(); }

  // Loads a document body; the test fails when it does not parse.
  void Load(const std::string &body) {
    // A failed ASSERT leaves only this function, so a test body that calls Load runs on unless it
    // checks for a fatal failure itself. logStart then keeps its earlier value.
    ASSERT_TRUE(model.SetXMLText(body)) << model.ErrorText();
    // Moves the start past whatever the parsing logged, so that NewLog shows only what follows.
    logStart = Dbg().LineCount();
  }

  // Debug-log lines written since the test (or the last Load) began.
  std::vector<std::string> NewLog() const {
    std::vector<std::string> lines = Dbg().Lines();
    // Covers a log with nothing new and also one that has become shorter, where the iterator below
    // would lie past the end. With logStart 5 and 7 lines, the lines at positions 5 and 6 are
    // returned.
    if (logStart >= lines.size()) return {};
    return std::vector<std::string>(lines.begin() + static_cast<long>(logStart), lines.end());
  }
  bool Logged(const std::string &line) const {
    // Compares whole lines, so a part of a line or another letter case does not count. The loop
    // keeps the temporary list alive until it ends.
    for (const auto &l : NewLog())
      if (l == line) return true;
    return false;
  }

  pugi::xml_node Node(const std::string &oid) { return model.FindNodeByOID(oid); }
  std::string Attr(const std::string &oid, const char *name) { return GetStrAttr(Node(oid), name); }
  // The caller owns the wrapper, while the element stays in the document. A temporary wrapper is
  // therefore enough for a single call.
  template <class T> std::unique_ptr<T> Get(const std::string &oid) { return As<T>(model.ObjectForNode(Node(oid))); }
  // For a node already in hand, such as one from Elements, which then needs no OID.
  template <class T> std::unique_ptr<T> Wrap(pugi::xml_node node) { return As<T>(model.ObjectForNode(node)); }

  // Lists direct children only, in document order, so boxes nested in another box are left out. A
  // null parent or a missing container gives null nodes in pugixml, hence an empty list, and
  // nothing is created by looking.
  static std::vector<pugi::xml_node> Elements(pugi::xml_node parent, const char *container, const char *tag) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n = parent.child(container).child(tag); n; n = n.next_sibling(tag)) out.push_back(n);
    return out;
  }
  static TRRect Rect(pugi::xml_node box) { return ZQRViewNodes::BoxRect(box); }

  // Must stay before layout, which is given its address: members are built in this order and
  // destroyed in reverse.
  TFixedTextMeasure measure{7, 12};
  TTextLayout layout{30, &measure};
  TRecordingMessageBox messages;
  TZQRDataModel model;
  // Built after the model and destroyed before it. The fixture's destructor body has run by then,
  // so the text layout is already taken back when the scope ends.
  TZQRCheckerScope scope{&ZQRCheckerFacade()};
  size_t logStart = 0;
};

// Uses EXPECT rather than ASSERT so that one wrong side does not hide the others. The tolerance
// absorbs floating-point rounding. Failures are reported at these lines and not at the caller's,
// so pass a text in what when a test compares several boxes.
inline void ExpectRect(const TRRect &actual, double x1, double y1, double x2, double y2, const std::string &what = {}) {
  EXPECT_NEAR(actual.x1, x1, 1e-9) << what;
  EXPECT_NEAR(actual.y1, y1, 1e-9) << what;
  EXPECT_NEAR(actual.x2, x2, 1e-9) << what;
  EXPECT_NEAR(actual.y2, y2, 1e-9) << what;
}

// Process P (PROC1) with activities A and B running Prog, a sub-process task
// S running Q, and G, U, U2 running Gen and Use; an empty "ControlFlow"
// view, two data-flow views and a view "Match" for automatic connection.
inline const char *const ViewFixture = R"X(<ZQR VER="1.0" MAXID="100">
<PROCS>
 <PROC OID="PROC1" NAME="P">
  <INBOX><PARAM OID="PARAM2" NAME="pin" TYPE="String"/></INBOX>
  <OUTBOX><PARAM OID="PARAM3" NAME="pout" TYPE="String"/><PARAM OID="PARAM4" NAME="data" TYPE="String"/></OUTBOX>
  <TASKS>
   <ACTIVITY OID="ACTIVITY5" NAME="A" PROGRAM="Prog" PROGRAMID="PROGRAM50" ACT="initial(STARTUP)" COND="TRUE"/>
   <ACTIVITY OID="ACTIVITY6" NAME="B" PROGRAM="Prog" PROGRAMID="PROGRAM50" ACT="initial(STARTUP)" COND="TRUE"/>
   <SUBPROC OID="SUBPROC7" NAME="S" PROCESS="Q" PROCESSID="PROC60" ACT="initial(STARTUP)" COND="TRUE"/>
   <ACTIVITY OID="ACTIVITY8" NAME="G" PROGRAM="Gen" PROGRAMID="PROGRAM55" ACT="initial(STARTUP)" COND="TRUE"/>
   <ACTIVITY OID="ACTIVITY9" NAME="U" PROGRAM="Use" PROGRAMID="PROGRAM57" ACT="initial(STARTUP)" COND="TRUE"/>
   <ACTIVITY OID="ACTIVITY11" NAME="U2" PROGRAM="Use" PROGRAMID="PROGRAM57" ACT="initial(STARTUP)" COND="TRUE"/>
  </TASKS>
  <SYSDFW>
   <SYSINTF OID="_P_"><INBOX><PARAM OID="PARAM12" NAME="ID" TYPE=""/></INBOX><OUTBOX/></SYSINTF>
   <SYSINTF OID="_SP_"><INBOX><PARAM OID="PARAM13" NAME="priority" TYPE=""/></INBOX>
    <OUTBOX><PARAM OID="PARAM14" NAME="cputime" TYPE=""/></OUTBOX></SYSINTF>
   <SYSINTF OID="_A_"><INBOX><PARAM OID="PARAM15" NAME="stdin" TYPE="String"/></INBOX>
    <OUTBOX><PARAM OID="PARAM16" NAME="stdout" TYPE="String"/><PARAM OID="PARAM17" NAME="instance_id" TYPE=""/></OUTBOX></SYSINTF>
  </SYSDFW>
  <DATAFLOW><CONST OID="CONST18" NAME="42"/><CONST OID="CONST19" NAME="7"/></DATAFLOW>
  <VIEWS>
   <VIEW OID="VIEW20" NAME="ControlFlow"><BOXES/><ARROWS/></VIEW>
   <VIEW OID="VIEW30" NAME="DataFlow">
    <BOXES>
     <RBOX OID="RBOX31" TYPE="0" REF="ACTIVITY5" X="0" Y="0" DX="2.5" DY="1.5"/>
     <RBOX OID="RBOX32" TYPE="0" REF="ACTIVITY6" X="10" Y="0" DX="2.5" DY="1.5"/>
     <RBOX OID="RBOX33" TYPE="7" REF="CONST18" X="-5" Y="0" DX="1" DY="1"/>
     <RBOX OID="RBOX34" TYPE="5" REF="PROC1" X="0" Y="8"/>
     <RBOX OID="RBOX35" TYPE="6" REF="PROC1" X="0" Y="-8"/>
     <RBOX OID="RBOX36" TYPE="1" REF="SUBPROC7" X="20" Y="0" DX="2.5" DY="1.5"/>
     <RBOX OID="RBOX37" TYPE="7" REF="CONST19" X="-5" Y="-3" DX="1" DY="1"/>
    </BOXES>
    <ARROWS/>
   </VIEW>
   <VIEW OID="VIEW40" NAME="DataFlow/1">
    <BOXES>
     <RBOX OID="RBOX41" TYPE="0" REF="ACTIVITY5" X="0" Y="0" DX="2.5" DY="1.5"/>
     <RBOX OID="RBOX42" TYPE="0" REF="ACTIVITY6" X="10" Y="0" DX="2.5" DY="1.5"/>
    </BOXES>
    <ARROWS/>
   </VIEW>
   <VIEW OID="VIEW50" NAME="Match">
    <BOXES>
     <RBOX OID="RBOX51" TYPE="0" REF="ACTIVITY8" X="0" Y="0" DX="2.5" DY="1.5"/>
     <RBOX OID="RBOX52" TYPE="0" REF="ACTIVITY9" X="10" Y="0" DX="2.5" DY="1.5"/>
     <RBOX OID="RBOX53" TYPE="0" REF="ACTIVITY11" X="20" Y="0" DX="2.5" DY="1.5"/>
     <RBOX OID="RBOX54" TYPE="6" REF="PROC1" X="0" Y="-8"/>
     <RBOX OID="RBOX55" TYPE="7" REF="CONST19" X="-5" Y="0" DX="1" DY="1"/>
    </BOXES>
    <ARROWS/>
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
  <INBOX><PARAM OID="PARAM51" NAME="in1" TYPE="String"/><PARAM OID="PARAM52" NAME="in2" TYPE="Integer"/></INBOX>
  <OUTBOX><PARAM OID="PARAM53" NAME="out1" TYPE="String"/><PARAM OID="PARAM54" NAME="out2" TYPE="Integer"/></OUTBOX>
 </PROGRAM>
 <PROGRAM OID="PROGRAM55" NAME="Gen">
  <OUTBOX><PARAM OID="PARAM56" NAME="data" TYPE="String"/><PARAM OID="PARAM59" NAME="n" TYPE="String"/></OUTBOX>
 </PROGRAM>
 <PROGRAM OID="PROGRAM57" NAME="Use">
  <INBOX><PARAM OID="PARAM58" NAME="data" TYPE="String"/><PARAM OID="PARAM60" NAME="n" TYPE="Integer"/></INBOX>
 </PROGRAM>
</PROGRAMS>
<RESOURCES/>
</ZQR>)X";

// A test on the fixture above, with helpers for boxes and arrows.
class ViewCheckerTest : public CheckerTest {
protected:
  // Loading in the constructor works because Load is a void function of its own. Googletest does
  // not run the test body after a fatal failure here, so a fixture that does not parse stops the
  // test at once.
  ViewCheckerTest() { Load(ViewFixture); }

  // Shows every parameter of the container box.
  void ShowAll(const std::string &boxOID) { Checker().ShowAllParamBoxes(Get<TRefBoxObject>(boxOID).get()); }
  // The nested box of the container standing for the parameter of that label.
  std::string ParamBox(const std::string &containerOID, const std::string &label) {
    // The first box with the label wins. Parameter boxes are children of the container box, so
    // Boxes on the view does not list them.
    for (pugi::xml_node n : Elements(Node(containerOID), "BOXES", "RBOX"))
      if (ZQRViewNodes::BoxLabel(n) == label) return GetStrAttr(n, "OID");
    // ASSERT cannot be used in a function that returns a string. The failure is recorded and the
    // test goes on with an empty OID.
    ADD_FAILURE() << "no box " << label << " in " << containerOID;
    return {};
  }
  // An arrow drawn as the arrow tool draws it; empty when refused.
  std::string Connect(const std::string &viewOID, const std::string &from, const std::string &to) {
    // Only the OID leaves this function, so a test looks the arrow up again by it and holds no
    // wrapper across later changes.
    auto arrow = ZQRDataFactory().NewArrow(Get<TZQRView>(viewOID).get(), from, to);
    return arrow ? arrow->GetOID() : std::string();
  }
  // The temporary wrapper lives until the whole call has returned, so the raw pointer stays valid
  // throughout it.
  void Sync(const std::string &viewOID) { Checker().SyncViewIfDirty(Get<TZQRView>(viewOID).get()); }
  // Looks at PROC1 only. Its DATAFLOW starts with two constants and no BIND, so the list is empty
  // until something adds a binding.
  std::vector<pugi::xml_node> Bindings() { return Elements(Node("PROC1"), "DATAFLOW", "BIND"); }
  std::vector<pugi::xml_node> Arrows(const std::string &viewOID) { return Elements(Node(viewOID), "ARROWS", "ARROW"); }
  std::vector<pugi::xml_node> Boxes(const std::string &viewOID) { return Elements(Node(viewOID), "BOXES", "RBOX"); }
  // The top-level box of the view that stands for the element.
  pugi::xml_node BoxFor(const std::string &viewOID, const std::string &ref) {
    // The first match wins, which matters when two boxes refer to one element: in VIEW30 both
    // RBOX34 and RBOX35 refer to PROC1, and asking for PROC1 gives RBOX34.
    for (pugi::xml_node b : Boxes(viewOID))
      if (GetStrAttr(b, "REF") == ref) return b;
    // A null node, which pugixml lets the caller test and read without harm.
    return {};
  }
};
