// What the graph frame shows of its view: every box whole inside the
// viewport, and the middle of the content in the middle of the viewport.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_view.h"
#include "model/zqr/zqrview.h"
#include "views/controller.h"
#include "views/framecontrolflow.h"
#include "views/renderer.h"
#include "views/viewpaintbox.h"

// The boxes the picture of the view draws (top-level and nested reference
// boxes; text boxes are not drawn), or the selected ones.
inline std::vector<pugi::xml_node> ShownBoxNodes(TZQRView *view, bool selectedOnly) {
  std::vector<pugi::xml_node> out;
  if (!view) return out;
  if (selectedOnly) {
    for (pugi::xml_node n : view->Model()->Selection().Nodes())
      if (std::string(n.name()) == "RBOX") out.push_back(n);
    return out;
  }
  for (pugi::xml_node b = view->Node().child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX")) {
    out.push_back(b);
    for (pugi::xml_node n = b.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX")) out.push_back(n);
  }
  return out;
}

// Checks the frame's viewport as a grab shows it: each box (of the view, or
// of the selection) lies inside the viewport with ink of its own there, and
// the middle of the content (or of the selection) is in the middle of the
// viewport, within two pixels.
inline ::testing::AssertionResult ShowsWholeAndCentred(TFrameControlFlow *frame, bool selectionOnly = false) {
  TController *c = frame->Controller();
  TZQRView *view = frame->View();
  if (!c || !view) return ::testing::AssertionFailure() << "no view shown";
  QWidget *viewport = frame->ScrollBox()->viewport();
  const QImage shot = viewport->grab().toImage();
  const QPoint scroll(frame->ScrollBox()->horizontalScrollBar()->value(),
                      frame->ScrollBox()->verticalScrollBar()->value());
  // The paint box lies at the scroll position's negative within the viewport.
  const QPoint origin = frame->PaintBox()->pos();
  auto toViewport = [&](const TRPoint &w) {
    const TPoint p = c->MetafileRenderer().WorldToScreen(w);
    return QPoint(p.X, p.Y) + origin;
  };
  std::ostringstream fault;
  const QRect inside(QPoint(0, 0), viewport->size());
  for (pugi::xml_node n : ShownBoxNodes(view, selectionOnly)) {
    auto box = As<TBoxObject>(view->Model()->ObjectForNode(n));
    const TRRect w = box->GetRect();
    const QRect r = QRect(toViewport(TRPoint{w.x1, w.y1}), toViewport(TRPoint{w.x2, w.y2})).normalized();
    if (!inside.contains(r)) {
      fault << GetStrAttr(n, "OID") << " at " << r.left() << "," << r.top() << "-" << r.right() << ","
            << r.bottom() << " not inside " << inside.width() << "x" << inside.height() << "; ";
      continue;
    }
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGray(shot.pixel(x, y)) < 200) ++ink;
    if (ink == 0) fault << GetStrAttr(n, "OID") << " not seen in the grab; ";
  }
  const TRRect bounds = selectionOnly ? ZQRCheckerFacade().GetSelectionBounds(view->Model()->Selection())
                                      : TZQRViewChecker::GetDrawnBounds(view->Node());
  const QPoint middle = toViewport(TRPoint{(bounds.x1 + bounds.x2) / 2, (bounds.y1 + bounds.y2) / 2});
  const QPoint want(viewport->width() / 2, viewport->height() / 2);
  if (std::abs(middle.x() - want.x()) > 2 || std::abs(middle.y() - want.y()) > 2)
    fault << "middle at " << middle.x() << "," << middle.y() << " instead of " << want.x() << "," << want.y()
          << " (scrolled to " << scroll.x() << "," << scroll.y() << "); ";
  if (!fault.str().empty()) return ::testing::AssertionFailure() << fault.str();
  return ::testing::AssertionSuccess();
}
