// The program's prompter, message box and link opener: real Qt dialogs,
// shown through the modal runner in force.
#pragma once

#include "model/base/messagebox.h"
#include "model/base/uiprompter.h"
#include "model/base/urlopener.h"

class QWidget;

class TQtPrompter : public IUiPrompter {
public:
  TUiAnswer Ask(const std::string &caption, const std::string &text, TUiButtons buttons, TUiIcon icon) override;
  void Message(const std::string &caption, const std::string &text, TUiIcon icon) override;
  bool InputBox(const std::string &caption, const std::string &prompt, std::string &value) override;
  bool OpenFile(const TFileDialogOptions &options, std::string &fileName) override;
  bool OpenFiles(const TFileDialogOptions &options, std::vector<std::string> &fileNames) override;
  bool SaveFile(const TFileDialogOptions &options, std::string &fileName) override;

private:
  bool RunFileDialog(const TFileDialogOptions &options, int mode, std::vector<std::string> &files);
};

// The model's error boxes (edit-time refusals) shown through the prompter in
// force.
class TPrompterMessageBox : public IMessageBox {
public:
  void ShowError(const std::string &text) override;
};

// Hands links, mail addresses and files to the desktop.
class TQtUrlOpener : public IUrlOpener {
public:
  bool OpenUrl(const std::string &target) override;
};

// The window a dialog belongs to (DialogOwner).
QWidget *DialogParent();
