// Hosts, groups, group members and the host status reader.
#include "test_zqr_support.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Pairs the two output vectors of GetProperties into rows. A length mismatch fails the test, but
// EXPECT does not stop the function, so the loop ends at the shorter vector and never reads past
// it.
Rows ZipRows(const std::vector<std::string> &names, const std::vector<std::string> &values) {
  EXPECT_EQ(names.size(), values.size());
  Rows rows;
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) rows.emplace_back(names[i], values[i]);
  return rows;
}

// Builds hosts and info records from raw XML, so a test decides which attributes are present. The
// factory would add some of its own, such as PERF.
class ResourceTest : public ZQREventTest {
protected:
  // A host whose element carries exactly the given attributes besides its OID.
  std::unique_ptr<TZQRHost> BareHost(const std::string &attrs = std::string()) {
    pugi::xml_node resources = model.DocumentElement().child("RESOURCES");
    // Gives HOST900, HOST901 and so on, so several bare hosts in one test have different OIDs. The
    // counter starts again at 0 with each test, because googletest makes a new fixture object.
    std::string oid = "HOST" + std::to_string(900 + next++);
    pugi::xml_node n = AppendXMLFragment(resources, "<HOST OID=\"" + oid + "\" " + attrs + "/>");
    // The fragment was put into the tree directly, so it has to be indexed by hand before it can
    // be found by its OID.
    model.IndexSubtree(n);
    return As<TZQRHost>(model.ObjectForNode(n));
  }
  pugi::xml_node AddInfo(TZQRHost *host, const std::string &xml) {
    pugi::xml_node n = AppendXMLFragment(host->GetContainer("INFOS"), xml);
    model.IndexSubtree(n);
    return n;
  }

  int next = 0;
};

} // namespace

// ---------------------------------------------------------------- hosts

TEST_F(ResourceTest, HostDefaultsWhenAttributesAreMissing) {
  auto host = BareHost();
  EXPECT_EQ(host->GetName(), "");
  EXPECT_EQ(host->GetAddress(), "");
  EXPECT_EQ(host->GetPerf(), 0);
  EXPECT_FALSE(host->GetTunnel());
  EXPECT_EQ(host->GetTunnelPort(), 1024);
  EXPECT_EQ(host->GetCPU(), 1);
  EXPECT_EQ(host->GetState(), "");
  EXPECT_EQ(host->GetStatus(), 1);
  EXPECT_EQ(host->GetServerAddress(), "");
  EXPECT_TRUE(host->GetEnabled());
  // GetEnabled answers true for a missing attribute, while GetEnabledText shows what is stored.
  // The property rows use the stored text, so an unset host has an empty Enabled row there.
  EXPECT_EQ(host->GetEnabledText(), "") << "the stored text, not the default";
  EXPECT_EQ(host->GetTime(), "");

  // Unreadable numbers read as the defaults too.
  auto odd = BareHost("TPORT=\"x\" CPU=\"\" STATUS=\"1,5\" PERF=\"fast\" ENABLED=\"no\"");
  EXPECT_EQ(odd->GetTunnelPort(), 1024);
  EXPECT_EQ(odd->GetCPU(), 1);
  EXPECT_EQ(odd->GetStatus(), 1);
  EXPECT_EQ(odd->GetPerf(), 0);
  // Unlike the numbers above, an unknown word here does not fall back to the default: a missing
  // ENABLED reads true, "no" reads false.
  EXPECT_FALSE(odd->GetEnabled());
  EXPECT_EQ(odd->GetEnabledText(), "no");
}

TEST_F(ResourceTest, NewHostAndItsSetters) {
  auto host = factory.NewHost(Root(), "h1");
  // The factory writes PERF as 1, whereas a host element without the attribute reads 0.
  EXPECT_EQ(host->Str("PERF"), "1");
  EXPECT_EQ(host->GetPerf(), 1);
  events.clear();

  host->SetPerf(2.5);
  EXPECT_EQ(host->Str("PERF"), "2.5");
  host->SetAddress("10.0.0.1");
  EXPECT_EQ(host->Str("IP"), "10.0.0.1");
  // One notification for SetPerf and one for SetAddress. The four setters in the next block write
  // their attributes without telling listeners.
  EXPECT_EQ(events, (std::vector<Event>{{ntChanged, host->GetOID()}, {ntChanged, host->GetOID()}}));

  events.clear();
  host->SetTunnel(true);
  host->SetTunnelPort(2222);
  host->SetStatus(0x40);
  host->SetEnabled(false);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(host->Str("TUNNEL"), "true");
  EXPECT_EQ(host->Str("TPORT"), "2222");
  // The bits are stored as a decimal number: 0x40 becomes "64".
  EXPECT_EQ(host->Str("STATUS"), "64");
  EXPECT_EQ(host->Str("ENABLED"), "false");
}

TEST_F(ResourceTest, HostPropertyRows) {
  auto host = BareHost("NAME=\"h1\" IP=\"10.0.0.1\" SIP=\"192.168.1.5\" STATUS=\"64\"");
  // The vectors start with left-over entries of different lengths, so the rows compare equal only
  // if GetProperties replaces both contents instead of appending to them.
  std::vector<std::string> names{"stale"}, values{"stale", "rows"};
  host->GetProperties(names, values);
  // Two rows share the caption "IP Address": the SIP value comes first, then the IP value. Status
  // 64 is 0x40, which reads "PEC Started".
  EXPECT_EQ(ZipRows(names, values), (Rows{{"Name", "h1"},
                                      {"IP Address", "192.168.1.5"},
                                      {"IP Address", "10.0.0.1"},
                                      {"Enabled", ""},
                                      {"Status", "PEC Started"}}));
  host->SetEnabled(true);
  host->SetStatus(1);
  host->SetStr("STATE", "UP");
  host->GetProperties(names, values);
  // Rows 3 and 4 are Enabled and Status. Status 1 has no bit with a text of its own, so the STATE
  // word is shown instead.
  EXPECT_EQ(values[3], "true");
  EXPECT_EQ(values[4], "UP");
}

// Rows with two bits show which one wins: 0x10000000 beats 0x40, the started bits 0x40 and 0x10
// beat 0x04, 0x20 beats 0x02, and 0x02 beats 0x04. Up-ness is decided separately: a busy host with
// 0x40 reads "Busy" and still counts as up, and one with 0x02 and the word UP reads "Down" and
// counts as up.
TEST_F(ResourceTest, StatusTextsFollowTheBitPrecedence) {
  struct Case {
    int status;
    std::string state;
    std::string shortText;
    std::string longText;
    bool up;
  };
  const std::vector<Case> cases = {
      {0x10000000 | 0x40, "", "...", "Busy", true},
      {0x10000000, "", "...", "Busy", false},
      {0x40 | 0x04, "", "UP", "PEC Started", true},
      {0x20 | 0x02, "", "UP", "CAT Started", true},
      {0x10 | 0x04, "", "UP", "PING ok", true},
      {0x02 | 0x04, "", "DOWN", "Down", false},
      {0x04, "UP", "T/O", "Timeout", true},
      // No text bit: both texts are the state word.
      {1, "UP", "UP", "UP", true},
      {1, "DOWN", "DOWN", "DOWN", false},
      {0, "", "", "", false},
      // Up-ness looks only at the started bits and the state word.
      {0x02, "UP", "DOWN", "Down", true},
  };
  for (auto &c : cases) {
    auto host = BareHost("STATUS=\"" + std::to_string(c.status) + "\" STATE=\"" + c.state + "\"");
    THostStatus &s = host->GetHostStatus();
    EXPECT_EQ(s.GetShortStateText(), c.shortText) << c.status;
    EXPECT_EQ(s.GetStateText(), c.longText) << c.status;
    EXPECT_EQ(s.IsUp(), c.up) << c.status;
  }
  // STATUS reads 1 when missing.
  auto bare = BareHost("STATE=\"UP\"");
  EXPECT_EQ(bare->GetHostStatus().GetShortStateText(), "UP");
}

// Status 66 is 0x40 plus 0x02. Setting and clearing busy must give back exactly 66. Clearing 0x02
// then leaves 0x40, and adding 0x04 and 0x10 together gives 0x54.
TEST_F(ResourceTest, BusyAndFlagsChangeOnlyTheirBits) {
  auto host = BareHost("STATUS=\"66\"");
  THostStatus &s = host->GetHostStatus();
  s.SetBusy(true);
  EXPECT_EQ(host->GetStatus(), 0x10000000 | 66);
  EXPECT_EQ(s.GetStateText(), "Busy");
  s.SetBusy(false);
  EXPECT_EQ(host->GetStatus(), 66);
  s.SetFlag(0x02, false);
  EXPECT_EQ(host->GetStatus(), 0x40);
  s.SetFlag(0x04 | 0x10, true);
  EXPECT_EQ(host->GetStatus(), 0x54);

  auto bare = BareHost();
  // With no STATUS stored, the change starts from the value that reads back, which is 1, and not
  // from 0.
  bare->GetHostStatus().SetBusy(true);
  EXPECT_EQ(bare->GetStatus(), 0x10000001) << "the default status keeps its bit";
}

TEST_F(ResourceTest, FiguresComeFromAnErrorFreeExecutionClientRecord) {
  const std::string hostAttrs =
      "IP=\"1.1.1.1\" LOCALJOBS=\"1\" REMOTEJOBS=\"2\" LOAD=\"0.5\" CPU=\"2\" FREEMEM=\"10\" TOTALMEM=\"20\" "
      "FREESWAP=\"30\" TOTALSWAP=\"40\"";
  const std::string record =
      " HOSTIP=\"2.2.2.2\" AJOBS=\"3\" TJOBS=\"4\" LOAD=\"1.5\" CPU=\"4\" FREEMEM=\"100\" TOTALMEM=\"200\" "
      "FREESWAP=\"300\" TOTALSWAP=\"400\" LOCALJOBS=\"77\" IP=\"7.7.7.7\"/>";
  struct Case {
    std::string infos;
    bool fromRecord;
  };
  const std::vector<Case> cases = {
      {"<PECINFO OID=\"PECINFO1\" ERRCODE=\"0\"" + record, true},
      {"<PECINFO OID=\"PECINFO1\"" + record, true}, // ERRCODE reads 0
      {"<PECINFO OID=\"PECINFO1\" ERRCODE=\"-2\"" + record, false},
      {"<PECINFO OID=\"PECINFO1\" ERRCODE=\"1\"" + record, false},
      {"<RTINFO OID=\"RTINFO1\" ERRCODE=\"0\"" + record, false},
      {"", false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.infos);
    auto host = BareHost(hostAttrs);
    if (!c.infos.empty()) AddInfo(host.get(), c.infos);
    THostStatus &s = host->GetHostStatus();
    // The source is chosen for the figures as a whole. An execution client record with error code
    // 0 supplies them; a code of either sign, another kind of record or no record leaves the
    // host's own attributes in charge.
    EXPECT_EQ(s.IsFromPecInfo(), c.fromRecord);
    EXPECT_EQ(s.GetAddress(), c.fromRecord ? "2.2.2.2" : "1.1.1.1");
    EXPECT_EQ(s.GetActiveJobs(), c.fromRecord ? 3 : 1);
    EXPECT_EQ(s.GetTotalJobs(), c.fromRecord ? 4 : 2);
    EXPECT_EQ(s.GetLoad(), c.fromRecord ? 1.5 : 0.5);
    EXPECT_EQ(s.GetCPU(), c.fromRecord ? 4 : 2);
    EXPECT_EQ(s.GetFreeMem(), c.fromRecord ? 100 : 10);
    EXPECT_EQ(s.GetTotalMem(), c.fromRecord ? 200 : 20);
    EXPECT_EQ(s.GetFreeSwap(), c.fromRecord ? 300 : 30);
    EXPECT_EQ(s.GetTotalSwap(), c.fromRecord ? 400 : 40);
    EXPECT_EQ(s.GetJobsText(), c.fromRecord ? "3/4 jobs" : "1/2 jobs");
  }
}

TEST_F(ResourceTest, RatiosTextsAndTheirDivisors) {
  auto host = BareHost("FREEMEM=\"524288\" TOTALMEM=\"0\" FREESWAP=\"2097152\" LOAD=\"1.5\" CPU=\"4\"");
  THostStatus &s = host->GetHostStatus();
  EXPECT_EQ(s.GetTotalMem(), 1048576);
  EXPECT_EQ(s.GetFreeMemRatio(), 0.5);
  EXPECT_EQ(s.GetTotalSwap(), 1048576) << "missing total swap";
  EXPECT_EQ(s.GetFreeSwapRatio(), 2.0) << "the swap ratio is not capped";
  EXPECT_EQ(s.GetLoadPerCPU(), 0.375);
  EXPECT_EQ(s.GetLoadText(), "1.50");
  EXPECT_EQ(s.GetMemText(), "0.500/1.000 MB");

  host->SetStr("FREEMEM", "3145728");
  host->SetStr("TOTALMEM", "2097152");
  // 3145728 / 2097152 is 1.5 and is capped to 1. The text below is not capped; it divides both
  // figures by 1048576 and shows 3.000 and 2.000.
  EXPECT_EQ(s.GetFreeMemRatio(), 1.0) << "capped";
  EXPECT_EQ(s.GetMemText(), "3.000/2.000 MB");

  // Figures a server may send that would divide by zero.
  host->SetStr("CPU", "0");
  // A CPU count of zero or less divides by 1, so the load of 1.5 comes back unchanged.
  EXPECT_EQ(s.GetLoadPerCPU(), 1.5);
  host->SetStr("CPU", "-3");
  EXPECT_EQ(s.GetLoadPerCPU(), 1.5);
  host->SetStr("TOTALSWAP", "0");
  // The swap getter returns a stored 0 as it is, and only the ratio swaps in 1048576 as divisor.
  // For memory the getter itself replaces a total that is not positive, as the -5 below shows.
  EXPECT_EQ(s.GetTotalSwap(), 0);
  EXPECT_EQ(s.GetFreeSwapRatio(), 2.0);
  host->SetStr("TOTALMEM", "-5");
  EXPECT_EQ(s.GetTotalMem(), 1048576);
  host->SetStr("LOCALJOBS", "many");
  EXPECT_EQ(s.GetActiveJobs(), 0);
  EXPECT_EQ(s.GetJobsText(), "0/0 jobs");
}

TEST_F(ResourceTest, ARecordReplacedByAMergeIsReadAfresh) {
  auto host = BareHost("LOAD=\"0.25\"");
  pugi::xml_node first = AddInfo(host.get(), "<PECINFO OID=\"PECINFO1\" ERRCODE=\"0\" LOAD=\"2\"/>");
  // This reference is kept across the replacement on purpose: the later reads are right only if
  // the reader looks the record up again on each call instead of holding on to the first one.
  THostStatus &s = host->GetHostStatus();
  EXPECT_EQ(s.GetLoad(), 2);
  // The way a merge replaces a record: the old one is parked, a new one appended.
  model.RemoveNode(first);
  AddInfo(host.get(), "<PECINFO OID=\"PECINFO1\" ERRCODE=\"-2\" LOAD=\"9\"/>");
  // The new record carries error code -2, so neither its load of 9 nor the parked record's 2 may
  // appear; the host's own 0.25 does.
  EXPECT_EQ(s.GetLoad(), 0.25);
  EXPECT_FALSE(s.IsFromPecInfo());

  // A new document detaches the host; reading it is harmless.
  model.New();
  EXPECT_EQ(host->Node(), pugi::xml_node());
  EXPECT_EQ(s.GetLoad(), 0);
  EXPECT_EQ(s.GetTotalMem(), 1048576);
  // With no element behind the host, the status reads its default 1, which has no text bit, and
  // the state word is empty.
  EXPECT_EQ(s.GetStateText(), "");
}

// ---------------------------------------------------------------- groups

TEST_F(ResourceTest, GroupMembersAndTheirCount) {
  auto group = factory.NewGroup(Root(), "g1");
  // Adding "HOST" to a group makes a member entry under RESITEMS, not a host. TYPE tells which
  // kind of resource the entry refers to: 0 for a host, 1 for a group.
  auto asHost = As<TZQRGroupItem>(group->AddChild("HOST"));
  auto asGroup = As<TZQRGroupItem>(group->AddChild("GROUP"));
  ASSERT_TRUE(asHost && asGroup);
  EXPECT_EQ(std::string(asHost->Node().parent().name()), "RESITEMS");
  EXPECT_EQ(asHost->Str("TYPE"), "0");
  EXPECT_EQ(asGroup->Str("TYPE"), "1");
  EXPECT_EQ(asGroup->GetType(), gitGroup);
  group->AddChild("HOST");

  // A missing or zero NUMHOSTS makes the group count its members, and the member that is a group
  // counts too. Any such count gives way to a stored value, as the 7 below shows although there
  // are still three members.
  EXPECT_EQ(group->GetNumHosts(), 3) << "NUMHOSTS missing";
  group->SetStr("NUMHOSTS", "0");
  EXPECT_EQ(group->GetNumHosts(), 3);
  group->SetStr("NUMHOSTS", "7");
  EXPECT_EQ(group->GetNumHosts(), 7);
  group->SetStr("NUMHOSTS", "0");
  group->SetStr("NUMAVAILABLE", "2");

  std::vector<std::string> names, values;
  group->GetProperties(names, values);
  EXPECT_EQ(ZipRows(names, values), (Rows{{"Name", "g1"},
                                      {"Enabled", ""},
                                      {"Resource Count", "3"},
                                      {"Available Count", "2"},
                                      {"Enabled Count", "0"}}));
  EXPECT_TRUE(group->GetEnabled());
}

TEST_F(ResourceTest, AMemberNamesItsResourceAndRenamesIt) {
  auto host = factory.NewHost(Root(), "h1");
  auto sub = factory.NewGroup(Root(), "inner");
  auto group = factory.NewGroup(Root(), "outer");
  auto item = As<TZQRGroupItem>(group->AddChild("HOST"));
  auto groupItem = As<TZQRGroupItem>(group->AddChild("GROUP"));
  events.clear();
  item->SetRef(host->GetOID());
  groupItem->SetStr("REF", sub->GetOID());
  // Just one event: SetRef notifies, while writing REF through SetStr does not.
  EXPECT_EQ(events, (std::vector<Event>{{ntChanged, item->GetOID()}}));
  EXPECT_EQ(item->GetName(), "h1");
  EXPECT_EQ(groupItem->GetName(), "inner");
  EXPECT_EQ(item->GetResource()->GetOID(), host->GetOID());

  events.clear();
  // The new name goes through to the resource the member refers to, so the event carries the
  // host's OID and the member keeps its REF and gets no NAME.
  item->SetName("h2");
  EXPECT_EQ(host->GetName(), "h2");
  EXPECT_FALSE(item->Has("NAME")) << "the member's own attributes stay";
  EXPECT_EQ(item->Str("REF"), host->GetOID());
  EXPECT_EQ(events, (std::vector<Event>{{ntChanged, host->GetOID()}}));

  // Without REF the member's NAME is the key.
  item->SetStr("REF", "");
  item->SetStr("NAME", host->GetOID());
  EXPECT_EQ(item->GetRef(), host->GetOID());
  EXPECT_EQ(item->GetName(), "h2");

  // A member whose resource is gone shows its reference, and renaming it does nothing.
  std::string hostOID = host->GetOID();
  item->SetStr("REF", hostOID);
  ASSERT_TRUE(model.DeleteObject(host.get()));
  // Taking the whole document as text shows that the failed rename writes nothing anywhere, not
  // just nothing on the member.
  std::string before = model.GetXML();
  EXPECT_EQ(item->GetName(), hostOID);
  EXPECT_EQ(item->GetResource(), nullptr);
  item->SetName("again");
  EXPECT_EQ(model.GetXML(), before);

  // A reference to an element that is no resource (the member itself) resolves to nothing.
  item->SetStr("REF", item->GetOID());
  EXPECT_EQ(item->GetName(), item->GetOID());
  // TYPE reads 0 when empty.
  item->SetStr("TYPE", "");
  EXPECT_EQ(item->GetType(), gitHost);
}

TEST_F(ResourceTest, DeletingAResourceCallsTheResourceChecker) {
  auto host = factory.NewHost(Root(), "h1");
  auto group = factory.NewGroup(Root(), "g1");
  std::string hostOID = host->GetOID(), groupOID = group->GetOID();
  // Drops what building the resources recorded. Hosts and groups then share one hook, called once
  // for each deletion.
  checker.Calls.clear();
  EXPECT_TRUE(model.DeleteObject(host.get()));
  EXPECT_TRUE(model.DeleteObject(group.get()));
  EXPECT_EQ(checker.Calls, (std::vector<std::string>{"ResourceDeleting " + hostOID, "ResourceDeleting " + groupOID}));
}
