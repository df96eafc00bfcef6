// Elements dropped on a view: what the view takes and how the dropped box is
// completed, on the example document and a second one; no display involved.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"
#include "views/core/viewdrop.h"

namespace {

// Plays drops on views of the example document, with elements taken from it or from a second
// document, the library. A drop has a fixed order: Accept decides whether the view takes the
// element and remembers it, a new empty box is added to the view, and Complete fills that box from
// the remembered element. The target carries this state between the two calls. The tests then read
// the model to see which activities, sub processes and programs the drop has made.
class ViewDrop : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    // A fatal failure here keeps the test body from running, so no test goes on with an empty
    // model.
    ASSERT_TRUE(model.LoadFromFile(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"));
    // Meant to keep new library OIDs clear of those in the example; the copy test asserts this
    // before it expects a program to keep its OID.
    library.SetMaxID(5000);
  }
  template <class T> std::unique_ptr<T> Get(TZQRDataModel &m, const std::string &oid) {
    return As<T>(m.ObjectForNode(m.FindNodeByOID(oid)));
  }
  std::unique_ptr<TZQRView> View(const std::string &oid) { return Get<TZQRView>(model, oid); }
  // What the controller makes before the host completes it.
  std::unique_ptr<TRefBoxObject> NewBox(TZQRView *view) { return As<TRefBoxObject>(view->AddChild("RBOX")); }
  // The one INBOX parameter matters: the copy test expects a box for it inside the new activity's
  // box.
  std::unique_ptr<TZQRProgram> LibraryProgram(const std::string &name) {
    auto program = ZQRDataFactory().NewProgram(library.Root(), name);
    ZQRDataFactory().AddParam(program.get(), "INBOX", "amount", "String", "");
    return program;
  }
  // Drops the element on the view as a user would: asked, then completed.
  std::unique_ptr<TRefBoxObject> Drop(TZQRView *view, TDataObject *element) {
    // A refused element returns before NewBox, so the view gains no stray box.
    if (!target.Accept(view, element)) return nullptr;
    auto box = NewBox(view);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(target.Complete(box.get()));
    return box;
  }
  // Reads the document anew at each call, so a count taken after a drop includes what the drop
  // added.
  std::vector<pugi::xml_node> Programs(const std::string &name) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node p : model.Root()->ChildNodes("PROGRAMS", "PROGRAM"))
      if (GetStrAttr(p, "NAME") == name) out.push_back(p);
    return out;
  }
  static bool OIDsUnique(pugi::xml_node root) {
    std::set<std::string> seen;
    bool unique = true;
    std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
      // System interfaces ("_P_", ...) bear one OID in every process.
      const std::string oid = n.attribute("OID").value();
      // Nodes without an OID are skipped. The insert reports false for an OID already seen, and
      // the walk still goes on through the rest.
      if (!oid.empty() && oid[0] != '_' && !seen.insert(oid).second) unique = false;
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) walk(c);
    };
    walk(root);
    return unique;
  }

  // Boxes and elements made in a test body are locals, so they are gone before these documents are
  // destroyed.
  TZQRDataModel model;
  TZQRDataModel library;
  TViewDropTarget target;
};

TEST_F(ViewDrop, TasksAreTakenOnlyWhileTheViewHasNoBoxForThem) {
  auto dataFlow = View("VIEW75");
  auto price = Get<TDataObject>(model, "ACTIVITY114");
  EXPECT_FALSE(target.Accept(dataFlow.get(), price.get())) << "Price is shown already";
  EXPECT_FALSE(target.HasDragged());
  auto report = Get<TDataObject>(model, "ACTIVITY120");
  auto box = Drop(dataFlow.get(), report.get());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->GetRef(), "ACTIVITY120");
  EXPECT_EQ(box->GetBoxType(), bkActivity);
  EXPECT_FALSE(target.HasDragged());
  // The drop above has given the task its box, so the same question now gets the opposite answer.
  EXPECT_FALSE(target.Accept(dataFlow.get(), report.get())) << "now shown";
  // A task of another process has no place in this view.
  auto invoice = Get<TDataObject>(model, "ACTIVITY63");
  EXPECT_FALSE(target.Accept(dataFlow.get(), invoice.get()));
}

// Unlike a task, a process can be dropped again, since the box refers to a newly made sub process
// and not to PROC25. That sub process names Billing as what it runs but belongs to Orders, the
// process of the view.
TEST_F(ViewDrop, AProcessOnTheControlFlowViewMakesASubProcessEachTime) {
  auto controlFlow = View("VIEW74");
  auto billing = Get<TDataObject>(model, "PROC25");
  for (int i = 0; i < 2; ++i) {
    auto box = Drop(controlFlow.get(), billing.get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetBoxType(), bkSubProcess);
    auto sub = Get<TZQRSubProcess>(model, box->GetRef());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetProcessName(), "Billing");
    EXPECT_EQ(sub->GetProcess()->GetName(), "Orders");
  }
}

TEST_F(ViewDrop, AProgramOfAnotherDocumentIsCopiedOnceAndThenOnlyRunByNewActivities) {
  auto dataFlow = View("VIEW75");
  auto extra = LibraryProgram("Extra");
  const std::string oid = extra->GetOID();
  ASSERT_FALSE(model.FindNodeByOID(oid));
  auto first = Drop(dataFlow.get(), extra.get());
  ASSERT_TRUE(first);
  // Fatal, because the next line takes element 0.
  ASSERT_EQ(Programs("Extra").size(), 1u);
  EXPECT_EQ(GetStrAttr(Programs("Extra")[0], "OID"), oid) << "free OIDs are kept";
  auto activity = Get<TZQRActivity>(model, first->GetRef());
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->GetProgramName(), "Extra");
  EXPECT_EQ(activity->GetProgramID(), oid);
  // Its parameter is shown on the new box.
  ASSERT_EQ(first->ChildNodes("BOXES", "RBOX").size(), 1u);
  EXPECT_EQ(GetIntAttr(first->ChildNodes("BOXES", "RBOX")[0], "TYPE"), bkInputParam);

  auto second = Drop(dataFlow.get(), extra.get());
  ASSERT_TRUE(second);
  EXPECT_EQ(Programs("Extra").size(), 1u) << "found by OID and NAME";
  // The second drop adds an activity of its own while both share the one copied program.
  EXPECT_NE(second->GetRef(), first->GetRef());
  EXPECT_TRUE(OIDsUnique(model.DocumentElement()));
}

TEST_F(ViewDrop, AProgramWhoseOIDsAreTakenComesInWithFreshOnes) {
  auto dataFlow = View("VIEW75");
  auto extra = LibraryProgram("Extra");
  // The OID matches a program of the model but the name does not, so this must count as a
  // different program and be copied.
  extra->SetOID("PROGRAM7");  // FetchOrders bears it
  auto param = library.ObjectForNode(extra->ChildNodes("INBOX", "PARAM")[0]);
  param->SetOID("PARAM8");
  auto box = Drop(dataFlow.get(), extra.get());
  ASSERT_TRUE(box);
  ASSERT_EQ(Programs("Extra").size(), 1u);
  const std::string copied = GetStrAttr(Programs("Extra")[0], "OID");
  EXPECT_NE(copied, "PROGRAM7");
  EXPECT_EQ(GetStrAttr(model.FindNodeByOID("PROGRAM7"), "NAME"), "FetchOrders");
  EXPECT_EQ(GetStrAttr(model.FindNodeByOID("PARAM8"), "NAME"), GetStrAttr(Programs("FetchOrders")[0].child("INBOX").child("PARAM"), "NAME"));
  // The activity has to follow the copy's new OID; with the dragged program's PROGRAM7 it would
  // point at FetchOrders.
  EXPECT_EQ(Get<TZQRActivity>(model, box->GetRef())->GetProgramID(), copied);
  EXPECT_TRUE(OIDsUnique(model.DocumentElement()));
}

// Counterpart of the test above: with OID and name both equal nothing is copied, and the activity
// refers to the program already there.
TEST_F(ViewDrop, AProgramWithTheSameOIDAndNameIsTheDocumentsOwn) {
  auto dataFlow = View("VIEW75");
  auto same = LibraryProgram("FetchOrders");
  same->SetOID("PROGRAM7");
  auto box = Drop(dataFlow.get(), same.get());
  ASSERT_TRUE(box);
  EXPECT_EQ(Programs("FetchOrders").size(), 1u);
  EXPECT_EQ(Get<TZQRActivity>(model, box->GetRef())->GetProgramID(), "PROGRAM7");
}

// NewBox has already put the box into the view, so Complete must report false and leave its
// reference empty when no Accept came before.
TEST_F(ViewDrop, ANewBoxWithoutAnAcceptedElementIsLeftAlone) {
  auto dataFlow = View("VIEW75");
  auto box = NewBox(dataFlow.get());
  EXPECT_FALSE(target.Complete(box.get()));
  EXPECT_EQ(box->GetRef(), "");
}

}  // namespace
