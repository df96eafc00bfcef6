// The split/merge driver against the stand-in: a process "Fan" whose
// sub-process task "Work" splits its input "items" over the process "Child"
// runs there; "Load" turns the running task into a new template of one
// sub-process per chunk and uploads it, "Merge" collects the outputs of the
// callee's tasks, and each fault of the address or the template is refused
// with its message.
#include <algorithm>

#include "client/session_support.h"
#include "client/zavroclient_explosive.h"
#include "client/zavroclient_loader.h"
#include "model/base/dbg.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"

namespace {

// The defaults give a parallel, local fan without boxes that splits on a space. Tests override
// single fields with designated initializers, which must name the fields in the order declared
// here, so moving a field breaks those calls.
struct TFanOptions {
  bool Parallel = true;
  bool ShowBox = false;
  bool RemoteSP = false;
  std::string Split = " ";
  bool WithAction = true;  // the split binding keeps its options
  bool SecondSplit = false;  // "factor" split as well, from a constant
};

class ExplosiveLoaderTest : public session_test::SessionTest {
protected:
  // The server has to be running before the login, and both are done before a test uploads
  // anything.
  void SetUp() override {
    StartServer({"--hosts", "2", "--allow-name-login"});
    LoginDemo();
  }

  // Uploads Child and Fan to the stand-in.
  void UploadFan(const TFanOptions &o = {}) {
    TZQRDataModel doc;
    doc.New();
    TZQRDataFactory &f = ZQRDataFactory();
    TDataObject *root = doc.Root();
    auto program = f.NewProgram(root, "P");
    f.AddParam(program.get(), "INBOX", "in", "String", "");
    f.AddParam(program.get(), "OUTBOX", "result", "String", "");
    // Child is built before Fan because Fan's bindings need the OIDs of Child's parameters.
    auto child = f.NewProcess(root, "Child");
    auto items = f.AddParam(child.get(), "INBOX", "items", "String", "");
    auto factor = f.AddParam(child.get(), "INBOX", "factor", "String", "");
    auto result = f.AddParam(child.get(), "OUTBOX", "result", "String", "");
    f.AddActivity(child.get(), "Leaf", "P");
    auto fan = f.NewProcess(root, "Fan");
    // The author is set so that the load test can check that the generated process takes it over
    // from Fan.
    fan->SetAuthor("tester");
    auto fanItems = f.AddParam(fan.get(), "INBOX", "items", "String", "");
    auto out = f.AddParam(fan.get(), "OUTBOX", "out", "String", "");
    auto work = f.NewSubProcess(fan.get(), "Work", "Child");
    // This binding hands Fan's own input to Work as a list to be split, which is what baExplosive
    // marks in contrast to baPlain.
    auto split = f.NewBinding(fan.get(), fan->GetOID(), fanItems->GetOID(), work->GetOID(), items->GetOID(),
                              baExplosive);
    // ASSERT macros return from the enclosing function without a value, so UploadFan has to stay
    // void.
    ASSERT_TRUE(split);
    // The split options sit in an action element of their own, which the binding only refers to by
    // OID. It must be looked up here, before the reference may be emptied below.
    pugi::xml_node action = doc.FindNodeByOID(split->GetActionRef());
    ASSERT_TRUE(action);
    action.append_attribute("PARALLEL") = o.Parallel ? "true" : "false";
    action.append_attribute("SHOWBOX") = o.ShowBox ? "true" : "false";
    action.append_attribute("REMOTESP") = o.RemoteSP ? "true" : "false";
    action.append_attribute("RGROUP") = "Farm";
    action.append_attribute("SPLIT") = o.Split.c_str();
    // Emptying the reference leaves the action element in the document but cuts it off from the
    // binding. Load then reports "Missing Split Binding Action (items)".
    if (!o.WithAction) split->SetActionRef("");
    // As a split input, "1,2" gives two elements, one fewer than the three of "a b c". Otherwise
    // "7" goes whole to the parameter factor.
    auto c = f.NewConst(fan.get(), o.SecondSplit ? "1,2" : "7");
    auto second = f.NewBinding(fan.get(), ConstTaskID, c->GetOID(), work->GetOID(), factor->GetOID(),
                               o.SecondSplit ? baExplosive : baPlain);
    // The second action gets nothing but its separator, so the parallel, box and remote flags come
    // from the first binding alone.
    if (o.SecondSplit) doc.FindNodeByOID(second->GetActionRef()).append_attribute("SPLIT") = ",";
    f.NewBinding(fan.get(), work->GetOID(), result->GetOID(), fan->GetOID(), out->GetOID());

    TZavroClientLoader loader(FSession.get());
    int done = 0;
    loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
    ASSERT_TRUE(loader.LoadRoot(doc.Root())) << loader.ErrorText();
    // The count is read straight after LoadRoot, so this helper relies on a session that handles
    // its replies within the call.
    ASSERT_EQ(done, 1);
    ASSERT_EQ(FSession->LastResult, 0);
  }

  // Starts Fan and returns the address of its task Work: POID.TOID.IOID.
  std::string StartFan(const std::string &items) {
    FSession->StartProcess("Fan", "items=" + items, "any", "");
    // The address is found step by step: the template list gives the POID, the instance list the
    // IOID, and the task list the TOID. Each request needs the id from the one before. Fan's node
    // is looked up again after each reply, because a pugixml handle does not follow a node that
    // has been replaced.
    FSession->GetTemplates("NAME");
    pugi::xml_node fan = FLive.DocumentElement().child("PROCS").find_child_by_attribute("PROCESS", "NAME", "Fan");
    const std::string poid = fan.attribute("POID").value();
    FSession->GetInstanceList(poid, 3);
    fan = FLive.DocumentElement().child("PROCS").find_child_by_attribute("PROCESS", "NAME", "Fan");
    // The last instance listed is taken as the one just started. This matters where one test
    // starts Fan several times.
    const std::string ioid = fan.child("INSTANCES").last_child().attribute("IOID").value();
    FSession->GetInstanceTaskList(poid, "0", ioid);
    fan = FLive.DocumentElement().child("PROCS").find_child_by_attribute("PROCESS", "NAME", "Fan");
    pugi::xml_node inst = fan.child("INSTANCES").find_child_by_attribute("INSTANCE", "IOID", ioid.c_str());
    pugi::xml_node work = inst.child("TASKS").find_child_by_attribute("NAME", "Work");
    // The IOID is found before the TOID but goes last in the address.
    return poid + "." + work.attribute("TOID").value() + "." + ioid;
  }

  // Turns the driver's exception into its text so that a case can compare messages. Other
  // exception types pass through to the test framework, and a run that does not throw yields "(no
  // failure)", which matches none of the expected messages.
  std::string Failure(const std::function<void()> &run) {
    try {
      run();
    } catch (const EZavroClientExplosiveException &e) {
      return e.what();
    }
    return "(no failure)";
  }

  void PointAtServer(TZavroClientExplosiveLoader &x) {
    x.SetServer("127.0.0.1");
    x.SetPort(FServer.Port());
    x.SetSSL(TZavroSSL{});
    x.Session().Timeout = 20000;
  }

  // The design model's elements of a tag under the process.
  static std::vector<pugi::xml_node> Children(pugi::xml_node process, const char *container, const char *tag) {
    // The handles are copied into a vector so that tests can index and count them. They point into
    // the driver's design model and are good only while that model keeps these nodes.
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : process.child(container).children(tag)) out.push_back(n);
    return out;
  }
};

TEST_F(ExplosiveLoaderTest, LoadMakesOneSubProcessPerChunkAndUploadsIt) {
  // Each flag is the reverse of its default here, so the checks below show that the values were
  // really read from the binding's action.
  UploadFan({.Parallel = false, .ShowBox = true, .RemoteSP = true});
  const std::string address = StartFan("a b:x c");
  TZavroClientExplosiveLoader x;
  PointAtServer(x);
  // The debug log is emptied after the upload, so the lines looked for at the end stem from this
  // Load.
  Dbg().Clear();
  // The address may carry a prefix. The "T." is not needed to find the task, but it stays in the
  // name of the new process, as the name check below shows.
  x.Load("T." + address);

  ASSERT_EQ(x.SplitParams().size(), 1u);
  EXPECT_EQ(x.SplitParams()[0].Name, "items");
  EXPECT_EQ(x.SplitParams()[0].Values, (std::vector<std::string>{"a", "b:x", "c"}));
  EXPECT_TRUE(x.NotParallel());
  EXPECT_TRUE(x.ShowBoxes());
  EXPECT_TRUE(x.RemoteSP());
  EXPECT_EQ(x.RemoteGroup(), "Farm");
  EXPECT_EQ(x.NewProcessName(), "Work_T." + address + "_Child");

  pugi::xml_node procs = x.DesignModel().DocumentElement().child("PROCS");
  pugi::xml_node made = procs.find_child_by_attribute("PROC", "OID", "PROC-1");
  ASSERT_TRUE(made);
  EXPECT_EQ(made.attribute("NAME").value(), x.NewProcessName());
  EXPECT_EQ(std::string(made.attribute("EXECUTABLE").value()), "false");
  EXPECT_EQ(std::string(made.attribute("AUTHOR").value()), "tester");
  EXPECT_FALSE(made.child("VIEWS").find_child_by_attribute("VIEW", "NAME", "DataFlow")) << "its data-flow view goes";
  // The inputs the task got: the list from the instance, the constant.
  pugi::xml_node inItems = made.child("INBOX").find_child_by_attribute("PARAM", "NAME", "items");
  EXPECT_EQ(std::string(inItems.attribute("VALUE").value()), "a b:x c");
  EXPECT_EQ(std::string(made.child("INBOX").find_child_by_attribute("PARAM", "NAME", "factor").attribute("VALUE").value()),
            "7");
  // The callee is part of the design model too. Its parameter factor must point, by OID, at the
  // parameter of the same name on the generated process.
  pugi::xml_node called = procs.find_child_by_attribute("PROC", "NAME", "Child");
  ASSERT_TRUE(called);
  pugi::xml_node factor = called.child("INBOX").find_child_by_attribute("PARAM", "NAME", "factor");
  EXPECT_EQ(std::string(factor.attribute("SrcP_Stuff").value()), "PROC:factor:String");
  EXPECT_EQ(std::string(factor.attribute("P_Stuff").value()), ":factor:String");
  EXPECT_EQ(std::string(factor.attribute("SrcP_ID").value()),
            made.child("INBOX").find_child_by_attribute("PARAM", "NAME", "factor").attribute("OID").value());

  // Chunks numbered from 1, chained one after the other, remote in the group.
  auto tasks = Children(made, "TASKS", "SUBPROC");
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ(std::string(tasks[0].attribute("NAME").value()), "SP_1_a");
  // The colon of "b:x" becomes an underscore in the task name, and the next task's start condition
  // must use that changed name.
  EXPECT_EQ(std::string(tasks[1].attribute("NAME").value()), "SP_2_b_x");
  EXPECT_EQ(std::string(tasks[2].attribute("NAME").value()), "SP_3_c");
  // With PARALLEL off, the first chunk starts at STARTUP and each later one waits for its
  // predecessor to finish.
  EXPECT_EQ(std::string(tasks[0].attribute("ACT").value()), "initial(STARTUP)");
  EXPECT_EQ(std::string(tasks[1].attribute("ACT").value()), "finished(SP_1_a)");
  EXPECT_EQ(std::string(tasks[2].attribute("ACT").value()), "finished(SP_2_b_x)");
  for (auto t : tasks) {
    EXPECT_EQ(std::string(t.attribute("PROCESS").value()), "Child");
    EXPECT_EQ(std::string(t.attribute("RGROUP").value()), "Farm");
  }
  // Each chunk's element comes from a constant of its own.
  std::vector<std::string> consts;
  for (auto c : Children(made, "DATAFLOW", "CONST")) consts.push_back(c.attribute("NAME").value());
  // The constants keep the element as it was, so "b:x" still has its colon here.
  EXPECT_EQ(consts, (std::vector<std::string>{"a", "b:x", "c"}));
  // Each of the three chunks has two inputs: items from its own constant, and factor from the
  // process, whose value all chunks share. That makes three bindings from each source.
  int fromConst = 0, fromProcess = 0;
  for (auto b : Children(made, "DATAFLOW", "BIND")) {
    if (std::string(b.attribute("SRCTID").value()) == "_CONST_") ++fromConst;
    if (std::string(b.attribute("SRCTID").value()) == "PROC-1") ++fromProcess;
  }
  EXPECT_EQ(fromConst, 3);
  EXPECT_EQ(fromProcess, 3);
  pugi::xml_node flow = made.child("VIEWS").find_child_by_attribute("VIEW", "NAME", "ControlFlow");
  // Three chained chunks give three boxes and two arrows, one between each pair of neighbours.
  EXPECT_EQ(std::distance(flow.child("BOXES").begin(), flow.child("BOXES").end()), 3);
  EXPECT_EQ(std::distance(flow.child("ARROWS").begin(), flow.child("ARROWS").end()), 2);

  // The server holds it now.
  FSession->GetTemplates("NAME");
  EXPECT_TRUE(FLive.DocumentElement().child("PROCS").find_child_by_attribute("PROCESS", "NAME",
                                                                               x.NewProcessName().c_str()));
  auto lines = Dbg().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Process Loaded"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "<PROCNAME>" + x.NewProcessName() + "</PROCNAME>"), lines.end());
}

// "x,,y" split at the comma gives "x", an empty element and "y". The chunks are therefore numbered
// 1 and 3, and neither waits for the other.
TEST_F(ExplosiveLoaderTest, ParallelChunksWithoutBoxesAllStartAtOnce) {
  UploadFan({.Parallel = true, .ShowBox = false, .Split = ","});
  const std::string address = StartFan("x,,y");
  TZavroClientExplosiveLoader x;
  PointAtServer(x);
  x.Load(address);
  pugi::xml_node made = x.DesignModel().DocumentElement().child("PROCS").find_child_by_attribute("PROC", "OID",
                                                                                                 "PROC-1");
  auto tasks = Children(made, "TASKS", "SUBPROC");
  // The empty element makes no chunk; numbers keep their places.
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(std::string(tasks[0].attribute("NAME").value()), "SP_1_x");
  EXPECT_EQ(std::string(tasks[1].attribute("NAME").value()), "SP_3_y");
  for (auto t : tasks) {
    EXPECT_EQ(std::string(t.attribute("ACT").value()), "initial(STARTUP)");
    EXPECT_FALSE(t.attribute("RGROUP")) << "not remote";
  }
  pugi::xml_node flow = made.child("VIEWS").find_child_by_attribute("VIEW", "NAME", "ControlFlow");
  EXPECT_EQ(std::distance(flow.child("BOXES").begin(), flow.child("BOXES").end()), 0);
}

TEST_F(ExplosiveLoaderTest, FaultsOfTheAddressAndTheTemplateAreRefusedWithTheirMessage) {
  UploadFan();
  const std::string address = StartFan("a b c");
  std::string poid, toid, ioid, prefix;
  // A valid address is taken apart so that the first three cases can each spoil one part and leave
  // the other two right.
  SplitDottedId(address, prefix, poid, toid, ioid);
  struct Case {
    std::string address;
    std::string message;
  };
  // The first two messages carry a server code. An unknown task is noticed by the driver itself,
  // and "12" is refused for its form, as it lacks two of the three parts.
  const std::vector<Case> cases = {
      // The server refuses what it does not know before the driver looks.
      {"999." + toid + "." + ioid, "Zavro Server Error (-1002) - Unknown template 999"},
      {poid + "." + toid + ".999", "Zavro Server Error (-1003) - Unknown instance " + poid + ".999"},
      {poid + ".999." + ioid, "Cannot find explosive task instance (TOID=999)"},
      {"12", "Bad task address \"12\": expected POID.TOID.IOID"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.address);
    // A new driver for each case keeps the state of a failed run out of the next one.
    TZavroClientExplosiveLoader x;
    PointAtServer(x);
    EXPECT_EQ(Failure([&] { x.Load(c.address); }), c.message);
  }
  // A server error ends the run with the server's code and text.
  TZavroClientExplosiveLoader x;
  PointAtServer(x);
  // The address is valid this time, so the failure comes from the armed reply. It must be armed
  // after StartFan and right before Load, since the next request uses it up.
  FServer.Ok("fail-next -1 Server Internal Error");
  EXPECT_EQ(Failure([&] { x.Load(address); }), "Zavro Server Error (-1) - Server Internal Error");
}

TEST_F(ExplosiveLoaderTest, SplitInputsMustGiveListsOfOneLength) {
  struct Case {
    const char *name;
    TFanOptions options;
    std::string items;
    std::string message;
  };
  // In the second case items gives three elements and factor two, and the message measures the
  // later list against the first. The third case fails although "a b" could be split, because the
  // binding has lost its action.
  const std::vector<Case> cases = {
      {"empty list", {}, "", "Empty array"},
      {"second list shorter", {.SecondSplit = true}, "a b c", "Warning - 1 array has 2 elements - expecting 3"},
      {"split without its options", {.WithAction = false}, "a b", "Missing Split Binding Action (items)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    UploadFan(c.options);
    const std::string address = StartFan(c.items);
    TZavroClientExplosiveLoader x;
    PointAtServer(x);
    EXPECT_EQ(Failure([&] { x.Load(address); }), c.message);
  }
}

TEST_F(ExplosiveLoaderTest, MergeCollectsTheOutputsOfTheCalleesTasks) {
  UploadFan();
  const std::string address = StartFan("a b c");
  FServer.Ok("tick 30");
  TZavroClientExplosiveLoader x;
  PointAtServer(x);
  Dbg().Clear();
  x.Merge(address);
  EXPECT_EQ(x.OutputName(), "result");
  // Load has not run here, so Work still calls the plain Child with its single task Leaf. That
  // gives one value, not one for each of the three elements.
  EXPECT_EQ(x.OutputValues(), (std::vector<std::string>{"Leaf.result"}));
  auto lines = Dbg().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "<result>Leaf.result</result>"), lines.end());
  // These lines are searched for by a part of their text, while the output line above has to match
  // as a whole.
  for (const char *timed : {"Ready to get the output", "Output downloaded"})
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string &l) { return l.find(timed) != std::string::npos; }),
              lines.end())
        << timed;
}

// These helpers are static and need no server, so the test does without the fixture.
TEST(ExplosiveChunks, ValuesSplitAndNamed) {
  using X = TZavroClientExplosiveLoader;
  // A space as separator treats any run of blanks or tabs as one break and drops the one at the
  // end. Other separators are taken literally, as the next lines show: empty elements stay, even a
  // last one, and ";;" counts as one separator.
  EXPECT_EQ(X::SplitValue("a  b\tc ", " "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(X::SplitValue("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(X::SplitValue("a;;b;;", ";;"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_TRUE(X::SplitValue("", ",").empty());
  // Each colon becomes an underscore, so "a:b" and "a_b" would look alike. The number in front
  // keeps the names of such chunks apart.
  EXPECT_EQ(X::ChunkName(1, "a:b:c"), "SP_1_a_b_c");
  EXPECT_EQ(X::ChunkName(12, "x"), "SP_12_x");
}

}  // namespace
