/*
 * Runs server tasks by hand through four driver objects that CreateDocument makes, the shaker
 * among them, whose live model serves as the window's document. The "Go" button points the
 * drivers' sessions at the typed server and runs the chosen action. Generate, merge, save and
 * delete put their resulting XML into the memo within the click. Shake only connects a service
 * panel to the shaker and starts a timer, whose ticks then do the work.
 */
#include "formtest.h"

#include <charconv>

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "client/frames/pecproxy.h"
#include "client/servicecontrol.h"
#include "client/zavroclient_explosive.h"
#include "client/zavroclient_shaker.h"
#include "client/zavroclient_tasks.h"
#include "model/base/dbg.h"
#include "model/settings/options_data.h"
#include "qt/vdrapplication.h"

namespace {

// A local static exists from its first use, so the finder can be set before any window is made. It
// starts empty and must be tested before it is called.
std::function<TFramePECProxy *()> &PanelFinder() {
  static std::function<TFramePECProxy *()> finder;
  return finder;
}

QString QS(const std::string &text) { return QString::fromStdString(text); }

}  // namespace

void TFormTest::SetServicePanelFinder(std::function<TFramePECProxy *()> finder) { PanelFinder() = std::move(finder); }

TFormTest::TFormTest(QWidget *parent) : TFormXML(parent) {
  setObjectName("FormTest");
  TerminateOnClose = false;
  SetTitle("Test");

  auto *page = new QWidget(this);
  page->setObjectName("PanelTest");
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);

  auto *top = new QHBoxLayout;
  auto *fields = new QGridLayout;
  auto *serverLabel = new QLabel("SERVER:", page);
  FServer = new QLineEdit(QS(DefaultZavroHost), page);
  FServer->setObjectName("ESERVER");
  serverLabel->setBuddy(FServer);
  auto *idLabel = new QLabel("ID:", page);
  FId = new QLineEdit(page);
  FId->setObjectName("EID");
  idLabel->setBuddy(FId);
  fields->addWidget(serverLabel, 0, 0);
  fields->addWidget(FServer, 0, 1);
  fields->addWidget(idLabel, 1, 0);
  fields->addWidget(FId, 1, 1);
  FGo = new QPushButton("Go", page);
  FGo->setObjectName("BGo");
  FGo->setDefault(true);
  fields->addWidget(FGo, 2, 1, Qt::AlignLeft);
  fields->setRowStretch(3, 1);
  top->addLayout(fields, 1);

  FActionBox = new QGroupBox("Action", page);
  FActionBox->setObjectName("RAction");
  auto *radios = new QVBoxLayout(FActionBox);
  FActions = new QButtonGroup(this);
  // The position becomes the button's id and is compared with TAction, so the order must match the
  // enum: "Save (-s)" is at 2, which is taSave.
  const char *items[] = {"Generate (-g)", "Merge Output (-o)", "Save (-s)", "Delete (-d)", "Shake (-k)"};
  for (int i = 0; i < 5; ++i) {
    auto *radio = new QRadioButton(items[i], FActionBox);
    FActions->addButton(radio, i);
    radios->addWidget(radio);
  }
  FActions->button(taSave)->setChecked(true);
  top->addWidget(FActionBox);
  layout->addLayout(top);

  FMemo = new QPlainTextEdit(page);
  FMemo->setObjectName("Memo1");
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(FMemo, 1);
  FProgressText = new QLabel(page);
  FProgressText->setObjectName("lProgress");
  FProgressText->setTextFormat(Qt::PlainText);
  layout->addWidget(FProgressText);
  FProgress = new QProgressBar(page);
  FProgress->setObjectName("ProgressBar");
  FProgress->setTextVisible(false);
  // Shows an empty bar; a range of 0 to 0 would make Qt show a busy indicator.
  FProgress->setRange(0, 1);
  FProgress->setValue(0);
  layout->addWidget(FProgress);
  FOwnPanel = new TFramePECProxy(page);
  FOwnPanel->setMinimumHeight(140);
  FOwnPanel->hide();
  layout->addWidget(FOwnPanel);
  SetDesignWidget(page);

  FTimer = new QTimer(this);
  FTimer->setObjectName("TimeToGarbageCollect");
  connect(FTimer, &QTimer::timeout, this, Guarded([this] { TimerTick(); }));
  connect(FGo, &QPushButton::clicked, this, Guarded([this] { BGoClick(); }));
  resize(620, 520);
  // Called from this constructor because a virtual call from the base constructor would not yet
  // reach CreateDocument of this class.
  Initialize();
}

// Takes things down in the order of their dependence: timer, foreign panel, own panel, drivers.
// Left to Qt, the own panel would be deleted only in the QWidget destructor, after the drivers it
// may still refer to.
TFormTest::~TFormTest() {
  FTimer->stop();
  // The panels must not reach into the drivers' sessions and models once gone.
  for (TFramePECProxy *panel : {PanelFinder() ? PanelFinder()() : nullptr}) {
    // A panel is touched only where it still points to this shaker; one that has since been given
    // another client or model keeps it.
    if (!panel || !FShaker) continue;
    if (panel->Client() == &FShaker->Session()) {
      panel->Control().Cancel();
      panel->SetClient(nullptr);
    }
    if (panel->LiveModel() == &FShaker->Model()) panel->SetLiveModel(nullptr);
  }
  // Its jobs end before the drivers whose models they update go.
  delete FOwnPanel;
  FOwnPanel = nullptr;
  // Keeps late changes of the model from calling back while the window is being destroyed.
  if (FShaker) FShaker->Model().OnChange = nullptr;
  FExplosive.reset();
  FSaver.reset();
  FDeleter.reset();
  FShaker.reset();
}

std::unique_ptr<TDataXML> TFormTest::CreateDocument() {
  FExplosive = std::make_unique<TZavroClientExplosiveLoader>();
  FSaver = std::make_unique<TZavroClientSaver>();
  FDeleter = std::make_unique<TZavroClientDeleter>();
  FShaker = std::make_unique<TZavroClientShaker>();
  BindProgress(*FSaver);
  BindProgress(*FDeleter);
  AttachDocument(&FShaker->Model());
  // The shaker owns the document; the window keeps none of its own.
  return nullptr;
}

// Makes the drivers on demand, so after this call the four pointers are set.
TDataXML *TFormTest::GetDocument() {
  if (!FShaker) Initialize();
  return &FShaker->Model();
}

// The maximum is one above the total, so a total of 0 still gives a range of 0 to 1. With a total
// of 10, a count of 3 shows 3 of 11 and a count of 15 is cut to 11. The callbacks touch widgets
// directly and must come on the GUI thread.
void TFormTest::BindProgress(TZavroClientDownLoader &task) {
  task.OnProgress = [this](TZavroClientDownLoader &, int count, int total) {
    FProgress->setMaximum(total + 1);
    FProgress->setValue(std::clamp(count, 0, total + 1));
    FProgress->repaint();
    // Keeps the window responding while a task holds the GUI thread; other handlers can therefore
    // run in the middle of a task.
    QApplication::processEvents();
  };
  task.OnProgressText = [this](TZavroClientDownLoader &, const std::string &text) { FProgressText->setText(QS(text)); };
}

void TFormTest::AfterFirstShow() {
  FProgressText->clear();
  TFormXML::AfterFirstShow();
}

void TFormTest::closeEvent(QCloseEvent *event) {
  // Hidden, not closed: a shake in progress goes on.
  event->ignore();
  hide();
}

int TFormTest::ActionIndex() const { return FActions->checkedId(); }

// An index without a button is ignored and the present choice stays.
void TFormTest::SetActionIndex(int index) {
  if (QAbstractButton *b = FActions->button(index)) b->setChecked(true);
}

// Asks the finder anew each time, and falls back to the own panel also when the finder returns
// null.
TFramePECProxy *TFormTest::ServicePanel() {
  if (PanelFinder())
    if (TFramePECProxy *panel = PanelFinder()()) return panel;
  return FOwnPanel;
}

// "host1:8080" gives host "host1" and port 8080. With "host1", "host1:80x" or "host1:99999" the
// whole text becomes the host and the session's port stays as it was.
void TFormTest::PointAt(TZavroClient &session) const {
  std::string server = FServer->text().trimmed().toStdString();
  const size_t colon = server.rfind(':');
  if (colon != std::string::npos && colon + 1 < server.size()) {
    int port = 0;
    const char *begin = server.data() + colon + 1;
    const char *end = server.data() + server.size();
    auto [at, ec] = std::from_chars(begin, end, port);
    if (ec == std::errc() && at == end && port > 0 && port <= 65535) {
      session.Port = port;
      server.resize(colon);
    }
  }
  session.Host = server;
  const TSSLSettings s = GetOptions()->GetSSLSettings();
  session.SSL = {s.Enabled, s.KeyFile, s.CertFile, s.CAFile};
}

void TFormTest::BGoClick() {
  // Called for its effect: the drivers must exist before they are dereferenced below.
  GetDocument();
  PointAt(FExplosive->Session());
  // The waiter has a session of its own, which needs the same server.
  PointAt(FExplosive->Waiter().Session());
  PointAt(FSaver->Session());
  PointAt(FDeleter->Session());
  PointAt(FShaker->Session());
  const std::string id = FId->text().trimmed().toStdString();
  switch (ActionIndex()) {
  case taGenerate:
    FExplosive->Load(id);
    FMemo->setPlainText(QS(FExplosive->DesignModel().GetXML()));
    break;
  case taMerge:
    FExplosive->Merge(id);
    FMemo->setPlainText(QS(FExplosive->DesignModel().GetXML()));
    break;
  case taSave:
    FSaver->DownloadAll();
    // For this action the ID field holds the name to save under.
    FSaver->Model().SaveAs(id);
    FMemo->setPlainText(QS(FSaver->GetXML()));
    break;
  case taDelete:
    FDeleter->DeleteInstances(id);
    FMemo->setPlainText(QS(FDeleter->GetXML()));
    break;
  case taShake: {
    TFramePECProxy *panel = ServicePanel();
    panel->SetClient(&FShaker->Session());
    panel->SetLiveModel(&FShaker->Model());
    // The shaker gets its panel before the timer starts, so the first tick, one second later,
    // finds it set.
    FShaker->Panel = &panel->Control();
    FTimer->setInterval(1000);
    FTimer->start();
    FMemo->clear();
    break;
  }
  default: break;
  }
}

// Choosing another action does not stop the shaking at once: the next tick notices it and stops
// the timer. After that, "Go" is needed to shake again.
void TFormTest::TimerTick() {
  if (ActionIndex() == taShake) {
    FShaker->Tick();
    return;
  }
  FTimer->stop();
  Dbg().Log("Stopped");
}
