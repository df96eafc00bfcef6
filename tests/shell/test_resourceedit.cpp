// Resource editing rules: members added to groups, the add menus, the group
// choice of the cluster wizard, and clusters made from patterns that are
// checked before any host exists.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrresource.h"
#include "shell/base/resourceedit.h"

namespace {

// Two hosts and two groups: G1 already holds HOST1 through the entry RES4, and G2 is empty. In an
// entry TYPE 0 refers to a host and TYPE 1 to a group. The hosts have no TPORT, which Hosts()
// shows as an empty last field.
const char *const ResFixture = R"(<ZQR VER="1.0" MAXID="50"><PROCS/><PROGRAMS/><RESOURCES>
<HOST OID="HOST1" NAME="H1" IP="h1"/><HOST OID="HOST2" NAME="H2" IP="h2"/>
<GROUP OID="GROUP3" NAME="G1"><RESITEMS><RES OID="RES4" TYPE="0" REF="HOST1"/></RESITEMS></GROUP>
<GROUP OID="GROUP5" NAME="G2"/>
</RESOURCES></ZQR>)";

class ResourceEditTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a model that
  // did not load.
  void SetUp() override { ASSERT_TRUE(Model.SetXML(ResFixture)); }
  // The wrapper is owned by the returned pointer. A test that passes Node(...).get() straight into
  // a call has it only until that statement ends.
  TDataObjectPtr Node(const std::string &oid) { return Model.ObjectForNode(Model.FindNodeByOID(oid)); }
  std::unique_ptr<TZQRGroup> Group(const std::string &oid) { return As<TZQRGroup>(Node(oid)); }
  // Lists the entries in document order as "TYPE:REF" with a blank after each, so the expected
  // strings end in a blank.
  std::string Members(const std::string &oid) {
    std::string text;
    for (pugi::xml_node r : Group(oid)->ChildNodes("RESITEMS", "RES"))
      text += GetStrAttr(r, "TYPE") + ":" + GetStrAttr(r, "REF") + " ";
    return text;
  }
  std::vector<std::string> Hosts() {
    std::vector<std::string> names;
    for (pugi::xml_node h : Model.Root()->ChildNodes("RESOURCES", "HOST"))
      names.push_back(GetStrAttr(h, "NAME") + "," + GetStrAttr(h, "IP") + "," + GetStrAttr(h, "TPORT"));
    return names;
  }
  // The element classes are known before the model exists.
  bool Registered = (RegisterDataClasses(), true);
  // Has to stay declared after Registered: members are initialised in declaration order, and the
  // comma expression there registers the classes before this constructor runs.
  TZQRDataModel Model;
};

TEST_F(ResourceEditTest, AddingHostsGroupsAndEntries) {
  auto g2 = Group("GROUP5");
  EXPECT_TRUE(AddResourceToGroup(g2.get(), Node("HOST2").get()));
  EXPECT_TRUE(AddResourceToGroup(g2.get(), Node("GROUP3").get()));
  // Another group's entry is copied with its type and reference.
  EXPECT_TRUE(AddResourceToGroup(g2.get(), Node("RES4").get()));
  // The group itself never joins.
  EXPECT_FALSE(AddResourceToGroup(g2.get(), g2.get()));
  // RES4 appears as "0:HOST1", the host it refers to, and not as a reference to RES4 itself. The
  // refused self-join left no entry behind.
  EXPECT_EQ(Members("GROUP5"), "0:HOST2 1:GROUP3 0:HOST1 ");
}

// The last argument of BuildResAddMenu picks hosts (true) or groups (false). H1 is already in G1,
// so only H2 is offered; once it has joined, the menu is empty, its caption turns generic and it
// is disabled.
TEST_F(ResourceEditTest, AddMenusCaptionTheFirstCandidate) {
  auto g1 = Group("GROUP3");
  TResAddMenu hosts = BuildResAddMenu(Model.Root(), g1.get(), true);
  ASSERT_EQ(hosts.Items.size(), 1u);
  EXPECT_EQ(hosts.Caption, "Add H2");
  EXPECT_TRUE(hosts.Enabled);
  AddResourceToGroup(g1.get(), Node("HOST2").get());
  hosts = BuildResAddMenu(Model.Root(), g1.get(), true);
  EXPECT_TRUE(hosts.Items.empty());
  EXPECT_EQ(hosts.Caption, "Add Host");
  EXPECT_FALSE(hosts.Enabled);
  // G2 joins G1; then G1 may no longer join G2.
  TResAddMenu groups = BuildResAddMenu(Model.Root(), g1.get(), false);
  EXPECT_EQ(groups.Caption, "Add G2");
  AddResourceToGroup(g1.get(), Node("GROUP5").get());
  // G2 is now inside G1, so offering G1 here would let the two groups contain each other. With G2
  // itself ruled out as well, no candidate is left.
  groups = BuildResAddMenu(Model.Root(), Group("GROUP5").get(), false);
  EXPECT_EQ(groups.Caption, "Add Group");
  EXPECT_FALSE(groups.Enabled);
}

// An empty name allows no group at all. A new name moves the choice from None to New, and a name
// already in use turns New into Existing, but a choice of None stays None when the group exists.
TEST_F(ResourceEditTest, GroupChoiceFollowsTheName) {
  struct Case {
    std::string name;
    TClusterGroup before;
    bool none, fresh, existing;
    TClusterGroup after;
  } cases[] = {
      {"", TClusterGroup::New, true, false, false, TClusterGroup::None},
      {"node", TClusterGroup::None, true, true, false, TClusterGroup::New},
      {"G1", TClusterGroup::New, true, false, true, TClusterGroup::Existing},
      {"G1", TClusterGroup::None, true, false, true, TClusterGroup::None},
  };
  for (const Case &c : cases) {
    TClusterGroupChoice got = ClusterGroupChoice(Model.Root(), c.name, c.before);
    EXPECT_EQ(got.NoGroupEnabled, c.none) << c.name;
    EXPECT_EQ(got.NewGroupEnabled, c.fresh) << c.name;
    EXPECT_EQ(got.ExistingEnabled, c.existing) << c.name;
    EXPECT_EQ(got.Selected, c.after) << c.name;
  }
}

// Start and End are both included, so 1 to 3 makes three hosts. Each tunnel port is the base plus
// the node number: 1024 + 1 gives 1025 for node1.
TEST_F(ResourceEditTest, ClusterNodesAreNumberedAndTunnelPortsFollowTheNodeNumber) {
  TClusterPlan plan;
  plan.ClusterName = "node";
  plan.Group = TClusterGroup::New;
  plan.NamePattern = ClusterNamePattern("node");
  plan.AddressPattern = ClusterAddressPattern("node");
  plan.Tunnel = true;
  plan.TunnelPort = 1024;
  plan.Start = 1;
  plan.End = 3;
  int notified = 0;
  // The listener refers to a local counter while the model outlives the test body, so it is
  // unregistered before the counter goes away.
  int id = Model.RegisterListener([&](int, TDataObject *) { ++notified; });
  EXPECT_EQ(AddCluster(Model.Root(), plan), 3);
  Model.UnregisterListener(id);
  EXPECT_EQ(Model.UpdateCount(), 0);
  // Three hosts and a group arrive as a single notification, and the update count is back at zero,
  // so the batch was closed again.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(Hosts(), (std::vector<std::string>{"H1,h1,", "H2,h2,", "node1,node1.cluster.local,1025",
                                                "node2,node2.cluster.local,1026", "node3,node3.cluster.local,1027"}));
  pugi::xml_node group;
  for (pugi::xml_node g : Model.Root()->ChildNodes("RESOURCES", "GROUP"))
    if (GetStrAttr(g, "NAME") == "node") group = g;
  ASSERT_TRUE(group);
  std::string members;
  // The new hosts get their OIDs from the model, so each reference is resolved to a host name
  // instead of being compared with a fixed OID.
  for (pugi::xml_node r : group.child("RESITEMS").children("RES"))
    members += GetStrAttr(r, "TYPE") + ":" + GetStrAttr(Model.FindNodeByOID(GetStrAttr(r, "REF")), "NAME") + " ";
  EXPECT_EQ(members, "0:node1 0:node2 0:node3 ");
}

// A pattern needs exactly one plain number, because a name without one would repeat for each node.
// The highest port counts too: 65530 + 6 is 65536 and refused, 65530 + 5 is 65535 and still
// allowed.
TEST_F(ResourceEditTest, BadClustersAreRefusedBeforeAnyHostIsMade) {
  struct Case {
    std::string name, address;
    int port, start, end;
    std::string wanted;  // part of the reason
  } cases[] = {
      {"n%s", "a%d", 1024, 1, 2, "only %d, %u or %x"},
      {"n%d%d", "a%d", 1024, 1, 2, "more than one number"},
      {"n%d", "a%n", 1024, 1, 2, "Address pattern"},
      {"n%99999d", "a%d", 1024, 1, 2, "only %d"},
      {"n%*d", "a%d", 1024, 1, 2, "only %d"},
      {"node", "a%d", 1024, 1, 2, "more than once"},
      {"n%d", "a%d", 65530, 1, 6, "above 65535"},
      {"n%d", "a%d", 65530, 1, 5, ""},
  };
  for (const Case &c : cases) {
    TClusterPlan plan;
    plan.NamePattern = c.name;
    plan.AddressPattern = c.address;
    plan.Tunnel = true;
    plan.TunnelPort = c.port;
    plan.Start = c.start;
    plan.End = c.end;
    const std::string problem = ValidateClusterPlan(plan);
    // An empty wanted text marks the valid plan. It is only validated, since AddCluster would
    // accept it and add hosts to the model.
    if (c.wanted.empty()) {
      EXPECT_EQ(problem, "") << c.name;
      continue;
    }
    EXPECT_NE(problem.find(c.wanted), std::string::npos) << c.name << ": " << problem;
    EXPECT_THROW(AddCluster(Model.Root(), plan), std::invalid_argument) << c.name;
    EXPECT_EQ(Hosts().size(), 2u) << c.name;
    EXPECT_EQ(Model.UpdateCount(), 0) << c.name;
  }
}

// A percent sign in the name is doubled in the pattern and formatting turns it back into one, so
// "a%b" gives "a%b7" for node 7. A precision pads with zeros ("007"), a width with blanks ("  7").
TEST_F(ResourceEditTest, PercentInTheClusterNameIsKeptLiterally) {
  EXPECT_EQ(ClusterNamePattern("a%b"), "a%%b%d");
  EXPECT_EQ(FormatClusterPattern(ClusterNamePattern("a%b"), 7), "a%b7");
  EXPECT_EQ(FormatClusterPattern("n%.3d", 7), "n007");
  EXPECT_EQ(FormatClusterPattern("n%3d", 7), "n  7");
}

// End below Start is not an error: AddCluster returns 0, the two hosts stay alone, and the new
// group joins the two of the fixture.
TEST_F(ResourceEditTest, AnEmptyRangeMakesOnlyTheGroup) {
  TClusterPlan plan;
  plan.ClusterName = "empty";
  plan.Group = TClusterGroup::New;
  plan.NamePattern = "e%d";
  plan.Start = 5;
  plan.End = 4;
  EXPECT_EQ(AddCluster(Model.Root(), plan), 0);
  EXPECT_EQ(Hosts().size(), 2u);
  EXPECT_EQ(Model.Root()->ChildNodes("RESOURCES", "GROUP").size(), 3u);
}

} // namespace
