// The monitor's process table on a template with 1,000 instances: the
// refresh the monitor runs after an instance-list reply (template rows,
// instances, tasks and parameters bound again, the instance list painted),
// beside its anchor (the bare collection of the instance rows), and the
// merge of the reply itself.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>

#include "client/frames/framekvctable.h"
#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrlive.h"
#include "qt/framelister.h"
#include "qt_bench_main.h"

namespace {

std::string InstancesReply(int count) {
  std::string xml = R"(<ZQR VER="1.0"><PROCS><PROCESS POID="1" NAME="Orders" EXECUTABLE="true"><INSTANCES>)";
  for (int i = 0; i < count; ++i) {
    std::string ioid = std::to_string(100 + i);
    xml += R"(<INSTANCE POID="1" TOID="0" IOID=")" + ioid + R"(" NAME="Orders" STATE=")" + std::to_string(i % 9) +
           R"(" HOSTNAME="node)" + std::to_string(i % 16) +
           R"(" OWNER="demo" READYDT="2026-12-13 10:00:00" STARTDT="2026-12-13 10:00:01" ENDDT="" WALL="12.5")"
           R"( CPU="3.25" REAL="12.5"/>)";
  }
  return xml + "</INSTANCES></PROCESS></PROCS><PROGRAMS/><RESOURCES/></ZQR>";
}

struct TTableScene {
  TZQRLiveDataModel Model;
  TFrameKVCTable Table;
  std::string Reply = InstancesReply(1000);
  TTableScene() {
    RegisterDataClasses();
    RegisterLiveDataClasses();
    Model.SetXMLText(Reply);
    Table.resize(1000, 700);
    Table.show();
    auto root = Model.ObjectForNode(Model.DocumentElement());
    Table.SetRootData(root.get());
    Table.FLTemplates()->TheList()->SetCurrent(0);
    Table.ShowInstances();
    Table.FLInstances()->TheList()->SetCurrent(0);
    Table.ShowTasks();
    Table.ShowParams();
    QCoreApplication::processEvents();
  }
};

std::unique_ptr<TTableScene> &TableSlot() {
  static std::unique_ptr<TTableScene> scene;
  return scene;
}
TTableScene &TableScene() {
  if (!TableSlot()) TableSlot() = std::make_unique<TTableScene>();
  return *TableSlot();
}

// Anchor: the instance rows collected by the checker, as the list's reload does first.
void BM_CollectInstances1000Bare(benchmark::State &state) {
  TTableScene &s = TableScene();
  auto tmpl = s.Model.FindTemplate("1");
  TZQRNamedNodes items;
  for (auto _ : state) {
    ZQRCheckerFacade().CollectChildAttrValuesWithNodes(tmpl.get(), "INSTANCES", "INSTANCE", "IOID", items);
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["rows"] = static_cast<double>(items.size());
}
BENCHMARK(BM_CollectInstances1000Bare)->Unit(benchmark::kMillisecond);

// The table's refresh after an instance-list reply, with the instance list painted.
void BM_ProcessTableReload1000(benchmark::State &state) {
  TTableScene &s = TableScene();
  QWidget *viewport = s.Table.FLInstances()->TheList()->DGrid()->viewport();
  for (auto _ : state) {
    s.Table.RefreshTemplates();
    s.Table.ShowInstances();
    s.Table.ShowTasks();
    s.Table.ShowParams();
    viewport->repaint();
  }
  state.counters["rows"] = s.Table.FLInstances()->TheList()->Count();
}
BENCHMARK(BM_ProcessTableReload1000)->Unit(benchmark::kMillisecond);

// The reply of 1,000 instances merged into the live model.
void BM_MergeInstanceList1000(benchmark::State &state) {
  TTableScene &s = TableScene();
  for (auto _ : state) benchmark::DoNotOptimize(s.Model.MergeInstanceList(s.Reply));
  // The rows the lists hold were replaced: bind them again, as the monitor does.
  s.Table.RefreshTemplates();
  s.Table.ShowInstances();
  s.Table.ShowTasks();
  s.Table.ShowParams();
}
BENCHMARK(BM_MergeInstanceList1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return RunQtBenchmarks<QApplication>(argc, argv, "vdr_bench_montable", [] { TableSlot().reset(); });
}
