/*
 * Lists the runs of one explosive task and copes with merges that replace the task nodes
 * underneath. BuildMenu prepares the list once; ShowTask then stores a wrapper of the task,
 * collects its parameter names and points the list at the instance holding it, where IsChunk picks
 * the siblings by name. Rows are written by DetailRow or SummaryRow, whichever callback was
 * installed last. Caption and refresh go through ResolveTask first, which finds the task again by
 * name in the list's instance.
 */
#include "client/frames/frameliveexplosive.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/base/dbg.h"
#include "model/base/utils.h"
#include "model/zqr/zqrlive.h"
#include "qt/framelister.h"
#include "qt/vdrapplication.h"
#include "qt/base/paintcolors.h"

namespace {

const char *const kBaseColumns[] = {"Name", "State", "Host", "Start Time", "Finish Time"};

QColor GlyphColor(const TRGB &c) { return QColor(c.r, c.g, c.b); }

// NAME and VALUE of the PARAMs of INBOX then OUTBOX, without "SYS." names.
template <class F> void ForEachUserParam(pugi::xml_node task, F &&visit) {
  // Column names come from the explosive task and cell values from each chunk, and the two are
  // matched by position alone. Both must therefore walk the boxes in this one order and leave out
  // the same names.
  for (const char *box : {"INBOX", "OUTBOX"})
    for (pugi::xml_node p = task.child(box).child("PARAM"); p; p = p.next_sibling("PARAM")) {
      const std::string name = p.attribute("NAME").value();
      if (name.rfind("SYS.", 0) == 0) continue;
      visit(name, std::string(p.attribute("VALUE").value()));
    }
}

}  // namespace

TFrameLiveExplosive::TFrameLiveExplosive(QWidget *parent) : TFrameLiveAbstract(parent) {
  setObjectName("FrameLiveExplosive1");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FChunks = new TFrameZQRLister(this);
  FChunks->setObjectName("FChunks");
  layout->addWidget(FChunks);
  FChunks->SetItemClass<TZQRLiveTask>();
  // The filter reads FTask, FName and FNameLength at the time of the call, so without a task it
  // rejects each item.
  FChunks->SetFilter([this](TDataObject *item) { return IsChunk(item); });
  // The caption is the explosive task's progress, in the place of the count.
  FChunks->OnCount = [this](TFrameLister *, const std::string &) { UpdateCaption(); };

  A_ShowSummary = new QAction("Show Summary", this);
  A_ShowSummary->setObjectName("A_ShowSummary");
  connect(A_ShowSummary, &QAction::triggered, this, Guarded([this] { ShowSummary(); }));
  A_ShowDetails = new QAction("Show Details", this);
  A_ShowDetails->setObjectName("A_ShowDetails");
  connect(A_ShowDetails, &QAction::triggered, this, Guarded([this] { ShowDetails(); }));
  A_Refresh = new QAction("Refresh", this);
  A_Refresh->setObjectName("A_ChunkRefresh");
  connect(A_Refresh, &QAction::triggered, this, Guarded([this] {
            if (OnRefresh) OnRefresh(this);
          }));
  A_BackToView = new QAction("Back to View", this);
  A_BackToView->setObjectName("A_BackToView");
  connect(A_BackToView, &QAction::triggered, this, Guarded([this] {
            if (OnBackToView) OnBackToView(this);
          }));
}

TFrameLiveExplosive::~TFrameLiveExplosive() = default;

void TFrameLiveExplosive::BuildMenu() {
  if (FBuilt) return;
  FBuilt = true;
  FChunks->SetTags("TASKS", "*", "NAME");
  FChunks->SetCellCallback([this](TDataObject *item, std::vector<std::string> &cells) { DetailRow(item, cells); });
  FDetails = true;
  BToggle = new QToolButton(FChunks->ToolBar());
  BToggle->setObjectName("BToggle");
  BToggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
  BToggle->setDefaultAction(A_ShowSummary);
  FChunks->ToolBar()->insertWidget(FChunks->ToolBar()->actions().value(0), BToggle);
  FChunks->AddToolButton(A_Refresh);
  FChunks->AddToolButton(nullptr);
  FChunks->AddToolButton(A_BackToView);
  // The buttons are named after their actions with "A_" replaced by "B": "A_ChunkRefresh" gives
  // "BChunkRefresh".
  for (QAction *a : {A_Refresh, A_BackToView})
    if (QWidget *w = FChunks->ToolBar()->widgetForAction(a)) w->setObjectName("B" + a->objectName().mid(2));
  std::vector<QPixmap> glyphs;
  // Makes 22 glyphs, 0 to 21, so that a glyph's position equals its state and the neutral one
  // comes last, as GlyphIndex expects.
  for (int state = 0; state <= kNeutralGlyph; ++state) glyphs.push_back(StateGlyph(state));
  FChunks->TheList()->SetGliphs(std::move(glyphs));
}

int TFrameLiveExplosive::GlyphIndex(int state) { return IsStateColorIndex(state) ? state : kNeutralGlyph; }

QPixmap TFrameLiveExplosive::StateGlyph(int state) {
  // White is the transparent colour: the row shows through around the ellipse.
  QImage image(19, 19, QImage::Format_RGB32);
  image.fill(Qt::white);
  const TLiveBoxColors neutral;
  const bool known = IsStateColorIndex(state);
  const TRGB back = known ? StateBackColors[state] : neutral.Brush;
  const TRGB font = known ? StateFontColors[state] : neutral.Font;
  {
    // A one-pixel pen reaches one pixel past the rectangle, so 15 x 17 at (2, 1) covers columns 2
    // to 17 and rows 1 to 18. The inner block ends the painter before the image is converted
    // below.
    QPainter p(&image);
    p.setPen(GlyphColor(font));
    p.setBrush(GlyphColor(back));
    // The ellipse of the box (2, 1)-(18, 19), right and bottom edges outside.
    p.drawEllipse(QRect(2, 1, 15, 17));
  }
  QPixmap pm = QPixmap::fromImage(image);
  // Each pure white pixel turns transparent, including white that comes from a state's own
  // colours.
  pm.setMask(pm.createMaskFromColor(Qt::white, Qt::MaskInColor));
  return pm;
}

bool TFrameLiveExplosive::IsChunk(TDataObject *item) const {
  if (!FTask || FName.empty() || !item) return false;
  const std::string name = item->Str("NAME");
  // With FName "Load" (length 4), "Load_1" passes, "Loader" fails on its fifth character, and
  // "Load" itself fails the size test, which also keeps the index in range.
  return name.size() > FNameLength && name.compare(0, FNameLength, FName) == 0 && name[FNameLength] == '_';
}

void TFrameLiveExplosive::ShowTask(TZQRLiveTask *task) {
  // An invalid wrapper counts as no task. The caller keeps its own wrapper; the frame holds a new
  // reference.
  FTask = task && task->Valid() ? As<TZQRLiveTask>(task->NewReference()) : nullptr;
  // The list is emptied before tags, name and columns change, so no row is filtered or filled from
  // a mix of the old task and the new one.
  FChunks->SetDataObject(nullptr);
  FChunks->SetTags("TASKS", FTask && dynamic_cast<TZQRLiveActivity *>(FTask.get()) ? "ACTY" : "SUBPROCESS", "NAME");
  FParamNames.clear();
  if (!FTask) {
    FName.clear();
    FNameLength = 0;
    UpdateCaption();
    return;
  }
  ForEachUserParam(FTask->Node(), [this](const std::string &name, const std::string &) { FParamNames.push_back(name); });
  FName = FTask->Str("NAME");
  FNameLength = FName.size();
  // In summary mode the columns stay as they are; the names gathered above wait in FParamNames
  // until ShowDetails needs them.
  if (FDetails) SetDetailColumns();
  // The chunks are the task's siblings in its instance.
  pugi::xml_node instance = FTask->Node().parent().parent();
  // Without an instance node or a model the owner is null and the list stays empty.
  TDataObjectPtr owner = instance && FTask->Model() ? FTask->Model()->ObjectForNode(instance) : nullptr;
  FChunks->SetDataObject(owner.get());
}

void TFrameLiveExplosive::SetDetailColumns() {
  std::vector<std::string> columns(std::begin(kBaseColumns), std::end(kBaseColumns));
  columns.insert(columns.end(), FParamNames.begin(), FParamNames.end());
  FChunks->SetColumns(columns);
}

void TFrameLiveExplosive::DetailRow(TDataObject *chunk, std::vector<std::string> &cells) {
  if (!chunk) return;
  FValues.clear();
  ForEachUserParam(chunk->Node(), [this](const std::string &, const std::string &value) { FValues.push_back(value); });
  // A chunk with more values than the explosive task has names is logged, not refused. With two
  // names there are seven columns; a third value makes an eight-entry row, and the copy below
  // drops the last entry when only seven cells are given.
  if (FValues.size() > FParamNames.size())
    Dbg().Log(Fmt("Found %d Values for %d Names", static_cast<int>(FValues.size()),
                  static_cast<int>(FParamNames.size())));
  std::vector<std::string> row = {chunk->Str("NAME"), chunk->Str("STATE"), chunk->Str("HOSTNAME"),
                                  chunk->Str("STARTDT"), chunk->Str("ENDDT")};
  row.insert(row.end(), FValues.begin(), FValues.end());
  const size_t n = std::min(row.size(), cells.size());
  for (size_t i = 0; i < n; ++i) cells[i] = row[i];
}

void TFrameLiveExplosive::SummaryRow(TDataObject *chunk, std::vector<std::string> &cells) {
  if (!chunk || cells.size() < 2) return;
  // The first cell carries the glyph's number as text, under the column without a caption.
  cells[0] = std::to_string(GlyphIndex(chunk->Int("STATE", 0)));
  cells[1] = chunk->Str("NAME");
}

void TFrameLiveExplosive::ShowDetails() {
  FDetails = true;
  // Columns and callback are changed together before the reload, because DetailRow and SummaryRow
  // put different things into the same cell positions.
  SetDetailColumns();
  FChunks->SetCellCallback([this](TDataObject *item, std::vector<std::string> &cells) { DetailRow(item, cells); });
  FChunks->Reload();
  FChunks->TheList()->RefreshItem();
  if (BToggle) BToggle->setDefaultAction(A_ShowSummary);
}

void TFrameLiveExplosive::ShowSummary() {
  FDetails = false;
  FChunks->SetColumns({"", "Name"});
  FChunks->SetCellCallback([this](TDataObject *item, std::vector<std::string> &cells) { SummaryRow(item, cells); });
  FChunks->Reload();
  FChunks->TheList()->RefreshItem();
  if (BToggle) BToggle->setDefaultAction(A_ShowDetails);
}

void TFrameLiveExplosive::ResolveTask() {
  // FTask may wrap a node that a merge has replaced, so it is found again by name among the tasks
  // of the list's instance. The first match wins; if there is none, or the instance is gone, FTask
  // stays as it was.
  if (!FTask || FName.empty()) return;
  TDataObjectPtr instance = FChunks->DataObject().Resolve();
  if (!instance) return;
  for (pugi::xml_node t = instance->Node().child("TASKS").first_child(); t; t = t.next_sibling())
    if (t.type() == pugi::node_element && FName == t.attribute("NAME").value()) {
      if (t != FTask->Node())
        if (auto fresh = As<TZQRLiveTask>(instance->Model()->ObjectForNode(t))) FTask = std::move(fresh);
      return;
    }
}

void TFrameLiveExplosive::Refresh() {
  ResolveTask();
  if (!FTask) return;
  // ShowTask replaces FTask, so it is given a separate wrapper that outlives the exchange.
  auto task = As<TZQRLiveTask>(FTask->NewReference());
  ShowTask(task.get());
}

void TFrameLiveExplosive::UpdateCaption() {
  ResolveTask();
  if (!FTask) return;
  const std::string progress = FTask->GetProgressText();
  // An empty progress text leaves the label as it is.
  if (!progress.empty()) FChunks->CountLabel()->setText(QString::fromStdString(progress));
}
