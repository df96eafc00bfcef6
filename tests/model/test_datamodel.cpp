/*
 * Exercises the document model from outside: creating, finding, renumbering, pasting and deleting
 * elements, and the notices and selection events that go with this. The fixture loads a root with
 * an empty container, wraps it, and registers its listener last, so the recorded events are those
 * the test itself causes. Tests then act through the model, a wrapper or the selection and compare
 * the events, the container and the OIDs. The attribute tests need no model and work on a bare
 * pugixml document. The class registry, the debug log and the common clipboard are shared between
 * tests, so log checks read the last line right after the action.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

#include "model/base/dbg.h"
#include "model/doc/datamodel.h"
#include "model/doc/pastefresh.h"

namespace {

// Small wrapper classes: an item that keeps items in "ITEMS", one that refuses
// deletion, and one whose initialisation creates children.
class TTestItem : public TViewDataObject {
public:
  using TViewDataObject::TViewDataObject;
  // Names the container in which a child of the tag belongs, which is what pasting goes by. TTHROW
  // is not listed, so it can only be created in a container given explicitly, as Add does.
  std::string ContainerForTag(const std::string &tag) override {
    return (tag == "TITEM" || tag == "TREFUSE" || tag == "TKIDS") ? "ITEMS" : "";
  }
  std::string GetDescription() override { return "Item \"" + Str("NAME") + "\""; }
};

class TRefuse : public TTestItem {
public:
  using TTestItem::TTestItem;
  // Makes DeleteObject return false and DeleteSelected pass the element over.
  bool CanDelete() override { return false; }
};

class TKids : public TTestItem {
public:
  using TTestItem::TTestItem;
  void InitNew() override {
    // Runs while the creation of the parent is still under way, so it tests how nested creation
    // shares MAXID.
    Model()->CreateObject(GetContainer("ITEMS"), "TITEM");
    Model()->CreateObject(GetContainer("ITEMS"), "TITEM");
    NotifyChanged(); // dropped: creation runs inside an update
  }
};

// Breaks off a creation in the middle, to show that the update begun for it is closed on the way
// out.
class TThrowing : public TTestItem {
public:
  using TTestItem::TTestItem;
  void InitNew() override { throw std::runtime_error("boom"); }
};

void RegisterTestClasses() {
  // Registering a tag a second time throws, and SetUp runs for each test, so the work is done once
  // per process.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDataClassOf<TTestItem>("TITEM");
  RegisterDataClassOf<TRefuse>("TREFUSE");
  RegisterDataClassOf<TKids>("TKIDS");
  RegisterDataClassOf<TThrowing>("TTHROW");
}

// A notice kept as kind and OID text. The object passed to a listener need not outlive the call,
// so the pointer itself is not stored.
struct Notice {
  int kind;
  std::string oid;
  bool operator==(const Notice &o) const { return kind == o.kind && oid == o.oid; }
};

class DataModelTest : public ::testing::Test {
protected:
  // The classes must be registered before any element is created, and the listener comes after the
  // loading so that the loading leaves no events.
  void SetUp() override {
    RegisterTestClasses();
    model.SetXMLText("<ROOT><ITEMS/></ROOT>");
    root = std::make_unique<TTestItem>(&model);
    root->SetNode(model.DocumentElement());
    listener = model.RegisterListener([this](int kind, TDataObject *o) {
      // A notice may come without an object, meaning the document as a whole. It is recorded as a
      // dash.
      events.push_back({kind, o ? o->GetOID() : std::string("-")});
    });
  }
  // Creates in the root's ITEMS container. The caller owns the returned wrapper, and dropping it
  // leaves the element in the document.
  TDataObjectPtr Add(const std::string &tag = "TITEM") {
    return model.CreateObject(root->GetContainer("ITEMS"), tag);
  }
  // Declared before root, so that the wrapper is destroyed while its model still exists.
  TDataModel model;
  std::unique_ptr<TTestItem> root;
  std::vector<Notice> events;
  int listener = 0;
};

} // namespace

TEST_F(DataModelTest, CreationDrawsOIDsFromMaxID) {
  auto a = Add();
  EXPECT_EQ(a->GetOID(), "TITEM0");
  // The loaded root has no MAXID, which counts as 0. MAXID is the next number to give, so after
  // TITEM0 it is 1.
  EXPECT_EQ(model.GetMaxID(), 1);
  auto b = Add();
  EXPECT_EQ(b->GetOID(), "TITEM1");
  EXPECT_EQ(events, (std::vector<Notice>{{ntAdded, "TITEM0"}, {ntAdded, "TITEM1"}}));
}

TEST_F(DataModelTest, ChildrenCreatedDuringInitNeverReuseNumbers) {
  auto k = Add("TKIDS");
  EXPECT_EQ(k->GetOID(), "TKIDS0");
  std::vector<std::string> oids;
  for (auto n : k->ChildNodes("ITEMS")) oids.push_back(n.attribute("OID").value());
  // MAXID has not yet moved for the parent when its children are made, so they start at 0 as well.
  // TKIDS0 and TITEM0 still differ, because the tag is part of the OID. The two children bring
  // MAXID to 2, the parent's own step to 3, and the next element is TITEM3.
  EXPECT_EQ(oids, (std::vector<std::string>{"TITEM0", "TITEM1"}));
  auto next = Add();
  EXPECT_EQ(next->GetOID(), "TITEM3") << "MAXID is re-read after initialisation";
  // Only the additions reach listeners: initialisation runs inside an update.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (Notice{ntAdded, "TKIDS0"}));
}

TEST_F(DataModelTest, ThrowingInitialisationDoesNotLeaveTheModelMuted) {
  EXPECT_THROW(Add("TTHROW"), std::runtime_error);
  // Were the count left above zero, all later notices of this model would be dropped.
  EXPECT_EQ(model.UpdateCount(), 0);
  model.EndUpdate(false);
  EXPECT_EQ(model.UpdateCount(), 0) << "an unbalanced end never goes below zero";
}

TEST_F(DataModelTest, UnknownTagCreatesNothingAndLogs) {
  size_t before = Dbg().LineCount();
  EXPECT_EQ(Add("NOSUCH"), nullptr);
  // The tag is checked without leaving an empty element behind.
  EXPECT_EQ(root->ChildCount("ITEMS"), 0);
  ASSERT_GT(Dbg().LineCount(), before);
  EXPECT_EQ(Dbg().LastLine(), "[Datafactory] Unknown tag: NOSUCH");
  // The registry ignores letter case.
  EXPECT_NE(CreateDataObjectForTag(&model, "titem"), nullptr);
  // Differs from TITEM only in letter case, so it is the same tag to the registry, and a double
  // registration throws.
  EXPECT_THROW(RegisterDataClassOf<TTestItem>("TItem"), std::logic_error);
}

TEST_F(DataModelTest, NotificationsAreDroppedInsideUpdatesAndSummarisedOnce) {
  auto a = Add();
  events.clear();
  model.BeginUpdate();
  model.BeginUpdate();
  // This notice is lost and not queued. Listeners learn of it only through the one summary at the
  // outer end, which names no object.
  a->Changed();
  model.EndUpdate(true);
  EXPECT_TRUE(events.empty()) << "the inner end delivers nothing";
  model.EndUpdate(true);
  EXPECT_EQ(events, (std::vector<Notice>{{ntChanged, "-"}}));
}

TEST_F(DataModelTest, DeleteRefusedKeepsElementButLogs) {
  auto r = Add("TREFUSE");
  TDataObjectPtr w = std::move(r);
  events.clear();
  EXPECT_FALSE(model.DeleteObject(w));
  // DeleteObject takes the wrapper by reference and empties it only when the element was really
  // deleted. After a refusal the caller can go on using it.
  ASSERT_NE(w, nullptr);
  // The line is written before the refusal is known, so it does not prove that a deletion took
  // place.
  EXPECT_EQ(Dbg().LastLine(), "Delete Object TREFUSE0");
  EXPECT_EQ(root->ChildCount("ITEMS"), 1);
  EXPECT_TRUE(events.empty());
}

TEST_F(DataModelTest, DeleteSendsAboutToDeleteThenChanged) {
  auto a = Add();
  events.clear();
  EXPECT_TRUE(model.DeleteObject(a));
  EXPECT_EQ(a, nullptr);
  // The first notice names the element, so listeners can still react to that one. The second comes
  // after the removal and names none.
  EXPECT_EQ(events, (std::vector<Notice>{{ntDeleting, "TITEM0"}, {ntChanged, "-"}}));
  EXPECT_EQ(root->ChildCount("ITEMS"), 0);
  EXPECT_FALSE(model.GetXML().find("TITEM0") != std::string::npos) << "removed elements are not saved";
}

TEST_F(DataModelTest, WrappersAreDetachedNotDanglingWhenTheDocumentIsReplaced) {
  auto a = Add();
  EXPECT_EQ(model.GetObjectCount(), 2u); // root + a
  model.SetXMLText("<ROOT/>");
  // The fixture's own root is detached too. A test that loads another document therefore has to
  // wrap the new root before using it.
  EXPECT_EQ(model.GetObjectCount(), 0u);
  // The wrapper still belongs to the test and may be called, but it no longer stands for an
  // element. Its OID is then empty and a change does nothing.
  EXPECT_FALSE(a->Valid());
  EXPECT_EQ(a->GetOID(), "");
  a->Changed(); // harmless
  a.reset();
}

TEST_F(DataModelTest, SelectionEventsAndRemovalOfAncestors) {
  auto a = Add("TKIDS");
  auto b = Add();
  auto kids = a->ChildNodes("ITEMS");
  int changes = 0;
  model.Selection().OnChange = [&](TSelection *) { ++changes; };
  model.Selection().Add(kids[0]);
  model.Selection().Add(kids[1]);
  model.Selection().Add(b->Node());
  model.Selection().Add(b->Node());
  // Four additions but three events, because adding b a second time changes nothing.
  EXPECT_EQ(changes, 3);
  changes = 0;
  model.Selection().Select(a->Node());
  // Replacing three selected elements by one is a single event, not one for each element removed
  // and added.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(model.Selection().Count(), 1u);
  // Selects a child of a and the unrelated b, so that the deletion below has one element to drop
  // and one to keep.
  model.Selection().Select(kids[0]);
  model.Selection().Add(b->Node());
  // Deleting an element drops its selected descendants too.
  ASSERT_TRUE(model.DeleteObject(a));
  EXPECT_FALSE(model.Selection().Contains(kids[0]));
  EXPECT_TRUE(model.Selection().Contains(b->Node()));
  changes = 0;
  {
    // The guard ends with the block, and the count is checked after it, so a replay at the end of
    // the update would show up as well.
    TUpdateGuard guard(&model);
    model.Selection().Remove(b->Node());
  }
  EXPECT_EQ(changes, 0) << "nothing fires or replays inside an update";
}

TEST_F(DataModelTest, DeleteSelectedSkipsRefusalsAndNotifiesOnce) {
  auto a = Add();
  auto r = Add("TREFUSE");
  auto c = Add();
  // Selects all three, with the refusing element in the middle, so a refusal must not stop the
  // walk.
  for (auto *o : {a.get(), r.get(), c.get()}) model.Selection().Add(o->Node());
  int changes = 0;
  model.Selection().OnChange = [&](TSelection *) { ++changes; };
  events.clear();
  model.Selection().DeleteSelected("*");
  EXPECT_EQ(model.Selection().Count(), 1u);
  EXPECT_TRUE(model.Selection().Contains(r->Node()));
  // One notice without an object stands for the whole batch, unlike DeleteObject, which sends two
  // for its element.
  EXPECT_EQ(events, (std::vector<Notice>{{ntDeleting, "-"}}));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(root->ChildCount("ITEMS"), 1);
}

TEST_F(DataModelTest, ListenerIdsGrowAndUnknownUnregisterLogs) {
  int a = model.RegisterListener([](int, TDataObject *) {});
  TDataModel other;
  int b = other.RegisterListener([](int, TDataObject *) {});
  EXPECT_GE(listener, 1000);
  // An id given by one model is not given again by another, so the wrong model cannot mistake it
  // for one of its own.
  EXPECT_EQ(b, a + 1) << "one counter across models";
  int unknown = 424242;
  model.UnregisterListener(unknown);
  // The id is passed by reference. It is set to 0 once the listener is gone and left alone when it
  // is unknown.
  EXPECT_EQ(unknown, 424242);
  EXPECT_EQ(Dbg().LastLine(), "Cannot UnRegister Callback 424242");
  model.UnregisterListener(a);
  EXPECT_EQ(a, 0);
}

TEST_F(DataModelTest, ListenerUnregisteredEarlierInTheSameNotificationIsNotTold) {
  std::vector<std::string> told;
  // Declared ahead of the callbacks, which capture these by reference and read them only when they
  // run, after the ids have been filled in.
  int second = 0;
  int self = 0;
  int first = model.RegisterListener([&](int, TDataObject *) {
    told.push_back("first");
    // In the second round the id is already 0, which no listener bears, so the call removes
    // nothing.
    model.UnregisterListener(second);  // a frame destroyed by an earlier reaction
  });
  second = model.RegisterListener([&](int, TDataObject *) { told.push_back("second"); });
  self = model.RegisterListener([&](int, TDataObject *) {
    told.push_back("self");
    // The callback goes on and uses its captures after this line, so the model has to keep it
    // alive until it returns.
    model.UnregisterListener(self);  // unregistering itself while being told
    model.RegisterListener([&](int, TDataObject *) { told.push_back("late"); });
  });
  model.Notify(ntChanged, nullptr);
  // The listener second was removed before its turn and is skipped. The one called late was added
  // during the round and has to wait for the next one.
  EXPECT_EQ(told, (std::vector<std::string>{"first", "self"}));
  EXPECT_EQ(second, 0);
  EXPECT_EQ(self, 0);
  told.clear();
  model.Notify(ntChanged, nullptr);
  EXPECT_EQ(told, (std::vector<std::string>{"first", "late"}));
  model.UnregisterListener(first);
}

TEST_F(DataModelTest, LifeTokenExpiresWithTheModel) {
  // A weak pointer does not keep the token alive, so its holder can find out that the model is
  // gone before touching it.
  std::weak_ptr<void> token;
  {
    TDataModel other;
    token = other.LifeToken();
    EXPECT_FALSE(token.expired());
  }
  EXPECT_TRUE(token.expired());
}

TEST_F(DataModelTest, WritingTheValueAnAttributeHasLeavesTheDocumentUnmodified) {
  auto item = Add();
  item->SetStr("NAME", "Box");
  SetFloatAttr(item->Node(), "X", 1.5);
  // Creating and filling the element has set the flag, so it is cleared to let only the repeated
  // writes count.
  model.SetModified(false);
  item->SetStr("NAME", "Box");
  SetFloatAttr(item->Node(), "X", 1.5);
  SetStrAttr(item->Node(), "OID", item->GetOID());
  EXPECT_FALSE(model.GetModified());
  SetFloatAttr(item->Node(), "X", 2.5);
  EXPECT_TRUE(model.GetModified());
  model.SetModified(false);
  SetStrAttr(item->Node(), "NEW", "");  // a new attribute, even empty, is a change
  EXPECT_TRUE(model.GetModified());
}

TEST(Attributes, EncodingTable) {
  pugi::xml_document doc;
  auto n = doc.append_child("E");
  n.append_attribute("Y").set_value("Yes");
  n.append_attribute("T").set_value("tRuE");
  n.append_attribute("ONE").set_value("1");
  n.append_attribute("EMPTY").set_value("");
  n.append_attribute("I").set_value("12abc");
  n.append_attribute("F").set_value("1,5");
  n.append_attribute("G").set_value("-2.25");
  EXPECT_TRUE(GetBoolAttr(n, "Y"));
  EXPECT_TRUE(GetBoolAttr(n, "T"));
  // The default is for a missing attribute only. Here a value is present, and 1 is not among the
  // words for true.
  EXPECT_FALSE(GetBoolAttr(n, "ONE", true));
  EXPECT_FALSE(GetBoolAttr(n, "EMPTY", true)) << "present but empty is false";
  EXPECT_TRUE(GetBoolAttr(n, "MISSING", true));
  EXPECT_EQ(GetIntAttr(n, "I", 7), 7) << "partial numbers are not numbers";
  // The comma is not taken as a decimal sign, so the text is no number and the default comes back.
  EXPECT_EQ(GetFloatAttr(n, "F", 3.0), 3.0);
  EXPECT_EQ(GetFloatAttr(n, "G"), -2.25);
  EXPECT_EQ(GetStrAttr(n, "EMPTY", "def"), "") << "missing and empty stay distinguishable";
  EXPECT_EQ(GetStrAttr(n, "MISSING", "def"), "def");
  SetBoolAttr(n, "B", true);
  EXPECT_STREQ(n.attribute("B").value(), "true");
  // Each row is a number and the exact text written for it: at most 15 significant digits, no
  // trailing zeros, a point whatever the locale's habit, and a capital E without a plus sign for
  // large values. Saved documents depend on this form.
  struct {
    double x;
    const char *text;
  } floats[] = {{1, "1"}, {0.1, "0.1"}, {2.5, "2.5"}, {-0.001, "-0.001"}, {1e20, "1E20"},
                {123456.789, "123456.789"}, {1.0 / 3, "0.333333333333333"}, {0, "0"}};
  for (auto &f : floats) {
    SetFloatAttr(n, "X", f.x);
    EXPECT_STREQ(n.attribute("X").value(), f.text) << f.x;
  }
}

TEST(Attributes, StringListsDropEmptyLinesAndUseDefaults) {
  pugi::xml_document doc;
  auto n = doc.append_child("E");
  SetStringListText(n, "L", {"a", "b"});
  // Lines are joined with a carriage return and a line feed, without one after the last.
  EXPECT_STREQ(n.child("L").text().get(), "a\r\nb");
  // Reading accepts both kinds of line end, and the empty line between x and y disappears, so
  // writing the list back may change the text.
  n.child("L").text().set("x\n\ny\r\nz");
  EXPECT_EQ(GetStringListText(n, "L"), (std::vector<std::string>{"x", "y", "z"}));
  SetStringListText(n, "L", {});
  // Writing an empty list removes the element, which is why the default applies on the next read.
  EXPECT_FALSE(n.child("L"));
  EXPECT_EQ(GetStringListText(n, "L", {"d"}), (std::vector<std::string>{"d"}));
  EXPECT_TRUE(n.child("L")) << "reading creates the container";
}

TEST_F(DataModelTest, FindChildByOIDMatchesTheWholeOID) {
  model.SetXMLText("<ROOT><ITEMS><TITEM OID=\"TITEM3\"/><TREFUSE OID=\"SUBPROC4\"/><TITEM OID=\"TITEM7\"/>"
                   "<TITEM OID=\"TITEMX7\"/></ITEMS></ROOT>");
  // The wrapper from SetUp was detached by the loading, so the root is wrapped anew.
  root = std::make_unique<TTestItem>(&model);
  root->SetNode(model.DocumentElement());
  auto f = root->FindChildByOID("ITEMS", "TITEM", "TITEM7");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetOID(), "TITEM7");
  // Both TITEM7 and TITEMX7 end in 7, so a search by ending would find one of them.
  EXPECT_EQ(root->FindChildByOID("ITEMS", "TITEM", "7"), nullptr);
  EXPECT_EQ(root->FindChildByOID("ITEMS", "TREFUSE", "TITEM7"), nullptr) << "tag must match";
  EXPECT_NE(root->FindChildByOID("ITEMS", "*", "SUBPROC4"), nullptr);
  EXPECT_EQ(root->FindChildByOID("ITEMS", "TITEM", ""), nullptr);
  // The index follows OID changes and deletions.
  f->SetOID("TITEM99");
  // After the rename the old OID must stop leading to the element, and the new one must work
  // without a rebuild.
  EXPECT_EQ(root->FindChildByOID("ITEMS", "TITEM", "TITEM7"), nullptr);
  EXPECT_NE(root->FindChildByOID("ITEMS", "TITEM", "TITEM99"), nullptr);
  ASSERT_TRUE(model.DeleteObject(f));
  EXPECT_EQ(root->FindChildByOID("ITEMS", "TITEM", "TITEM99"), nullptr);
  EXPECT_FALSE(model.FindNodeByOID("TITEM99"));
}

TEST_F(DataModelTest, IterationReusesWrappersAndSkipsUnknownTags) {
  model.SetXMLText("<ROOT><ITEMS><TITEM OID=\"a\" K=\"1\"/><ALIEN/><TITEM OID=\"b\" K=\"2\"/>"
                   "<TREFUSE OID=\"c\" K=\"1\"/></ITEMS></ROOT>");
  root = std::make_unique<TTestItem>(&model);
  root->SetNode(model.DocumentElement());
  std::vector<std::string> seen;
  std::set<TDataObject *> wrappers;
  root->ForEachChild("ITEMS", "*", [&](TDataObject *o) {
    seen.push_back(o->GetOID());
    wrappers.insert(o);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  // The elements a and b share one wrapper and c gets another, because its tag has a class of its
  // own.
  EXPECT_EQ(wrappers.size(), 2u) << "one wrapper per tag";
  EXPECT_EQ(Dbg().LastLine(), "[Datafactory] Unknown tag: ALIEN");
  seen.clear();
  EXPECT_EQ(root->ForEachChildWhere("ITEMS", "*", [&](TDataObject *o) { seen.push_back(o->GetOID()); }, "1", "K"), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));
  // Children appended by a callback are visited too.
  int visits = 0;
  // Creates only on the first visit; doing so each time would keep the walk going without end. The
  // visits are a, b and the new element, hence 3.
  root->ForEachChild("ITEMS", "TITEM", [&](TDataObject *o) {
    if (++visits == 1) model.CreateObject(root->GetContainer("ITEMS"), "TITEM");
  });
  EXPECT_EQ(visits, 3);
  // Removing children while walking them skips none of the others.
  seen.clear();
  root->DeleteChildrenWhere("ITEMS", "TITEM", [&](TDataObject *o) {
    seen.push_back(o->GetOID());
    return true;
  });
  // These are a, b and the element added above. The element c has another tag and stays.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(root->ChildNodes("ITEMS", "TITEM").size(), 0u);
}

TEST_F(DataModelTest, ChildAttrAccessRunsHookEvenOutOfRange) {
  Add();
  // A position out of range is reported by false when writing and by an empty text when reading.
  // Positions start at 0.
  EXPECT_FALSE(root->SetChildAttr("ITEMS", "NAME", -1, "x"));
  EXPECT_EQ(root->GetChildAttr("ITEMS", "NAME", -1), "");
  EXPECT_TRUE(root->SetChildAttr("ITEMS", "NAME", 0, "x"));
  EXPECT_EQ(root->GetChildAttr("ITEMS", "NAME", 0), "x");
  EXPECT_EQ(root->GetChildAttr("ITEMS", "NAME", 5), "");
}

TEST_F(DataModelTest, CreationNeverTakesAnOIDAnElementBears) {
  model.SetMaxID(2);
  // Pasted without renumbering: it bears the number MAXID would give next.
  root->AppendChildXML("TITEM", "<TITEM OID=\"TITEM2\"/>");
  auto a = Add();
  // MAXID offers 2, which the pasted element already bears, so the number moves on to 3 and MAXID
  // to 4.
  EXPECT_EQ(a->GetOID(), "TITEM3");
  EXPECT_EQ(model.GetMaxID(), 4);
  // Drawing alone uses up the number, although no element is created with it.
  EXPECT_EQ(model.DrawNewOID("TITEM"), "TITEM4");
  EXPECT_EQ(model.GetMaxID(), 5);
}

TEST_F(DataModelTest, DrawingAtTheEndOfTheRangeStartsAgainWithoutReuse) {
  constexpr int last = std::numeric_limits<int>::max();
  model.SetMaxID(last);
  auto a = Add();
  EXPECT_EQ(a->GetOID(), "TITEM" + std::to_string(last));
  // Adding one to the largest int would overflow, so the count starts again at 0. From then on it
  // is the check for OIDs in use that prevents a repeat.
  EXPECT_EQ(model.GetMaxID(), 0);
  root->AppendChildXML("TITEM", "<TITEM OID=\"TITEM0\"/>");
  EXPECT_EQ(Add()->GetOID(), "TITEM1");
  model.SetMaxID(last);
  // The trace is the largest number, 0, then 1, all of them borne by an element, so 2 is the first
  // free one.
  EXPECT_EQ(model.DrawNewOID("TITEM"), "TITEM2") << "the end and 0 and 1 are in use";
}

TEST_F(DataModelTest, OIDIndexFollowsGrowthRenamesAndRemovals) {
  // Enough elements for the index to grow several times after it was built.
  std::vector<TDataObjectPtr> items;
  // Looking up first builds the index while the document is nearly empty. Without this line it
  // would be built after the additions and would not have to grow.
  ASSERT_FALSE(model.FindNodeByOID("none"));
  for (int i = 0; i < 3000; ++i) items.push_back(Add());
  // Every seventh element is a wide enough sample to catch entries lost while the index grew.
  for (int i = 0; i < 3000; i += 7)
    EXPECT_EQ(model.FindNodeByOID("TITEM" + std::to_string(i)), items[i]->Node()) << i;
  items[5]->SetOID("renamed");
  EXPECT_FALSE(model.FindNodeByOID("TITEM5"));
  EXPECT_EQ(model.FindNodeByOID("renamed"), items[5]->Node());
  ASSERT_TRUE(model.DeleteObject(items[6]));
  EXPECT_FALSE(model.FindNodeByOID("TITEM6"));
  // Removed elements give way to a later one with the same OID.
  root->AppendChildXML("TITEM", "<TITEM OID=\"TITEM6\" NAME=\"again\"/>");
  EXPECT_EQ(GetStrAttr(model.FindNodeByOID("TITEM6"), "NAME"), "again");
  // A fresh build keeps the first of two elements with one OID.
  model.SetXMLText("<ROOT><ITEMS><TITEM OID=\"x\" NAME=\"first\"/><TITEM OID=\"x\" NAME=\"second\"/></ITEMS></ROOT>");
  EXPECT_EQ(GetStrAttr(model.FindNodeByOID("x"), "NAME"), "first");
}

TEST_F(DataModelTest, RenumberKeepsHighNumbersAndRenumbersLowOnesChildrenFirst) {
  model.SetMaxID(10);
  auto high = root->AppendChildXML("TITEM", "<TITEM OID=\"TITEM12\"><ITEMS><TITEM OID=\"TITEM15\"/></ITEMS></TITEM>");
  root->RenumberOIDs(high);
  EXPECT_STREQ(high.attribute("OID").value(), "TITEM12");
  // Both 12 and 15 are not below the MAXID of 10, so they are kept, and MAXID moves past the
  // highest of them to 16.
  EXPECT_EQ(model.GetMaxID(), 16);
  auto low = root->AppendChildXML("TITEM", "<TITEM OID=\"TITEM1\"><ITEMS><TITEM OID=\"TITEM2\"/>"
                                           "<TITEM OID=\"other\"/></ITEMS></TITEM>");
  pugi::xml_node c = low.child("ITEMS");
  // Two steps up from the inner container lead to the root's ITEMS container, so the element kept
  // before is covered again. Its numbers 12 and 15 now lie below 16 and are replaced as well: 15
  // becomes 16, 12 becomes 17, 2 becomes 18 and 1 becomes 19.
  root->RenumberOIDs(c.parent().parent());
  // Everything below the container is renumbered, children before parents.
  EXPECT_STREQ(high.child("ITEMS").first_child().attribute("OID").value(), "TITEM16");
  EXPECT_STREQ(high.attribute("OID").value(), "TITEM17");
  EXPECT_STREQ(low.child("ITEMS").first_child().attribute("OID").value(), "TITEM18");
  EXPECT_STREQ(low.attribute("OID").value(), "TITEM19");
  EXPECT_EQ(model.GetMaxID(), 20);
  // This OID has no number at its end, so there is nothing to renumber and it is left as it is.
  EXPECT_STREQ(low.child("ITEMS").last_child().attribute("OID").value(), "other");
  EXPECT_EQ(model.FindNodeByOID("TITEM18"), low.child("ITEMS").first_child());
}

TEST_F(DataModelTest, ClipboardCopiesIntoAnotherDocumentWithItsOIDs) {
  auto a = Add();
  a->SetStr("NAME", "copied");
  ClipboardXML().Copy(a.get());
  TDataModel other;
  other.SetXMLText("<ROOT/>");
  TTestItem target(&other);
  target.SetNode(other.DocumentElement());
  ASSERT_TRUE(ClipboardXML().Paste(&target));
  // A plain paste keeps the OID and makes the missing ITEMS container in the target.
  auto pasted = target.FindChildByOID("ITEMS", "TITEM", "TITEM0");
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->Str("NAME"), "copied");
  // The base class names no container for the tag, so the paste has nowhere to put the element and
  // reports false.
  TDataObject plain(&other);
  plain.SetNode(other.DocumentElement());
  EXPECT_FALSE(ClipboardXML().Paste(&plain)) << "no container for the tag";
}

TEST_F(DataModelTest, FreshPasteRenumbersACopyWhoseOIDsAreTakenAndKeepsOneWhoseAreFree) {
  auto a = Add("TKIDS");
  a->SetStr("NAME", "copied");
  const std::string kidOID = a->GetChildByIndex("ITEMS", 0)->GetOID();
  // A clipboard of its own, so this test neither reads nor changes the common one.
  TClipboardXML clipboard;
  clipboard.Copy(a.get());

  // Into the same document: every OID of the copy is taken.
  pugi::xml_node pasted = PasteWithFreshOIDs(clipboard, root.get());
  ASSERT_TRUE(pasted);
  EXPECT_NE(GetStrAttr(pasted, "OID"), a->GetOID());
  EXPECT_NE(GetStrAttr(pasted.child("ITEMS").first_child(), "OID"), kidOID);
  EXPECT_EQ(GetStrAttr(pasted, "NAME"), "copied");
  // The index must lead to the copy by its new OID and still to the original by its old one.
  EXPECT_EQ(model.FindNodeByOID(GetStrAttr(pasted, "OID")), pasted);
  EXPECT_EQ(model.FindNodeByOID(a->GetOID()), a->Node());
  std::set<std::string> oids;
  size_t count = 0;
  // Goes through the whole document, containers included, since these bear no OID themselves but
  // hold elements that do. A repeated OID would make the set smaller than the count.
  std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
    if (n.attribute("OID")) {
      oids.insert(n.attribute("OID").value());
      ++count;
    }
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) walk(c);
  };
  walk(model.DocumentElement());
  EXPECT_EQ(oids.size(), count) << "no OID borne twice";

  // Into a document where they are free: kept, and MAXID moves past them.
  TDataModel other;
  other.SetXMLText("<ROOT MAXID=\"0\"/>");
  TTestItem target(&other);
  target.SetNode(other.DocumentElement());
  EXPECT_EQ(GetStrAttr(PasteWithFreshOIDs(clipboard, &target), "OID"), a->GetOID());
  int number = 0;
  ASSERT_TRUE(OIDTrailingNumber(kidOID.c_str(), number));
  // The child's number is 0, so a MAXID left at 0 would offer it again for the next TITEM.
  EXPECT_GT(other.GetMaxID(), number);
}

TEST_F(DataModelTest, ParentAndOwnerStopAtTheRoot) {
  auto k = Add("TKIDS");
  auto kid = k->GetChildByIndex("ITEMS", 0);
  ASSERT_NE(kid, nullptr);
  auto parent = kid->GetParent();
  ASSERT_NE(parent, nullptr);
  // The direct XML parent of the child is the ITEMS container. GetParent passes over it and gives
  // the element that owns the container.
  EXPECT_EQ(parent->GetOID(), k->GetOID());
  EXPECT_EQ(kid->GetOwnerObject(), nullptr);
  EXPECT_EQ(k->GetOwnerObject(), nullptr);
  EXPECT_EQ(k->GetChildByIndex("ITEMS", 9), nullptr);
}
