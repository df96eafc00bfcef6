/*
 * Paints a view with its boxes coloured by the state of one live instance. Paint first gathers the
 * instance's task names and states into a map and then lets the base painter draw; SetBoxColors
 * looks tasks up in that map, so it sees the states as of the last Paint.
 */
#include "views/livepainter.h"

#include <QPainter>

#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrview.h"

TLivePainter::TLivePainter() { SetLive(true); }

void TLivePainter::Prepare() {
  if (!View() || !View()->Valid()) {
    SetExtent(TRRect{});
    return;
  }
  TRRect r = ContentRect();
  if (Mode() == pmFramed) {
    InflateRRect(r, 0.5, 0.5);
    r.y2 += 0.5;
  } else {
    InflateRRect(r, 2.5, 2.5);
  }
  SetExtent(r);
}

void TLivePainter::Paint(QPainter &canvas, TSpotter *spotter) {
  // One pass over the instance's tasks instead of a search per box.
  FTaskStates.clear();
  // A task without STATE counts as 0, and of several tasks with one name the first stays, as
  // emplace does not overwrite.
  if (FLiveObject && FLiveObject->Valid())
    for (pugi::xml_node task : FLiveObject->Node().child("TASKS").children())
      if (task.type() == pugi::node_element)
        FTaskStates.emplace(task.attribute("NAME").value(), task.attribute("STATE").as_int(0));
  TPainter::Paint(canvas, spotter);
}

void TLivePainter::SetBoxColors(TRefBoxObject *box, bool selected, int kind) {
  Canvas().setBrush(QBrush(Qt::white, Qt::SolidPattern));
  SetFontColor(Qt::black);
  bool designColors = selected || kind == bkGuard || kind == bkInputParam || kind == bkOutputParam ||
                      kind == bkConstant || kind == bkInputSysParam || kind == bkOutputSysParam || !FLiveObject ||
                      !FLiveObject->Valid();
  if (designColors) {
    TPainter::SetBoxColors(box, selected, kind);
    return;
  }
  TLiveBoxColors colors;
  if (kind == bkActivity || kind == bkSubProcess) {
    // A box without a label stands for no task.
    std::string name = box->Str("REFNAME");
    auto it = name.empty() ? FTaskStates.end() : FTaskStates.find(name);
    if (it != FTaskStates.end()) {
      colors = LiveStateColors(true, it->second);
    } else {
      // A box whose task is not found gets only its own brush: the pen stays as it was and the
      // font black.
      Canvas().setBrush(QBrush(ToQColor(LiveNotFoundColor), Qt::SolidPattern));
      return;
    }
  } else if (kind == bkProcessInput || kind == bkProcessOutput) {
    colors = LiveStateColors(true, FLiveObject->GetState());
  } else {
    TPainter::SetBoxColors(box, selected, kind);
    return;
  }
  Canvas().setBrush(QBrush(ToQColor(colors.Brush), Qt::SolidPattern));
  // Changing a copy of the current pen keeps its width and style.
  QPen pen = Canvas().pen();
  pen.setColor(ToQColor(colors.Pen));
  Canvas().setPen(pen);
  SetFontColor(ToQColor(colors.Font));
}
