// The headless client tasks against the running stand-in: the downloader
// and saver fetch everything in order, the deleter stops after the first
// failed deletion, and the same works over TLS.
#include <pugixml.hpp>

#include "client/session_support.h"
#include "client/zavroclient_tasks.h"
#include "model/base/dbg.h"
#include "model/settings/options_data.h"

using session_test::SessionTest;
using session_test::Stripped;

namespace {

class ZavroTasksTest : public SessionTest {
protected:
  template <class T> void Point(T &task) {
    task.SetServer("127.0.0.1");
    task.Session().Port = FServer.Port();
    task.Session().Timeout = 20000;
    // Following the fixture's flag lets the same helper serve the plain and the TLS tests.
    task.Session().SSL = FSSL;
  }

  // Starts n instances of a template through the fixture's session.
  void StartInstances(const std::string &name, int n) {
    // The result of a start is not looked at here; a failed one shows up later as a wrong instance
    // count.
    for (int i = 0; i < n; ++i) FSession->StartProcess(name, "", "any", FormatJobOptions(false, false, 1, "", 0));
  }

  // The lookup reads FLive, so the templates are requested first. That request lands in the
  // server's log too, so call this before clear-requests when the log is to be compared. An
  // unknown name gives an empty string.
  std::string Poid(const std::string &name) {
    FSession->GetTemplates();
    auto t = FLive.FindTemplateByName(name);
    return t ? t->GetPOID() : std::string();
  }

  // The codes of the request log, in order.
  std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    // A line without a space is kept whole, since substr then takes npos as its length.
    for (const auto &l : FServer.Requests()) codes.push_back(l.substr(0, l.find(' ')));
    return codes;
  }

  // Compares whole lines over all that Dbg() holds, so a caller interested in new lines has to
  // take the count before and compare afterwards.
  size_t CountLines(const std::string &line) {
    size_t n = 0;
    for (const auto &l : Dbg().Lines())
      if (l == line) ++n;
    return n;
  }
};

TEST_F(ZavroTasksTest, DownloadFetchesEverythingInOrder) {
  StartServer({"--hosts", "2"});
  LoginDemo();
  StartInstances("Shipping", 2);
  FServer.Ok("tick 2");
  const std::string ship = Poid("Shipping");
  FServer.Ok("clear-requests");

  TZavroClientSaver saver;
  Point(saver);
  std::vector<std::string> labels;
  int lastCount = 0, lastTotal = 0;
  saver.OnProgressText = [&](TZavroClientDownLoader &, const std::string &text) { labels.push_back(text); };
  std::string trace;
  // Pairs each count with the label reported last, so the trace also pins that a step's text
  // arrives before its progress.
  saver.OnProgress = [&](TZavroClientDownLoader &, int count, int total) {
    trace += "(" + std::to_string(count) + "," + std::to_string(total) + ":" + (labels.empty() ? "" : labels.back()) + ")";
    lastCount = count;
    lastTotal = total;
  };
  saver.DownloadAll();
  // Point sets no user, so the name must come from the task's default.
  EXPECT_EQ(saver.Session().User, KVCDefaultUser);

  // Login, templates, then per template its definition, its instances and
  // each instance's dump, then resources and each host's log.
  const auto codes = Codes();
  std::vector<std::string> expected = {"1001", "1002"};
  int dumps = 0;
  // The loops walk the downloaded model instead of a fixed list; the checks on dumps and hosts
  // keep an empty model from agreeing with itself. With Order, Risky and Shipping the result is
  // 1001 1002, then 1015 1023 for each template, two 1032 after Shipping's pair, 1006 and two
  // 1025.
  for (pugi::xml_node p : saver.Model().DocumentElement().child("PROCS").children("PROCESS")) {
    expected.insert(expected.end(), {"1015", "1023"});
    for (pugi::xml_node i : p.child("INSTANCES").children("INSTANCE")) {
      (void)i;
      expected.push_back("1032");
      ++dumps;
    }
  }
  EXPECT_EQ(dumps, 2);
  expected.push_back("1006");
  int hosts = 0;
  for (pugi::xml_node h : saver.Model().DocumentElement().child("RESOURCES").children("HOST")) {
    (void)h;
    expected.push_back("1025");
    ++hosts;
  }
  EXPECT_EQ(hosts, 2);
  EXPECT_EQ(codes, expected);

  TZQRLiveDataModel &m = saver.Model();
  auto shipping = m.FindTemplate(ship);
  ASSERT_TRUE(shipping);
  EXPECT_GT(shipping->ChildCount("TASKS"), 0);  // the uploaded definition came back
  EXPECT_EQ(shipping->ChildCount("INSTANCES"), 2);
  pugi::xml_node inst = shipping->Node().child("INSTANCES").child("INSTANCE");
  EXPECT_TRUE(inst.child("TASKS").first_child());  // the dump
  // One step per template, instance and host; the total adds the tasks of
  // each instance, and a count of 0 (Order and Risky have no instances)
  // starts the bar again.
  const std::string tasks = std::to_string(inst.child("TASKS").select_nodes("*").size());
  // Order and Risky both show 1 because the count starts again, Shipping goes on to 2, and two
  // instances and two hosts carry it to 6. The total grows faster, so the bar ends at 6 of 10.
  EXPECT_EQ(trace, "(1,0:Order)(1,0:Risky)(2,2:Shipping)(3,4:" + ship + ".0.1)(4,6:" + ship +
                       ".0.2)(5,10:node1.lo)(6,10:node2.lo)")
      << tasks;
  EXPECT_EQ(labels.back(), "node2.lo");

  // Save and read back.
  standin_test::TTempDir dir;
  const std::string file = dir.File("server.xml");
  m.SaveAs(file);
  // A second, empty model makes the check read the file and not what is still in memory.
  TZQRLiveDataModel back;
  ASSERT_TRUE(back.LoadFromFile(file));
  EXPECT_TRUE(back.FindTemplate(ship));
  EXPECT_NE(saver.GetXML().find("<RESLOG"), std::string::npos);
}

TEST_F(ZavroTasksTest, DownloadRequestSequence) {
  StartServer({"--hosts", "1", "--no-seed"});
  TZavroClientDownLoader loader;
  Point(loader);
  std::vector<std::pair<int, int>> progress;
  loader.OnProgress = [&](TZavroClientDownLoader &, int c, int t) { progress.emplace_back(c, t); };
  loader.DownloadAll();
  // No templates: an empty PROCS, then the resources.
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1001", "1002", "1006", "1025"}));
  // pugixml returns a null node for a missing child, so this holds for an empty PROCS as well as
  // for none.
  EXPECT_FALSE(loader.Model().DocumentElement().child("PROCS").first_child());
  // With no templates, the one host gives the only step.
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].first, 1);
}

TEST_F(ZavroTasksTest, DownloadLogsServerErrorsAndGoesOn) {
  StartServer({"--hosts", "1"});
  TZavroClientDownLoader loader;
  Point(loader);
  loader.LoginPassword = "wrong";
  loader.DownloadAll();
  EXPECT_EQ(CountLines("Server Error: -1001 - Login failed for user korv"), 1u);
  EXPECT_EQ(CountLines("Server Error: -3000 - Session expired, please log in again"), 0u)
      << "an expired key goes to a new login, not to the log";
}

TEST_F(ZavroTasksTest, DeleterStopsAfterTheFirstFailure) {
  StartServer();
  LoginDemo();
  StartInstances("Order", 5);
  const std::string order = Poid("Order");
  FSession->GetInstanceList(order, zfAll);
  std::vector<std::string> ioids;
  for (pugi::xml_node i : FLive.FindTemplate(order)->Node().child("INSTANCES").children("INSTANCE"))
    ioids.push_back(i.attribute("IOID").value());
  ASSERT_EQ(ioids.size(), 5u);
  FServer.Ok("clear-requests");

  TZavroClientDeleter deleter;
  Point(deleter);
  // The login is taken over with the settings: the expected codes start at 1002, with no 1001
  // before it.
  deleter.Session().CopySettings(*FSession);
  std::vector<std::string> labels;
  deleter.OnProgressText = [&](TZavroClientDownLoader &, const std::string &t) { labels.push_back(t); };
  // Arms the failure from inside the run, at the second step and before its request goes out. So
  // ioids[0] is deleted, ioids[1] is refused, and ioids[2] to ioids[4] are only logged as skipped,
  // which leaves two 1010 in the request log.
  deleter.OnProgress = [&](TZavroClientDownLoader &, int count, int) {
    if (count == 2) FServer.Ok("fail-next -1003 Unknown instance");
  };
  const size_t skippedBefore = CountLines("[ZavroClientDeleter] Skipped " + order + "." + ioids[2]);
  deleter.DeleteInstances(order);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1002", "1023", "1010", "1010"}));
  for (size_t i = 2; i < 5; ++i)
    EXPECT_EQ(CountLines("[ZavroClientDeleter] Skipped " + order + "." + ioids[i]), i == 2 ? skippedBefore + 1 : 1u);
  EXPECT_EQ(labels[1], "Deleting instances of Order");
  EXPECT_EQ(labels[2], order + "." + ioids[0]);
  EXPECT_EQ(deleter.Total(), 5);
  // Skipped instances count as steps too, so progress reaches 5 of 5 although two deletions were
  // sent.
  EXPECT_EQ(deleter.Count(), 5);
}

TEST_F(ZavroTasksTest, DeleterOfAnUnknownTemplateOnlyLists) {
  StartServer();
  LoginDemo();
  FServer.Ok("clear-requests");
  TZavroClientDeleter deleter;
  Point(deleter);
  deleter.Session().CopySettings(*FSession);
  deleter.DeleteInstances("999");
  // The instance list is requested even for an unknown id; with nothing in it, no 1010 follows.
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1002", "1023"}));
}

TEST_F(ZavroTasksTest, WaiterHoldsAQuietSessionOnItsOwnModel) {
  StartServer();
  TZavroClientWaiter waiter;
  waiter.Session().Host = "127.0.0.1";
  waiter.Session().Port = FServer.Port();
  EXPECT_EQ(waiter.Session().LiveModel, &waiter.Model());
  // Marks the end of the log, so that the search below covers only lines written by the waiter's
  // calls.
  const size_t lines = Dbg().LineCount();
  waiter.Session().GetTemplates();  // no key: refused, and the re-login fails quietly
  EXPECT_NE(waiter.Session().LastResult, 0);
  auto all = Dbg().Lines();
  for (size_t i = lines; i < all.size(); ++i) EXPECT_EQ(all[i].find("Server Error"), std::string::npos) << all[i];
  waiter.Session().Login("demo", "demo");
  waiter.Session().GetTemplates();
  EXPECT_TRUE(waiter.Model().FindTemplateByName("Order"));
}

class ZavroTasksTlsTest : public ZavroTasksTest {
protected:
  // As a fixture member the folder outlives the test body, so it is there for as long as the body
  // talks to the server.
  standin_test::TTempDir FDir;
};

TEST_F(ZavroTasksTlsTest, DownloadAndDeleteOverTls) {
  StartTlsServer(FDir, {"--hosts", "1"});
  LoginDemo();
  StartInstances("Risky", 2);
  const std::string risky = Poid("Risky");

  TZavroClientSaver saver;
  Point(saver);
  saver.DownloadAll();
  auto t = saver.Model().FindTemplate(risky);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->ChildCount("INSTANCES"), 2);

  TZavroClientDeleter deleter;
  Point(deleter);
  deleter.Session().CopySettings(*FSession);
  deleter.DeleteInstances(risky);
  // Lists again through the fixture's session, so the check rests on the server's answer and not
  // on the deleter's own model.
  FSession->GetInstanceList(risky, zfAll);
  EXPECT_EQ(FLive.FindTemplate(risky)->ChildCount("INSTANCES"), 0);
}

}  // namespace
