#include "pecproxy.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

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
}

void TFramePECProxy::ShowText(const QString &text) {
  FInfo->setText(text);
  FConsole->AddLine(text);
}

void TFramePECProxy::Reset() {
  FInfo->clear();
  FConsole->Clear();
  FCancelled = false;
  FCancel->setEnabled(true);
  FProgress->setRange(0, 1);
  FProgress->setValue(0);
}

void TFramePECProxy::BCancelClick() {
  if (OnCancelRequest) {
    OnCancelRequest();
    return;
  }
  FCancelled = true;
  ShowText("Cancel");
  FConsole->Terminate();
  FCancel->setEnabled(false);
}
