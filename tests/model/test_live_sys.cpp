// Service records of live hosts and the jobs of a program execution client.
#include <gtest/gtest.h>

#include <chrono>

#include "model/zqr/zqrlive.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Gives the tests a clock that stands still and a way to wrap a single record as the live model
// would. The clock is shared by the whole program, so it is installed before each test and taken
// out after it.
class LiveSysTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    // The lambda captures the fixture and reads the time when it is called, so a test that changed
    // "now" would see the new value at once.
    SetLiveClock([this] { return now; });
  }
  // The installed function points at this fixture, so leaving it in place would leave a dangling
  // pointer once the test object is destroyed.
  void TearDown() override { SetLiveClock(nullptr); }

  // The record (or job) of the text, as the live model wraps it.
  template <class T> std::unique_ptr<T> Record(const std::string &xml) {
    // EXPECT is used because the ASSERT macros return without a value and can't be used in a
    // function that returns one. Loading replaces the document that earlier records point into, so
    // a test works with one record at a time.
    EXPECT_TRUE(live.SetXMLText("<ZQR><RESOURCES><HOST OID=\"H\"><INFOS>" + xml + "</INFOS></HOST></RESOURCES></ZQR>"))
        << xml;
    pugi::xml_node node = live.DocumentElement().child("RESOURCES").child("HOST").child("INFOS").first_child();
    // The conversion gives null when the wrapper is not a T, so asking for a type also checks
    // which class the element name leads to.
    auto typed = As<T>(live.ObjectForNode(node));
    EXPECT_NE(typed, nullptr) << xml;
    return typed;
  }
  // Joins the parallel name and value lists by index, so a comparison covers the order of the rows
  // as well as their content.
  static Rows RowsOf(TZQRSysComponentObject &record) {
    TNVProperties properties;
    record.GetProperties(properties);
    Rows rows;
    for (size_t i = 0; i < properties.Count(); ++i) rows.emplace_back(properties.Names()[i], properties.Values()[i]);
    return rows;
  }
  static std::vector<std::string> NamesOf(TZQRSysComponentObject &record) {
    TNVProperties properties;
    record.GetProperties(properties);
    return properties.Names();
  }

  // Expected stamps are built with FormatTimestamp(now) instead of literals, so the tests don't
  // depend on the text format.
  std::chrono::system_clock::time_point now =
      std::chrono::system_clock::from_time_t(1136541600) + std::chrono::milliseconds(42);
  TZQRLiveDataModel live;
};

// The record of a running program execution client, as the stand-in sends it.
const char *const PecRecord =
    R"~(<PECINFO STATE="UP" STARTDT="2005-01-06 09:00:00" VERSION="standin-1.0" USER="kvc" OS="Linux" )~"
    R"~(AJOBSLOCAL="1" AJOBSREMOTE="2" WJOBS="3" TJOBS="4" LOAD="0.75" OVERLOADED="no" FREEMEM="536870912" )~"
    R"~(TOTALMEM="1073741824" FREESWAP="1073741824" TOTALSWAP="2147483648" CPU="2" HOSTIP="127.0.0.2" AJOBS="1" )~"
    R"~(LSINTERVAL="10" LSPROP="5" LSTOTAL="6" SCPUTIME="1500" SREALTIME="9000"><JOBS><JOB POID="1" TOID="2" )~"
    R"~(IOID="12" CMD="check" STATE="3" STARTDT="2005-01-06 10:00:02" CPUTIME="1500" REALTIME="3000">)~"
    R"~(<pecdata><raw>check</raw></pecdata></JOB></JOBS></PECINFO>)~";

TEST_F(LiveSysTest, StatusIsDerivedFromTheStateOnce) {
  struct Case {
    const char *state;
    const char *status;
    int code;
  };
  // UP and DOWN give codes 0 and 1. An empty and an unknown state share code 2 with an empty
  // status.
  const Case cases[] = {{"UP", "Started", 0}, {"DOWN", "Stopped", 1}, {"", "", 2}, {"MAYBE", "", 2}};
  for (const auto &c : cases) {
    // The stored ERRCODE of 7 is there to be overwritten: without a STATUS, the code comes from
    // the state.
    auto record = Record<TZQRSysComponentObject>(std::string("<RTINFO STATE=\"") + c.state + "\" ERRCODE=\"7\"/>");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetStatus(), c.status) << c.state;
    EXPECT_EQ(record->GetErrorCode(), c.code) << c.state;
    // The time is stamped even where the derived status stays empty.
    EXPECT_EQ(record->GetUpdateDT(), FormatTimestamp(now)) << c.state;
  }
  // A stored status stands: the state is not looked at again.
  auto record = Record<TZQRSysComponentObject>(R"~(<RTINFO STATE="UP" STATUS="TimeOut" ERRCODE="-2"/>)~");
  EXPECT_EQ(record->GetStatus(), "TimeOut");
  EXPECT_EQ(record->GetErrorCode(), -2);
  // Nothing was derived, so nothing was stamped, and the missing UPDATEDT reads as empty.
  EXPECT_EQ(record->GetUpdateDT(), "");
  // Setting a status explicitly stamps the time too, even on a record that already had one.
  record->SetStatus("Started");
  EXPECT_EQ(record->GetUpdateDT(), FormatTimestamp(now));
}

TEST_F(LiveSysTest, RunningProgramExecutionClientShowsEveryRow) {
  auto pec = Record<TZQRPecInfoObject>(PecRecord);
  ASSERT_NE(pec, nullptr);
  EXPECT_TRUE(pec->HasJobs());
  // Times arrive in milliseconds and are shown twice, as days with a clock time and as plain
  // seconds: 1500 gives "0 00:00:01.500 (1.500)". Memory arrives in bytes and is divided by
  // 1048576, so 536870912 becomes 512.000 MB.
  EXPECT_EQ(RowsOf(*pec), (Rows{{"Status", "Started"},
                                {"Last Updated At", FormatTimestamp(now)},
                                {"Started At", "2005-01-06 09:00:00"},
                                {"Version", "standin-1.0"},
                                {"User", "kvc"},
                                {"OS", "Linux"},
                                {"Jobs", "1 Active 2 Remote 3 Waiting 4 Total"},
                                {"Load", "0.75"},
                                {"Overloaded", "no"},
                                {"Load Sampling (s)", "10"},
                                {"Load Samples", "5 Sent 6 Total"},
                                {"Total CPU Time (s)", "0 00:00:01.500 (1.500)"},
                                {"Total Real Time (s)", "0 00:00:09.000 (9.000)"},
                                {"CPU", "2"},
                                {"RAM (Free/Total)", "512.000/1024.000 MB"},
                                {"Swap (Free/Total)", "1024.000/2048.000 MB"}}));
}

TEST_F(LiveSysTest, RowsByErrorCode) {
  struct Case {
    const char *xml;
    std::vector<std::string> names;
  };
  // Rows depend on the code first and on the attributes second. The failed PECINFO carries CPU and
  // LSINTERVAL, yet neither gets a row, and Error appears only when ERRMSG is there. An empty
  // LSINTERVAL counts like a missing one. RTINFO shows ISLB even when DOWN, while ISDINFO does not
  // show it at all.
  const Case cases[] = {
      // A record that failed to parse: only the status rows and the error.
      {R"~(<PECINFO STATUS="TimeOut" UPDATEDT="t" ERRCODE="-2" ERRMSG="XML Parse Error" CPU="4" LSINTERVAL="1"/>)~",
       {"Status", "Last Updated At", "Error"}},
      {R"~(<PECINFO STATUS="TimeOut" UPDATEDT="t" ERRCODE="-2"/>)~", {"Status", "Last Updated At"}},
      // A summary record.
      {R"~(<PECINFO ERRCODE="2" NUMAVAILABLE="3" NUMSERVICES="4" NUMOVERLOADED="1" TOTALMEM="0"/>)~",
       {"Last Updated At", "Services", "Jobs", "Load", "CPU", "RAM (Free/Total)", "Swap (Free/Total)"}},
      // A SOAP proxy without load sampling still shows its processors.
      {R"~(<SOAPXYINFO STATE="UP" VERSION="1"/>)~", {"Status", "Last Updated At", "Version", "Jobs", "Load", "CPU"}},
      {R"~(<SOAPXYINFO STATE="UP" LSINTERVAL=""/>)~", {"Status", "Last Updated At", "Jobs", "Load", "CPU"}},
      {R"~(<SOAPXYINFO STATE="DOWN" LSINTERVAL="5" ERRMSG="gone"/>)~", {"Status", "Last Updated At", "Error"}},
      {R"~(<RTINFO STATE="UP" ISLB="yes"/>)~", {"Status", "Last Updated At", "Jobs", "Load", "ISLB"}},
      {R"~(<RTINFO STATE="DOWN" ISLB="yes"/>)~", {"Status", "Last Updated At", "ISLB"}},
      {R"~(<ISDINFO STATE="UP" OS="Linux" ISLB="yes"/>)~", {"Status", "Last Updated At", "OS", "Jobs", "Load"}},
  };
  for (const auto &c : cases) {
    // Asking for the common base lets all four element kinds go through one loop.
    auto record = Record<TZQRSysComponentObject>(c.xml);
    ASSERT_NE(record, nullptr) << c.xml;
    EXPECT_EQ(NamesOf(*record), c.names) << c.xml;
  }
}

TEST_F(LiveSysTest, SummaryRowsLeaveOutTheEmptyStatus) {
  auto summary = Record<TZQRSysComponentObject>(R"~(<PECINFO ERRCODE="2" NUMAVAILABLE="3" NUMSERVICES="4"/>)~");
  Rows rows = RowsOf(*summary);
  // Guards the indexing below, which would be undefined on an empty vector.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].first, "Last Updated At");
  // Services follows directly after the update time. The record has no NUMOVERLOADED, which is
  // shown as 0 instead of dropping the part.
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"Services", "3 Available 4 Total 0 Overloaded"}));
}

TEST_F(LiveSysTest, MemoryTexts) {
  struct Case {
    const char *xml;
    const char *ram;
    const char *swap;
  };
  // In the last case free memory is 524288 / 1048576 = 0.500 and isn't limited to the total of 0.
  // Its FREESWAP of "x" is not a number, so the swap falls back to the total, 3145728 bytes or
  // 3.000 MB.
  const Case cases[] = {
      // Without free figures the memory counts as fully free.
      {R"~(<PECINFO TOTALMEM="2097152" TOTALSWAP="1048576"/>)~", "2.000/2.000 MB", "1.000/1.000 MB"},
      {R"~(<PECINFO/>)~", "0.000/0.000 MB", "0.000/0.000 MB"},
      {R"~(<PECINFO FREEMEM="524288" TOTALMEM="0" FREESWAP="x" TOTALSWAP="3145728"/>)~", "0.500/0.000 MB",
       "3.000/3.000 MB"},
  };
  for (const auto &c : cases) {
    auto record = Record<TZQRPecInfoObject>(c.xml);
    EXPECT_EQ(record->GetRAMText(), c.ram) << c.xml;
    EXPECT_EQ(record->GetSwapText(), c.swap) << c.xml;
  }
  auto record = Record<TZQRPecInfoObject>(R"~(<PECINFO LOAD="2.5" CPU="0"/>)~");
  // The load is formatted with two decimals, so 2.5 gains a trailing zero.
  EXPECT_EQ(record->GetLoadText(), "2.50");
  EXPECT_EQ(record->GetCPU(), 0) << "shown as sent; nothing divides by it";
  // Missing counters read as 0, and all four parts stay in the text.
  EXPECT_EQ(record->GetJobsText(), "0 Active 0 Remote 0 Waiting 0 Total");
  EXPECT_FALSE(record->HasJobs());
}

TEST_F(LiveSysTest, JobsAreNamedByTheTaskIdTheyRun) {
  auto pec = Record<TZQRPecInfoObject>(PecRecord);
  auto job = As<TZQRPecJobInfoObject>(live.ObjectForNode(pec->Node().child("JOBS").child("JOB")));
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->GetName(), "1.2.12") << "POID.TOID.IOID, the full id of the task";
  // The JOB element has no NAME attribute; the generic accessor still answers with the composed
  // id.
  EXPECT_EQ(job->Str("NAME"), "1.2.12");
  EXPECT_EQ(job->GetIDPrefix(), "");
  EXPECT_EQ(job->GetCPUTimeText(), "0 00:00:01.500 (1.500)");
  EXPECT_EQ(job->GetRealTimeText(), "0 00:00:03.000 (3.000)");
  // The element is serialized without indentation or line breaks, exactly as it stood in the
  // record.
  EXPECT_EQ(job->GetPecData(), "<pecdata><raw>check</raw></pecdata>");
  TPropertyNames names;
  TPropertyValues values;
  job->GetJobProperties(names, values);
  EXPECT_EQ(names, (TPropertyNames{"ID (P.T.I)", "State", "Command", "Started at", "CPU Time (s)", "Real Time (s)"}));
  // The State row holds the raw number, not the text of GetStateName.
  EXPECT_EQ(values, (TPropertyValues{"1.2.12", "3", "check", "2005-01-06 10:00:02", "0 00:00:01.500 (1.500)",
                                     "0 00:00:03.000 (3.000)"}));

  // A job without data gets an empty data element.
  auto bare =
      Record<TZQRPecInfoObject>(R"~(<PECINFO><JOBS><JOB POID="1" CPUTIME="junk" STATE="40"/></JOBS></PECINFO>)~");
  auto empty = As<TZQRPecJobInfoObject>(live.ObjectForNode(bare->Node().child("JOBS").child("JOB")));
  EXPECT_EQ(empty->GetPecData(), "<pecdata/>");
  // Has to follow the GetPecData call above, because that read is what adds the element to the
  // document.
  EXPECT_TRUE(empty->Node().child("pecdata"));
  // Missing ids leave their places empty but keep the dots, so the parts can still be told apart
  // by position.
  EXPECT_EQ(empty->GetName(), "1..");
  // A time that is not a number counts as zero.
  EXPECT_EQ(empty->GetCPUTimeText(), "0 00:00:00.000 (0.000)");
  // A state number without a name of its own falls back to "State" and the number.
  EXPECT_EQ(empty->GetStateName(), "State 40");
}

} // namespace
