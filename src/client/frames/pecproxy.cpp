/*
 * Puts widgets around a headless service control: a label, a Cancel button, a progress bar and a
 * console. Service operations go down to the control unchanged. What comes of them returns through
 * callbacks set in the constructor, which write to the widgets or pass the news to the panel's own
 * optional handlers. The control works with the console of a child widget, so it is created after
 * that widget and must be gone before it.
 */
#include "pecproxy.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/kvcjobs.h"
#include "client/servicecontrol.h"
#include "consoleframe.h"
#include "qt/vdrapplication.h"

TFramePECProxy::TFramePECProxy(QWidget *parent) : QWidget(parent) {
  setObjectName("FramePECProxy1");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  auto *row = new QHBoxLayout;
  FInfo = new QLabel(this);
  FInfo->setObjectName("LInfo");
  FInfo->setTextFormat(Qt::PlainText);
  FInfo->setMinimumWidth(120);
  // The Ignored policy keeps a long status text from widening the panel; only the minimum of 120
  // counts.
  FInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(FInfo, 1);
  FCancel = new QPushButton("Cancel", this);
  FCancel->setObjectName("BCancel");
  row->addWidget(FCancel);
  layout->addLayout(row);
  FProgress = new QProgressBar(this);
  FProgress->setObjectName("ProgressBar");
  FProgress->setRange(0, 1);
  FProgress->setValue(0);
  FProgress->setTextVisible(false);
  layout->addWidget(FProgress);
  FConsole = new TFrameConsole(this);
  layout->addWidget(FConsole, 1);
  connect(FCancel, &QPushButton::clicked, this, Guarded([this] { BCancelClick(); }));

  // Jobs run on worker threads and complete on the GUI thread.
  FControl = std::make_unique<TServiceControl>(false);
  FControl->UseConsole(&FConsole->Console());
  FControl->OnText = [this](const std::string &text) { ShowText(QString::fromStdString(text)); };
  FControl->OnClear = [this] {
    FInfo->clear();
    FConsole->Clear();
  };
  FControl->OnProgress = [this](int position, int maximum) { SetProgress(position, maximum); };
  FControl->OnVisible = [this](bool on) { setVisible(on); };
  FControl->OnCancelEnabled = [this](bool on) { FCancel->setEnabled(on); };
  // The panel's handler is looked up at each call, so an owner may set or replace it after
  // construction, and an unset one is skipped.
  FControl->OnResourceChanged = [this](TZQRHost *host) {
    if (OnResourceChanged) OnResourceChanged(host);
  };
  FControl->OnOutcome = [this](const std::string &text) {
    if (OnOutcome) OnOutcome(QString::fromStdString(text));
  };
}

// The child widgets are deleted later, by the QWidget destructor, so callbacks raised while the
// control shuts down still find them.
TFramePECProxy::~TFramePECProxy() {
  // Before the console widget goes: the running script runs in its console.
  FControl.reset();
}

void TFramePECProxy::SetLiveModel(TZQRLiveDataModel *model) { FControl->LiveModel = model; }

TZQRLiveDataModel *TFramePECProxy::LiveModel() const { return FControl->LiveModel; }

void TFramePECProxy::SetClient(TZavroClient *session) { FControl->Session = session; }

TZavroClient *TFramePECProxy::Client() const { return FControl->Session; }

void TFramePECProxy::QueryServices(TZQRHost &host, int mask) { FControl->QueryServices(host, mask); }

void TFramePECProxy::QueryServicesQuietly(TZQRHost &host, int mask) { FControl->QueryServicesQuietly(host, mask); }

void TFramePECProxy::StartServices(TZQRHost &host, int mask) { FControl->StartServices(host, mask); }

void TFramePECProxy::KillServices(TZQRHost &host, int mask) { FControl->KillServices(host, mask); }

void TFramePECProxy::StopServices(TZQRHost &host, int mask) { FControl->StopServices(host, mask); }

void TFramePECProxy::CommandServices(TZQRHost &host, int mask) { FControl->CommandServices(host, mask); }

void TFramePECProxy::QueueJob(std::unique_ptr<TJobKVCResMgr> job) { FControl->QueueJob(std::move(job)); }

bool TFramePECProxy::IsBusy() const { return FControl->IsBusy(); }

bool TFramePECProxy::Cancelled() const { return FControl->IsCancelled(); }

void TFramePECProxy::ShowText(const QString &text) {
  FInfo->setText(text);
  FConsole->AddLine(text);
}

void TFramePECProxy::SetProgress(int position, int maximum) {
  // An empty range would turn the bar into a busy indicator.
  const int top = std::max(maximum, 1);
  // The range is set before the value, which is clamped into it: position 7 of 5 shows as 5 of 5,
  // and a maximum of 0 gives the range 0 to 1.
  FProgress->setRange(0, top);
  FProgress->setValue(std::clamp(position, 0, top));
}

// Touches the widgets only; jobs queued in the control go on.
void TFramePECProxy::Reset() {
  FInfo->clear();
  FConsole->Clear();
  FCancel->setEnabled(true);
  FProgress->setRange(0, 1);
  FProgress->setValue(0);
}

// With OnCancelRequest set, the control's own jobs are left alone and the button stays enabled.
void TFramePECProxy::BCancelClick() {
  if (OnCancelRequest) {
    OnCancelRequest();
    return;
  }
  // Shows "Cancel", kills the running script, drops the queue, disables Cancel.
  FControl->Cancel();
  FCancel->setEnabled(false);
}
