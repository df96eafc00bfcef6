/*
 * Shows a name and its value in a read-only text box. PrepareValue measures the text, takes the
 * bounded size from HintClientSize and shifts the window up if needed; ShowValue then runs it
 * modally.
 */
#include "formhint.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

#include "appev.h"
#include "base/uihelpers.h"
#include "modalrunner.h"

TFormHint::TFormHint(QWidget *parent) : QDialog(parent, Qt::Tool) {
  setObjectName("FormHint");
  setWindowTitle("FormHint");
  setMinimumWidth(200);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FValue = new QPlainTextEdit(this);
  FValue->setObjectName("mValue");
  FValue->setReadOnly(true);
  FValue->setFont(QToolTip::font());
  FValue->setFrameShape(QFrame::NoFrame);
  layout->addWidget(FValue);
  // The value window does not outlive the application's focus.
  if (TAppEv *ev = TAppEv::Instance())
    connect(ev, &TAppEv::Deactivated, this, [this] {
      // The dialog may exist while hidden, so only a visible one is rejected.
      if (isVisible()) reject();
    });
}

void TFormHint::PrepareValue(const QString &name, const QString &value) {
  QFontMetricsF fm(FValue->font(), FValue);
  double width = 0;
  const QStringList valueLines = value.split('\n');
  // Only the value's lines set the width; a longer name does not widen the window.
  for (const QString &line : valueLines) width = std::max(width, fm.horizontalAdvance(line));
  FValue->setPlainText(name + "\n" + value);
  // One line is added for the name. An empty value still splits into one empty part, giving two
  // lines, while a ten-line value gives eleven and so turns the scroll bar on.
  int lines = 1 + static_cast<int>(valueLines.size());
  THintSize size = HintClientSize(width, fm.lineSpacing(), lines);
  FValue->setVerticalScrollBarPolicy(size.VerticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  resize(std::max(size.Width, minimumWidth()), size.Height);
  // Not below the bottom of the screen.
  QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    QRect avail = screen->availableGeometry();
    QRect frame = frameGeometry();
    // Runs after the resize, since it needs the new height: a frame ending 60 pixels too low moves
    // up by 60.
    if (frame.bottom() > avail.bottom()) move(x(), y() - (frame.bottom() - avail.bottom()));
  }
}

void TFormHint::ShowValue(const QString &name, const QString &value) {
  PrepareValue(name, value);
  ExecModal(*this);
}
