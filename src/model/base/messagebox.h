// Message boxes for edit-time refusals. The model shows them through this
// hook; the Qt layer installs one that opens a real box, tests install one
// that records what was shown.
#pragma once

#include <string>

class IMessageBox {
public:
  virtual ~IMessageBox() = default;
  // An error box with an OK button.
  virtual void ShowError(const std::string &text) = 0;
};

// The hook in force, or null (then nothing is shown).
IMessageBox *GetMessageBox();
// Installs a hook (not owned); null removes it.
void SetMessageBox(IMessageBox *box);
// Shows the text through the installed hook, if any.
void ShowErrorMessage(const std::string &text);
