// Generated process views for the view benchmarks: one process whose
// data-flow view holds a grid of task boxes, each with an input and an output
// parameter box, and arrows from outputs to the inputs of tasks in the next row.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"

struct TGeneratedView {
  std::string ViewOID = "VIEW2";
  int Tasks = 0;
  int Boxes = 0;  // RBOX elements, nested ones included
  int Arrows = 0;
  double Width = 0;  // world extent of the grid
  double Height = 0;
};

// The document text of a view with about `boxes` boxes (three per task) and
// 1.8 arrows per box. Tasks stand in a square grid, 4 world units apart.
inline std::string GenerateDataFlowDocument(int boxes, TGeneratedView &info) {
  int tasks = std::max(1, (boxes + 2) / 3);
  int columns = 1;
  while (columns * columns < tasks) ++columns;
  std::string procs, view, arrows;
  int oid = 100;
  auto id = [&](const char *tag) { return std::string(tag) + std::to_string(oid++); };
  std::string tasksXml;
  std::vector<std::string> inBoxes(static_cast<size_t>(tasks)), outBoxes(static_cast<size_t>(tasks));
  for (int t = 0; t < tasks; ++t) {
    std::string activity = id("ACTIVITY");
    tasksXml += "<ACTIVITY OID=\"" + activity + "\" ACT=\"initial(STARTUP)\" COND=\"TRUE\" NAME=\"Task" +
                std::to_string(t) + "\" PROGRAM=\"Work\" PROGRAMID=\"PROGRAM10\"/>";
    double x = (t % columns) * 4.0;
    double y = -(t / columns) * 4.0;
    std::string box = id("RBOX");
    inBoxes[static_cast<size_t>(t)] = id("RBOX");
    outBoxes[static_cast<size_t>(t)] = id("RBOX");
    auto num = [](double v) { return std::to_string(v); };
    view += "<RBOX OID=\"" + box + "\" REF=\"" + activity + "\" TYPE=\"0\" X=\"" + num(x) + "\" Y=\"" + num(y) +
            "\" DX=\"2.5\" DY=\"1.5\"><BOXES>";
    view += "<RBOX OID=\"" + inBoxes[static_cast<size_t>(t)] + "\" REF=\"PARAM11\" TYPE=\"3\" X=\"" + num(x) +
            "\" Y=\"" + num(y + 1.2) + "\" DX=\"2.2\" DY=\"0.7\"/>";
    view += "<RBOX OID=\"" + outBoxes[static_cast<size_t>(t)] + "\" REF=\"PARAM12\" TYPE=\"4\" X=\"" + num(x) +
            "\" Y=\"" + num(y - 1.6) + "\" DX=\"2.2\" DY=\"0.7\"/>";
    view += "</BOXES></RBOX>";
  }
  int arrowCount = 0;
  int wanted = (tasks * 3 * 9 + 2) / 5; // 1.8 per box
  // As a layered layout leaves them: each output feeds tasks of the next row,
  // straight below first, then the neighbouring columns.
  const int offsets[] = {0, 1, -1, 2, -2, 3, -3, 4, -4};
  for (int t = 0; arrowCount < wanted; t = (t + 1) % tasks) {
    int k = std::min(arrowCount / tasks, 8);
    int target = ((t + columns + offsets[k]) % tasks + tasks) % tasks;
    arrows += "<ARROW OID=\"" + id("ARROW") + "\" ID1=\"" + outBoxes[static_cast<size_t>(t)] + "\" ID2=\"" +
              inBoxes[static_cast<size_t>(target)] + "\" ARROWTYPE=\"0\" CONTROLPOINTS=\"\"/>";
    ++arrowCount;
  }
  info.Tasks = tasks;
  info.Boxes = tasks * 3;
  info.Arrows = arrowCount;
  info.Width = columns * 4.0;
  info.Height = ((tasks + columns - 1) / columns) * 4.0;
  std::string doc = "<ZQR VER=\"1.0\" MAXID=\"" + std::to_string(oid) + "\"><PROCS>";
  doc += "<PROC OID=\"PROC1\" NAME=\"Grid\"><VIEWS><VIEW OID=\"VIEW2\" PAPER=\"-15;-15;15;15\" NAME=\"DataFlow\" "
         "DIRTY=\"false\"><BOXES>" +
         view + "</BOXES><ARROWS>" + arrows + "</ARROWS></VIEW></VIEWS><TASKS>" + tasksXml + "</TASKS></PROC>";
  doc += "</PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM10\" NAME=\"Work\"><INBOX><PARAM OID=\"PARAM11\" TYPE=\"String\" "
         "NAME=\"in\" VALUE=\"\"/></INBOX><OUTBOX><PARAM OID=\"PARAM12\" TYPE=\"String\" NAME=\"out\" VALUE=\"\"/>"
         "</OUTBOX></PROGRAM></PROGRAMS><RESOURCES></RESOURCES></ZQR>";
  return doc;
}

// Loads a generated view into the model; the view's wrapper, or none. The
// data classes must be registered (RegisterDataClasses).
inline std::unique_ptr<TZQRView> LoadGeneratedView(TZQRDataModel &model, int boxes, TGeneratedView &info) {
  if (!model.SetXML(GenerateDataFlowDocument(boxes, info))) return nullptr;
  return As<TZQRView>(model.ObjectForNode(model.FindNodeByOID(info.ViewOID)));
}
