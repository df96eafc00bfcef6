// The stand-in server as the client meets it: sessions, the reply shapes the
// live model reads, the simulation, event delivery and the host services.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <pugixml.hpp>

#include "client/event_sink.h"
#include "client/socketzavro.h"
#include "client/standin_fixture.h"
#include "client/standin_kernel_fixture.h"
#include "client/wire_request.h"

using standin_test::Call;
using standin_test::TCallResult;
using standin_test::TEventSink;
using standin_test::TStandin;

namespace {

// The returned node is a handle into doc, so the caller keeps doc alive as long as it uses the
// node. A parse failure is recorded without ending the test; the caller may then hold a null node,
// whose lookups give empty names and zero values.
pugi::xml_node Parse(pugi::xml_document &doc, const std::string &text) {
  EXPECT_TRUE(doc.load_string(text.c_str())) << text;
  return doc.document_element();
}

// Follows first element children, as the start reply is read.
pugi::xml_node FirstElement(pugi::xml_node n) {
  // Only elements count, so text, comments and declarations between tags are passed over.
  for (auto c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  // A null node. Asking it for children or attributes is harmless in pugixml, so a reply that is
  // too shallow shows up in Start as a wrong element name and not as a crash.
  return {};
}

// Tests on this fixture work the server from two sides. Kernel sends wire requests with the
// session key that the fixture holds, while FServer.Ok and FServer.Command give control lines such
// as "tick 40" that move the simulation. Simulated states move with the ticks, so a test can
// expect exact states after a given number of them.
class StandinTest : public standin_test::TKernelTest {
protected:
  // Starts a template by name; returns the new instance's IOID.
  std::string Start(const std::string &name, const std::string &args = "") {
    // The options are one "key:value" per line. Without delete_on_finish the instance can still be
    // monitored after it ended, and without lookup_similar a second start with the same arguments
    // makes a new instance.
    auto r = Kernel(1007, {name, args, std::string("any"),
                           std::string("delete_on_finish:No\nlookup_similar:No\npriority:0\nnum_instances:1\n")});
    EXPECT_EQ(r.code, 0) << r.text;
    pugi::xml_document doc;
    pugi::xml_node n = Parse(doc, r.text);
    // The start reply holds its INSTANCE three element levels below the root, one less than the
    // PROCS, PROCESS, INSTANCES, INSTANCE path of the listing replies.
    for (int i = 0; i < 3; ++i) n = FirstElement(n);
    EXPECT_STREQ(n.name(), "INSTANCE");
    return n.attribute("IOID").as_string();
  }
};

// Walks a key through its life: missing, forged, valid, expired, replaced. The order matters,
// because expire-keys also spoils the key that Kernel sends.
TEST_F(StandinTest, SessionsAndKeys) {
  // Status and "quit" need no key; everything else does.
  EXPECT_EQ(Call("127.0.0.1", FServer.Port(), 101).code, 0);
  // A missing key and a forged one get the same code, so the reply does not tell them apart.
  EXPECT_EQ(Call("127.0.0.1", FServer.Port(), 1002, {std::string("NAME")}).code, -3000);
  EXPECT_EQ(Call("127.0.0.1", FServer.Port(), 1002, {std::string("NAME")}, "Kforged").code, -3000);
  EXPECT_EQ(Kernel(1002, {std::string("NAME")}).code, 0);

  // A failed login has a code of its own, -1001, distinct from the -3000 of a request without a
  // valid key.
  auto wrong = Call("127.0.0.1", FServer.Port(), 1001, {std::string("demo"), std::string("nope")});
  EXPECT_EQ(wrong.code, -1001);
  EXPECT_EQ(wrong.text, "Login failed for user demo");

  FServer.Ok("expire-keys");
  EXPECT_EQ(Kernel(1002, {std::string("NAME")}).code, -3000);
  // A login is never answered -3000, even with an expired key in hand.
  auto again = Kernel(1001, {std::string("demo"), std::string("demo")});
  EXPECT_EQ(again.code, 0);
  // FKey still holds the expired key, so a login that handed out the same key again would fail
  // here.
  EXPECT_NE(again.text, FKey);
}

TEST_F(StandinTest, InstancesRunThroughTheirStates) {
  const std::string ioid = Start("Order", "qty=4&item=book&unknown=1");

  // Not started while the clock stands still.
  pugi::xml_document doc;
  // The arguments are the template's id, the filter and the sort key. Filter 0 lists the instances
  // that have not ended.
  auto list = Parse(doc, Kernel(1023, {std::string("1"), int32_t(0), std::string("NAME")}).text);
  auto inst = list.child("PROCS").child("PROCESS").child("INSTANCES").child("INSTANCE");
  // The test must stop here if the node is missing: as_int on an absent attribute gives 0, which
  // is also the state expected below.
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst.attribute("IOID").as_string(), ioid);
  EXPECT_EQ(inst.attribute("STATE").as_int(), 0);

  // Forty ticks are enough for Order to run to its end, including the instance that its
  // sub-process task calls.
  FServer.Ok("tick 40");
  pugi::xml_document mon;
  // The "0" in the task position asks for all tasks of the instance; a task's own id there, as in
  // the 1024 request further down, selects one.
  auto root = Parse(mon, Kernel(1004, {std::string("1"), std::string("0"), ioid}).text);
  auto i = root.child("PROCS").child("PROCESS").child("INSTANCES").child("INSTANCE");
  ASSERT_TRUE(i);
  EXPECT_EQ(i.attribute("STATE").as_int(), 4);
  // The start arguments are name=value pairs joined by "&", so qty=4 has to turn up as the value
  // of the inbox parameter qty.
  EXPECT_STREQ(i.child("INBOX").find_child_by_attribute("PARAM", "NAME", "qty").attribute("VALUE").as_string(), "4");
  auto tasks = i.child("TASKS");
  std::vector<std::string> tags;
  for (auto t : tasks.children()) {
    tags.push_back(t.name());
    EXPECT_EQ(t.attribute("STATE").as_int(), 4) << t.attribute("NAME").as_string();
    // A finished task keeps the name of the host it ran on; an empty one would mean that it was
    // never placed.
    EXPECT_STRNE(t.attribute("HOSTNAME").as_string(), "");
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"ACTY", "ACTY", "SUBPROCESS"}));
  // The sub-process task started an instance of the called template.
  auto ship = tasks.find_child_by_attribute("SUBPROCESS", "NAME", "Ship");
  EXPECT_STREQ(ship.attribute("CALLEENAME").as_string(), "Shipping");
  // "0" stands for no called instance, so any other id shows that the call took place.
  EXPECT_STRNE(ship.attribute("CALLEEIOID").as_string(), "0");

  // One task only, with its log.
  pugi::xml_document one;
  // The reply goes into a document of its own, since loading it into mon would invalidate i, tasks
  // and the other nodes taken from there.
  auto r1 = Parse(one, Kernel(1024, {std::string("1"), std::string("2"), ioid}).text);
  auto only = r1.child("PROCS").child("PROCESS").child("INSTANCES").child("INSTANCE").child("TASKS");
  // Fatal on a wrong count, because the checks after it look at the first child alone.
  ASSERT_EQ(std::distance(only.children().begin(), only.children().end()), 1);
  EXPECT_STREQ(only.first_child().attribute("TOID").as_string(), "2");
  EXPECT_TRUE(only.first_child().child("LOG").child("EVENT"));

  // Filters, failure and deletion.
  const std::string risky = Start("Risky");
  // Long enough for Risky to fail, which puts it under filter 2 of template 3.
  FServer.Ok("tick 40");
  pugi::xml_document failed;
  auto f = Parse(failed, Kernel(1023, {std::string("3"), int32_t(2), std::string("NAME")}).text);
  EXPECT_STREQ(f.child("PROCS").child("PROCESS").child("INSTANCES").child("INSTANCE").attribute("IOID").as_string(),
               risky.c_str());
  // Filter 5 lies outside the range and is refused as a bad argument, not treated as an empty
  // list.
  EXPECT_EQ(Kernel(1023, {std::string("1"), int32_t(5), std::string("NAME")}).code, -1006);
  // A finished instance still blocks the deletion of its template. The count is 1 and not 2,
  // because the instance started by the sub-process task belongs to Shipping.
  auto del = Kernel(1011, {std::string("1")});
  EXPECT_EQ(del.code, -1012);
  EXPECT_EQ(del.text, "Template Order still has 1 instances");
}

// An upload is sent as three strings: a heading, the definition and a trailer. The test shows that
// the server keeps only the middle one and hands it back byte for byte.
TEST_F(StandinTest, UploadedDefinitionComesBackBare) {
  const std::string proc =
      "<PROC NAME=\"Upload\" DESC=\"d\"><INBOX><PARAM NAME=\"a\" TYPE=\"String\" VALUE=\"v\"/></INBOX>"
      "<TASKS><ACTIVITY NAME=\"A1\" PROGRAM=\"p1\"/></TASKS></PROC>";
  auto load = Kernel(1016, {std::string("PROCESS \"Upload\"\n"), proc, std::string("\n\n")});
  ASSERT_EQ(load.code, 0) << load.text;
  // Takes what stands between "POID=" and the last character of the reply. For "(POID=12)" the
  // find gives 1 and the size is 9, so it copies 9 - 1 - 6 = 2 characters from position 6, which
  // is "12".
  const std::string poid = load.text.substr(load.text.find("POID=") + 5, load.text.size() - load.text.find("POID=") - 6);
  auto def = Kernel(1015, {poid});
  EXPECT_EQ(def.code, 0);
  EXPECT_EQ(def.text, proc);
  // Well-formed XML with the wrong root and text that is no XML at all fail alike.
  EXPECT_EQ(Kernel(1016, {std::string(""), std::string("<NOTPROC/>"), std::string("")}).code, -1006);
  EXPECT_EQ(Kernel(1016, {std::string(""), std::string("not xml"), std::string("")}).code, -1006);

  // Covers the freer parts of the syntax in one text: leading blank lines, a comment line, a
  // comment behind the closing bracket, and a group that mixes the new host x1 with node1.lo,
  // which the server already knows.
  auto res = Kernel(1020, {std::string("\n\n// a host\nHOST \"x1\"\n\tADDRESS 10.0.0.1,\n\tPERF 1.50\nEND HOST\n\n"
                                       "GROUP \"G2\" (\n\tx1,\n\tnode1.lo\n); //G2 group")});
  EXPECT_EQ(res.code, 0);
  EXPECT_EQ(res.text, "1 hosts, 1 groups loaded");
  auto bad = Kernel(1020, {std::string("HOST \"x2\"\n\tADDRESS 10.0.0.2\nEND HOST")});
  EXPECT_EQ(bad.code, -1006);
  EXPECT_EQ(bad.text, "Syntax error at line 3");
  pugi::xml_document doc;
  // Asking for a group by name also brings its member hosts and the "__group__" entry that carries
  // the list of names.
  auto g = Parse(doc, Kernel(1006, {std::string("G2"), std::string("NAME")}).text);
  EXPECT_TRUE(g.child("RESOURCES").find_child_by_attribute("GROUP", "NAME", "G2"));
  EXPECT_TRUE(g.child("RESOURCES").find_child_by_attribute("HOST", "NAME", "x1"));
  EXPECT_TRUE(g.child("RESOURCES").find_child_by_attribute("GROUP", "NAME", "__group__"));
}

TEST_F(StandinTest, StateChangesReachSubscribers) {
  // The sink comes first because the subscription has to name the port it listens on.
  TEventSink sink;
  const std::string ioid = Start("Order");
  // An address reads template, task, instance. Task 0 stands for the instance itself, so with id
  // 12 the instance is "1.0.12" and its first task "1.1.12".
  const std::string id = "1.0." + ioid;
  auto sub = Kernel(2001, {int32_t(31), id, int32_t(sink.Port()), id});
  EXPECT_EQ(sub.code, 0);
  EXPECT_EQ(sub.text, "Subscribed " + id);
  FServer.Ok("tick 5");
  ASSERT_TRUE(sink.WaitFor(5));
  // Only the first five events are compared. The instance passes through 1, 6 and 3 before its
  // first task reports 1 and 3, and the order is part of the check.
  auto events = sink.Events();
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5),
            (std::vector<std::string>{"40 " + id + " 1 Order", "40 " + id + " 6 Order", "40 " + id + " 3 Order",
                                      "40 1.1." + ioid + " 1 Check", "40 1.1." + ioid + " 3 Check"}));

  // Hand-made events for the listener's tests: any address and state, or raw bytes.
  EXPECT_EQ(FServer.Command("event 7.1.2.3 99")[0], "ok 1");
  // The event arrives although the sink subscribed to another address: hand-made events are not
  // matched against subscriptions.
  ASSERT_TRUE(sink.WaitFor(events.size() + 1));
  EXPECT_EQ(sink.Events().back(), "40 7.1.2.3 99 event");
  // The hex digits go out as four raw bytes, the integer 42 and nothing more, which the sink
  // cannot read as an event. It records an "error " entry, and WaitFor counts that entry too.
  FServer.Ok("event x 0 0000002a");
  ASSERT_TRUE(sink.WaitFor(events.size() + 2));
  EXPECT_EQ(sink.Events().back().rfind("error ", 0), 0u) << sink.Events().back();
  // A fresh snapshot, so that its size includes the two hand-made events when the end of the test
  // compares against it.
  events = sink.Events();

  EXPECT_EQ(Kernel(2003, {int32_t(sink.Port())}).text, "Unsubscribed 1");
  FServer.Ok("tick 5");
  // There is no event to wait for when none should come, so the test gives a stray one some time
  // to arrive before it counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(sink.Events().size(), events.size());
}

// Each subscriber has a sender of its own, which opens the connection for
// its next event only once the subscriber has closed the last one: one that
// keeps its connections open holds up its own events (up to --event-wait),
// in order, and never another subscriber's.
TEST(StandinEvents, EachSubscriberHasItsOwnOrderedSender) {
  // The event wait is set far above the time for which the test keeps the first connection open,
  // so that the sender does not give up on it in the middle of the checks.
  TStandin server;
  server.Start({"--event-wait", "20000"});
  const std::string key = Call("127.0.0.1", server.Port(), 1001, {std::string("demo"), std::string("demo")}).text;
  asio::io_context io;
  // Port 0 lets the system pick a free port. The acceptor listens from here on, so a sender can
  // connect before the test calls accept.
  asio::ip::tcp::acceptor holder(io, {asio::ip::make_address("127.0.0.1"), 0});
  TEventSink sink;
  for (int port : {static_cast<int>(holder.local_endpoint().port()), sink.Port()})
    EXPECT_EQ(Call("127.0.0.1", server.Port(), 2001, {int32_t(31), std::string("1.0.1"), int32_t(port), std::string("1.0.1")},
                   key).code,
              0);
  constexpr int kEvents = 3;
  // The states 0, 1 and 2 serve as sequence numbers; reading them back proves the order of
  // delivery.
  for (int i = 0; i < kEvents; ++i) server.Ok("event 1.0.1 " + std::to_string(i));
  // The state of the event on a connection, read whole.
  auto state = [](asio::ip::tcp::socket &s) {
    // Four bytes, highest first: 00 00 00 28 gives 40. The bytes are widened to unsigned before
    // the shift, since a first byte of 128 or more would not fit a signed int.
    auto integer = [&s] {
      unsigned char b[4];
      asio::read(s, asio::buffer(b));
      return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
    };
    // A text is its length as such an integer, then that many bytes without a terminator.
    auto text = [&] {
      std::string t(static_cast<size_t>(integer()), '\0');
      asio::read(s, asio::buffer(t));
      return t;
    };
    // The fields must be read in wire order, including those whose values do not matter here.
    // Reading to the end also leaves no unread bytes behind, which could turn the close into a
    // connection reset.
    EXPECT_EQ(integer(), 40);
    integer();
    EXPECT_EQ(text(), "1.0.1");
    const int32_t st = integer();
    text();
    text();
    return st;
  };
  // Kept open on purpose: the sender for this port stays blocked until first.close().
  asio::ip::tcp::socket first = holder.accept();
  // The other subscriber is not held up by this one.
  ASSERT_TRUE(sink.WaitFor(kEvents, std::chrono::seconds(10)));
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"40 1.0.1 0 event", "40 1.0.1 1 event", "40 1.0.1 2 event"}));
  // No second connection while the first is open.
  EXPECT_EQ(state(first), 0);
  // A blocking accept would hang here, as success means that no connection is waiting.
  holder.non_blocking(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  asio::error_code ec;
  holder.accept(ec);
  ASSERT_EQ(ec, asio::error::would_block);
  holder.non_blocking(false);
  // The close is what the sender waits for; only now does the event with state 1 get its
  // connection.
  first.close();
  asio::ip::tcp::socket second = holder.accept();
  EXPECT_EQ(state(second), 1);
  second.close();
  asio::ip::tcp::socket last = holder.accept();
  EXPECT_EQ(state(last), 2);
  // A sender waiting on a subscriber does not hold up the stop.
  const auto stopping = std::chrono::steady_clock::now();
  // The connection in last is still open at this point, so the stop happens while a sender waits
  // on it.
  server.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
  EXPECT_TRUE(server.CleanExit());
}

// Every connection holds a thread of its own: beyond the cap, new ones are
// closed at once, and serving resumes when the others go.
TEST(StandinLimits, ConnectionsBeyondTheCapAreClosed) {
  // Three idle connections fill the cap, a fourth is turned away, and closing the three must make
  // room again.
  TStandin server;
  server.Start({"--max-connections", "3"});
  asio::io_context io;
  const asio::ip::tcp::endpoint kernel(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.Port()));
  std::vector<asio::ip::tcp::socket> idle;
  for (int i = 0; i < 3; ++i) {
    idle.emplace_back(io);
    idle.back().connect(kernel);
  }
  // A connect succeeds as soon as the system has queued it, before the server has accepted and
  // counted it. Without the pause the next call could come in under the cap.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto over = Call("127.0.0.1", server.Port(), 101);
  EXPECT_EQ(over.code, -4) << over.text;  // closed without a reply
  // Destroying the sockets closes them and so frees their places on the server.
  idle.clear();
  // The server notices the closed connections in its own time, so the call is repeated until it
  // succeeds or 20 seconds have passed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  TCallResult r;
  do {
    r = Call("127.0.0.1", server.Port(), 101);
  } while (r.code != 0 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(r.code, 0) << r.text;
  server.Stop();
  EXPECT_TRUE(server.CleanExit());
}

// The two hosts have separate parts: node2 loses and regains its service through the kernel, node1
// is stopped by a direct request. Neither part can disturb the other.
TEST_F(StandinTest, HostServicesDirectAndThroughTheKernel) {
  const std::string node1 = HostAddress(1), node2 = HostAddress(2);
  struct Direct {
    int port;
    const char *tag;
  };
  // Pairs each service port with the root element that its reply must carry; the trace names the
  // service when a check in the loop fails.
  for (const Direct &d : {Direct{4442, "PECINFO"}, Direct{8987, "RTINFO"}, Direct{8989, "ISDINFO"},
                          Direct{4443, "SOAPXYINFO"}}) {
    SCOPED_TRACE(d.tag);
    auto r = Call(node1, d.port, 111);
    ASSERT_EQ(r.code, 0) << r.text;
    pugi::xml_document doc;
    EXPECT_STREQ(Parse(doc, r.text).name(), d.tag);
    EXPECT_STREQ(doc.document_element().attribute("STATE").as_string(), "UP");
  }
  // The kernel's own host answers the information-service query on its port.
  pugi::xml_document isd;
  EXPECT_STREQ(Parse(isd, Call("127.0.0.1", FServer.Port(), 111).text).name(), "ISDINFO");

  // Relayed query, stop and restart.
  pugi::xml_document relayed;
  // The integer picks the service on the host: 1 is the one that answers RTINFO on port 8987.
  EXPECT_STREQ(Parse(relayed, Kernel(1026, {node2, int32_t(1)}).text).name(), "RTINFO");
  auto stop = Kernel(1027, {node2, int32_t(1)});
  EXPECT_EQ(stop.code, 0);
  EXPECT_EQ(stop.text, "<RTINFO STATE=\"DOWN\"/>");
  EXPECT_EQ(Call(node2, 8987, 111).code, -3);  // no longer listening
  // With the service down, the kernel itself still answers, but reports -1010 because it cannot
  // reach the host's service.
  EXPECT_EQ(Kernel(1026, {node2, int32_t(1)}).code, -1010);
  FServer.Ok("service node2.lo rt start");
  EXPECT_EQ(Call(node2, 8987, 111).code, 0);
  // A stop refuses index 3 as a bad argument.
  EXPECT_EQ(Kernel(1027, {node2, int32_t(3)}).code, -1006);

  // A direct stop closes without a reply and stops listening.
  auto direct = Call(node1, 4442, 99);
  EXPECT_EQ(direct.code, -4);
  EXPECT_EQ(Call(node1, 4442, 111).code, -3);
  pugi::xml_document res;
  auto host = Parse(res, Kernel(1006, {std::string("node1.lo"), std::string("NAME")}).text)
                  .child("RESOURCES")
                  .find_child_by_attribute("HOST", "NAME", "node1.lo");
  // Stopping this one service is enough to show the whole host as DOWN, and its PECINFO drops out
  // of the resource listing.
  EXPECT_STREQ(host.attribute("STATE").as_string(), "DOWN");
  EXPECT_FALSE(host.child("INFOS").child("PECINFO"));
}

// Each mode replaces the one before it and lasts until the next command, so the test ends by
// setting "normal" and checking that the service answers again.
TEST_F(StandinTest, HostServiceFaultModes) {
  const std::string node1 = HostAddress(1);
  FServer.Ok("service node1.lo pec wrongtag");
  pugi::xml_document doc;
  // A valid reply from the wrong kind of service: the port of PECINFO answers with RTINFO.
  EXPECT_STREQ(Parse(doc, Call(node1, 4442, 111).text).name(), "RTINFO");
  FServer.Ok("service node1.lo pec garbage");
  EXPECT_EQ(Call(node1, 4442, 111).text, "not xml");
  FServer.Ok("service node1.lo pec close");
  EXPECT_EQ(Call(node1, 4442, 111).code, -4);
  FServer.Ok("service node1.lo pec hang");
  // The service accepts and stays silent, so the call ends through its own timeout of 300 ms. The
  // code is the same -4 as for a connection closed without a reply.
  EXPECT_EQ(Call(node1, 4442, 111, {}, "", 300).code, -4);
  FServer.Ok("service node1.lo pec normal");
  EXPECT_EQ(Call(node1, 4442, 111).code, 0);
  EXPECT_EQ(Call(node1, 4442, 5).text, "Command not supported 5");
  // Control commands report trouble as a first line that begins with "error ", apart from the
  // numeric codes of the wire protocol.
  EXPECT_EQ(FServer.Command("service nohost pec kill")[0], "error unknown host nohost");
}

// The quit request carries no session key and still gets its "Bye" before the process ends.
TEST(StandinLifecycle, QuitEndsTheServer) {
  TStandin server;
  server.Start();
  auto bye = Call("127.0.0.1", server.Port(), 999, {std::string("quit")});
  EXPECT_EQ(bye.code, 0);
  EXPECT_EQ(bye.text, "Bye");
  server.Stop();
  // ExitStatus is a wait status, not an exit code. WEXITSTATUS means something only if WIFEXITED
  // holds, since a process ended by a signal has no exit code.
  EXPECT_TRUE(WIFEXITED(server.ExitStatus()));
  EXPECT_EQ(WEXITSTATUS(server.ExitStatus()), 0);
}

// A stop with TLS connections open, some past their handshake and some with
// the handshake not begun (the stop right behind their connect), ends at once
// and leaves nothing behind: the sanitizers check the stand-in as it exits.
TEST(StandinLifecycle, StopsCleanlyWithTlsConnectionsOpen) {
  standin_test::TTempDir dir;
  const auto certs = standin_test::MakeCerts(dir);
  asio::ssl::context tls(asio::ssl::context::tls_client);
  // The certificates are made for this test and no authority known to this context signed them, so
  // the client must not verify them.
  tls.set_verify_mode(asio::ssl::verify_none);
  // Repeated because the stop races with the handshakes; each round gets a new server and may
  // catch them at another point.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TStandin server;
    server.Start({"--tls", certs.serverCert + "," + certs.serverKey});
    // Declared before the sockets so that it is destroyed after them; they refer to it until they
    // close.
    asio::io_context io;
    const asio::ip::tcp::endpoint kernel(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.Port()));
    // Held by pointer so that a stream stays where it is when the vector grows.
    std::vector<std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket>>> secured;
    for (int i = 0; i < 8; ++i) {
      secured.push_back(std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(io, tls));
      secured.back()->next_layer().connect(kernel);
      secured.back()->handshake(asio::ssl::stream_base::client);
    }
    std::vector<asio::ip::tcp::socket> starting;
    for (int i = 0; i < 8; ++i) {
      starting.emplace_back(io);
      starting.back().connect(kernel);
    }
    const auto stopping = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
    EXPECT_TRUE(server.CleanExit()) << "stand-in exit status " << server.ExitStatus();
  }
}

// Start throws when the server refuses its options, so a refusal shows as std::runtime_error and a
// server that came up wrongly as a missing exception.
TEST(StandinLifecycle, RefusesNonLoopbackByDefault) {
  TStandin server;
  EXPECT_THROW(server.Start({"--listen", "0.0.0.0:0"}), std::runtime_error);
  // The simulated hosts' services are listeners too.
  for (const char *net : {"10.1.2", "0.0.0", "192.168.7"}) {
    // A new object for each try keeps one refused start from affecting the next.
    TStandin hosts;
    EXPECT_THROW(hosts.Start({"--host-net", net}), std::runtime_error) << net;
  }
  // Open to the network only with real users and without the name login.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--allow-remote"},
        std::vector<std::string>{"--allow-remote", "--user", "a:b", "--allow-name-login"}}) {
    // The first set names no user at all; the second has a user but also the name login, which
    // asks for no matching password.
    TStandin refused;
    EXPECT_THROW(refused.Start(args), std::runtime_error);
  }
  // Naming a user replaces the built-in demo login, which therefore fails here while ann gets in.
  TStandin remote;
  remote.Start({"--allow-remote", "--user", "ann:pw"});
  EXPECT_EQ(Call("127.0.0.1", remote.Port(), 1001, {std::string("demo"), std::string("demo")}).code, -1001);
  EXPECT_EQ(Call("127.0.0.1", remote.Port(), 1001, {std::string("ann"), std::string("pw")}).code, 0);
  remote.Stop();
  EXPECT_TRUE(remote.CleanExit());
}

}  // namespace
