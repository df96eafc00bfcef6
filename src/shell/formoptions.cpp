/*
 * Runs the options dialog over the settings model, either in full or reduced to one page.
 * ExecuteOnPage rebuilds the tree, picks a page and restores the placement; the single-page calls
 * hide the tree instead. Both end in RunModal, which takes a snapshot, loads the pages, and
 * afterwards drops or restores that snapshot. Default writes into the model at once and OK saves
 * the pages before accepting, so the snapshot is what undoes a cancelled run. The shared instance
 * outlives each run, so every run sets up its captions, panel and size afresh.
 */
#include "formoptions.h"

#include <algorithm>
#include <clocale>

#include <QApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <pugixml.hpp>

#include "formxml.h"
#include "model/base/dbg.h"
#include "model/base/uiprompter.h"
#include "model/base/utils.h"
#include "model/settings/options_data.h"
#include "optframes.h"
#include "qt/base/uihelpers.h"
#include "qt/formplacement.h"
#include "qt/modalrunner.h"
#include "qt/vdrapplication.h"

namespace {

// Tree items carry their page number under this role, which links a node to its page whatever its
// position or caption.
constexpr int kPageRole = Qt::UserRole + 1;
constexpr int kFullWidth = 640;
constexpr int kFullHeight = 460;

// The mapping must agree with the page constants, since the constructor casts the opResMgr page to
// its concrete type. Any number without a case gets the UDDI frame, so no entry of FPages stays
// null. The frame has no parent yet; the caller has to give it one.
TOptFrame *NewPageFrame(int page) {
  switch (page) {
  case opResMgr: return new TFrameOptResMgr;
  case opPEC: return new TFrameOptPEC;
  case opView: return new TFrameOptView;
  case opLayoutStretch: return new TFrameLayoutStretch;
  case opLayoutRotate: return new TFrameLayoutRotate;
  case opLayout: return new TFrameOptLayout;
  case opHierarchyAlignment: return new TFrameLayoutHierarchyAlignmentStrategy;
  case opEdgeStraightening: return new TFrameLayoutEdgeStraighteningStrategy;
  case opCptsRemoval: return new TFrameLayoutCptsRemovalStrategy;
  case opDesign: return new TFrameOptDesign;
  case opVDR: return new TFrameOptVDR;
  case opComm: return new TFrameOptComm;
  case opSSL: return new TFrameOptSSL;
  case opZQR: return new TFrameZQROpt;
  case opHistory: return new TFrameOptHistory;
  default: return new TFrameOptUDDI;
  }
}

// A hidden window does not pass layout requests up: renew the cached sizes
// from the widget to its window at once, so that the window's minimum size
// follows the page shown now.
void RenewLayoutsUpFrom(QWidget *w) {
  for (; w; w = w->parentWidget()) {
    if (QLayout *l = w->layout()) l->invalidate();
    w->updateGeometry();
    if (w->isWindow()) {
      // Only the window's layout is activated, once the layouts on the way up have dropped their
      // cached sizes.
      if (QLayout *l = w->layout()) l->activate();
      break;
    }
  }
}

const char *const OptionsFilterName = "Zavro ML";
const char *const OptionsFilterExt = "qvl";

} // namespace

TFormOptions::TFormOptions(QWidget *parent, TOptionsDataModel *model) : QDialog(parent), FGivenModel(model) {
  // The token is held weakly: the dialog does not keep the model alive, it only notices when it is
  // gone.
  if (model) FGivenModelLife = model->LifeToken();
  setObjectName("FormOptions");
  setWindowTitle("Edit Options");
  setSizeGripEnabled(true);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->setSpacing(6);

  FSplitter = new QSplitter(Qt::Horizontal, this);
  FSplitter->setObjectName("Splitter1");
  FSplitter->setChildrenCollapsible(false);
  FPanel1 = new QWidget(FSplitter);
  FPanel1->setObjectName("Panel1");
  auto *panelLayout = new QVBoxLayout(FPanel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  FTree = new QTreeWidget(FPanel1);
  FTree->setObjectName("TreeOpt");
  FTree->setHeaderHidden(true);
  FTree->setRootIsDecorated(true);
  panelLayout->addWidget(FTree);

  FMainPager = new QTabWidget(FSplitter);
  FMainPager->setObjectName("MainPager");
  FTabDesign = new QWidget;
  FTabDesign->setObjectName("TabDesign");
  auto *designLayout = new QVBoxLayout(FTabDesign);
  designLayout->setContentsMargins(0, 0, 0, 0);
  FPager = new QStackedWidget(FTabDesign);
  FPager->setObjectName("OptionsPager");
  designLayout->addWidget(FPager);
  FMainPager->addTab(FTabDesign, "Options");

  // Sheets are added in page order, so a page number is at once the index into FPages and the
  // index in FPager. FitPagerToPage and ActivePage depend on this.
  for (int i = 0; i < kOptPageCount; ++i) {
    const TOptPageInfo &info = OptPageInfo(i);
    auto *sheet = new QWidget;
    sheet->setObjectName(info.TabName);
    auto *sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    TOptFrame *frame = NewPageFrame(i);
    frame->setParent(sheet);
    frame->setObjectName(info.FrameName);
    sheetLayout->addWidget(frame);
    FPages[i] = frame;
    FPager->addWidget(sheet);
  }
  FSplitter->addWidget(FPanel1);
  FSplitter->addWidget(FMainPager);
  // Extra width goes to the pages; the tree keeps its own.
  FSplitter->setStretchFactor(0, 0);
  FSplitter->setStretchFactor(1, 1);
  outer->addWidget(FSplitter, 1);

  auto *buttons = new QHBoxLayout;
  FDefault = new QPushButton("Default", this);
  FDefault->setObjectName("BDefault");
  FOk = new QPushButton("OK", this);
  FOk->setObjectName("BitBtn1");
  FOk->setDefault(true);
  FCancel = new QPushButton("Cancel", this);
  FCancel->setObjectName("BitBtn2");
  buttons->addWidget(FDefault);
  buttons->addStretch(1);
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  outer->addLayout(buttons);

  connect(FTree, &QTreeWidget::currentItemChanged, this,
          Guarded([this](QTreeWidgetItem *item) { TreeOptChange(item); }));
  connect(FDefault, &QPushButton::clicked, this, Guarded([this] { BDefaultClick(); }));
  connect(FOk, &QPushButton::clicked, this, Guarded([this] { OkClick(); }));
  // Cancel, Escape and the close box only reject: the pages are not saved,
  // and the snapshot is put back.
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Returns false when the user cancels; fileName is then empty, not the name it held before.
  static_cast<TFrameOptResMgr *>(FPages[opResMgr])->OnBrowse = [this](std::string &fileName) {
    fileName = PickOpenFile();
    return !fileName.empty();
  };
  FitPagerToPage(0);
  resize(kFullWidth, kFullHeight);
}

TFormOptions::~TFormOptions() = default;

// Once a given model has been freed the answer is null. It does not fall back to the program's
// settings, so a dialog made for one model cannot end up editing another.
TOptionsDataModel *TFormOptions::GetDocument() const {
  if (FGivenModel) return FGivenModelLife.expired() ? nullptr : FGivenModel;
  return GetOptionsModel();
}

TOptFrame *TFormOptions::Page(int page) const {
  return page >= 0 && page < kOptPageCount ? FPages[page] : nullptr;
}

int TFormOptions::ActivePage() const { return FPager->currentIndex(); }

QString TFormOptions::DesignCaption() const { return FMainPager->tabText(0); }

void TFormOptions::SetDesignCaption(const QString &caption) { FMainPager->setTabText(0, caption); }

// Saves without checking the input. OkClick runs CheckInput on the pages first.
bool TFormOptions::ApplyDesign() {
  for (TOptFrame *page : FPages) page->Save();
  return true;
}

// Without a model the pages are bound to null.
void TFormOptions::ShowDesign() {
  TOptionsDataModel *model = GetDocument();
  TOptionsDataObject *options = model ? model->Options() : nullptr;
  for (TOptFrame *page : FPages) page->Bind(options);
}

void TFormOptions::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (FFirstShow) {
    FFirstShow = false;
    AfterFirstShow();
  }
}

void TFormOptions::AfterFirstShow() {
  // Navigation is by the tree only; the pages have no tabs of their own.
  FPager->setCurrentIndex(FPager->currentIndex());
}

// Calls itself for the children, so the tree may have any depth. A null parent makes a root item.
// Every item is owned by its parent or by the tree.
QTreeWidgetItem *TFormOptions::AddTreeNodes(QTreeWidgetItem *parent, const TOptTreeNode &node) {
  auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FTree);
  item->setText(0, OptPageInfo(node.Page).TreeCaption);
  item->setData(0, kPageRole, node.Page);
  for (const TOptTreeNode &child : node.Children) AddTreeNodes(item, child);
  return item;
}

void TFormOptions::BuildPageTree() {
  TOptionsDataModel *model = GetDocument();
  bool vdr = model && model->Options()->GetVDREnabled();
  {
    // Clearing and filling the tree can change the current item, which would reach TreeOptChange
    // and switch the page. The block ends before the widths are measured.
    QSignalBlocker block(FTree);
    FTree->clear();
    for (const TOptTreeNode &node : BuildOptionsPageTree(vdr)) AddTreeNodes(nullptr, node);
    FTree->expandAll();
  }
  // Every caption of the tree fits.
  int widest = 0;
  for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
    int depth = 1;  // the root nodes are indented for their expand mark
    for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent()) ++depth;
    // The text starts after one indentation per level: at depth 2 with an indentation of 20, a
    // caption 100 wide needs 140.
    widest = std::max(widest, FTree->fontMetrics().horizontalAdvance((*it)->text(0)) + depth * FTree->indentation());
  }
  FTree->setMinimumWidth(widest + 2 * FTree->frameWidth() + 16);
  // Undoes what ShowSinglePage does to the panel and the captions, as the same dialog may have run
  // with a single page before.
  FPanel1->show();
  SetDesignCaption("Options");
  setWindowTitle("Edit Options");
}

// Null when the current tree has no node for the page; the tree's content depends on the VDR
// setting.
QTreeWidgetItem *TFormOptions::FindNode(int page) const {
  for (QTreeWidgetItemIterator it(FTree); *it; ++it)
    if ((*it)->data(0, kPageRole).toInt() == page) return *it;
  return nullptr;
}

void TFormOptions::FitPagerToPage(int page) {
  // Only the active page counts for the size of the pager, so that a single
  // page can have a window of its own size.
  for (int i = 0; i < FPager->count(); ++i) {
    // A page with an Ignored policy does not add its size hint to the pager's, so a large hidden
    // page cannot keep the window large.
    QSizePolicy::Policy p = i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored;
    FPager->widget(i)->setSizePolicy(p, p);
  }
  FPager->setCurrentIndex(page);
  // Has to follow the page switch, because it starts at the widget that is current now.
  RenewLayoutsUpFrom(FPager->currentWidget());
}

void TFormOptions::ShowPage(int page) {
  // A number out of range falls back to the first page.
  if (page < 0 || page >= kOptPageCount) page = 0;
  FitPagerToPage(page);
  QTreeWidgetItem *node = FindNode(page);
  // The page is already up, so selecting its node must not call TreeOptChange and do the work
  // again. Without a node the tab caption stays as it was.
  QSignalBlocker block(FTree);
  FTree->setCurrentItem(node);
  if (node) SetDesignCaption(node->text(0));
}

void TFormOptions::TreeOptChange(QTreeWidgetItem *item) {
  // Qt reports a null item when the tree no longer has a current one.
  if (!item) return;
  int page = item->data(0, kPageRole).toInt();
  FitPagerToPage(page);
  SetDesignCaption(item->text(0));
}

// The defaults go into the model at once and the pages are loaded again from it. Edits not yet
// saved are lost from the pages, but Cancel still brings back the state from before the run.
void TFormOptions::BDefaultClick() {
  TOptionsDataModel *model = GetDocument();
  if (!model) return;
  model->Options()->SetDefaults();
  ShowDesign();
}

// All pages are checked before any is saved, so a bad value on a late page does not leave the
// earlier pages stored. Only the first error is reported.
void TFormOptions::OkClick() {
  // A value Save could not store keeps the dialog open on its page.
  for (int i = 0; i < kOptPageCount; ++i) {
    QWidget *field = nullptr;
    std::string error = FPages[i]->CheckInput(&field);
    if (error.empty()) continue;
    // A page that is already up is left alone, so a single-page run keeps its own caption.
    if (FPager->currentIndex() != i) ShowPage(i);
    if (field) {
      field->setFocus();
      if (auto *edit = qobject_cast<QLineEdit *>(field)) edit->selectAll();
    }
    GetUiPrompter()->ShowError(error);
    return;
  }
  // Saving comes before accept, since RunModal drops the snapshot once the dialog was accepted.
  ApplyDesign();
  accept();
}

bool TFormOptions::RunModal() {
  TOptionsDataModel *model = GetDocument();
  if (!model) return false;
  // Taken before the pages are loaded and before Default can change the model, so Restore leads
  // back to the state at opening.
  FSnapshot.Take(*model);
  bool ok = false;
  try {
    ShowDesign();
    ok = ExecModal(*this) == QDialog::Accepted;
  } catch (...) {
    // An exception counts as a cancelled run: the settings are put back before it travels on.
    FSnapshot.Restore();
    throw;
  }
  if (ok)
    FSnapshot.Drop();
  else
    FSnapshot.Restore();
  return ok;
}

bool TFormOptions::Execute() { return ExecuteOnPage(-1); }

// A negative page means the remembered one. The tree has to be built before ShowPage, which looks
// for its node there.
bool TFormOptions::ExecuteOnPage(int page) {
  TOptionsDataModel *model = GetDocument();
  if (!model) return false;
  TOptionsDataObject *options = model->Options();
  BuildPageTree();
  std::vector<TOptTreeNode> tree = BuildOptionsPageTree(options->GetVDREnabled());
  // The page of the last close in this run comes before the stored one: with FLastPage 3 and a
  // stored index of 1, page 3 opens. FLastPage is -1 until a first run has ended.
  if (page < 0) page = FLastPage >= 0 ? FLastPage : options->GetOptionsPageIndex();
  ShowPage(ResolveRememberedPage(tree, page));
  RenewLayoutsUpFrom(FPager->currentWidget());
  // The standard size is set first, so a stored placement loaded next can replace it.
  resize(kFullWidth, kFullHeight);
  LoadFormPlacement(this, options);
  bool ok = RunModal();
  // Remembered after Cancel too, but only in this object.
  FLastPage = ActivePage();
  if (ok) {
    // Written after RunModal has finished, and only on OK, so a cancelled run leaves the stored
    // page and placement untouched.
    options->SetOptionsPageIndex(FLastPage);
    SaveFormPlacement(this, options);
  }
  return ok;
}

// Only prepares the window; the caller still has to call RunModal. A number out of range changes
// nothing. The hidden panel and the changed titles last until BuildPageTree resets them.
void TFormOptions::ShowSinglePage(int page, const QString &title) {
  if (page < 0 || page >= kOptPageCount) return;
  QSize minimum = FPages[page]->minimumSize();
  FitPagerToPage(page);
  FPanel1->hide();
  SetDesignCaption(title);
  setWindowTitle("Layout");
  RenewLayoutsUpFrom(FPager->currentWidget());
  // The window is sized from the page's own minimum, not from the size of the full dialog.
  TOptClientSize size = SinglePageClientSize(minimum.width(), minimum.height());
  resize(size.Width, size.Height);
  Dbg().Log(Fmt("h%d w%d", size.Height, size.Width));
}

// The single-page runs bypass ExecuteOnPage, so they change neither the remembered page nor the
// stored placement.
bool TFormOptions::ExecutePECPage() {
  ShowSinglePage(opPEC, "PEC Startup Options");
  return RunModal();
}

bool TFormOptions::ExecuteStretchPage() {
  ShowSinglePage(opLayoutStretch, "Stretch Factor");
  return RunModal();
}

bool TFormOptions::ExecuteRotatePage() {
  ShowSinglePage(opLayoutRotate, "Rotation Angle");
  return RunModal();
}

// False means that the caller should not go on: the login page was cancelled, or the question was
// not answered with Yes. Without a model there is nothing to complete and the answer is true.
bool TFormOptions::ConfirmCredentials() {
  TOptionsDataModel *model = GetDocument();
  if (!model || !model->Options()->IsPecLoginIncomplete()) return true;
  if (!ExecutePECPage()) return false;
  // Looked up again because a given model may have been freed while the dialog was open. The login
  // is tested again too, as OK does not require it to be complete.
  model = GetDocument();
  if (!model || !model->Options()->IsPecLoginIncomplete()) return true;
  return GetUiPrompter()->Ask(std::string(), "Missing Username or Empty Password. Are you sure you want to continue?",
                              TUiButtons::YesNo, TUiIcon::Warning) == TUiAnswer::Yes;
}

std::string TFormOptions::PickOpenFile(const std::string &filter) {
  TFileDialogOptions o;
  o.Filter = filter.empty() ? FileFilterText(OptionsFilterName, OptionsFilterExt) : filter;
  std::string name;
  // Cancelling gives an empty name, which the browse handler of the constructor reads as a
  // refusal.
  if (!GetUiPrompter()->OpenFile(o, name)) return {};
  return name;
}

void TFormOptions::FinishStartup(const TStartupWindows &windows) {
  // Numbers are read and written with '.', whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  // Each window is optional; a null one is skipped.
  if (windows.LibraryEditor) windows.LibraryEditor->hide();
  if (windows.Splash) windows.Splash->hide();
  TOptionsDataObject *options = GetOptions();
  if (options->GetVDREnabled()) Dbg().Log("Welcome to Vindra v1.72 20050106");
  // The macro packs major and minor into one number: 1230 splits into 1230 / 1000 = 1 and 230 / 10
  // = 23.
  Dbg().Log(Fmt("pugixml %d.%d", PUGIXML_VERSION / 1000, PUGIXML_VERSION % 1000 / 10));
  // The console is found by its window title, so a change of that title must be made here as well.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Vindra Console") w->hide();
  if (windows.InstallHelp) windows.InstallHelp(options->GetHelpFileName());
}

namespace {
// Returns a reference to the owner itself, so that FormOptions can fill it and FreeFormOptions can
// empty it. The static is set up at the first call and creates no widget on its own.
std::unique_ptr<TFormOptions> &GlobalFormOptions() {
  static std::unique_ptr<TFormOptions> form;
  return form;
}
} // namespace

// The first call creates widgets and therefore needs a running QApplication. A call after
// FreeFormOptions would create a new dialog.
TFormOptions *FormOptions() {
  auto &form = GlobalFormOptions();
  if (!form) form = std::make_unique<TFormOptions>();
  return form.get();
}

// The dialog goes first, because its pages may still be bound to the settings object that
// FreeOptions releases.
void FreeFormOptions() {
  GlobalFormOptions().reset();
  FreeOptions();
}

bool ExecuteOptionsDialog(int page) { return FormOptions()->ExecuteOnPage(page); }

void InstallOptionsDialog() {
  // The form that asks is ignored: every document window shares the one dialog, opened on the
  // remembered page.
  TFormXML::SetOptionsDialogRunner([](TFormXML &) { return ExecuteOptionsDialog(); });
}
