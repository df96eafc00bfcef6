// A live model as the monitor fills it from a server: the example
// document's processes published as templates "Orders" (POID 1) and
// "Billing" (POID 2), their definitions (views and tasks, as the designer
// uploads them, labels included), and instances with tasks in various states:
// Orders 7 running (Fetch finished, Price an explosive task with three chunks
// and a look-alike "Prices", Sum with a state the table does not hold, Bill
// calling Billing 9; Report never ran), Orders 8 finished, Billing 9 running.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QComboBox>

#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"

namespace liveflow_test {

// Picks an item of a chooser as the user does: the chooser reports it.
inline bool PickChooserItem(QComboBox *box, const std::string &text) {
  const int index = box->findText(QString::fromStdString(text));
  if (index < 0) return false;
  box->setCurrentIndex(index);
  emit box->activated(index);
  return true;
}

inline std::string ProcessXml(TZQRDataModel &design, const std::string &oid) {
  auto proc = As<TZQRProcess>(design.ObjectForNode(design.FindNodeByOID(oid)));
  return proc ? proc->GetXML() : std::string();
}

inline std::string Chunk(const std::string &name, const std::string &toid, int state, const std::string &order,
                         const std::string &price, const std::string &extra = "") {
  return R"(<ACTY POID="1" TOID=")" + toid + R"(" IOID="7" NAME=")" + name + R"(" STATE=")" +
         std::to_string(state) + R"(" HOSTNAME="node1.lo" STARTDT="2026-12-13 10:00:0)" + toid.substr(toid.size() - 1) +
         R"(" ENDDT="" ISEXPL="false"><INBOX><PARAM NAME="order" VALUE=")" + order +
         R"("/><PARAM NAME="rate" VALUE="0.19"/><PARAM NAME="SYS.priority" VALUE="1"/>)" + extra +
         R"(</INBOX><OUTBOX><PARAM NAME="price" VALUE=")" + price + R"("/></OUTBOX></ACTY>)";
}

// Fills the live model; false (with a failure) when a merge refused.
inline void LoadOrdersLive(TZQRLiveDataModel &live) {
  TZQRDataModel design;
  ASSERT_TRUE(design.LoadFromFile(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"));
  const std::string orders = ProcessXml(design, "PROC74");
  const std::string billing = ProcessXml(design, "PROC25");
  ASSERT_FALSE(orders.empty());
  ASSERT_TRUE(live.MergeTemplates(
      R"(<ZQR><PROCS><PROCESS POID="1" TOID="0" IOID="0" NAME="Orders" EXECUTABLE="true" NUMAI="1" NUMFI="1"/>)"
      R"(<PROCESS POID="2" TOID="0" IOID="0" NAME="Billing" EXECUTABLE="true" NUMAI="1"/></PROCS></ZQR>)"));
  ASSERT_TRUE(live.MergeTemplateDefinition(orders, ltdViews | ltdTasks));
  ASSERT_TRUE(live.MergeTemplateDefinition(billing, ltdViews | ltdTasks));
  ASSERT_TRUE(live.MergeInstanceList(
      R"(<ZQR><PROCS><PROCESS POID="1" NAME="Orders"><INSTANCES>)"
      R"(<INSTANCE POID="1" TOID="0" IOID="7" NAME="Orders" STATE="3"/>)"
      R"(<INSTANCE POID="1" TOID="0" IOID="8" NAME="Orders" STATE="4"/>)"
      R"(</INSTANCES></PROCESS></PROCS></ZQR>)"));
  ASSERT_TRUE(live.MergeInstanceList(
      R"(<ZQR><PROCS><PROCESS POID="2" NAME="Billing"><INSTANCES>)"
      R"(<INSTANCE POID="2" TOID="0" IOID="9" NAME="Billing" STATE="3" PARENTPOID="1" PARENTIOID="7" PARENTTOID="4"/>)"
      R"(</INSTANCES></PROCESS></PROCS></ZQR>)"));
  ASSERT_TRUE(live.MergeInstanceMonitor(
      R"(<ZQR><PROCS><PROCESS POID="1"><INSTANCES><INSTANCE POID="1" TOID="0" IOID="7" NAME="Orders" STATE="3"><TASKS>)"
      R"(<ACTY POID="1" TOID="1" IOID="7" NAME="Fetch" STATE="4" HOSTNAME="node1.lo" ISEXPL="false"/>)"
      R"(<ACTY POID="1" TOID="2" IOID="7" NAME="Price" STATE="3" HOSTNAME="node1.lo" ISEXPL="true">)"
      R"(<INBOX><PARAM NAME="order" VALUE=""/><PARAM NAME="rate" VALUE="0.19"/><PARAM NAME="SYS.priority" VALUE="1"/></INBOX>)"
      R"(<OUTBOX><PARAM NAME="price" VALUE=""/><PARAM NAME="SYS.numc_total" VALUE="3"/>)"
      R"(<PARAM NAME="SYS.numc_finished" VALUE="1"/><PARAM NAME="SYS.numc_running" VALUE="1"/></OUTBOX></ACTY>)" +
      Chunk("Price_1", "2_1", 4, "A-1", "10.5") + Chunk("Price_2", "2_2", 3, "A-2", "") +
      Chunk("Price_3", "2_3", 99, "A-3", "", R"(<PARAM NAME="stray" VALUE="x"/>)") +
      R"(<ACTY POID="1" TOID="9" IOID="7" NAME="Prices" STATE="1" ISEXPL="false"/>)"
      R"(<ACTY POID="1" TOID="3" IOID="7" NAME="Sum" STATE="42" ISEXPL="false"/>)"
      R"(<SUBPROCESS POID="1" TOID="4" IOID="7" NAME="Bill" STATE="3" ISEXPL="false" CALLEEPOID="2" CALLEEIOID="9")"
      R"( CALLEETOID="0" CALLEENAME="Billing"/>)"
      R"(</TASKS></INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)",
      "0"));
  ASSERT_TRUE(live.MergeInstanceMonitor(
      R"(<ZQR><PROCS><PROCESS POID="2"><INSTANCES><INSTANCE POID="2" TOID="0" IOID="9" NAME="Billing" STATE="3"><TASKS>)"
      R"(<ACTY POID="2" TOID="1" IOID="9" NAME="Invoice" STATE="3" ISEXPL="false"/>)"
      R"(</TASKS></INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)",
      "0"));
}

// The view's top-level box that stands for the task, or none.
inline pugi::xml_node TaskBoxOf(TZQRView *view, const std::string &name) {
  if (!view) return {};
  for (pugi::xml_node b = view->Node().child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
    if (name == b.attribute("REFNAME").value()) return b;
  return {};
}

}  // namespace liveflow_test
