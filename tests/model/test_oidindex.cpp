/*
 * Checks TOIDIndex against a plain reference. Each small document of a table is indexed with Build
 * and also walked by ReferenceOIDs, and the two must agree on the size, the node found for each
 * OID and the largest trailing number. Two further tests change a built index through Insert and
 * Erase, and build one from a very deeply nested document. The reference keeps pugixml node
 * handles, so the document must stay alive while they are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "model/doc/oidindex.h"

namespace {

// Every element of the document that bears an OID, read through pugixml's own
// interface: the first element of each OID, and the largest trailing number.
struct TOIDReference {
  std::map<std::string, pugi::xml_node> First;
  // -1 stands for no numbered OID at all, since 0 is a real number, as in "R0".
  int Largest = -1;
};

// Walks the tree with a stack of its own and lists the nodes in document order first, so that the
// loop after it can settle duplicates by position.
TOIDReference ReferenceOIDs(pugi::xml_node root) {
  TOIDReference ref;
  std::vector<pugi::xml_node> stack{root};
  std::vector<pugi::xml_node> order;
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    order.push_back(n);
    std::vector<pugi::xml_node> kids;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) kids.push_back(c);
    // Pushed last to first, so that the first child is popped next. Without this, "first element
    // of each OID" would mean the last sibling.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  for (pugi::xml_node n : order) {
    std::string oid = n.attribute("OID").value();
    // pugixml returns an empty string for a missing attribute, so text nodes, elements without an
    // OID and OID="" are skipped alike.
    if (oid.empty()) continue;
    // emplace leaves an existing entry alone, so the earliest element of a repeated OID stays.
    ref.First.emplace(oid, n);
    int k;
    // This calls the index's own number parser, so the reference checks the walk and the lookups,
    // not the parsing itself.
    if (TOIDIndex::TrailingNumber(oid.c_str(), oid.size(), k)) ref.Largest = std::max(ref.Largest, k);
  }
  return ref;
}

struct TIndexCase {
  const char *Name;
  const char *Xml;
  bool ByNumber; // expected to hold some entries in the array by number
};

const TIndexCase IndexCases[] = {
    {"dense", R"(<R OID="R0"><A OID="A1"/><B OID="B2"><C OID="C3"/></B><A OID="A4"/></R>)", true},
    {"one number, two tags", R"(<R><A OID="A1"/><B OID="B1"/><C OID="C2"/></R>)", true},
    {"duplicates keep the first", R"(<R><A OID="A1" N="first"/><A OID="A1" N="second"/><B OID="x" N="1"/>
        <B OID="x" N="2"/><C OID="B1"/><C OID="B1" N="late"/></R>)",
     true},
    {"sparse numbers", R"(<R><A OID="A1"/><A OID="A1000000"/><A OID="A2000000000"/></R>)", false},
    {"no numbers and too large ones", R"(<R><A OID="x"/><A OID="y"/><A OID="A99999999999"/><A OID=""/></R>)",
     false},
    {"other nodes, escapes, OID not first",
     R"(<R><?pi x?><!--c--><A N="n" OID="A&amp;1" M="m">t<![CDATA[d]]><B X="" OID="B2"/></A>u<C OID="007"/></R>)",
     true},
};

class OIDIndexBuildTest : public ::testing::TestWithParam<TIndexCase> {};

TEST_P(OIDIndexBuildTest, FindsTheFirstElementOfEveryOID) {
  pugi::xml_document doc;
  // The default flags drop comments and processing instructions. They are asked for here so that
  // these nodes really stand in the way of the walk.
  ASSERT_TRUE(doc.load_string(GetParam().Xml, pugi::parse_default | pugi::parse_comments | pugi::parse_pi));
  TOIDReference ref = ReferenceOIDs(doc.document_element());
  TOIDIndex index;
  TOIDIndex::TBuildResult built = index.Build(doc.document_element());
  EXPECT_EQ(index.Size(), ref.First.size());
  // Node handles are equal only for the same node, so a duplicate that looks alike would still
  // fail.
  for (const auto &[oid, node] : ref.First) EXPECT_EQ(index.Find(oid), node) << oid;
  EXPECT_FALSE(index.Find("none"));
  EXPECT_FALSE(index.Find(""));
  EXPECT_EQ(built.AnyNumber, ref.Largest >= 0);
  EXPECT_EQ(built.Largest, ref.Largest);
  EXPECT_EQ(index.NumberedSize() > 0, GetParam().ByNumber);
}

INSTANTIATE_TEST_SUITE_P(Documents, OIDIndexBuildTest, ::testing::ValuesIn(IndexCases),
                         [](const auto &info) {
                           // googletest allows only letters, digits and underscores here: "one
                           // number, two tags" becomes "onenumbertwotags". Case names must still
                           // differ after this.
                           std::string name;
                           for (const char *p = info.param.Name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST(OIDIndexTest, EditsAfterABuildKeepOneEntryPerOID) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(R"(<R><A OID="A1"/><B OID="B1"/><A OID="A2"/><A OID="A3"/></R>)"));
  pugi::xml_node root = doc.document_element();
  TOIDIndex index;
  index.Build(root);
  pugi::xml_node a1 = root.child("A"), b1 = root.child("B");
  ASSERT_EQ(index.Find("B1"), b1);

  // A1 goes; B1, held aside because A1 had its number, must not gain a
  // second entry in the freed place.
  index.Erase("A1");
  EXPECT_FALSE(index.Find("A1"));
  pugi::xml_node b1Again = root.append_child("B");
  b1Again.append_attribute("OID") = "B1";
  index.Insert(b1Again, false);
  EXPECT_EQ(index.Find("B1"), b1) << "without replace the present one stays";
  index.Insert(b1Again, true);
  EXPECT_EQ(index.Find("B1"), b1Again);
  index.Erase("B1");
  EXPECT_FALSE(index.Find("B1")) << "no older entry for B1 is left behind";
  // A2 and A3 are left.
  EXPECT_EQ(index.Size(), 2u);

  // Numbers within and beyond the range of the build, and renames.
  index.Insert(a1, false);
  EXPECT_EQ(index.Find("A1"), a1);
  std::vector<pugi::xml_node> added;
  // The build saw numbers up to 3, so these run far past its range.
  for (int i = 4; i < 3000; ++i) {
    pugi::xml_node n = root.append_child("A");
    n.append_attribute("OID") = ("A" + std::to_string(i)).c_str();
    index.Insert(n, false);
    added.push_back(n);
  }
  for (int i = 4; i < 3000; i += 97) EXPECT_EQ(index.Find("A" + std::to_string(i)), added[size_t(i - 4)]) << i;
  // The attribute changes behind the index's back. The first A child is still a1, because Erase
  // took it out of the index and not out of the document.
  root.child("A").attribute("OID") = "renamed";
  EXPECT_FALSE(index.Find("A1")) << "an element found only while it bears the OID";
  index.Insert(root.child("A"), true);
  EXPECT_EQ(index.Find("renamed"), a1);
}

TEST(OIDIndexTest, DeepDocumentsAreWalkedWithoutRecursion) {
  constexpr int depth = 200000;
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<E OID=\"E" + std::to_string(i) + "\">";
  for (int i = 0; i < depth; ++i) xml += "</E>";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size()));
  TOIDIndex index;
  // The numbers run from 0, so the innermost element bears depth - 1.
  EXPECT_EQ(index.Build(doc.document_element()).Largest, depth - 1);
  pugi::xml_node deepest = index.Find("E" + std::to_string(depth - 1));
  ASSERT_TRUE(deepest);
  EXPECT_FALSE(deepest.first_child());
}

} // namespace
