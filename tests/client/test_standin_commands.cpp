// The stand-in's command table in detail: failure codes and texts, signals
// and their state changes, start options, publishing, resource commands,
// robustness against broken requests, and events over TLS.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <pugixml.hpp>

#include "client/event_sink.h"
#include "client/socketzavro.h"
#include "client/standin_fixture.h"
#include "client/standin_kernel_fixture.h"
#include "client/wire_request.h"

using standin_test::Call;
using standin_test::TArgValue;
using standin_test::TCallResult;
using standin_test::TStandin;

namespace {

// Adds short cuts to the kernel fixture that turn replies into plain values: Start gives an id,
// State and TaskState a number, Instances a list, Jobs a count. Each helper sends a new request
// when called, so its value is the server's state at that moment, not at an earlier one.
class StandinCommandTest : public standin_test::TKernelTest {
protected:
  // Builds the option text of a start request, one "key:value" per line. The owner line is added
  // only if there is one, so that leaving it out can be tested as a case of its own.
  static std::string Options(bool deleteOnFinish, bool lookupSimilar, int count, const std::string &owner = "") {
    std::string text = std::string("delete_on_finish:") + (deleteOnFinish ? "Yes" : "No") +
                       "\nlookup_similar:" + (lookupSimilar ? "Yes" : "No") + "\npriority:0\nnum_instances:" +
                       std::to_string(count) + "\n";
    if (!owner.empty()) text += "owner:" + owner;
    return text;
  }

  std::string Start(const std::string &name, const std::string &args = "", const std::string &options = "") {
    // Empty options stand for the plain case: one instance, kept after it finishes and never
    // shared with a similar one.
    auto r = Kernel(1007, {name, args, std::string("any"), options.empty() ? Options(false, false, 1) : options});
    EXPECT_EQ(r.code, 0) << r.text;
    pugi::xml_document doc;
    // The id is empty if the reply cannot be read, so the failure shows in the checks that use it.
    if (!doc.load_string(r.text.c_str())) return "";
    // Goes by position and not by name, three levels down from the root of the start reply.
    return doc.document_element().first_child().first_child().first_child().attribute("IOID").as_string();
  }

  // The instance element of a 1004 reply ("0": with all tasks).
  pugi::xml_node Monitor(pugi::xml_document &doc, const std::string &ioid, const std::string &poid = "1") {
    // The result is a node inside doc, which is why the caller supplies the document and keeps it
    // while using the node.
    auto r = Kernel(1004, {poid, std::string("0"), ioid});
    EXPECT_EQ(r.code, 0) << r.text;
    doc.load_string(r.text.c_str());
    // If a level is missing the chain ends in a null node, and the callers' defaults show that as
    // -1.
    return doc.document_element().child("PROCS").child("PROCESS").child("INSTANCES").child("INSTANCE");
  }
  // The default of -1 tells a missing instance from state 0, which is a real state. It asks for
  // template 1, so it suits only instances of Order.
  int State(const std::string &ioid) {
    pugi::xml_document doc;
    return Monitor(doc, ioid).attribute("STATE").as_int(-1);
  }
  // Like State, but for one task found by its TOID within the full task list.
  int TaskState(const std::string &ioid, const std::string &toid) {
    pugi::xml_document doc;
    return Monitor(doc, ioid).child("TASKS").find_child_by_attribute("TOID", toid.c_str()).attribute("STATE").as_int(-1);
  }
  // The ids of the instances of a template (filter 3: all).
  std::vector<std::string> Instances(const std::string &poid, int filter = 3) {
    // The filters used in these tests are 0 for instances still active, 1 for finished ones and 3
    // for all. The ids come back in the server's order, which the callers rely on.
    auto r = Kernel(1023, {poid, int32_t(filter), std::string("NAME")});
    EXPECT_EQ(r.code, 0) << r.text;
    pugi::xml_document doc;
    doc.load_string(r.text.c_str());
    std::vector<std::string> out;
    for (auto i : doc.document_element().child("PROCS").child("PROCESS").child("INSTANCES").children("INSTANCE"))
      out.push_back(i.attribute("IOID").as_string());
    return out;
  }
  // Jobs that the execution clients of both hosts report.
  int Jobs() {
    int n = 0;
    // Asks the services directly on each host's own address, so the count does not depend on what
    // the kernel reports. A host that does not answer adds nothing.
    for (int h : {1, 2}) {
      auto r = Call(HostAddress(h), 4442, 111);
      pugi::xml_document doc;
      if (r.code == 0 && doc.load_string(r.text.c_str()))
        for (auto j : doc.document_element().child("JOBS").children("JOB")) (void)j, ++n;
    }
    return n;
  }
};

// The cases share one server and run in table order, so each must leave it as it was: they are
// refusals, or unsubscriptions that find nothing to remove.
TEST_F(StandinCommandTest, FailuresCarryTheirCodesAndTexts) {
  const std::string ioid = Start("Order");
  // No service listens for host number 200, which makes the relayed requests fail at the
  // connection and not at their arguments.
  const std::string nowhere = HostAddress(200);
  struct Case {
    int32_t code;
    std::vector<TArgValue> args;
    int result;
    std::string text;
  };
  // Each row gives the command, its arguments, the result code and the exact text. The texts
  // repeat the offending value, so "Unknown task 1.7." is completed with the id of the instance
  // started above.
  const std::vector<Case> cases = {
      {1005, {std::string("999")}, -1002, "Unknown template 999"},
      {1015, {std::string("999")}, -1002, "Unknown template 999"},
      {1023, {std::string("999"), int32_t(0), std::string("NAME")}, -1002, "Unknown template 999"},
      {1023, {std::string("1"), int32_t(-1), std::string("NAME")}, -1006, "Bad instance filter -1"},
      {1004, {std::string("1"), std::string("0"), std::string("999")}, -1003, "Unknown instance 1.999"},
      {1024, {std::string("1"), std::string("7"), ioid}, -1004, "Unknown task 1.7." + ioid},
      {1010, {int32_t(99), std::string("1"), ioid}, -1006, "Bad signal 99"},
      {1010, {int32_t(11), std::string("1"), std::string("999")}, -1003, "Unknown instance 1.999"},
      {1009, {int32_t(10), std::string("1"), ioid, std::string("1")}, -1006, "Tasks cannot be deleted"},
      {1009, {int32_t(11), std::string("1"), ioid, std::string("9")}, -1004, "Unknown task 1.9." + ioid},
      {1011, {std::string("999")}, -1002, "Unknown template 999"},
      {1012, {std::string("1"), std::string("MAYBE")}, -1006, "Bad publish flag MAYBE"},
      {1007, {std::string("Nope"), std::string(""), std::string("any"), std::string("")}, -1002,
       "Unknown template Nope"},
      {1006, {std::string("nohost"), std::string("NAME")}, -1005, "Unknown resource nohost"},
      {1018, {int32_t(21), std::string("nohost")}, -1005, "Unknown resource nohost"},
      {1018, {int32_t(99), std::string("node1.lo")}, -1006, "Bad resource code 99"},
      {1025, {std::string("HOST-99"), std::string("TIME+"), int32_t(1), int32_t(15)}, -1005,
       "Unknown resource HOST-99"},
      {1026, {HostAddress(1), int32_t(4)}, -1006, "Bad service index 4"},
      {1026, {nowhere, int32_t(0)}, -1010, "Cannot reach pec service on " + nowhere},
      {1028, {nowhere, int32_t(1)}, -1010, "Cannot reach rt service on " + nowhere},
      {1016, {std::string(""), std::string("<PROC/>"), std::string("")}, -1006, "Cannot parse process definition"},
      {999, {std::string("hello")}, -2, "Unknown pass-through command: hello"},
      {1099, {std::string("demo"), std::string("")}, -1001, "Login failed for user demo"},
      {1001, {std::string("nobody"), std::string("x")}, -1001, "Login failed for user nobody"},
      {2002, {int32_t(12345), int32_t(31), std::string("9.0.9")}, 0, "Unsubscribed 9.0.9"},
      {2003, {int32_t(12345)}, 0, "Unsubscribed 0"},
      {31337, {}, -2, "Command not supported 31337"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.text);
    auto r = Kernel(c.code, c.args);
    EXPECT_EQ(r.code, c.result) << r.text;
    EXPECT_EQ(r.text, c.text);
  }
  // Publishing: an unpublished template does not start.
  EXPECT_EQ(Kernel(1012, {std::string("1"), std::string("NO")}).text, "Template Order unpublished");
  // Sent through Kernel and not through Start, since Start itself expects success.
  auto refused = Kernel(1007, {std::string("Order"), std::string(""), std::string("any"), Options(false, false, 1)});
  EXPECT_EQ(refused.code, -1007);
  EXPECT_EQ(refused.text, "Template Order is not published");
  EXPECT_EQ(Kernel(1012, {std::string("1"), std::string("YES")}).text, "Template Order published");
  // Publishing the template again has to undo the refusal fully, so a normal start must work.
  EXPECT_FALSE(Start("Order").empty());
}

// Uses a server of its own because the option is set at launch. The failure table shows the same
// command refused with -1001 by a server without it.
TEST_F(StandinCommandTest, NameLoginOnlyWhenAllowed) {
  TStandin open;
  open.Start({"--allow-name-login"});
  auto r = Call("127.0.0.1", open.Port(), 1099, {std::string("tester"), std::string("")});
  EXPECT_EQ(r.code, 0);
  // A session key has 33 characters; the size check tells it from an error text.
  EXPECT_EQ(r.text.size(), 33u);
  // The key must also work, so it is used for a request that needs one.
  EXPECT_EQ(Call("127.0.0.1", open.Port(), 1002, {std::string("NAME")}, r.text).code, 0);
  open.Stop();
  EXPECT_TRUE(open.CleanExit());
}

// Instance signals, each with the states it passes through.
TEST_F(StandinCommandTest, InstanceSignalsMoveTheState) {
  // The states met here are 0 initial, 3 running, 5 aborting, 7 aborted and 12 suspended, with 10
  // and 11 on the way into and out of suspension. Most signals set a passing state at once and the
  // next tick completes it.
  const std::string a = Start("Order");
  FServer.Ok("tick 5");  // running, its first task too
  ASSERT_EQ(State(a), 3);
  ASSERT_EQ(TaskState(a, "1"), 3);
  // One task runs, so the two hosts together report one job.
  EXPECT_EQ(Jobs(), 1);

  EXPECT_EQ(Kernel(1010, {int32_t(13), std::string("1"), a}).text, "Signal 13 sent to 1.0." + a);
  // State 10 lasts only until the next tick, so it has to be read before the clock moves.
  EXPECT_EQ(State(a), 10);
  FServer.Ok("tick");
  EXPECT_EQ(State(a), 12);
  FServer.Ok("tick 3");
  EXPECT_EQ(State(a), 12) << "a suspended instance stands still";
  Kernel(1010, {int32_t(14), std::string("1"), a});
  // Resuming takes the same two steps: 11 at once, then 3 with the next tick.
  EXPECT_EQ(State(a), 11);
  FServer.Ok("tick");
  EXPECT_EQ(State(a), 3);

  // Stop: aborting, then aborted, with the running task and its job.
  Kernel(1010, {int32_t(12), std::string("1"), a});
  EXPECT_EQ(State(a), 5);
  FServer.Ok("tick");
  EXPECT_EQ(State(a), 7);
  // The tick that completes the abort takes the running task along, and with it the job on the
  // host.
  EXPECT_EQ(TaskState(a, "1"), 7);
  EXPECT_EQ(TaskState(a, "2"), 0) << "tasks that never started stay initial";
  EXPECT_EQ(Jobs(), 0);

  // Restart runs it again from the start; kill ends it at once.
  Kernel(1010, {int32_t(15), std::string("1"), a});
  pugi::xml_document doc;
  // Read again after the signal, as a node from an earlier reply would still show the old state.
  auto inst = Monitor(doc, a);
  EXPECT_EQ(inst.attribute("STATE").as_int(), 0);
  // The restart keeps the instance and its id and counts up RESTART; no new instance is made.
  EXPECT_STREQ(inst.attribute("RESTART").as_string(), "1");
  FServer.Ok("tick 5");
  EXPECT_EQ(State(a), 3);
  Kernel(1010, {int32_t(11), std::string("1"), a});
  // Signal 11 reaches state 7 without a tick, unlike signal 12, which goes through 5 first.
  EXPECT_EQ(State(a), 7);
  EXPECT_EQ(Jobs(), 0);

  // Delete removes the instance.
  EXPECT_EQ(Kernel(1010, {int32_t(10), std::string("1"), a}).text, "Instance 1." + a + " deleted");
  // After the deletion the id is unknown, not merely ended.
  EXPECT_EQ(Kernel(1004, {std::string("1"), std::string("0"), a}).code, -1003);
  // Works only after the instance is gone; a template with instances refuses its deletion with
  // -1012.
  EXPECT_EQ(Kernel(1011, {std::string("1")}).text, "Template Order deleted") << "no instances left";
}

// An abort reaches the instance that a sub-process task called.
TEST_F(StandinCommandTest, AbortingEndsTheCalledInstance) {
  const std::string a = Start("Order");
  // Fourteen ticks bring Order to the point where its sub-process task Ship is running. Fewer or
  // more could miss the span in which the called instance is alive.
  FServer.Ok("tick 14");
  pugi::xml_document doc;
  auto ship = Monitor(doc, a).child("TASKS").find_child_by_attribute("SUBPROCESS", "NAME", "Ship");
  ASSERT_EQ(ship.attribute("STATE").as_int(), 3);
  const std::string child = ship.attribute("CALLEEIOID").as_string();
  // "0" would mean that no instance has been called yet, and the rest of the test would look up
  // nothing.
  ASSERT_NE(child, "0");
  pugi::xml_document childDoc;
  // Makes sure that the child is not aborted beforehand, so that its state 7 further down can only
  // come from the signal. The called instance belongs to template 2, hence the "2".
  ASSERT_FALSE(Monitor(childDoc, child, "2").attribute("STATE").as_int() == 7);
  Kernel(1010, {int32_t(11), std::string("1"), a});
  // Signal 11 needs no tick, so the parent, its task and the called instance are all checked with
  // the clock standing still.
  EXPECT_EQ(State(a), 7);
  EXPECT_EQ(TaskState(a, "3"), 7);
  pugi::xml_document after;
  EXPECT_EQ(Monitor(after, child, "2").attribute("STATE").as_int(), 7);
  EXPECT_EQ(Jobs(), 0);
}

// The fourth argument of 1009 names the task. These signals act on the task at once, while the
// instance follows with the next tick.
TEST_F(StandinCommandTest, TaskSignalsMoveTheTask) {
  const std::string a = Start("Order");
  FServer.Ok("tick 5");
  ASSERT_EQ(TaskState(a, "1"), 3);
  EXPECT_EQ(Kernel(1009, {int32_t(13), std::string("1"), a, std::string("1")}).text, "Signal 13 sent to 1.1." + a);
  // A task is in state 12 as soon as the reply is in; a whole instance shows 10 until the next
  // tick.
  EXPECT_EQ(TaskState(a, "1"), 12);
  EXPECT_EQ(Jobs(), 0) << "a suspended task holds no job";
  FServer.Ok("tick 3");
  EXPECT_EQ(TaskState(a, "1"), 12);
  Kernel(1009, {int32_t(14), std::string("1"), a, std::string("1")});
  EXPECT_EQ(TaskState(a, "1"), 3);
  // The resumed task gets its job back, again without a tick.
  EXPECT_EQ(Jobs(), 1);
  // The task's log shows every step.
  auto r = Kernel(1024, {std::string("1"), std::string("1"), a});
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(r.text.c_str()));
  std::vector<int> whats;
  // The nodes come in document order, so the vector holds the states as the log lists them.
  for (auto e : doc.select_nodes("//ACTY/LOG/EVENT")) whats.push_back(e.node().attribute("WHAT").as_int());
  // 1 and 3 come from the start, 10 and 12 from the suspension, 11 and 3 from the resumption. The
  // log keeps the passing states 10 and 11 that TaskState never saw.
  EXPECT_EQ(whats, (std::vector<int>{1, 3, 10, 12, 11, 3}));
  // A killed task fails its instance.
  Kernel(1009, {int32_t(11), std::string("1"), a, std::string("1")});
  EXPECT_EQ(TaskState(a, "1"), 7);
  FServer.Ok("tick");
  // The instance learns of its killed task with the tick and ends as failed, 8, not as aborted, 7.
  EXPECT_EQ(State(a), 8);
}

// The counts build on each other, so the steps cannot be reordered without working out the numbers
// again.
TEST_F(StandinCommandTest, StartOptionsAndSorting) {
  // Several instances at once; the reply names the first.
  const std::string first = Start("Shipping", "address=here", Options(false, false, 3, "carol"));
  auto all = Instances("2");
  ASSERT_EQ(all.size(), 3u);
  // The listing keeps the order of the starts, and the id in the reply is that of the first.
  EXPECT_EQ(all[0], first);
  pugi::xml_document doc;
  auto inst = Monitor(doc, first, "2");
  EXPECT_STREQ(inst.attribute("OWNER").as_string(), "carol");
  EXPECT_STREQ(inst.child("INBOX").child("PARAM").attribute("VALUE").as_string(), "here");
  // Without an owner the session's user owns it.
  const std::string other = Start("Shipping", "address=there");
  pugi::xml_document doc2;
  // The default options carry no owner line, so the name comes from the login.
  EXPECT_STREQ(Monitor(doc2, other, "2").attribute("OWNER").as_string(), "demo");
  // lookup_similar finds an active instance with the same arguments.
  EXPECT_EQ(Start("Shipping", "address=here", Options(false, true, 1)), first);
  EXPECT_NE(Start("Shipping", "address=elsewhere", Options(false, true, 1)), first);
  // Three from the first start, one for "there", none for the repeated "here", which found the
  // running instance, and one for "elsewhere": 3 + 1 + 0 + 1 = 5.
  EXPECT_EQ(Instances("2").size(), 5u);
  // delete_on_finish: gone five ticks after it finished.
  const std::string temp = Start("Risky", "", Options(true, false, 1));
  // Has to cover the run of Risky and the five ticks after it; by then the Shipping instances have
  // ended as well.
  FServer.Ok("tick 20");
  // The default filter lists all instances, so an empty list means that the instance was removed
  // and not just finished.
  EXPECT_EQ(Instances("3").size(), 0u);
  EXPECT_EQ(Instances("2", 0).size(), 0u) << "all of them ended";
  // The same five instances have moved to the list of the finished ones, because they were started
  // without delete_on_finish.
  EXPECT_EQ(Instances("2", 1).size(), 5u);
  (void)temp;

  // Sort keys: "NAME" by name, anything else by POID.
  ASSERT_EQ(Kernel(1016, {std::string(""), std::string("<PROC NAME=\"Alpha\"/>"), std::string("")}).code, 0);
  // Copies the names into strings, as the nodes end with the local document d.
  auto names = [&](const std::string &key) {
    pugi::xml_document d;
    d.load_string(Kernel(1002, {key}).text.c_str());
    std::vector<std::string> out;
    for (auto p : d.document_element().child("PROCS").children("PROCESS")) out.push_back(p.attribute("NAME").as_string());
    return out;
  };
  EXPECT_EQ(names("NAME"), (std::vector<std::string>{"Alpha", "Order", "Risky", "Shipping"}));
  // Alpha was uploaded last and so has the highest POID, which puts it at the end here and at the
  // front when sorted by name.
  EXPECT_EQ(names("POID"), (std::vector<std::string>{"Order", "Shipping", "Risky", "Alpha"}));
}

TEST_F(StandinCommandTest, ResourceCommands) {
  // The first argument of 1018 selects the action: 21 disables a host, 23 updates it and 20
  // deletes it, as the replies say.
  EXPECT_EQ(Kernel(1018, {int32_t(21), std::string("node2.lo")}).text, "Resource node2.lo disabled");
  // A disabled host gets no work.
  const std::string a = Start("Risky");
  // With node2.lo disabled the task can only land on node1.lo, which makes the host name
  // predictable.
  FServer.Ok("tick 5");
  pugi::xml_document doc;
  EXPECT_STREQ(Monitor(doc, a, "3").child("TASKS").child("ACTY").attribute("HOSTNAME").as_string(), "node1.lo");
  Start("Risky");
  FServer.Ok("tick 5");
  // The first has moved past its jobs by now; the second runs on node1.
  EXPECT_EQ(Jobs(), 1);
  EXPECT_EQ(Kernel(1018, {int32_t(22), std::string("node2.lo")}).code, 0);
  EXPECT_EQ(Kernel(1018, {int32_t(23), std::string("node2.lo")}).text, "Resource node2.lo updated");
  // Deleting a host takes it out of its groups.
  EXPECT_EQ(Kernel(1018, {int32_t(20), std::string("node2.lo")}).text, "Resource node2.lo deleted");
  pugi::xml_document res;
  // The group is read after the deletion: the host must be missing both from the member count and
  // from the list of hosts.
  res.load_string(Kernel(1006, {std::string("ClusterA"), std::string("NAME")}).text.c_str());
  auto group = res.document_element().child("RESOURCES").find_child_by_attribute("GROUP", "NAME", "ClusterA");
  // The group itself must outlive the loss of a member, so its absence ends the test here.
  ASSERT_TRUE(group);
  // Only node1.lo is left in the group.
  EXPECT_STREQ(group.attribute("NUMHOSTS").as_string(), "1");
  EXPECT_FALSE(res.document_element().child("RESOURCES").find_child_by_attribute("HOST", "NAME", "node2.lo"));
  // The "__group__" filter gives only the list of names.
  pugi::xml_document names;
  names.load_string(Kernel(1006, {std::string("__group__"), std::string("NAME")}).text.c_str());
  auto only = names.document_element().child("RESOURCES");
  ASSERT_TRUE(only.first_child());
  EXPECT_STREQ(only.first_child().attribute("NAME").as_string(), "__group__");
  // One entry and nothing after it: no hosts and no other groups come with the list of names.
  EXPECT_FALSE(only.first_child().next_sibling());
}

// Broken requests end the connection without a reply and never the server.
TEST_F(StandinCommandTest, BrokenRequestsAreClosedWithoutAReply) {
  // The requests are written as raw bytes because a regular client call would always send a
  // complete and consistent one.
  struct Case {
    const char *name;
    std::string bytes;
  };
  // The lengths are given because the bytes include zeros. A request is the code, the key length
  // and key, then the arguments: ff ff ff fe is a length of -2, and the last case announces 9
  // bytes but sends 2. Its "de" is a literal of its own because "\x09de" would be read as one hex
  // escape.
  const std::vector<Case> cases = {
      {"code only", std::string("\x00\x00\x00\x65", 4)},
      {"half a code", std::string("\x00\x00", 2)},
      {"negative key length", std::string("\x00\x00\x03\xe9\xff\xff\xff\xfe", 8)},
      {"oversized key length", std::string("\x00\x00\x03\xe9\x7f\x00\x00\x00", 8)},
      {"truncated argument", std::string("\x00\x00\x03\xe9\x00\x00\x00\x00\x00\x00\x00\x09" "de", 14)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(FServer.Port())});
    asio::write(s, asio::buffer(c.bytes));
    // Ends the sending side, so the server sees that the request is cut short and does not go on
    // waiting for the rest. The receiving side stays open for the check below.
    s.shutdown(asio::ip::tcp::socket::shutdown_send);
    char buf[16];
    asio::error_code ec;
    size_t n = s.read_some(asio::buffer(buf), ec);
    EXPECT_EQ(n, 0u);
    // Both endings count as closed: a server that closes while bytes are still unread may cause a
    // reset and not an orderly end.
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
  }
  auto log = FServer.Requests();
  ASSERT_GE(log.size(), cases.size());
  // The refused request is still logged, with the reason behind "error=".
  EXPECT_NE(log.back().find("error="), std::string::npos) << log.back();
  // The proof that the server survived all of the cases.
  EXPECT_EQ(Kernel(101).code, 0);
}

TEST_F(StandinCommandTest, DelayDumpAndRequestLog) {
  // The delay applies to the next request only, so the clock starts right before that request.
  FServer.Ok("delay-next 300");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Kernel(101).code, 0);
  // Ten milliseconds below the delay asked for, to allow for timer inaccuracy.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));

  auto dump = FServer.Command("dump");
  // The answer is a status line followed by the whole state as XML on a single line.
  ASSERT_EQ(dump.size(), 2u);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(dump[1].c_str())) << dump[1];
  EXPECT_STREQ(doc.document_element().name(), "STANDIN");
  EXPECT_TRUE(doc.document_element().child("SESSIONS").find_child_by_attribute("SESSION", "USER", "demo"));
  EXPECT_TRUE(doc.document_element().child("RESOURCES").find_child_by_attribute("HOST", "NAME", "node1.lo"));

  // Drops the requests made so far, among them the login, so that the log afterwards holds exactly
  // the one sent next.
  FServer.Ok("clear-requests");
  Kernel(1005, {std::string("1")});
  auto log = FServer.Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("1005 bytes=", 0), 0u);
  // The log writes each argument with its type and puts strings in quotes, which tells the string
  // "1" from the integer 1.
  EXPECT_NE(log[0].find(" str:\"1\""), std::string::npos);
  EXPECT_EQ(FServer.Command("bogus")[0], "error unknown command bogus");
  EXPECT_EQ(FServer.Command("delay-next x")[0], "error usage: delay-next <ms>");
}

// Events reach a TLS listener when the stand-in runs TLS; a subscriber that
// cannot be reached is dropped after three failed deliveries.
TEST(StandinEvents, TlsDeliveryAndDroppedSubscribers) {
  // The server gets its certificate, its key and the authority's certificate, whereas the
  // lifecycle test gives only the first two.
  standin_test::TTempDir dir;
  auto certs = standin_test::MakeCerts(dir);
  TStandin server;
  server.Start({"--tls", certs.serverCert + "," + certs.serverKey + "," + certs.caCert});
  // The key comes before the certificate here, the other way round from the --tls option.
  TZavroSSL ssl{true, certs.clientKey, certs.clientCert, certs.caCert};
  // The Call helper takes no TLS settings, so the test fills in the request itself. The key is a
  // parameter because the login has to go out before there is one.
  auto call = [&](int32_t code, std::vector<TArgValue> args, const std::string &key) {
    standin_test::TTestRequest job;
    job.Host = "127.0.0.1";
    job.Port = server.Port();
    job.TimeoutMs = 20000;
    job.CommandCode = code;
    job.SessionKey = key;
    job.Args = std::move(args);
    job.SSL = ssl;
    // Runs the request to its end; the code and the text are read only afterwards.
    job.Execute();
    return TCallResult{job.ResultCode(), job.ReplyText()};
  };
  const std::string key = call(1001, {std::string("demo"), std::string("demo")}, "").text;
  ASSERT_EQ(key.size(), 33u);

  // A TLS listener for the events, with the client's own framing.
  standin_test::TEventSink sink({true, certs.serverKey, certs.serverCert, certs.caCert});
  // The sink uses the server's certificate, because in event delivery it is the side that accepts
  // the connection.
  const int port = sink.Port();

  // An empty option text is accepted and starts an instance with default options.
  auto start = call(1007, {std::string("Order"), std::string(""), std::string("any"), std::string("")}, key);
  ASSERT_EQ(start.code, 0);
  pugi::xml_document doc;
  doc.load_string(start.text.c_str());
  const std::string ioid = doc.select_node("//INSTANCE").node().attribute("IOID").as_string();
  const std::string id = "1.0." + ioid;
  ASSERT_EQ(call(2001, {int32_t(31), id, int32_t(port), id}, key).code, 0);
  // A second subscriber that nobody serves.
  const int deadPort = standin_test::FreePort();
  // Both subscribers watch the same instance, so each event is meant for both and the two differ
  // only in whether somebody listens.
  ASSERT_EQ(call(2001, {int32_t(31), id, int32_t(deadPort), id}, key).code, 0);
  // Three ticks make three events, which gives the dead port the three failed deliveries it takes
  // to be dropped.
  server.Ok("tick 3");
  ASSERT_TRUE(sink.WaitFor(3, std::chrono::seconds(30)));
  // The failures on the other port must neither hold up, drop nor reorder the events of this one.
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"40 " + id + " 1 Order", "40 " + id + " 6 Order",
                                                      "40 " + id + " 3 Order"}));
  // Three failures in a row dropped the dead subscriber, not the live one.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Deliveries go on beside the control channel, so the test polls the dump until the dead port
  // has gone from it.
  for (;;) {
    auto dump = server.Command("dump");
    ASSERT_EQ(dump.size(), 2u);
    // The quotes belong to the search text: without the closing one, port 4001 would also match
    // 40012.
    if (dump[1].find("PORT=\"" + std::to_string(deadPort) + "\"") == std::string::npos) {
      EXPECT_NE(dump[1].find("PORT=\"" + std::to_string(port) + "\""), std::string::npos);
      break;
    }
    // Puts an end to the loop if the dead subscriber is never dropped.
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  server.Stop();
  EXPECT_TRUE(server.CleanExit());
}

}  // namespace
