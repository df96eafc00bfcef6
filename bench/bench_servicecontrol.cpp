// Service status of a whole server straight from its hosts on loopback: the
// service panel querying 100 hosts x 4 services of the stand-in (400 status
// requests, each reply merged into the live model with the host marked busy
// and free again), beside the same 400 requests as bare round trips that
// merge nothing, in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "client/kvcjobs.h"
#include "client/servicecontrol.h"
#include "client/standin_fixture.h"
#include "client/zavroclient.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"

namespace {

constexpr int kHosts = 100;

standin_test::TStandin &Server() {
  static standin_test::TStandin server;
  if (server.Port() == 0) server.Start({"--no-seed", "--hosts", std::to_string(kHosts)});
  return server;
}

struct TStatusFixture {
  standin_test::TTempDir Dir;
  TZQRLiveDataModel Live;
  std::vector<std::string> Addresses;
  bool Ok = false;

  TStatusFixture() {
    RegisterDataClasses();
    RegisterLiveDataClasses();
    FreeOptions();
    SetOptionsFileName(Dir.File("vdr.ini"));
    TZavroClient session(true);
    session.Host = "127.0.0.1";
    session.Port = Server().Port();
    session.Timeout = 20000;
    session.LiveModel = &Live;
    session.Login("demo", "demo");
    session.GetResources("any", "NAME");
    for (pugi::xml_node n : Live.DocumentElement().child("RESOURCES").children("HOST"))
      Addresses.push_back(n.attribute("IP").value());
    Ok = static_cast<int>(Addresses.size()) == kHosts;
  }
  ~TStatusFixture() {
    FreeOptions();
    SetOptionsFileName(std::string());
  }
};

// The panel: one status job per service and host, replies merged.
void BM_PanelStatusQuery100Hostsx4(benchmark::State &state) {
  TStatusFixture f;
  if (!f.Ok) {
    state.SkipWithError("the stand-in does not list its hosts");
    return;
  }
  TServiceControl panel(true);
  panel.LiveModel = &f.Live;
  int failures = 0;
  for (auto _ : state) {
    for (pugi::xml_node n : f.Live.DocumentElement().child("RESOURCES").children("HOST")) {
      std::unique_ptr<TZQRHost> host = As<TZQRHost>(f.Live.ObjectForNode(n));
      panel.QueryServices(*host, smAll);
    }
    state.PauseTiming();
    for (pugi::xml_node n : f.Live.DocumentElement().child("RESOURCES").children("HOST"))
      for (pugi::xml_node r : n.child("INFOS").children())
        if (std::string(r.attribute("STATUS").value()) != "Started") ++failures;
    state.ResumeTiming();
  }
  state.counters["failures"] = failures;
  state.counters["requests/s"] =
      benchmark::Counter(4.0 * kHosts * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanelStatusQuery100Hostsx4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The anchor: the same 400 status requests as bare jobs, nothing merged.
void BM_BareStatusRoundTrips400(benchmark::State &state) {
  TStatusFixture f;
  if (!f.Ok) {
    state.SkipWithError("the stand-in does not list its hosts");
    return;
  }
  const int ports[] = {ServicePort(svPEC), ServicePort(svRuntime), ServicePort(svISD), ServicePort(svSOAP)};
  int failures = 0;
  for (auto _ : state) {
    for (const std::string &address : f.Addresses) {
      for (int port : ports) {
        TJobOpClient job;
        job.CommandCode = scQueryDirect;
        job.Host = address;
        job.Port = port;
        job.TimeoutMs = 20000;
        job.Execute();
        if (job.Failed()) ++failures;
      }
    }
  }
  state.counters["failures"] = failures;
  state.counters["requests/s"] =
      benchmark::Counter(4.0 * kHosts * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareStatusRoundTrips400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
