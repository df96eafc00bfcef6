/*
 * Shows the views of one process as a grid of thumbnails and lets the user open, add, rename and
 * delete them. The process and the current view are kept as OIDs and looked up in the model at
 * each use, so no object pointer is held between calls. SetProcess fills the grid through Reload;
 * a change of the current thumbnail runs through CurrentChanged to Display, which refreshes the
 * name box and the action states. Edits go to the model inside an undo step, and the model's
 * notices then update the grid. UpdateActions does nothing until CreateActions has run.
 */
#include "shell/frameview.h"

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QVBoxLayout>

#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "qt/appev.h"
#include "qt/elementref.h"
#include "qt/toolbaroverflow.h"
#include "qt/vdrapplication.h"

namespace {

const int kOIDRole = Qt::UserRole + 1;

// The thumbnail: a white sheet with a black border inside the cell.
QIcon ViewThumbnail() {
  // Drawn on the first call and then shared by all items; a QPixmap needs a running GUI
  // application, so it cannot be built during static initialization.
  static QIcon icon;
  if (icon.isNull()) {
    // 128 - 16 = 112, the same size CreateActions sets as the icon size, so the sheet is shown
    // unscaled.
    const int side = TFrameView::CellWidth - 16;
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // A one-pixel pen draws the right and bottom edges at x + width and y + height; with 111 they
    // land on the last pixels, with 112 they would be cut off.
    p.drawRect(0, 0, side - 1, side - 1);
    icon = QIcon(pm);
  }
  return icon;
}

} // namespace

TFrameView::TFrameView(QWidget *parent) : TZQRFrame(parent) {
  setObjectName("FrameView");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  InstallToolBarOverflow(ToolBar);
  layout->addWidget(ToolBar);
  FrameThumbGrid1 = new QListWidget(this);
  FrameThumbGrid1->setObjectName("FrameThumbGrid1");
  FrameThumbGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(FrameThumbGrid1, 1);
  // Starts disabled and in no layout: CreateActions puts it on the toolbar, Display enables it for
  // a data-flow view.
  EViewName = new QLineEdit(this);
  EViewName->setObjectName("EViewName");
  EViewName->setEnabled(false);

  connect(FrameThumbGrid1, &QListWidget::currentItemChanged, this,
          Guarded([this](QListWidgetItem *now, QListWidgetItem *) { CurrentChanged(now); }));
  connect(FrameThumbGrid1, &QListWidget::itemActivated, this, Guarded([this](QListWidgetItem *) {
            if (OnDisplay && GetCurrentView()) OnDisplay(this);
          }));
  connect(EViewName, &QLineEdit::editingFinished, this, Guarded([this] { NameFinished(); }));
}

TFrameView::~TFrameView() {
  // The grid goes after this frame: its last signals find no one.
  FrameThumbGrid1->disconnect(this);
}

void TFrameView::CreateActions() {
  // A second call must not double the toolbar or the update handler.
  if (A_Display) return;
  auto add = [this](const char *name, const char *caption, std::function<void()> run) {
    TFrameActionDef def;
    def.Name = QString::fromLatin1(name);
    def.Caption = QString::fromLatin1(caption);
    def.Execute = std::move(run);
    return AddFrameAction(def);
  };
  A_Display = add("A_Display", "Display", [this] {
    if (OnDisplay && GetCurrentView()) OnDisplay(this);
  });
  A_AddView = add("A_AddView", "Add View", [this] {
    // The grid is not touched here; the new thumbnail comes through OnObjectAdded.
    TUndoStep step(Model());
    if (auto process = GetProcess()) ZQRDataFactory().AddView(process.get());
  });
  A_DeleteView = add("A_DeleteView", "Delete View", [this] { DeleteCurrent(); });
  ToolBar->addAction(A_Display);
  ToolBar->addAction(A_AddView);
  ToolBar->addAction(A_DeleteView);
  // The toolbar makes a button only when its action is added, so the names are given afterwards.
  ToolBar->widgetForAction(A_Display)->setObjectName("BGo");
  ToolBar->widgetForAction(A_AddView)->setObjectName("BAdd");
  ToolBar->widgetForAction(A_DeleteView)->setObjectName("BDelete");
  ToolBar->addSeparator();
  ToolBar->addWidget(new QLabel("Name:", ToolBar));
  ToolBar->addWidget(EViewName);
  // Thumbnails: cell width 128, font size 10, thumbnail height 128.
  FrameThumbGrid1->setViewMode(QListView::IconMode);
  FrameThumbGrid1->setResizeMode(QListView::Adjust);
  FrameThumbGrid1->setMovement(QListView::Static);
  FrameThumbGrid1->setWrapping(true);
  FrameThumbGrid1->setIconSize(QSize(CellWidth - 16, CellWidth - 16));
  // Each cell is 128 wide and 128 + 24 = 152 high; the icon takes 112 of the height and leaves 40
  // for the caption and spacing.
  FrameThumbGrid1->setGridSize(QSize(CellWidth, ThumbHeight + 24));
  QFont font = FrameThumbGrid1->font();
  font.setPointSize(10);
  FrameThumbGrid1->setFont(font);
  if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(this, [this] { UpdateActions(); });
  UpdateActions();
}

void TFrameView::UpdateActions() {
  if (!A_Display) return;
  auto view = GetCurrentView();
  A_Display->setEnabled(view != nullptr);
  // Only a current data-flow view can go; without a view there is nothing to delete.
  A_DeleteView->setEnabled(view && view->IsDataFlow());
  A_AddView->setEnabled(GetProcess() != nullptr);
}

void TFrameView::SetProcess(TZQRProcess *process) {
  // Without a process the former model stays set; the list becomes empty because the process no
  // longer resolves.
  FProcessOID = OIDOfObject(process);
  if (process) SetModel(process->Model());
  Reload();
}

std::unique_ptr<TZQRProcess> TFrameView::GetProcess() const { return ResolveOID<TZQRProcess>(Model(), FProcessOID); }

std::unique_ptr<TZQRView> TFrameView::GetCurrentView() const { return ResolveOID<TZQRView>(Model(), FViewOID); }

// Rebuilds the list and keeps the current view by its OID, so a rename or a new order does not
// lose it. If that view is gone or skipped, no thumbnail is made current and the name box is
// cleared.
void TFrameView::Reload(const std::string &skipOID) {
  const std::string keep = FViewOID;
  {
    // Clearing the grid and setting the current item both emit currentItemChanged; the flag makes
    // CurrentChanged ignore these half-built states. The destructor lowers it even when an
    // exception leaves the block.
    struct TFlag {
      bool &F;
      explicit TFlag(bool &f) : F(f) { F = true; }
      ~TFlag() { F = false; }
    } loading(FLoading);
    FrameThumbGrid1->clear();
    FViewOID.clear();
    if (auto process = GetProcess()) {
      TZQRNamedNodes names;
      ZQRCheckerFacade().CollectChildNamesWithNodes(process.get(), "VIEWS", "VIEW", names);
      for (const auto &[name, node] : names) {
        const std::string oid = GetStrAttr(node, "OID");
        if (oid == skipOID) continue;
        // Passing the grid to the constructor inserts the item and makes the grid its owner.
        auto *item = new QListWidgetItem(ViewThumbnail(), QString::fromStdString(name), FrameThumbGrid1);
        item->setData(kOIDRole, QString::fromStdString(oid));
        if (oid == keep) FrameThumbGrid1->setCurrentItem(item);
      }
    }
  }
  // Called by hand once for the finished list; the flag must be down by now, or this call would
  // return at once too.
  CurrentChanged(FrameThumbGrid1->currentItem());
}

void TFrameView::CurrentChanged(QListWidgetItem *item) {
  if (FLoading) return;
  FViewOID = item ? item->data(kOIDRole).toString().toStdString() : std::string();
  Display();
}

void TFrameView::Display() {
  auto view = GetCurrentView();
  EViewName->setText(view ? QString::fromStdString(view->GetName()) : QString());
  // NameFinished acts only on a modified box, so a name merely shown is never taken for an edit.
  EViewName->setModified(false);
  EViewName->setEnabled(view && view->IsDataFlow());
  UpdateActions();
}

void TFrameView::SelectView(TZQRView *view) {
  // The match is by caption, so among equal names the first thumbnail wins. FViewOID is not set
  // here: it follows from the grid's change signal.
  if (!view || !view->Valid() || view->GetOID() == FViewOID) return;
  const QString name = QString::fromStdString(view->GetName());
  for (int i = 0; i < FrameThumbGrid1->count(); ++i)
    if (FrameThumbGrid1->item(i)->text() == name) {
      FrameThumbGrid1->setCurrentRow(i);
      return;
    }
}

void TFrameView::NameFinished() {
  if (Notifying() || !EViewName->isModified()) return;
  // editingFinished can come twice for one edit, on Return and again when the focus leaves;
  // lowering the mark first makes the second one do nothing.
  EViewName->setModified(false);
  auto view = GetCurrentView();
  const std::string name = EViewName->text().toStdString();
  // "ControlFlow" marks the control-flow view: never given by this edit.
  if (view && view->IsDataFlow() && !name.empty() && !IsControlFlowViewName(name) && name != view->GetName()) {
    TUndoStep step(Model());
    view->SetName(name);
  }
  // Also runs after a refused name, so an empty entry, for instance, gives way to the stored name.
  Display();
}

void TFrameView::DeleteCurrent() {
  auto view = GetCurrentView();
  // Tested here as well as in UpdateActions, since the action's state may lag behind the model.
  if (!view || !view->IsDataFlow() || !Model()) return;
  {
    TUndoStep step(Model());
    Model()->DeleteObject(view.get());
  }
  // From here until another thumbnail becomes current, the name box is empty and "Display" and
  // "Delete View" are disabled.
  FViewOID.clear();
  Display();
  if (OnListChanged) OnListChanged(this);
}

void TFrameView::OnModelRefresh(TDataObject *object) {
  // No object means that no single change can be singled out, so the whole list is read again.
  if (!object) return Reload();
  // Only the caption is changed in place, which keeps selection and scroll position. The name box
  // is left alone while it has the focus, so that half-typed text is not overwritten.
  if (auto *view = dynamic_cast<TZQRView *>(object)) {
    const QString oid = QString::fromStdString(view->GetOID());
    for (int i = 0; i < FrameThumbGrid1->count(); ++i)
      if (FrameThumbGrid1->item(i)->data(kOIDRole).toString() == oid)
        FrameThumbGrid1->item(i)->setText(QString::fromStdString(view->GetName()));
    if (view->GetOID() == FViewOID && !EViewName->hasFocus()) Display();
  }
}

void TFrameView::OnObjectRemoved(TDataObject *object) {
  // Announced before it goes: the list is read without it.
  if (dynamic_cast<TZQRView *>(object)) Reload(object->GetOID());
}

void TFrameView::OnObjectAdded(TDataObject *object) {
  if (dynamic_cast<TZQRView *>(object)) Reload();
}
