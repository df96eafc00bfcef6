// Container operations of the element wrappers: lookups by name, attribute
// and predicate, filtered iteration, random picks, removal with and without
// hooks, and copying elements and containers between documents.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "model/doc/datamodel.h"

namespace {

// Counts hook calls across all wrappers. It is a global because the operations under test make
// their own wrappers, which a test does not get hold of. SetUp puts it back to zero.
int gBeforeDelete = 0;

// CITEM keeps its children in "ITEMS"; COTHER is a second registered kind.
class TChildItem : public TViewDataObject {
public:
  using TViewDataObject::TViewDataObject;
  std::string ContainerForTag(const std::string &tag) override {
    return tag == "CITEM" || tag == "COTHER" ? "ITEMS" : "";
  }
  void BeforeDelete() override { ++gBeforeDelete; }
};

// Inherits the container rule and the counting hook, so its removal would be counted too if hooks
// ran.
class TChildOther : public TChildItem {
public:
  using TChildItem::TChildItem;
};

class ChildOpsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The registry outlives the fixture and refuses a tag that it already has, so registration
    // must happen once per process and not once per test.
    static bool registered = false;
    if (!registered) {
      registered = true;
      RegisterDataClassOf<TChildItem>("CITEM");
      RegisterDataClassOf<TChildOther>("COTHER");
    }
    gBeforeDelete = 0;
    Load(model, root,
         "<ROOT MAXID=\"10\"><ITEMS>"
         "<CITEM OID=\"CITEM1\" NAME=\"a\" K=\"1\" L=\"x\"/>"
         "<COTHER OID=\"COTHER2\" NAME=\"b\" K=\"1\" L=\"y\"/>"
         "<UNKNOWN OID=\"UNKNOWN3\" NAME=\"b\" K=\"2\"/>"
         "<CITEM OID=\"CITEM4\" NAME=\"b\" K=\"2\" L=\"x\"/>"
         "<CITEM OID=\"CITEM5\" NAME=\"c\" K=\"2\" L=\"y\"/>"
         "</ITEMS></ROOT>");
  }
  // Loads a body and wraps its root element. The wrapper is built directly and not through the
  // registry, so ROOT needs no class. A failed parse leaves only this function, with r as it was.
  static void Load(TDataModel &m, std::unique_ptr<TChildItem> &r, const std::string &body) {
    ASSERT_TRUE(m.SetXMLText(body));
    r = std::make_unique<TChildItem>(&m);
    r->SetNode(m.DocumentElement());
  }
  // Turns a missing object into a text, so that found and not found can stand in one table and a
  // failure prints instead of crashing.
  static std::string OIDOf(const TDataObjectPtr &p) { return p ? p->GetOID() : std::string("none"); }
  std::vector<std::string> OIDs(TDataObject *owner, const std::string &container) {
    std::vector<std::string> out;
    // Goes over the nodes and not over wrappers, so elements of unregistered tags are listed as
    // well. This is how the tests see UNKNOWN3.
    for (auto n : owner->ChildNodes(container)) out.push_back(GetStrAttr(n, "OID"));
    return out;
  }

  // The model comes first so that the root wrapper is destroyed before the document it refers to.
  TDataModel model;
  std::unique_ptr<TChildItem> root;
};

TEST_F(ChildOpsTest, LookupsByNameAttributeAndPredicate) {
  // The whole table is filled before the first check, so these lookups must not depend on one
  // another. The text in what names the failing row.
  struct Case {
    const char *what;
    TDataObjectPtr got;
    const char *oid;
  } cases[] = {
      {"name, one tag", root->FindChildByName("ITEMS", "CITEM", "b"), "CITEM4"},
      {"name, any tag", root->FindChildByName("ITEMS", "*", "b"), "COTHER2"},
      {"name missing", root->FindChildByName("ITEMS", "CITEM", "zz"), "none"},
      // An element of an unregistered tag is found as none.
      {"attr, unregistered first", root->FindChildByAttr("ITEMS", "UNKNOWN", "2", "K"), "none"},
      {"attr, any tag", root->FindChildByAttr("ITEMS", "*", "y", "L"), "COTHER2"},
      {"attr, one tag", root->FindChildByAttr("ITEMS", "CITEM", "y", "L"), "CITEM5"},
      {"first, no predicate", root->FindFirstChild("ITEMS", "CITEM"), "CITEM1"},
      {"first, predicate", root->FindFirstChild("ITEMS", "CITEM", [](TDataObject *o) { return o->Str("K") == "2"; }),
       "CITEM4"},
      {"first, any tag finds nothing", root->FindFirstChild("ITEMS", "*"), "none"},
      {"index 1", root->GetChildByIndex("ITEMS", 1), "COTHER2"},
      {"index past the end", root->GetChildByIndex("ITEMS", 5), "none"},
      {"index -1", root->GetChildByIndex("ITEMS", -1), "none"},
  };
  for (auto &c : cases) EXPECT_EQ(OIDOf(c.got), c.oid) << c.what;
  // The wrapper the predicate saw is the caller's now.
  auto w = root->FindFirstChild("ITEMS", "CITEM", [](TDataObject *o) { return o->Str("NAME") == "c"; });
  // ASSERT, because the next line dereferences the wrapper.
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Str("L"), "y");
}

TEST_F(ChildOpsTest, FilteredIterationCountsAndReusesOneWrapper) {
  // The root wrapper is alive and counted, so the end is compared with this number and not with
  // zero.
  const size_t before = model.GetObjectCount();
  std::vector<std::string> seen;
  std::set<TDataObject *> wrappers;
  auto collect = [&](TDataObject *o) {
    seen.push_back(o->GetOID());
    // The addresses are only counted. They must not be used after the iteration, when the wrappers
    // are gone.
    wrappers.insert(o);
  };
  // K is 2 on UNKNOWN3, CITEM4 and CITEM5, and the tag filter leaves the last two. The value comes
  // before the attribute name in the arguments.
  EXPECT_EQ(root->ForEachChildWhere("ITEMS", "CITEM", collect, "2", "K"), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"CITEM4", "CITEM5"}));
  // One wrapper is moved from element to element, so a callback that keeps the pointer would later
  // see another element or a freed object.
  EXPECT_EQ(wrappers.size(), 1u);

  seen.clear();
  // Any tag: the unregistered element is skipped.
  EXPECT_EQ(root->ForEachChildWhere("ITEMS", "*", collect, "b", "NAME"), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"COTHER2", "CITEM4"}));

  seen.clear();
  // K equal to 2 leaves CITEM4 and CITEM5, and L equal to y then leaves only CITEM5: both
  // conditions must hold.
  EXPECT_EQ(root->ForEachChildWhere2("ITEMS", "CITEM", collect, "2", "K", "y", "L"), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"CITEM5"}));
  // The two-attribute form needs one exact tag.
  EXPECT_EQ(root->ForEachChildWhere2("ITEMS", "*", collect, "2", "K", "y", "L"), 0);
  EXPECT_EQ(model.GetObjectCount(), before) << "iteration wrappers are freed";
}

TEST_F(ChildOpsTest, RandomPickIsAlwaysAMatch) {
  // Matches at positions 0, 2 and 4 of five: each candidate is kept with a
  // chance that grows with its position, and every one of them can win.
  TDataModel doc;
  std::unique_ptr<TChildItem> r;
  Load(doc, r,
       "<ROOT><ITEMS><CITEM OID=\"CITEM1\" K=\"1\"/><CITEM OID=\"CITEM2\" K=\"2\"/><CITEM OID=\"CITEM3\" K=\"1\"/>"
       "<COTHER OID=\"COTHER4\" K=\"2\"/><CITEM OID=\"CITEM5\" K=\"1\"/></ITEMS></ROOT>");
  std::map<std::string, int> picks;
  // The pick is random, so many rounds are needed before it is near certain that each of the three
  // candidates has won once. With few rounds the size check below would fail now and then.
  for (int i = 0; i < 300; ++i) {
    auto p = r->PickRandomChildByAttr("ITEMS", "CITEM", "1", "K");
    ASSERT_TRUE(p);
    ++picks[p->GetOID()];
  }
  EXPECT_EQ(picks.size(), 3u);
  for (auto &[oid, n] : picks) EXPECT_TRUE(oid == "CITEM1" || oid == "CITEM3" || oid == "CITEM5") << oid;
  // With no match the result is empty and not some other child.
  EXPECT_FALSE(r->PickRandomChildByAttr("ITEMS", "CITEM", "9", "K"));
  // A match in one of the last two places is always taken when it is the first.
  EXPECT_EQ(OIDOf(root->PickRandomChildByAttr("ITEMS", "CITEM", "2", "K")), "CITEM4");

  // A single child is always the pick.
  TDataModel one;
  std::unique_ptr<TChildItem> single;
  Load(one, single, "<ROOT><ITEMS><CITEM OID=\"CITEM1\" K=\"1\"/></ITEMS></ROOT>");
  EXPECT_EQ(OIDOf(single->PickRandomChildByAttr("ITEMS", "*", "1", "K")), "CITEM1");
}

TEST_F(ChildOpsTest, RemovalWithAndWithoutHooks) {
  int notified = 0;
  // Registered after loading, so the count covers only what follows. Adding to the selection does
  // not reach model listeners either, or the zero below would not hold.
  int id = model.RegisterListener([&](int, TDataObject *) { ++notified; });
  model.Selection().Add(model.FindNodeByOID("CITEM5"));
  // Takes CITEM4 and CITEM5. UNKNOWN3 also has K equal to 2 but stays, because its tag differs.
  root->DeleteChildrenWhere("ITEMS", "CITEM", [](TDataObject *o) { return o->Str("K") == "2"; });
  EXPECT_EQ(gBeforeDelete, 2);
  EXPECT_EQ(OIDs(root.get(), "ITEMS"), (std::vector<std::string>{"CITEM1", "COTHER2", "UNKNOWN3"}));
  EXPECT_TRUE(model.Selection().IsEmpty()) << "a removed element leaves the selection";

  // COTHER shares the counting hook, so an unchanged count of 2 shows that this form bypasses it.
  root->RemoveChildrenByTag("ITEMS", "COTHER");
  EXPECT_EQ(gBeforeDelete, 2) << "no hooks";
  EXPECT_EQ(OIDs(root.get(), "ITEMS"), (std::vector<std::string>{"CITEM1", "UNKNOWN3"}));
  EXPECT_EQ(notified, 0) << "neither form notifies";
  model.UnregisterListener(id);
  EXPECT_EQ(model.GetXML().find("CITEM4"), std::string::npos) << "removed elements are not saved";
}

TEST_F(ChildOpsTest, ContainersAreMadeOnReadExceptByHasChildrenIn) {
  EXPECT_FALSE(root->HasChildrenIn("NEW"));
  // Asked through pugixml directly, because a read through the wrapper could make the container
  // and spoil the check.
  EXPECT_FALSE(model.DocumentElement().child("NEW"));
  // The order of these lines matters: this count creates NEW, and the check after it shows that an
  // empty container still counts as having no children.
  EXPECT_EQ(root->ChildCount("NEW"), 0);
  EXPECT_TRUE(model.DocumentElement().child("NEW"));
  EXPECT_FALSE(root->HasChildrenIn("NEW"));
  EXPECT_TRUE(root->HasChildrenIn("ITEMS"));
}

TEST_F(ChildOpsTest, CopyContainerBetweenDocuments) {
  TDataModel target;
  std::unique_ptr<TChildItem> troot;
  Load(target, troot, "<ROOT MAXID=\"10\"><ITEMS><CITEM OID=\"CITEM8\"/></ITEMS><TAIL/></ROOT>");

  // Renumbered: the copied numbers lie below MAXID, so they are drawn afresh,
  // children before parents.
  troot->CopyContainerFrom(root.get(), "ITEMS", true);
  // Five numbers from 1 to 5 are replaced by 10 to 14 in document order, which leaves MAXID at 15.
  // The element of the unregistered tag is renumbered like the others.
  EXPECT_EQ(OIDs(troot.get(), "ITEMS"), (std::vector<std::string>{"CITEM10", "COTHER11", "UNKNOWN12", "CITEM13",
                                                                   "CITEM14"}));
  EXPECT_EQ(target.GetMaxID(), 15);
  // TAIL stood after ITEMS in the loaded text, so the old container was not filled again in place.
  EXPECT_STREQ(target.DocumentElement().last_child().name(), "ITEMS") << "the copy goes last";
  EXPECT_EQ(target.FindNodeByOID("CITEM8"), pugi::xml_node()) << "the old container is gone";
  // The new numbers can be looked up at once, without reloading the document.
  EXPECT_EQ(OIDOf(troot->FindChildByOID("ITEMS", "CITEM", "CITEM13")), "CITEM13");

  // Kept numbers without renumbering; the source is untouched.
  troot->CopyContainerFrom(root.get(), "ITEMS", false);
  // The earlier copy is replaced and not added to, so five elements remain and not ten.
  EXPECT_EQ(OIDs(troot.get(), "ITEMS"), OIDs(root.get(), "ITEMS"));
  EXPECT_EQ(OIDs(root.get(), "ITEMS"),
            (std::vector<std::string>{"CITEM1", "COTHER2", "UNKNOWN3", "CITEM4", "CITEM5"}));
}

TEST_F(ChildOpsTest, ReplaceInContainerAndCopyAttributes) {
  TDataModel other;
  std::unique_ptr<TChildItem> oroot;
  Load(other, oroot, "<ROOT><ITEMS><CITEM OID=\"CITEM77\" NAME=\"new\" K=\"\" L=\"z\"/></ITEMS></ROOT>");
  auto incoming = oroot->FindChildByOID("ITEMS", "CITEM", "CITEM77");
  ASSERT_TRUE(incoming);

  // Every CITEM goes; other tags stay; the copy comes last.
  root->ReplaceInContainer(incoming.get(), "ITEMS");
  // CITEM1, CITEM4 and CITEM5 give way to the one copy, which keeps its own OID.
  EXPECT_EQ(OIDs(root.get(), "ITEMS"), (std::vector<std::string>{"COTHER2", "UNKNOWN3", "CITEM77"}));

  // Only attributes with a value are copied.
  auto b = root->FindChildByOID("ITEMS", "COTHER", "COTHER2");
  ASSERT_TRUE(b);
  // K is empty in the source, so the old value 1 survives. The OID is an attribute with a value
  // and is copied too: whoever wants to keep the target's own OID has to set it again.
  b->CopyAttributesFrom(incoming.get());
  EXPECT_EQ(b->Str("NAME"), "new");
  EXPECT_EQ(b->Str("K"), "1");
  EXPECT_EQ(b->Str("L"), "z");
  EXPECT_EQ(b->GetOID(), "CITEM77");
}

TEST_F(ChildOpsTest, NodeAndObjectComparisons) {
  pugi::xml_node first = model.FindNodeByOID("CITEM1");
  auto a = model.ObjectForNode(first);
  // A second wrapper on the same element. SameObject has to answer by the element behind the
  // wrappers.
  auto a2 = a->NewReference();
  auto b = model.ObjectForNode(model.FindNodeByOID("CITEM4"));
  EXPECT_TRUE(TDataModel::SameObject(a.get(), a2.get()));
  EXPECT_FALSE(TDataModel::SameObject(a.get(), b.get()));
  EXPECT_FALSE(TDataModel::SameObject(a.get(), nullptr));
  EXPECT_TRUE(TDataModel::NodeMatchesObject(first, a.get()));
  EXPECT_FALSE(TDataModel::NodeMatchesObject(first, b.get()));

  // The match is a plain substring and minds letter case: ITE is part of CITEM, item is not. An
  // empty text is part of any tag, but a null node matches nothing, not even that.
  struct Case {
    pugi::xml_node node;
    const char *text;
    bool result;
  } cases[] = {{first, "", true}, {first, "ITE", true}, {first, "item", false}, {pugi::xml_node(), "", false}};
  for (auto &c : cases) EXPECT_EQ(TDataModel::NodeTagContains(c.node, c.text), c.result) << c.text;
  EXPECT_FALSE(model.ObjectForNode2(model.FindNodeByOID("UNKNOWN3")));
}

} // namespace

namespace {

TEST_F(ChildOpsTest, SelectionClearingAndFirst) {
  int changes = 0;
  TSelection &sel = model.Selection();
  sel.OnChange = [&](TSelection *) { ++changes; };
  sel.ClearAndNotify();
  EXPECT_EQ(changes, 0) << "nothing to clear, no event";
  EXPECT_FALSE(sel.First());

  sel.Add(model.FindNodeByOID("CITEM4"));
  // The selection holds nodes, so an element without a registered class can be selected although
  // no wrapper can be made for it.
  sel.Add(model.FindNodeByOID("UNKNOWN3"));
  // Adding fires the event as well, so the count starts afresh before the part that is checked.
  changes = 0;
  EXPECT_EQ(OIDOf(sel.First()), "CITEM4");
  std::vector<std::string> visited;
  // The callback must be ready for a null object, which stands for the unregistered element.
  sel.ForEach([&](TDataObject *o) { visited.push_back(o ? o->GetOID() : "none"); });
  EXPECT_EQ(visited, (std::vector<std::string>{"CITEM4", "none"})) << "an unregistered element gives none";

  sel.ClearAndNotify();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(sel.IsEmpty());
  // The selection is already empty here, yet the event fires. ClearAndNotify on an empty selection
  // stayed silent above.
  sel.Select(pugi::xml_node());
  EXPECT_EQ(changes, 2) << "selecting nothing still tells the listeners";
  sel.ClearSilently();
  EXPECT_EQ(changes, 2);
}

} // namespace
