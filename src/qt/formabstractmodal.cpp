/*
 * Builds the dialog frame, with a content layout above a button row, and routes Ok through an
 * optional handler before accepting. Cancel rejects directly, without running the handler.
 */
#include "formabstractmodal.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "modalrunner.h"
#include "qt/vdrapplication.h"

TFormAbstractModal::TFormAbstractModal(QWidget *parent) : QDialog(parent) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->setSpacing(6);
  FContent = new QVBoxLayout;
  FContent->setContentsMargins(0, 0, 0, 0);
  FContent->setSpacing(6);
  // The stretch gives spare height to the content, keeping the buttons at the bottom.
  outer->addLayout(FContent, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FOk = new QPushButton("Ok", this);
  FOk->setObjectName("BitBtn1");
  FOk->setDefault(true);
  FCancel = new QPushButton("Cancel", this);
  FCancel->setObjectName("BitBtn2");
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  outer->addLayout(buttons);
  connect(FOk, &QPushButton::clicked, this, Guarded([this] { OkClick(); }));
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormAbstractModal::OkClick() {
  if (FOkHandler) {
    // Runs a copy, so a handler that calls SetOkHandler does not destroy the function object being
    // executed.
    std::function<void()> handler = FOkHandler;
    handler();
  }
  accept();
}

bool TFormAbstractModal::ExecuteModal() { return ExecModal(*this) == QDialog::Accepted; }
