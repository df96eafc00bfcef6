// Questions, input boxes, message boxes and file dialogs. Windows and
// controllers ask through this interface so that the program shows real
// dialogs while tests answer from a script and never block.
#pragma once

#include <deque>
#include <string>
#include <vector>

enum class TUiAnswer { Yes, No, Ok, Cancel };
enum class TUiButtons { YesNoCancel, YesNo, OkCancel };
enum class TUiIcon { Question, Information, Warning, Error };

struct TFileDialogOptions {
  std::string Title;
  // Filter in the "description|pattern|description|pattern" form, for
  // example "Zavro ML (*.qvl)|*.qvl".
  std::string Filter;
  int FilterIndex = 1;  // 1-based, as in the filter text
  std::string InitialDir;
  std::string FileName;
  // Appended to a typed name that has no extension (save dialogs).
  std::string DefaultExt;
};

class IUiPrompter {
public:
  virtual ~IUiPrompter() = default;
  // A question; the caption empty means the usual one for the icon.
  virtual TUiAnswer Ask(const std::string &caption, const std::string &text, TUiButtons buttons,
                        TUiIcon icon = TUiIcon::Question) = 0;
  // A message with an OK button.
  virtual void Message(const std::string &caption, const std::string &text, TUiIcon icon) = 0;
  // One line of text; value holds the default and receives the answer.
  // False on Cancel (value unchanged).
  virtual bool InputBox(const std::string &caption, const std::string &prompt, std::string &value) = 0;
  virtual bool OpenFile(const TFileDialogOptions &options, std::string &fileName) = 0;
  virtual bool OpenFiles(const TFileDialogOptions &options, std::vector<std::string> &fileNames) = 0;
  virtual bool SaveFile(const TFileDialogOptions &options, std::string &fileName) = 0;

  void ShowError(const std::string &text) { Message(std::string(), text, TUiIcon::Error); }
  void ShowWarning(const std::string &text) { Message(std::string(), text, TUiIcon::Warning); }
  void ShowInfo(const std::string &text) { Message(std::string(), text, TUiIcon::Information); }
};

// The usual caption of a box with that icon: "Confirm", "Information",
// "Warning", "Error".
std::string DefaultPromptCaption(TUiIcon icon);

// The "description|pattern|..." filter as a list of Qt-style name filters
// ("description (patterns)"), one per pair; a pattern list with ';' becomes
// blank-separated.
std::vector<std::string> SplitFileFilter(const std::string &filter);

// Answers nothing: every question gets Cancel (No for Yes/No), every dialog
// is cancelled; the text goes to the debug log. In force until the program
// installs its own, so nothing ever waits for a user who is not there.
class TNullPrompter : public IUiPrompter {
public:
  TUiAnswer Ask(const std::string &caption, const std::string &text, TUiButtons buttons, TUiIcon icon) override;
  void Message(const std::string &caption, const std::string &text, TUiIcon icon) override;
  bool InputBox(const std::string &caption, const std::string &prompt, std::string &value) override;
  bool OpenFile(const TFileDialogOptions &options, std::string &fileName) override;
  bool OpenFiles(const TFileDialogOptions &options, std::vector<std::string> &fileNames) override;
  bool SaveFile(const TFileDialogOptions &options, std::string &fileName) override;
};

// Answers from a queue and records what was asked. An empty queue answers as
// TNullPrompter does (the record shows it was asked).
class TScriptedPrompter : public IUiPrompter {
public:
  enum class TKind { Ask, Message, Input, OpenFile, OpenFiles, SaveFile };

  struct TRecord {
    TKind Kind = TKind::Ask;
    std::string Caption;
    std::string Text;  // question, message or input prompt; file dialog title
    TUiButtons Buttons = TUiButtons::OkCancel;
    TUiIcon Icon = TUiIcon::Question;
    TFileDialogOptions Options;
    bool Answered = false;  // false: the queue was empty
  };

  // Next question's answer.
  void QueueAnswer(TUiAnswer answer);
  // Next input box or file dialog ends with OK and this value (or values).
  void QueueText(const std::string &value);
  void QueueFiles(const std::vector<std::string> &values);
  // Next input box or file dialog is cancelled (a question gets Cancel).
  void QueueCancel();

  const std::vector<TRecord> &Records() const { return FRecords; }
  size_t Pending() const { return FQueue.size(); }
  // Texts of every message box of that icon, in order.
  std::vector<std::string> Messages(TUiIcon icon) const;
  void Clear();

  TUiAnswer Ask(const std::string &caption, const std::string &text, TUiButtons buttons, TUiIcon icon) override;
  void Message(const std::string &caption, const std::string &text, TUiIcon icon) override;
  bool InputBox(const std::string &caption, const std::string &prompt, std::string &value) override;
  bool OpenFile(const TFileDialogOptions &options, std::string &fileName) override;
  bool OpenFiles(const TFileDialogOptions &options, std::vector<std::string> &fileNames) override;
  bool SaveFile(const TFileDialogOptions &options, std::string &fileName) override;

private:
  struct TReply {
    TUiAnswer Answer = TUiAnswer::Cancel;
    std::vector<std::string> Values;
  };
  bool Take(TRecord record, TReply &reply);
  bool TakeValues(TKind kind, const TFileDialogOptions &options, std::vector<std::string> &values);

  std::deque<TReply> FQueue;
  std::vector<TRecord> FRecords;
};

// The prompter in force; never null (a TNullPrompter until one is set).
IUiPrompter *GetUiPrompter();
// Installs a prompter (not owned); null restores the null prompter.
void SetUiPrompter(IUiPrompter *prompter);
