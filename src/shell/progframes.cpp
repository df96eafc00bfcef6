/*
 * Builds the widgets that show a program or black box and write the user's edits back to the
 * model. The frames keep a reference, not a pointer, and resolve it again whenever they display or
 * write, so an element that has gone leaves them empty and disabled. Setting a program on the
 * program frame passes the same element to the nested black box frame and the access grid. Writes
 * are skipped when the value is unchanged and otherwise run inside an undo step. The pop-up puts
 * one revertible step around the whole session and rolls it back on Cancel.
 */
#include "progframes.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprogram.h"
#include "qt/base/fieldgrid.h"
#include "qt/framegrid.h"
#include "qt/spinedit.h"
#include "qt/vdrapplication.h"
#include "qt/widgethelpers.h"

// ---------------------------------------------------------------- black box

TBlackBoxFrame::TBlackBoxFrame(QWidget *parent) : TZQRFrame(parent) {
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(6);
  // Both parameter grids are built alike; only title and tag differ. The group box comes back
  // through the reference argument because resizeEvent() needs it later. The filter sits on the
  // viewport, not the table, since the viewport's width is what the columns have to share.
  auto makeGrid = [this](const QString &title, const QString &tag, QGroupBox *&group) {
    group = new QGroupBox(title, this);
    auto *l = new QVBoxLayout(group);
    l->setContentsMargins(4, 4, 4, 4);
    auto *g = new TFrameGrid(group);
    g->SetGroupTag(tag);
    g->SetColumns({"NAME", "TYPE", "VALUE"}, {"Name", "Type", "Default Value"});
    g->DGrid()->viewport()->installEventFilter(this);
    l->addWidget(g);
    return g;
  };
  FIn = makeGrid("Input Box Parameters", "INBOX", FInGroup);
  FIn->setObjectName("InBoxGrid");
  FOut = makeGrid("Output Box Parameters", "OUTBOX", FOutGroup);
  FOut->setObjectName("OutBoxGrid");
  FDescGroup = new QGroupBox("Description", this);
  auto *dl = new QVBoxLayout(FDescGroup);
  dl->setContentsMargins(4, 4, 4, 4);
  FDesc = new QPlainTextEdit(FDescGroup);
  FDesc->setObjectName("MemoDesc");
  FDesc->setFixedHeight(60);
  FDesc->installEventFilter(this);
  dl->addWidget(FDesc);
  grid->addWidget(FInGroup, 0, 0);
  grid->addWidget(FOutGroup, 0, 1);
  grid->addWidget(FDescGroup, 1, 0, 1, 2);
  grid->setRowStretch(0, 1);
  // With no box set yet this leaves the grids and the memo disabled.
  Display();
}

// The frame moves to the box's model before the grids get their owner. With null the reference and
// the grids are cleared, but the frame stays attached to its current model.
void TBlackBoxFrame::SetBlackBox(const TDataObject *box) {
  FBox.Set(box);
  if (box && box->Model()) SetModel(box->Model());
  FIn->SetOwnerObject(box);
  FOut->SetOwnerObject(box);
  Display();
}

// Fills in the description and switches the three editors on or off. The grids get their owner in
// SetBlackBox(), so their rows are not touched here.
void TBlackBoxFrame::Display() {
  TDataObjectPtr box = FBox.Resolve();
  bool has = static_cast<bool>(box);
  FIn->setEnabled(has);
  FOut->setEnabled(has);
  FDesc->setEnabled(has);
  FDesc->setPlainText(has ? QString::fromStdString(box->Str("DESC")) : QString());
}

void TBlackBoxFrame::OnModelRefresh(TDataObject *object) {
  // A null object stands for a change of the whole document. Otherwise the frame redraws if it is
  // unbound or if the changed object is its own box, so edits elsewhere do not reset the memo's
  // text and cursor.
  if (!object || FBox.Empty() || (dynamic_cast<TZQRBlackBox *>(object) && FBox.Is(object))) Display();
}

// Runs when the memo loses focus, so a whole editing session in the memo becomes one undo step
// rather than one per key.
void TBlackBoxFrame::WriteDescription() {
  if (Notifying()) return;
  auto box = FBox.ResolveAs<TZQRNamedObject>();
  if (!box) return;
  std::string text = FDesc->toPlainText().toStdString();
  // Leaving the memo without a change must not put an empty step on the undo list.
  if (text == box->GetDescText()) return;
  TUndoStep step(box->Model());
  box->SetDescText(text);
}

bool TBlackBoxFrame::eventFilter(QObject *watched, QEvent *event) {
  // The event is still passed on below, as the memo needs its own focus handling.
  if (watched == FDesc && event->type() == QEvent::FocusOut) Guarded([this] { WriteDescription(); })();
  if (event->type() == QEvent::Resize)
    for (TFrameGrid *grid : {FIn, FOut}) {
      QTableView *view = grid->DGrid();
      if (watched != view->viewport()) continue;
      // Name, type and value share the width.
      int w = view->viewport()->width();
      // A viewport 300 wide gives columns of 85, 85 and 100, which leaves 30 free. At 90 the first
      // two would get 15 and are held at 20.
      view->setColumnWidth(0, std::max(20, w / 3 - 15));
      view->setColumnWidth(1, std::max(20, w / 3 - 15));
      view->setColumnWidth(2, std::max(20, w / 3));
    }
  return TZQRFrame::eventFilter(watched, event);
}

void TBlackBoxFrame::resizeEvent(QResizeEvent *event) {
  TZQRFrame::resizeEvent(event);
  // The 3 is half of the grid's spacing of 6: at a width of 400 the input group gets 197, and 197
  // + 6 leaves 197 for the output group.
  FInGroup->setFixedWidth(std::max(60, width() / 2 - 3));
}

// ---------------------------------------------------------------- restart

TFrameRestart::TFrameRestart(QWidget *parent) : QWidget(parent) {
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  FGroup = new QGroupBox("Restart on Failure:", this);
  FGroup->setObjectName("RadioGroup1");
  auto *g = new QGridLayout(FGroup);
  FButtons = new QButtonGroup(this);
  const char *items[] = {"not-restartable", "unlimited times", "restart times:"};
  for (int i = 0; i < 3; ++i) {
    auto *b = new QRadioButton(items[i], FGroup);
    // The row index becomes the button's id, and Choose() and Choice() work with these ids as the
    // rs choices. The order of the captions therefore has to agree with those constants.
    FButtons->addButton(b, i);
    g->addWidget(b, i, 0);
  }
  FTimes = new TIntSpinEdit(FGroup);
  FTimes->setObjectName("ETimes");
  // Zero and negative numbers have meanings of their own as restart values, so the count starts at
  // 1.
  FTimes->SetMinValue(1);
  FTimes->SetValue(1);
  g->addWidget(FTimes, 2, 1);
  l->addWidget(FGroup);
  // idClicked comes from user clicks and not from setChecked(), so Choose() does not call itself
  // through this connection.
  connect(FButtons, &QButtonGroup::idClicked, this, [this](int id) { Choose(id); });
  Choose(rsNotRestartable);
}

QRadioButton *TFrameRestart::Item(int choice) const { return qobject_cast<QRadioButton *>(FButtons->button(choice)); }

int TFrameRestart::Choice() const { return FButtons->checkedId(); }

// Also used for clicks, where the button is already checked and only the count field has to
// follow. The count can be edited just for the third choice.
void TFrameRestart::Choose(int choice) {
  if (QAbstractButton *b = FButtons->button(choice)) b->setChecked(true);
  FTimes->setEnabled(choice == rsTimes);
}

// A value of 5 puts 5 into the count field before the choice is made. For 0 or -1 the field keeps
// its earlier number, ready if the user switches back to counting. The current choice is passed
// along as the one to keep for a value that selects none.
void TFrameRestart::SetRestart(int value) {
  if (value > 0) FTimes->SetValue(value);
  Choose(RestartChoiceFor(value, Choice()));
}

int TFrameRestart::GetRestart() const { return RestartValueOf(Choice(), FTimes->Value()); }

TFormRestart::TFormRestart(QWidget *parent) : TFormAbstractModal(parent) {
  setObjectName("FormRestart");
  setWindowTitle("Edit Restart");
  FFrame = new TFrameRestart(this);
  FFrame->setObjectName("FrameRestart1");
  Content()->addWidget(FFrame);
}

// Cancel hands back the given value, so a caller that compares old and new sees no change.
int TFormRestart::Execute(int value) {
  FFrame->SetRestart(value);
  return ExecuteModal() ? FFrame->GetRestart() : value;
}

// ---------------------------------------------------------------- program

TProgFrame::TProgFrame(QWidget *parent) : TZQRFrame(parent) {
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(4, 4, 4, 4);
  auto *top = new QHBoxLayout;
  auto *nameLabel = new QLabel("Name:", this);
  FName = new QLineEdit(this);
  FName->setObjectName("EProgName");
  nameLabel->setBuddy(FName);
  InstallIdentKeyFilter(FName);
  auto *restartLabel = new QLabel("Restart:", this);
  FRestart = new QLineEdit(this);
  FRestart->setObjectName("ERestart");
  // The field shows the policy as text and cannot be typed in; a left click opens the dialog
  // through eventFilter().
  FRestart->setReadOnly(true);
  FRestart->setCursor(Qt::PointingHandCursor);
  FRestart->installEventFilter(this);
  restartLabel->setBuddy(FRestart);
  top->addWidget(nameLabel);
  top->addWidget(FName, 2);
  top->addSpacing(8);
  top->addWidget(restartLabel);
  top->addWidget(FRestart, 1);
  l->addLayout(top);
  FBlackBox = new TBlackBoxFrame(this);
  FBlackBox->setObjectName("BlackBoxFrame1");
  l->addWidget(FBlackBox, 3);
  auto *access = new QGroupBox("Access Methods", this);
  auto *al = new QVBoxLayout(access);
  al->setContentsMargins(4, 4, 4, 4);
  FAccess = new TFrameGrid(access);
  FAccess->setObjectName("AccessGrid");
  FAccess->SetGroupTag("ACCESS");
  FAccess->SetColumns({"RES", "SYS", "CMD"}, {"Resource", "System", "Command"});
  FAccess->GetChoices(1) = QStringList({"SOAP", "ECHO", "BPEL", "JAVASCRIPT", "Kelda", "WSCAF"});
  FAccess->DGrid()->setColumnWidth(0, 64);
  FAccess->DGrid()->setColumnWidth(1, 64);
  FAccess->DGrid()->setColumnWidth(2, 336);
  FAccess->DGrid()->viewport()->installEventFilter(this);
  // A double click on the command column, index 2, has the program update its command parameters
  // as one undo step. Without an options object the overwrite flag is false. The model changes
  // behind the grid, hence the repaint.
  FAccess->OnDoubleClick = [this](TFrameGrid *, int column, int) {
    if (column != 2) return;
    auto program = FProgram.ResolveAs<TZQRProgram>();
    if (!program) return;
    TOptionsDataObject *options = GetOptions();
    TUndoStep step(program->Model());
    program->UpdateCommandParams(options && options->GetOverwriteAccessArgs());
    FAccess->DGrid()->viewport()->update();
  };
  al->addWidget(FAccess);
  l->addWidget(access, 2);
  connect(FName, &QLineEdit::editingFinished, this, Guarded([this] { CommitName(); }));
  Display();
}

// Order matters: the reference and model are set first, then the nested frame and the grid, and
// Display() last for the name and restart fields. Null shows the placeholder name and disables the
// fields.
void TProgFrame::SetProgram(const TDataObject *program) {
  FProgram.Set(program);
  if (program && program->Model()) SetModel(program->Model());
  FBlackBox->SetBlackBox(program);
  FAccess->SetOwnerObject(program);
  Display();
}

void TProgFrame::Display() {
  auto program = FProgram.ResolveAs<TZQRProgram>();
  bool has = static_cast<bool>(program);
  FName->setText(has ? QString::fromStdString(program->GetName()) : QString("<NewProgram>"));
  FRestart->setText(has ? QString::fromStdString(program->GetRestartText()) : QString());
  FName->setEnabled(has);
  FRestart->setEnabled(has);
  FAccess->setEnabled(has);
}

void TProgFrame::OnModelRefresh(TDataObject *) {
  // Also after the program left the document: the frame then shows none.
  Display();
}

void TProgFrame::CommitName() {
  // The rename rewrites references to the old name, so it runs once the
  // edit is finished and never with an empty name.
  if (Notifying()) return;
  auto program = FProgram.ResolveAs<TZQRProgram>();
  if (!program) return;
  std::string name = FName->text().toStdString();
  if (name.empty()) {
    // An empty name is refused by putting the current one back into the field.
    FName->setText(QString::fromStdString(program->GetName()));
    return;
  }
  // editingFinished also arrives when the field merely loses focus, so an unchanged name ends here
  // without an undo step.
  if (name == program->GetName()) return;
  TUndoStep step(program->Model());
  program->SetName(name);
}

// Created on first use and then reused. The frame owns the dialog as its parent, and the QPointer
// turns null if the dialog is deleted earlier, which makes the next call build a new one.
TFormRestart *TProgFrame::RestartDialog() {
  if (!FRestartDialog) FRestartDialog = new TFormRestart(this);
  return FRestartDialog;
}

// The program is resolved twice, before and after the dialog, because the modal loop lets other
// events change the document. The second result is the one written to.
void TProgFrame::EditRestart() {
  auto program = FProgram.ResolveAs<TZQRProgram>();
  if (!program || !FRestart->isEnabled()) return;
  int value = RestartDialog()->Execute(program->GetRestart());
  // The dialog may have outlived the document it was opened on.
  program = FProgram.ResolveAs<TZQRProgram>();
  if (!program) return;
  // After Cancel the value equals the old one, so no undo step is opened.
  if (value != program->GetRestart()) {
    TUndoStep step(program->Model());
    program->SetRestart(value);
  }
  FRestart->setText(QString::fromStdString(program->GetRestartText()));
}

bool TProgFrame::eventFilter(QObject *watched, QEvent *event) {
  // Returning true keeps the click from the line edit, which has nothing left to do with it once
  // the dialog has closed.
  if (watched == FRestart && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    Guarded([this] { EditRestart(); })();
    return true;
  }
  if (watched == FAccess->DGrid()->viewport() && event->type() == QEvent::Resize) FitCommandColumn();
  return TZQRFrame::eventFilter(watched, event);
}

// The command column takes what the first two leave. With both at 64, a viewport of 500 gives 500
// - 64 - 64 - 15 = 357; in a narrow window it stays at 60 and the table scrolls.
void TProgFrame::FitCommandColumn() {
  QTableView *view = FAccess->DGrid();
  int w = view->viewport()->width() - view->columnWidth(0) - view->columnWidth(1) - 15;
  view->setColumnWidth(2, std::max(60, w));
}

// ---------------------------------------------------------------- program pop-up

TProgPopup::TProgPopup(QWidget *parent) : TFormAbstractModal(parent) {
  setObjectName("ProgPopup");
  setWindowTitle("Edit Program");
  FFrame = new TProgFrame(this);
  FFrame->setObjectName("ProgFrame1");
  Content()->addWidget(FFrame);
  resize(640, 480);
}

bool TProgPopup::EditProgram(const TDataObject *program) { return Run(program, true); }

bool TProgPopup::ViewProgram(const TDataObject *program) { return Run(program, false); }

// Shared by editing and viewing. A null program, or one without a model, returns false before a
// dialog appears.
bool TProgPopup::Run(const TDataObject *program, bool canCancel) {
  if (!program || !program->Model()) return false;
  TDataModel *model = program->Model();
  // The model could be destroyed while the modal loop runs. The weak token tells this afterwards
  // without touching the model.
  std::weak_ptr<void> life = model->LifeToken();
  FFrame->SetModel(model);
  // Read before the first edit, since it is the state that Cancel has to restore.
  const bool wasModified = model->GetModified();
  model->BeginUpdate();
  // The dialog's edits are one undo step, or none when it is cancelled.
  TUndoStep step(model, TUndoStep::Revertible);
  FFrame->SetProgram(program);
  BitBtn2()->setEnabled(canCancel);
  bool ok = ExecuteModal();
  // The pop-up can be used again, so a Cancel button disabled for viewing must be enabled for the
  // next run.
  BitBtn2()->setEnabled(true);
  // From here on the raw model pointer is used again, which is allowed only while the model lives.
  if (life.expired()) return ok;
  if (!ok) {
    // Taken back: the document is as it was, changed mark included.
    step.Rollback();
    model->SetModified(wasModified);
  }
  // The frame lets go of the program before the update ends and listeners are told. It keeps its
  // model until after the notice, because SetProgram() with null does not detach it.
  FFrame->SetProgram(nullptr);
  model->EndUpdate(false);
  // Whatever the dialog changed (or the undo replaced), everyone showing the
  // document looks its elements up again.
  model->Notify(ntChanged, nullptr);
  FFrame->SetModel(nullptr);
  return ok;
}
