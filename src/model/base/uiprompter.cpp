/*
 * Answers questions and dialogs without a user, and keeps the pointer to the prompter in force.
 * The null prompter logs the text and refuses. The scripted one sends every request except plain
 * messages through Take, which records it and then pops the next reply from a single queue. File
 * dialogs share TakeValues on top of that, while Ask and InputBox call Take themselves. Both
 * prompters refuse in the same way when there is nothing to answer with, through RefusingAnswer or
 * a false result.
 */
#include "uiprompter.h"

#include <atomic>

#include "dbg.h"

std::string DefaultPromptCaption(TUiIcon icon) {
  switch (icon) {
  case TUiIcon::Question: return "Confirm";
  case TUiIcon::Information: return "Information";
  case TUiIcon::Warning: return "Warning";
  case TUiIcon::Error: return "Error";
  }
  // Reached only for a value outside the enumeration.
  return "Confirm";
}

namespace {

std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// There is one part more than there are bars, so "a|b|" gives "a", "b" and an empty part.
std::vector<std::string> SplitBars(const std::string &text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

// Whatever default answer keeps the user's data as it is.
TUiAnswer RefusingAnswer(TUiButtons buttons) { return buttons == TUiButtons::YesNo ? TUiAnswer::No : TUiAnswer::Cancel; }

} // namespace

// Takes the parts two by two: "Text|*.txt;*.log" gives the single entry "Text (*.txt *.log)".
std::vector<std::string> SplitFileFilter(const std::string &filter) {
  std::vector<std::string> out;
  if (filter.empty()) return out;
  std::vector<std::string> parts = SplitBars(filter);
  for (size_t i = 0; i < parts.size(); i += 2) {
    std::string desc = Trim(parts[i]);
    std::string patterns = i + 1 < parts.size() ? Trim(parts[i + 1]) : std::string();
    for (char &c : patterns)
      if (c == ';') c = ' ';
    // A description without a pattern matches every file: "Any" alone becomes "Any (*)".
    if (patterns.empty()) patterns.assign(1, '*');
    // Qt reads the patterns from the last parenthesis: a description that
    // already shows them is kept as it is.
    if (desc.empty())
      out.push_back(patterns);
    else if (desc.find('(') != std::string::npos && desc.back() == ')')
      out.push_back(desc);
    else
      out.push_back(desc + " (" + patterns + ")");
  }
  return out;
}

// ---------------------------------------------------------------- null

TUiAnswer TNullPrompter::Ask(const std::string &caption, const std::string &text, TUiButtons buttons, TUiIcon) {
  Dbg().Log("[Prompt] " + caption + ": " + text);
  return RefusingAnswer(buttons);
}

void TNullPrompter::Message(const std::string &caption, const std::string &text, TUiIcon icon) {
  Dbg().Log("[Prompt] " + (caption.empty() ? DefaultPromptCaption(icon) : caption) + ": " + text);
}

bool TNullPrompter::InputBox(const std::string &, const std::string &, std::string &) { return false; }
bool TNullPrompter::OpenFile(const TFileDialogOptions &, std::string &) { return false; }
bool TNullPrompter::OpenFiles(const TFileDialogOptions &, std::vector<std::string> &) { return false; }
bool TNullPrompter::SaveFile(const TFileDialogOptions &, std::string &) { return false; }

// ---------------------------------------------------------------- scripted

void TScriptedPrompter::QueueAnswer(TUiAnswer answer) { FQueue.push_back({answer, {}}); }
// Questions, input boxes and file dialogs draw on the same queue, so replies must be queued in the
// order in which the calls will come. A text taken by a question answers it with Ok, and its value
// is dropped.
void TScriptedPrompter::QueueText(const std::string &value) { FQueue.push_back({TUiAnswer::Ok, {value}}); }
void TScriptedPrompter::QueueFiles(const std::vector<std::string> &values) { FQueue.push_back({TUiAnswer::Ok, values}); }
void TScriptedPrompter::QueueCancel() { FQueue.push_back({TUiAnswer::Cancel, {}}); }

void TScriptedPrompter::Clear() {
  FQueue.clear();
  FRecords.clear();
}

std::vector<std::string> TScriptedPrompter::Messages(TUiIcon icon) const {
  std::vector<std::string> out;
  for (const TRecord &r : FRecords)
    if (r.Kind == TKind::Message && r.Icon == icon) out.push_back(r.Text);
  return out;
}

// The record is stored before the queue is looked at, so a request that finds no reply still shows
// up in Records(). In that case reply is left as the caller made it.
bool TScriptedPrompter::Take(TRecord record, TReply &reply) {
  record.Answered = !FQueue.empty();
  FRecords.push_back(record);
  if (FQueue.empty()) return false;
  reply = FQueue.front();
  FQueue.pop_front();
  return true;
}

TUiAnswer TScriptedPrompter::Ask(const std::string &caption, const std::string &text, TUiButtons buttons,
                                 TUiIcon icon) {
  TRecord r;
  r.Kind = TKind::Ask;
  r.Caption = caption.empty() ? DefaultPromptCaption(icon) : caption;
  r.Text = text;
  r.Buttons = buttons;
  r.Icon = icon;
  TReply reply;
  if (!Take(r, reply)) return RefusingAnswer(buttons);
  return reply.Answer;
}

void TScriptedPrompter::Message(const std::string &caption, const std::string &text, TUiIcon icon) {
  TRecord r;
  r.Kind = TKind::Message;
  r.Caption = caption.empty() ? DefaultPromptCaption(icon) : caption;
  r.Text = text;
  r.Icon = icon;
  r.Answered = true;  // a message needs no answer
  // Messages bypass Take, so they use up no queued reply and a script need not allow for them.
  FRecords.push_back(r);
}

// Ok and Yes both count as acceptance. On false, values is not touched. A reply queued with
// QueueAnswer(Ok) is accepted here but carries no values, so the three file dialogs check for an
// empty list themselves and report a cancel.
bool TScriptedPrompter::TakeValues(TKind kind, const TFileDialogOptions &options, std::vector<std::string> &values) {
  TRecord r;
  r.Kind = kind;
  r.Caption = options.Title;
  r.Text = options.Title;
  r.Options = options;
  TReply reply;
  if (!Take(r, reply)) return false;
  if (reply.Answer != TUiAnswer::Ok && reply.Answer != TUiAnswer::Yes) return false;
  values = reply.Values;
  return true;
}

bool TScriptedPrompter::InputBox(const std::string &caption, const std::string &prompt, std::string &value) {
  TRecord r;
  r.Kind = TKind::Input;
  r.Caption = caption;
  r.Text = prompt;
  r.Options.FileName = value;  // the default shown
  TReply reply;
  if (!Take(r, reply)) return false;
  if (reply.Answer != TUiAnswer::Ok && reply.Answer != TUiAnswer::Yes) return false;
  // An accepting reply without a value leaves the default text in place, as if the user had just
  // pressed OK.
  if (!reply.Values.empty()) value = reply.Values.front();
  return true;
}

bool TScriptedPrompter::OpenFile(const TFileDialogOptions &options, std::string &fileName) {
  std::vector<std::string> values;
  // The output is written only after both checks, so a cancelled dialog keeps the caller's file
  // name.
  if (!TakeValues(TKind::OpenFile, options, values) || values.empty()) return false;
  fileName = values.front();
  return true;
}

bool TScriptedPrompter::OpenFiles(const TFileDialogOptions &options, std::vector<std::string> &fileNames) {
  std::vector<std::string> values;
  if (!TakeValues(TKind::OpenFiles, options, values) || values.empty()) return false;
  fileNames = values;
  return true;
}

bool TScriptedPrompter::SaveFile(const TFileDialogOptions &options, std::string &fileName) {
  std::vector<std::string> values;
  if (!TakeValues(TKind::SaveFile, options, values) || values.empty()) return false;
  fileName = values.front();
  return true;
}

// ---------------------------------------------------------------- global

namespace {
std::atomic<IUiPrompter *> gPrompter{nullptr};
} // namespace

IUiPrompter *GetUiPrompter() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid
  // while no other prompter is set.
  static TNullPrompter nullPrompter;
  IUiPrompter *p = gPrompter.load();
  return p ? p : &nullPrompter;
}

void SetUiPrompter(IUiPrompter *prompter) { gPrompter.store(prompter); }
