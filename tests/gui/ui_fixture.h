// Scripted platform services for GUI tests: questions and file dialogs are
// answered from a queue, modal dialogs are driven by queued steps, opened
// links are recorded. Installed for the lifetime of the object.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QTest>

#include "model/base/messagebox.h"
#include "model/base/uiprompter.h"
#include "model/base/urlopener.h"
#include "qt/modalrunner.h"
#include "qt/qtprompter.h"

class TScriptedUi {
public:
  TScriptedUi() {
    FOldPrompter = GetUiPrompter();
    FOldBox = GetMessageBox();
    FOldOpener = GetUrlOpener();
    FOldRunner = GetModalRunner();
    SetUiPrompter(&Prompter);
    SetMessageBox(&MessageBox);
    SetUrlOpener(&Opener);
    SetModalRunner(&Runner);
  }
  ~TScriptedUi() {
    SetUiPrompter(FOldPrompter);
    SetMessageBox(FOldBox);
    SetUrlOpener(FOldOpener);
    SetModalRunner(FOldRunner);
  }
  TScriptedUi(const TScriptedUi &) = delete;
  TScriptedUi &operator=(const TScriptedUi &) = delete;

  TScriptedPrompter Prompter;
  TPrompterMessageBox MessageBox;  // the program's: refusals reach Prompter
  TRecordingUrlOpener Opener;
  TScriptedModalRunner Runner;

private:
  IUiPrompter *FOldPrompter;
  IMessageBox *FOldBox;
  IUrlOpener *FOldOpener;
  IModalRunner *FOldRunner;
};

// Clicks the button of the dialog whose text (without '&') is text; false
// when there is none.
inline bool ClickDialogButton(QDialog &dialog, const QString &text) {
  for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>()) {
    QString t = b->text();
    t.remove('&');
    if (t == text && b->isVisible()) {
      QTest::mouseClick(b, Qt::LeftButton);
      QCoreApplication::processEvents();
      return true;
    }
  }
  return false;
}
