/*
 * Builds a prompt dialog from an editable combo box and a read-only detail area, and switches it
 * between two heights. Execute starts each run small with the details emptied; the first AddDetail
 * call that brings text reveals them and enlarges the dialog.
 */
#include "formprompthistory.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFormPromptHistory::TFormPromptHistory(QWidget *parent) : TFormAbstractModal(parent) {
  setObjectName("FormPromptHistory");
  FGroup = new QGroupBox(this);
  FGroup->setObjectName("GroupBox1");
  auto *inGroup = new QVBoxLayout(FGroup);
  inGroup->setContentsMargins(6, 2, 6, 6);
  FCombo = new QComboBox(FGroup);
  FCombo->setObjectName("ComboBox1");
  FCombo->setEditable(true);
  // Enter must not add the typed text to the drop-down; the entries come from SetHistory.
  FCombo->setInsertPolicy(QComboBox::NoInsert);
  inGroup->addWidget(FCombo);
  Content()->addWidget(FGroup);

  FDetail = new QPlainTextEdit(this);
  FDetail->setObjectName("mDetail");
  FDetail->setReadOnly(true);
  FDetail->setLineWrapMode(QPlainTextEdit::NoWrap);
  QPalette pal = FDetail->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  FDetail->setPalette(pal);
  FDetail->hide();
  Content()->addWidget(FDetail, 1);

  setMinimumWidth(360);
  resize(420, kCompactHeight);
}

void TFormPromptHistory::SetPrompt(const QString &text) { FGroup->setTitle(text); }

void TFormPromptHistory::SetText(const QString &text) { FCombo->setEditText(text); }

QString TFormPromptHistory::GetText() const { return FCombo->currentText(); }

void TFormPromptHistory::SetHistory(const QStringList &items) {
  // Clearing and refilling the combo box changes its edit text, so the typed text is saved here
  // and put back afterwards.
  QString text = FCombo->currentText();
  FCombo->clear();
  FCombo->addItems(items);
  FCombo->setEditText(text);
}

QStringList TFormPromptHistory::GetHistory() const {
  QStringList items;
  for (int i = 0; i < FCombo->count(); ++i) items << FCombo->itemText(i);
  return items;
}

void TFormPromptHistory::SetClientHeight(int height) {
  setMinimumHeight(0);
  resize(width(), height);
}

bool TFormPromptHistory::Execute() {
  FDetail->clear();
  FDetail->hide();
  SetClientHeight(kCompactHeight);
  return ExecuteModal();
}

void TFormPromptHistory::AddDetail(const QString &line) {
  if (line.isEmpty()) return;
  FDetail->appendPlainText(line);
  // isHidden() reports the explicit hide() even while the dialog itself is off screen, so just the
  // first line triggers the growth from 104 to 222.
  if (FDetail->isHidden()) {
    FDetail->show();
    SetClientHeight(kDetailHeight);
  }
  // The caller's work keeps the event loop waiting: show the line now.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
