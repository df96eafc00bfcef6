/*
 * Binds an edit and two buttons to a TSpinModel, which holds the text, range and precision. Typing
 * and clicks are passed to the model, and its OnChanged callback comes back through ShowModel,
 * which rewrites the edit and the button states before outside listeners hear of it. FShowing
 * marks that rewrite so it is not taken for user input. Key presses and focus changes of the edit
 * pass through eventFilter, which steps, finishes or refuses them.
 */
#include "spinedit.h"

#include <cmath>
#include <limits>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "qt/vdrapplication.h"

TCpSpinEdit::TCpSpinEdit(QWidget *parent) : QWidget(parent) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  auto *panel2 = new QWidget(this);
  panel2->setObjectName("Panel2");
  auto *editLayout = new QHBoxLayout(panel2);
  editLayout->setContentsMargins(0, 0, 0, 0);
  FEdit = new QLineEdit(panel2);
  FEdit->setObjectName("EValue");
  editLayout->addWidget(FEdit);
  auto *panel1 = new QWidget(this);
  panel1->setObjectName("Panel1");
  auto *buttons = new QVBoxLayout(panel1);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  FUp = new QToolButton(panel1);
  FUp->setObjectName("BUp");
  FUp->setArrowType(Qt::UpArrow);
  FDown = new QToolButton(panel1);
  FDown->setObjectName("BDown");
  FDown->setArrowType(Qt::DownArrow);
  for (QToolButton *b : {FUp, FDown}) {
    b->setAutoRepeat(true);
    // A click on a button leaves the focus in the edit, so stepping does not count as leaving it
    // and finish the editing.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(16, 11);
    buttons->addWidget(b);
  }
  layout->addWidget(panel2, 1);
  layout->addWidget(panel1);
  FEdit->installEventFilter(this);
  connect(FUp, &QToolButton::clicked, this, Guarded([this] { BUpClick(); }));
  connect(FDown, &QToolButton::clicked, this, Guarded([this] { BDownClick(); }));
  // The text is the value, however it was set.
  connect(FEdit, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (!FShowing) FModel.SetText(t.toStdString());
  });
  connect(FEdit, &QLineEdit::textEdited, this, Guarded([this] { EValueChange(FEdit->text()); }));
  FModel.OnChanged = [this] {
    ShowModel();
    if (OnChanged) OnChanged(this);
    emit Changed();
  };
  ShowModel();
}

void TCpSpinEdit::ShowModel() {
  QString text = QString::fromStdString(FModel.Text());
  // Equal text is left alone, since setText would reset the cursor and the edit's undo history.
  if (FEdit->text() != text) {
    FShowing = true;
    FEdit->setText(text);
    FEdit->setCursorPosition(static_cast<int>(text.size()));
    FShowing = false;
  }
  FUp->setEnabled(FModel.UpEnabled());
  FDown->setEnabled(FModel.DownEnabled());
}

void TCpSpinEdit::SetPrecision(int p) { FModel.SetPrecision(p); }
void TCpSpinEdit::SetMinValue(double v) { FModel.SetMinValue(v); }
void TCpSpinEdit::SetMaxValue(double v) { FModel.SetMaxValue(v); }
void TCpSpinEdit::SetValue(double x) { FModel.SetValue(x); }
void TCpSpinEdit::BUpClick() { FModel.StepUp(); }
void TCpSpinEdit::BDownClick() { FModel.StepDown(); }

void TCpSpinEdit::EValueChange(const QString &text) {
  if (FShowing) return;
  if (FModel.TextEdited(text.toStdString())) return;  // clamped and shown
  // Typed on the way to a value: buttons follow what the text says now.
  double v = FModel.GetValue();
  // GetValue does not clamp: with a minimum of 10, a typed 5 turns the up button on and the down
  // button off.
  FUp->setEnabled(v < FModel.MaxValue());
  FDown->setEnabled(v > FModel.MinValue());
}

void TCpSpinEdit::EValueExit() { FModel.EditingFinished(); }

bool TCpSpinEdit::eventFilter(QObject *watched, QEvent *event) {
  if (watched != FEdit) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::FocusOut) {
    // The event still goes on to the edit afterwards, as the base filter lets it through.
    EValueExit();
  } else if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Up) {
      BUpClick();
      return true;
    }
    if (key->key() == Qt::Key_Down) {
      BDownClick();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      EValueExit();
      return false;  // the dialog's default button still sees Enter
    }
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // One refused character drops the whole key press. The range test comes before the cast
    // because the model's check takes a single char.
    for (QChar c : key->text()) {
      if (c.unicode() < 32 || c.unicode() == 127) continue;  // control keys pass
      if (c.unicode() >= 128 || !TSpinModel::KeyAllowed(static_cast<char>(c.unicode()))) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

TFloatSpinEdit::TFloatSpinEdit(QWidget *parent) : TCpSpinEdit(parent) { SetPrecision(2); }

TIntSpinEdit::TIntSpinEdit(QWidget *parent) : TCpSpinEdit(parent) {}

int TIntSpinEdit::Value() const {
  double v = std::nearbyint(GetValue());
  // The limits are compared as doubles before the cast, as converting a double outside the int
  // range is undefined. 3e9 thus reads as 2147483647, while 2.5 rounds to 2 and 3.5 to 4.
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

void SetPortRange(TIntSpinEdit *edit) {
  if (!edit) return;
  edit->SetMaxValue(kMaxPort);
  edit->SetMinValue(kMinPort);
}
