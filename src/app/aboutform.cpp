/*
 * Builds a frameless box from three painted pictures, a version label and a feedback label, and
 * serves both as splash screen and as modal dialog. The constructor makes all the widgets and ends
 * in FormCreate, which places the box and calls ApplyEdition. That method just shows, hides and
 * moves what already exists, so it can run again when the setting has changed. Presses on the
 * pictures and the feedback label arrive through eventFilter, other presses through
 * mousePressEvent.
 */
#include "aboutform.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "client/frames/consoleframe.h"
#include "model/base/urlopener.h"
#include "model/settings/options_data.h"
#include "qt/modalrunner.h"
#include "qt/vdrapplication.h"
#include "shell/formxml.h"

const char *const VindraVersion = "v1.72 20050106";
const char *const FeedbackAddress = "feedback@korvalde.example.org";

namespace {
// The edition's picture: its name on a dark gradient.
QPixmap EditionPicture(const QString &name, const QString &line, QSize size, QColor accent) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor(0, 0, 0));
  g.setColorAt(1, accent.darker(300));
  // A new pixmap starts with undefined pixels, so the gradient has to cover all of it before the
  // rest is drawn.
  p.fillRect(pixmap.rect(), g);
  p.setPen(QPen(accent, 3));
  for (int i = 0; i < 4; ++i) {
    // Four circles of radius 9 stand 30 apart: at width 484 their centres are at x 334, 364, 394
    // and 424. Each joining line runs from the right edge of the circle before (x - 30 + 9) to the
    // left edge of this one (x - 9).
    const int x = size.width() - 150 + i * 30;
    p.drawEllipse(QPoint(x, 38), 9, 9);
    if (i > 0) p.drawLine(x - 21, 38, x - 9, 38);
  }
  QFont big("Liberation Sans");
  big.setPixelSize(42);
  big.setBold(true);
  p.setFont(big);
  p.setPen(Qt::white);
  p.drawText(QRect(16, 14, size.width() - 32, 56), Qt::AlignLeft | Qt::AlignVCenter, name);
  QFont small("Liberation Sans");
  small.setPixelSize(13);
  p.setFont(small);
  p.setPen(accent.lighter(150));
  p.drawText(QRect(18, 70, size.width() - 36, 24), Qt::AlignLeft | Qt::AlignVCenter, line);
  return pixmap;
}
} // namespace

TFormAbout::TFormAbout(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint) {
  setObjectName("FormAbout");
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  auto picture = [this](const char *name, const QPixmap &pixmap) {
    auto *label = new QLabel(this);
    label->setObjectName(name);
    label->setPixmap(pixmap);
    label->move(0, 0);
    label->resize(pixmap.size());
    // QLabel has no clicked signal, so the presses are caught in eventFilter.
    label->installEventFilter(this);
    label->setCursor(Qt::PointingHandCursor);
    return label;
  };
  FImage1 = picture("Image1", EditionPicture("Korvalde", "process support workbench", {484, 138}, QColor(90, 150, 220)));
  FImage2 = picture("Image2", EditionPicture("Korvalde", "", {484, 138}, QColor(120, 120, 120)));
  FImage3 = picture("Image3", EditionPicture("Kelda", "Vindra process workbench", {422, 157}, QColor(230, 160, 40)));
  FImage2->hide();
  FImage3->hide();
  FLabel1 = new QLabel(VindraVersion, this);
  FLabel1->setObjectName("Label1");
  FLabel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FLabel1->setAttribute(Qt::WA_TranslucentBackground);
  FLabel1->setStyleSheet("color: white; background: transparent;");
  FLabel1->adjustSize();
  FLabel2 = new QLabel("Send feedback", this);
  FLabel2->setObjectName("Label2");
  FLabel2->setStyleSheet("color: #9cc3ff; background: transparent; text-decoration: underline;");
  FLabel2->setCursor(Qt::PointingHandCursor);
  FLabel2->installEventFilter(this);
  FLabel2->adjustSize();
  FormCreate();
}

void TFormAbout::FormCreate() {
  // Beside the console window, where the program's first window stood.
  if (QWidget *console = TConsoleWindow::Find()) {
    // For a maximised console the normal geometry is the place it returns to; the current geometry
    // serves when there is none.
    const QRect normal = console->normalGeometry().isValid() ? console->normalGeometry() : console->geometry();
    move(normal.left() + 32, normal.top() + 32);
  }
  ApplyEdition();
}

void TFormAbout::ApplyEdition() {
  FLabel1->setText(VindraVersion);
  FLabel1->adjustSize();
  if (GetOptions()->GetVDREnabled()) {
    setWindowTitle("About Kelda");
    FImage1->hide();
    FImage3->show();
    FLabel1->move(15, 115);
    FLabel2->move(76, 136);
    setFixedSize(422, 157);
  } else {
    setWindowTitle("About Korvalde");
    FImage1->show();
    FImage2->hide();
    FImage3->hide();
    // The top stays where the other layout put it.
    FLabel1->move(384, FLabel1->y());
    setFixedSize(484, 138);
    FLabel2->move(112, 112);
  }
  // The pictures cover the box from its top left corner and are siblings of the labels, so the
  // labels must be stacked above them to be seen.
  FLabel1->raise();
  FLabel2->raise();
}

void TFormAbout::ShowSplash() {
  show();
  raise();
  repaint();
  // The splash appears before the event loop runs, so pending paint events are handled here. User
  // input is held back, so a click cannot close the box at this point.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormAbout::ShowAbout() {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // Applied again before the dialog opens, because the edition may have changed since the splash.
  ApplyEdition();
  ExecModal(*this);
}

void TFormAbout::Image1Click() {
  GetUrlOpener()->OpenUrl(EditionHomepage());
  close();
}

void TFormAbout::Label2Click() {
  GetUrlOpener()->OpenUrl(std::string("mailto:") + FeedbackAddress + "?subject=Korvalde");
  close();
}

void TFormAbout::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) close();
  QDialog::mousePressEvent(event);
}

bool TFormAbout::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == FLabel2) {
      Guarded([this] { Label2Click(); })();
      // Taking the press here keeps it from travelling on to mousePressEvent of the box. Unlike
      // there, the button pressed makes no difference.
      return true;
    }
    if (watched == FImage1 || watched == FImage2 || watched == FImage3) {
      Guarded([this] { Image1Click(); })();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
