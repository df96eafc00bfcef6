// Sequential request round trips through the job queue against the stand-in
// server on loopback: one connection per request, as the client does it.
// Reports the median latency of a request and requests per second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bare_socket.h"
#include "client/socketzavro.h"
#include "client/standin_fixture.h"
#include "model/base/dispatcher.h"
#include "model/base/jobmgr.h"

namespace {

struct TServerOnce {
  standin_test::TStandin server;
  std::unique_ptr<standin_test::TTempDir> dir;
  standin_test::TCerts certs;
  std::string key;
};

// Both servers are static, but only the one asked for is started, and a port of 0 marks it as not
// yet started. The benchmark library may call a benchmark function several times while it settles
// the iteration count, so the start is paid once, ahead of the timed loop.
TServerOnce &Server(bool tls) {
  static TServerOnce plain, secure;
  TServerOnce &s = tls ? secure : plain;
  if (s.server.Port() == 0) {
    if (tls) {
      s.dir = std::make_unique<standin_test::TTempDir>();
      s.certs = standin_test::MakeCerts(*s.dir);
      s.server.Start({"--tls", s.certs.serverCert + "," + s.certs.serverKey + "," + s.certs.caCert});
    } else {
      s.server.Start();
    }
  }
  return s;
}

class TRequest : public TJobOpClient {
public:
  std::vector<std::string> Args;
  void WriteArgs() override {
    for (const auto &a : Args) Socket().WriteString(a);
  }
};

// The session key is copied from the server record when the request is built: the login itself
// goes out with an empty key, and requests built after it carry the new one.
std::unique_ptr<TRequest> MakeRequest(TServerOnce &s, bool tls, int32_t code, std::vector<std::string> args) {
  auto job = std::make_unique<TRequest>();
  TZavroConnectionSettings settings;
  settings.Port = s.server.Port();
  settings.TimeoutMs = 20000;
  if (tls) {
    settings.SSL.UseSSL = true;
    settings.SSL.CAFile = s.certs.caCert;
  }
  job->SetConnection(settings);
  job->CommandCode = code;
  job->SessionKey = s.key;
  job->Args = std::move(args);
  return job;
}

// One request through a queue; pumps the "GUI thread" until it completes.
int RoundTrip(TJobMgr &mgr, TManualDispatcher &gui, std::unique_ptr<TRequest> job) {
  // Starts non-zero because callers take 0 as success: a request whose OnDone has not run when the
  // pump gives up counts as a failure.
  int code = 1;
  bool done = false;
  job->OnDone = [&](TJob &j) {
    code = static_cast<TJobClient &>(j).ResultCode();
    done = true;
  };
  mgr.Add(std::move(job));
  // With a threaded queue, OnDone reaches this thread only through the dispatcher, so it must be
  // pumped here; a synchronous queue needs no pumping.
  if (!mgr.IsSynchronous()) gui.PumpUntil([&] { return done; }, 60000);
  return code;
}

// args: 0 threaded / 1 synchronous queue, 0 status (101) / 1 template list (1002), 0 plain / 1 TLS
// Median, 90th percentile and rate of the measured round trips.
void ReportLatencies(benchmark::State &state, std::vector<double> &micros, int failures) {
  if (failures) state.SkipWithError("requests failed");
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    // With 10 samples the median is index 5, the sixth smallest, and the 90th percentile is index
    // 9, the largest. Both indices stay below the size for any non-empty vector.
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p90_us"] = micros[micros.size() * 9 / 10];
  }
  // The rate divides by the time of the whole loop, which in BM_RoundTrip includes building the
  // requests, so it is not simply the inverse of the mean latency.
  state.counters["req_per_s"] = benchmark::Counter(static_cast<double>(micros.size()), benchmark::Counter::kIsRate);
}

void BM_RoundTrip(benchmark::State &state) {
  const bool synchronous = state.range(0) == 1;
  const bool list = state.range(1) == 1;
  const bool tls = state.range(2) == 1;
  TManualDispatcher gui;
  SetGuiDispatcher(&gui);
  TServerOnce &s = Server(tls);
  TJobMgr mgr(synchronous);
  if (s.key.empty()) {
    auto login = MakeRequest(s, tls, 1001, {"demo", "demo"});
    // The queue takes ownership of the job, so the callback reads the reply through this raw
    // pointer while the job is still alive.
    TRequest *raw = login.get();
    std::string key;
    login->OnDone = [&key, raw](TJob &) { key = raw->ReplyText(); };
    mgr.Add(std::move(login));
    if (!synchronous) gui.PumpUntil([&] { return !key.empty(); }, 60000);
    s.key = key;
  }
  std::vector<double> micros;
  int failures = 0;
  for (auto _ : state) {
    // Built before the clock starts: a sample covers the queue, the connection, the exchange and
    // the delivery of OnDone.
    auto job = list ? MakeRequest(s, tls, 1002, {"NAME"}) : MakeRequest(s, tls, 101, {});
    auto start = std::chrono::steady_clock::now();
    if (RoundTrip(mgr, gui, std::move(job)) != 0) ++failures;
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  // Unregistered before the local dispatcher goes out of scope.
  SetGuiDispatcher(nullptr);
  ReportLatencies(state, micros, failures);
}

BENCHMARK(BM_RoundTrip)
    ->ArgNames({"sync", "list", "tls"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The anchor: the same status exchange (101, empty key; result, text) by a
// bare blocking socket client on the calling thread, without a job.
bool BareStatus(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // From here each step runs only if the ones before it succeeded, while the close below is
  // reached either way.
  bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  // Two big-endian 32-bit integers: the command code 101, then a length of 0 for the empty key.
  const unsigned char request[8] = {0, 0, 0, 101, 0, 0, 0, 0};
  ok = ok && ::write(fd, request, sizeof request) == static_cast<ssize_t>(sizeof request);
  unsigned char head[8];
  ok = ok && bare::ReadAll(fd, head, 8);
  if (ok) {
    const int32_t code = bare::Integer(head);
    const uint32_t len = static_cast<uint32_t>(bare::Integer(head + 4));
    std::string text(len, '\0');
    // A non-zero result code or a length of 1,048,576 or more fails without reading the text.
    // Otherwise the whole text is read, so the sample covers the full reply.
    ok = code == 0 && len < (1u << 20) && bare::ReadAll(fd, text.data(), len);
  }
  ::close(fd);
  return ok;
}

// Connecting and closing fall inside each sample, matching the client's one connection per
// request.
void BM_BareSocketStatus(benchmark::State &state) {
  TServerOnce &s = Server(false);
  std::vector<double> micros;
  int failures = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!BareStatus(s.server.Port())) ++failures;
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  ReportLatencies(state, micros, failures);
}
BENCHMARK(BM_BareSocketStatus)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The client's status round trip and the bare one taken in turns, so both see
// the same load on a shared machine; each with its median and fastest, and
// the client's against the bare one's. arg: 0 threaded / 1 synchronous queue.
void BM_RoundTripBesideBare(benchmark::State &state) {
  const bool synchronous = state.range(0) == 1;
  TManualDispatcher gui;
  SetGuiDispatcher(&gui);
  TServerOnce &s = Server(false);
  TJobMgr mgr(synchronous);
  std::vector<double> client, bare;
  int failures = 0;
  auto micros = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!BareStatus(s.server.Port())) ++failures;
    bare.push_back(micros(start));
    // Built between the two timed spans, so its cost falls in neither. This benchmark does not log
    // in: the request carries the key an earlier BM_RoundTrip left on the plain server, or an
    // empty one.
    auto job = MakeRequest(s, false, 101, {});
    start = std::chrono::steady_clock::now();
    if (RoundTrip(mgr, gui, std::move(job)) != 0) ++failures;
    client.push_back(micros(start));
  }
  SetGuiDispatcher(nullptr);
  if (failures) state.SkipWithError("requests failed");
  // Each iteration adds one sample to both vectors, so this check also covers the bare one in the
  // indexing and divisions below.
  if (client.empty()) return;
  std::sort(client.begin(), client.end());
  std::sort(bare.begin(), bare.end());
  const double median = client[client.size() / 2], bareMedian = bare[bare.size() / 2];
  state.counters["median_us"] = median;
  state.counters["bare_median_us"] = bareMedian;
  // A client median of 150 against a bare median of 100 gives 1.5.
  state.counters["x_median"] = median / bareMedian;
  state.counters["min_us"] = client.front();
  state.counters["bare_min_us"] = bare.front();
  state.counters["x_min"] = client.front() / bare.front();
}
// The time the library prints per iteration spans both requests; the separate figures are in the
// counters.
BENCHMARK(BM_RoundTripBesideBare)->ArgNames({"sync"})->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
