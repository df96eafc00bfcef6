// The template deploy loader against the running stand-in: the sample
// documents are deployed and listed, batches end once with every reply
// counted, and the session's own continuations come back afterwards.
#include <pugixml.hpp>

#include "client/deploy_support.h"
#include "client/session_support.h"
#include "client/zavroclient_loader.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"
#include "model/zqr/zqrprocess.h"

using deploy_test::ExamplePath;
using session_test::SessionTest;

namespace {

// FSession finishes its requests within the call, so these tests can check results on the next
// line. Tests that need a batch still in progress make a second session with a manual dispatcher.
class ZavroLoaderTest : public SessionTest {
protected:
  void SetUp() override {
    StartServer();
    LoginDemo();
  }

  // Names of the templates the server lists.
  std::set<std::string> Templates() {
    // The request refreshes the live model, which is then read. It also runs the session's success
    // handler, which some tests use to see whose handler is installed.
    FSession->GetTemplates();
    std::set<std::string> names;
    for (pugi::xml_node p : FLive.DocumentElement().child("PROCS").children("PROCESS"))
      names.insert(p.attribute("NAME").value());
    return names;
  }

  std::set<std::string> Resources() {
    FSession->GetResources("any");
    std::set<std::string> names;
    // The children are taken whatever their tag, since hosts and other kinds of resource are
    // listed side by side.
    for (pugi::xml_node r : FLive.DocumentElement().child("RESOURCES").children())
      names.insert(r.attribute("NAME").value());
    return names;
  }

  // Lines of the debug log written since mark.
  std::vector<std::string> LogSince(size_t mark) {
    // The mark is capped at the current line count, so a log that has become shorter gives an
    // empty result and not an iterator past the end.
    auto lines = Dbg().Lines();
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(mark, lines.size())), lines.end());
  }
};

TEST_F(ZavroLoaderTest, DeploysTheSampleDocuments) {
  TZavroClientLoader loader(FSession.get());
  int done = 0;
  std::vector<std::pair<int, int>> progress;
  loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
  loader.OnLoadProgress = [&](TZavroClientAbstractLoader &, int r, int e) { progress.emplace_back(r, e); };
  // The request log is emptied so that its first entry belongs to the first deployment.
  FServer.Ok("clear-requests");

  ASSERT_TRUE(loader.LoadFile(ExamplePath("hello.qvl")));
  EXPECT_EQ(done, 1);
  ASSERT_TRUE(loader.LoadFile(ExamplePath("orders.qvl")));
  EXPECT_EQ(done, 2);
  // The pairs are replies received and replies expected. The first document holds one process and
  // the second two, and counting starts afresh with each batch.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 2}}));
  EXPECT_FALSE(loader.IsLoading());

  auto names = Templates();
  for (const char *n : {"Hello", "Billing", "Orders"}) EXPECT_TRUE(names.count(n)) << n;

  // The three texts in their order: process code, the process XML, programs.
  auto log = FServer.Requests();
  // Three processes were deployed from the two documents, with at least one request for each.
  ASSERT_GE(log.size(), 3u);
  EXPECT_NE(log[0].find("str:\"PROCESS \\\"Hello\\\""), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("str:\"<PROC "), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("PROGRAM \\\"Hello_Echo\\\""), std::string::npos) << log[0];

  // The stored definition is the document's process.
  auto hello = FLive.FindTemplateByName("Hello");
  ASSERT_TRUE(hello);
  FSession->GetQVLTemplate(hello->GetPOID(), ltdAll);
  // The template is looked up again after its definition was fetched, because the reply may have
  // renewed the object found before.
  hello = FLive.FindTemplateByName("Hello");
  EXPECT_EQ(hello->ChildCount("TASKS"), 1);

  // Resources go as ZQR code; the batch ends with the reply.
  done = 0;
  ASSERT_TRUE(loader.LoadResourcesFile(ExamplePath("orders.qvl")));
  EXPECT_EQ(done, 1);
  // The flag still tells what kind of batch ran last, although that batch has already ended.
  EXPECT_TRUE(loader.LoadingResources());
  auto res = Resources();
  for (const char *n : {"alpha", "beta", "Farm", "Everything"}) EXPECT_TRUE(res.count(n)) << n;
}

TEST_F(ZavroLoaderTest, BatchOfManyProcessesEndsOnceAndGivesTheHandlersBack) {
  bool own = false;
  // The handler is installed before the loader borrows the session. If the loader did not put it
  // back after the batch, the flag would stay false.
  FSession->OnSuccess = [&](TJobClient &, const std::string &) { own = true; };
  TZavroClientLoader loader(FSession.get());
  int done = 0;
  loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
  ASSERT_TRUE(loader.Model().SetXMLText(deploy_test::ManyProcesses(3)));
  ASSERT_TRUE(loader.LoadRoot(loader.Model().Root()));
  // Three processes make one batch, so the done event comes once and not once per process.
  EXPECT_EQ(done, 1);
  auto names = Templates();
  for (const char *n : {"Hello1", "Hello2", "Hello3"}) EXPECT_TRUE(names.count(n)) << n;
  EXPECT_TRUE(own);  // GetTemplates above ran the session's own continuation
}

TEST_F(ZavroLoaderTest, DocumentWithoutProcessesEndsAtOnce) {
  bool own = false;
  FSession->OnSuccess = [&](TJobClient &, const std::string &) { own = true; };
  TZavroClientLoader loader(FSession.get());
  int done = 0;
  loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
  ASSERT_TRUE(loader.Model().SetXMLText("<ZQR VER=\"1.0\"><PROCS></PROCS><PROGRAMS></PROGRAMS><RESOURCES></RESOURCES></ZQR>"));
  FServer.Ok("clear-requests");
  ASSERT_TRUE(loader.LoadRoot(loader.Model().Root()));
  // With no process there is no request and so no reply that could end the batch. LoadRoot has to
  // report the end itself.
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(loader.IsLoading());
  EXPECT_TRUE(FServer.Requests().empty());
  // The load sent nothing, so a request of the session's own is needed to show that its handler is
  // back in place.
  FSession->Status();
  EXPECT_TRUE(own);
}

// A process or host whose ZQR code would carry a double quote or a line
// break in a quoted text is not deployed: the load is refused with the
// check's finding and nothing reaches the server.
TEST_F(ZavroLoaderTest, TextsThatWouldBreakTheCodeAreRefused) {
  TZavroClientLoader loader(FSession.get());
  int done = 0;
  loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
  ASSERT_TRUE(loader.Model().SetXMLText(deploy_test::ManyProcesses(2)));
  // Edits the XML beneath the object model. ClearObjects must follow, so that the loader does not
  // work with objects made before the change.
  auto set = [&](const char *xpath, const char *attr, const char *value) {
    pugi::xml_node n = loader.Model().DocumentElement().select_node(xpath).node();
    ASSERT_TRUE(n) << xpath;
    n.attribute(attr).set_value(value);
    loader.Model().ClearObjects();
  };
  set("PROCS/PROC[@NAME='Hello2']/INBOX/PARAM", "VALUE", "say \"hi\"\nEND PROCESS");
  // The value just set would close its quoted text early and put an END PROCESS line of its own
  // into the code.
  FServer.Ok("clear-requests");

  const std::string finding = "Value holds a double quote or a line break (Input Parameter \"text\" of Process \"Hello2\")";
  // Hello1 is sound but is not sent either. The check covers the whole document before the first
  // request goes out, so a refusal leaves no half-deployed batch.
  EXPECT_FALSE(loader.LoadRoot(loader.Model().Root()));
  EXPECT_EQ(loader.ErrorText(), finding);
  auto hello2 = As<TZQRProcess>(loader.Model().Root()->FindChildByName("PROCS", "PROC", "Hello2"));
  ASSERT_TRUE(hello2);
  // Loading one process directly goes through the same check as loading the document.
  EXPECT_FALSE(loader.LoadSingleProcess(hello2.get()));
  EXPECT_EQ(loader.ErrorText(), finding);
  // A refused load never becomes a batch, so the caller learns of it from the return value and
  // ErrorText, not from the done event.
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(loader.IsLoading());
  EXPECT_TRUE(FServer.Requests().empty());

  // The sound process alone goes, and the error text is cleared.
  auto hello1 = As<TZQRProcess>(loader.Model().Root()->FindChildByName("PROCS", "PROC", "Hello1"));
  ASSERT_TRUE(loader.LoadSingleProcess(hello1.get()));
  EXPECT_EQ(loader.ErrorText(), "");
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(Templates().count("Hello1"));

  // A host address with a line break.
  AppendXMLFragment(GetOrCreateChild(loader.Model().DocumentElement(), "RESOURCES"),
                    "<HOST OID=\"HOST900\" NAME=\"h9\" IP=\"10.0.0.9&#10;END HOST\"/>");
  // The XML parser turns the character reference in the address into a real line break. A raw line
  // break inside an attribute would be read as a space and would not trigger the check.
  loader.Model().ClearObjects();
  FServer.Ok("clear-requests");
  EXPECT_FALSE(loader.LoadResources(loader.Model().Root()));
  EXPECT_EQ(loader.ErrorText(), "Address holds a double quote or a line break (Host \"h9\")");
  // The count is still 1 from loading Hello1, as the refused resources add nothing.
  EXPECT_EQ(done, 1);
  // This must be checked before Resources is called, because that sends a request itself.
  EXPECT_TRUE(FServer.Requests().empty());
  EXPECT_FALSE(Resources().count("h9"));
}

TEST_F(ZavroLoaderTest, FailedRequestCountsAsAReply) {
  TZavroClientLoader loader(FSession.get());
  int done = 0;
  loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
  const size_t mark = Dbg().LineCount();
  // The first of the two requests is made to fail. The batch must go on to the second, or it would
  // wait for a reply that never counts.
  FServer.Ok("fail-next -1006 Cannot parse process definition");
  ASSERT_TRUE(loader.LoadFile(ExamplePath("orders.qvl")));
  EXPECT_EQ(done, 1);
  auto lines = LogSince(mark);
  auto has = [&](const std::string &l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  // The error is logged before the failed reply is counted, hence 0/2. Counting it then gives 1/2.
  EXPECT_TRUE(has("Load Error 0/2"));
  EXPECT_TRUE(has("Code -1006 - Cannot parse process definition"));
  EXPECT_TRUE(has("Load Done 1/2"));
  for (const char *l : {"Loading Process Billing", "CFW Activators.", "QVL - Process.", "ZQR - Process.",
                        "ZQR - Programs."})
    EXPECT_TRUE(has(l)) << l;
}

TEST_F(ZavroLoaderTest, LoadsWhileABatchRunsAreRefused) {
  // Replies wait in this dispatcher until the test pumps it, so the batch stays open while the
  // next loads are tried.
  TManualDispatcher gui;
  auto threaded = MakeSession(false, &gui);
  threaded->CopySettings(*FSession);
  bool own = false;
  threaded->OnSuccess = [&](TJobClient &, const std::string &) { own = true; };
  TZavroClientLoader loader(threaded.get());
  int done = 0;
  loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
  ASSERT_TRUE(loader.LoadFile(ExamplePath("orders.qvl")));
  EXPECT_TRUE(loader.IsLoading());
  // Both kinds of load are refused while a batch runs, and the running batch still ends normally
  // with one done event.
  EXPECT_FALSE(loader.LoadFile(ExamplePath("hello.qvl")));
  EXPECT_FALSE(loader.LoadResourcesFile(ExamplePath("hello.qvl")));
  ASSERT_TRUE(gui.PumpUntil([&] { return done == 1; }, 20000));
  // The check goes through FSession, which needs no pumping, and shows that the refused document
  // was not deployed later.
  EXPECT_FALSE(Templates().count("Hello"));

  // A resource batch runs until its reply is in.
  threaded->ResourceSettleMs = 0;
  ASSERT_TRUE(loader.LoadResourcesFile(ExamplePath("hello.qvl")));
  EXPECT_TRUE(loader.IsLoading());
  EXPECT_FALSE(loader.LoadFile(ExamplePath("hello.qvl")));
  ASSERT_TRUE(gui.PumpUntil([&] { return done == 2; }, 20000));
  EXPECT_TRUE(Resources().count("localhost"));
  // Two batches have run without reaching the session's own handler. It runs again only for the
  // status request that follows.
  EXPECT_FALSE(own);
  threaded->Status();
  ASSERT_TRUE(gui.PumpUntil([&] { return own; }, 20000));
}

TEST_F(ZavroLoaderTest, AFileThatCannotBeReadIsRefusedWithTheError) {
  standin_test::TTempDir dir;
  struct TCase {
    std::string file, error;
  };
  // A missing file and a path below a regular file both fail on opening. A directory gets further
  // and fails on reading, so it has a message of its own.
  const std::vector<TCase> cases = {
      {dir.File("missing.qvl"), "Cannot open file"},
      {dir.Path().string(), "Cannot read file"},
      {ExamplePath("hello.qvl") + "/inside.qvl", "Cannot open file"},
  };
  TZavroClientLoader loader(FSession.get());
  int done = 0;
  loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
  FServer.Ok("clear-requests");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const size_t mark = Dbg().Lines().size();
    // Starting from true makes sure that the first refusal is a returned false and not just the
    // initial value.
    bool loaded = true;
    EXPECT_NO_THROW(loaded = loader.LoadFile(c.file));
    EXPECT_FALSE(loaded);
    EXPECT_NO_THROW(loaded = loader.LoadResourcesFile(c.file));
    EXPECT_FALSE(loaded);
    const auto lines = LogSince(mark);
    // Each of the two calls must log exactly one line. The assertion also stops the test before a
    // wrong number of lines is compared.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto &line : lines) {
      EXPECT_NE(line.find("Cannot load " + c.file + ": "), std::string::npos) << line;
      EXPECT_NE(line.find(c.error), std::string::npos) << line;
    }
  }
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(loader.IsLoading());
  EXPECT_TRUE(FServer.Requests().empty());
  // The loader still deploys afterwards.
  ASSERT_TRUE(loader.LoadFile(ExamplePath("hello.qvl")));
  EXPECT_EQ(done, 1);
}

TEST_F(ZavroLoaderTest, LateReplyNeverCountsIntoALaterBatch) {
  TManualDispatcher gui;
  auto threaded = MakeSession(false, &gui);
  threaded->CopySettings(*FSession);
  TZavroClientLoader loader(threaded.get());
  std::vector<std::pair<int, int>> progress;
  loader.OnLoadProgress = [&](TZavroClientAbstractLoader &, int r, int e) { progress.emplace_back(r, e); };
  // The batch is driven by hand here, so that it can be ended while a reply is still under way.
  loader.Begin(1);
  threaded->Status();  // its reply belongs to the first batch
  loader.StepDone();   // the first batch ends before that reply arrives
  loader.Begin(2);
  // Waits until the session has no job left, then pumps once more for anything still queued.
  // Otherwise the zero below could just mean that the reply had not come yet.
  ASSERT_TRUE(gui.PumpUntil([&] { return threaded->Jobs().CurrentJob() == nullptr; }, 20000));
  gui.Pump();
  EXPECT_EQ(loader.Received(), 0);
  EXPECT_EQ(loader.Expected(), 2);
  // The single entry comes from the StepDone call above. The late reply adds no progress to either
  // batch.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));
}

// This fixture has no SetUp that starts a server, because the test must start its own with TLS
// before it logs in.
class ZavroLoaderTlsTest : public SessionTest {
protected:
  standin_test::TTempDir FDir;
};

TEST_F(ZavroLoaderTlsTest, DeploysOverTls) {
  StartTlsServer(FDir, {"--tls-verify-client"});
  LoginDemo();
  TZavroClientLoader loader(FSession.get());
  int done = 0;
  loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
  ASSERT_TRUE(loader.LoadFile(ExamplePath("orders.qvl")));
  ASSERT_TRUE(loader.LoadResourcesFile(ExamplePath("orders.qvl")));
  // The templates and the resources are two batches, and each reports its end once.
  EXPECT_EQ(done, 2);
  FSession->GetTemplates();
  EXPECT_TRUE(FLive.FindTemplateByName("Orders"));
  EXPECT_TRUE(FLive.FindTemplateByName("Billing"));
  FSession->GetResources("any");
  EXPECT_TRUE(FLive.DocumentElement().child("RESOURCES").find_child_by_attribute("NAME", "Farm"));
}

}  // namespace
