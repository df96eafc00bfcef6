/*
 * Builds the button row and the page stack of a modal wizard and leads the user through the pages.
 * Prev, Next and Execute all go through ShowPage, which switches the page, sets the buttons from
 * the new index and then tells the derived class. Execute starts at the first page and runs Finish
 * only after the dialog was accepted.
 */
#include "wizform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "qt/modalrunner.h"
#include "qt/vdrapplication.h"

TFormWizard::TFormWizard(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Wizard Form");
  auto *layout = new QVBoxLayout(this);
  FPager = new QStackedWidget(this);
  FPager->setObjectName("Pager");
  layout->addWidget(FPager, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FPrev = new QPushButton("Prev", this);
  FPrev->setObjectName("BPrev");
  FNext = new QPushButton("Next", this);
  FNext->setObjectName("BNext");
  FOk = new QPushButton("OK", this);
  FOk->setObjectName("BOk");
  FCancel = new QPushButton("Cancel", this);
  FCancel->setObjectName("BCancel");
  for (QPushButton *b : {FPrev, FNext, FOk, FCancel}) {
    // Enter then presses the button UpdateButtons made the default, not whichever button has the
    // focus.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(FPrev, &QPushButton::clicked, this, Guarded([this] { ShowPage(FPager->currentIndex() - 1); }));
  connect(FNext, &QPushButton::clicked, this, Guarded([this] { ShowPage(FPager->currentIndex() + 1); }));
  connect(FOk, &QPushButton::clicked, this, Guarded([this] {
            if (FOk->isEnabled() && CanFinish()) accept();
          }));
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget *TFormWizard::AddPage(const QString &title) {
  auto *page = new QWidget(FPager);
  page->setObjectName(title);
  auto *layout = new QVBoxLayout(page);
  auto *caption = new QLabel(title, page);
  QFont bold = caption->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  caption->setFont(bold);
  layout->addWidget(caption);
  FPager->addWidget(page);
  return page;
}

void TFormWizard::ShowPage(int index) {
  // Prev and Next pass an index one off the current one without a check; this line stops them at
  // both ends, and it also covers a wizard without pages.
  if (index < 0 || index >= FPager->count()) return;
  FPager->setCurrentIndex(index);
  UpdateButtons();
  PageEntered(index);
}

void TFormWizard::UpdateButtons() {
  const int i = FPager->currentIndex();
  // With three pages, index 0 enables Next, index 1 Prev and Next, index 2 Prev and OK. A single
  // page offers OK at once.
  FPrev->setEnabled(i > 0);
  FNext->setEnabled(i < FPager->count() - 1);
  FOk->setEnabled(!FNext->isEnabled());
  (FNext->isEnabled() ? FNext : FOk)->setDefault(true);
}

bool TFormWizard::Execute() {
  ShowPage(0);
  if (ExecModal(*this) != QDialog::Accepted) return false;
  Finish();
  return true;
}
