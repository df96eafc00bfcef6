/*
 * Turns prompt requests in std::string terms into Qt dialogs and their outcome back into plain
 * values. Questions, messages, text input and file choices build a dialog on the stack, owned by
 * the window DialogParent finds at that moment, and run it through ExecModal, so a scripted runner
 * can answer them too. The three file methods share RunFileDialog and differ in the mode they
 * pass. A cancelled input or file dialog returns false and leaves the caller's output argument as
 * it was. Links go straight to the desktop without a dialog.
 */
#include "qtprompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

#include "modalrunner.h"

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

QMessageBox::Icon BoxIcon(TUiIcon icon) {
  switch (icon) {
  case TUiIcon::Question: return QMessageBox::Question;
  case TUiIcon::Information: return QMessageBox::Information;
  case TUiIcon::Warning: return QMessageBox::Warning;
  case TUiIcon::Error: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

QString Caption(const std::string &caption, TUiIcon icon) {
  return Q(caption.empty() ? DefaultPromptCaption(icon) : caption);
}

// Passed to RunFileDialog as a plain int, since the header does not know this enum; fmSave is
// handled by the default branch there.
enum { fmOpen, fmOpenMany, fmSave };

} // namespace

QWidget *DialogParent() { return DialogOwner(); }

TUiAnswer TQtPrompter::Ask(const std::string &caption, const std::string &text, TUiButtons buttons, TUiIcon icon) {
  QMessageBox::StandardButtons set;
  // The answer for Esc or the window's close button. YesNo has no Cancel button, so No takes that
  // part.
  QMessageBox::StandardButton escape = QMessageBox::Cancel;
  switch (buttons) {
  case TUiButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
  case TUiButtons::YesNo:
    set = QMessageBox::Yes | QMessageBox::No;
    escape = QMessageBox::No;
    break;
  case TUiButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
  }
  QMessageBox box(BoxIcon(icon), Caption(caption, icon), Q(text), set, DialogParent());
  // Texts may come from files or servers: never rich text.
  box.setTextFormat(Qt::PlainText);
  box.setEscapeButton(escape);
  box.setDefaultButton(buttons == TUiButtons::OkCancel ? QMessageBox::Ok : QMessageBox::Yes);
  ExecModal(box);
  // When a runner rejects the box without a button click, clickedButton() is null and the default
  // branch gives the escape answer: No for YesNo, else Cancel.
  switch (box.standardButton(box.clickedButton())) {
  case QMessageBox::Yes: return TUiAnswer::Yes;
  case QMessageBox::No: return TUiAnswer::No;
  case QMessageBox::Ok: return TUiAnswer::Ok;
  default: return escape == QMessageBox::No ? TUiAnswer::No : TUiAnswer::Cancel;
  }
}

void TQtPrompter::Message(const std::string &caption, const std::string &text, TUiIcon icon) {
  QMessageBox box(BoxIcon(icon), Caption(caption, icon), Q(text), QMessageBox::Ok, DialogParent());
  box.setTextFormat(Qt::PlainText);
  ExecModal(box);
}

// The value is both the initial text and the result. Accepting an empty text still returns true,
// so callers must check for that themselves.
bool TQtPrompter::InputBox(const std::string &caption, const std::string &prompt, std::string &value) {
  QInputDialog dlg(DialogParent());
  dlg.setWindowTitle(Q(caption));
  dlg.setLabelText(Q(prompt));
  dlg.setTextValue(Q(value));
  if (ExecModal(dlg) != QDialog::Accepted) return false;
  value = dlg.textValue().toStdString();
  return true;
}

bool TQtPrompter::RunFileDialog(const TFileDialogOptions &options, int mode, std::vector<std::string> &files) {
  QFileDialog dlg(DialogParent(), Q(options.Title), Q(options.InitialDir));
  // Qt's own dialog everywhere, so that every run looks and behaves the same.
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  QStringList filters;
  for (const std::string &f : SplitFileFilter(options.Filter)) filters << Q(f);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // FilterIndex counts from 1: 2 selects filters[1], while 0 or a number past the end leaves the
    // dialog's own choice.
    int index = options.FilterIndex - 1;
    if (index >= 0 && index < filters.size()) dlg.selectNameFilter(filters[index]);
  }
  switch (mode) {
  case fmOpen: dlg.setFileMode(QFileDialog::ExistingFile); break;
  case fmOpenMany: dlg.setFileMode(QFileDialog::ExistingFiles); break;
  default:
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // The caller asks its own overwrite question where it needs one.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    break;
  }
  if (!options.DefaultExt.empty()) {
    std::string ext = options.DefaultExt;
    // The suffix is passed on without its leading dot: ".txt" becomes "txt".
    if (ext.front() == '.') ext.erase(0, 1);
    dlg.setDefaultSuffix(Q(ext));
  }
  if (!options.FileName.empty()) dlg.selectFile(Q(options.FileName));
  if (ExecModal(dlg) != QDialog::Accepted) return false;
  files.clear();
  for (const QString &f : dlg.selectedFiles()) files.push_back(QDir::toNativeSeparators(f).toStdString());
  // True guarantees at least one name, which OpenFile and SaveFile rely on when they call front().
  return !files.empty();
}

bool TQtPrompter::OpenFile(const TFileDialogOptions &options, std::string &fileName) {
  std::vector<std::string> files;
  if (!RunFileDialog(options, fmOpen, files)) return false;
  fileName = files.front();
  return true;
}

bool TQtPrompter::OpenFiles(const TFileDialogOptions &options, std::vector<std::string> &fileNames) {
  std::vector<std::string> files;
  if (!RunFileDialog(options, fmOpenMany, files)) return false;
  fileNames = files;
  return true;
}

bool TQtPrompter::SaveFile(const TFileDialogOptions &options, std::string &fileName) {
  std::vector<std::string> files;
  if (!RunFileDialog(options, fmSave, files)) return false;
  fileName = files.front();
  return true;
}

void TPrompterMessageBox::ShowError(const std::string &text) { GetUiPrompter()->ShowError(text); }

bool TQtUrlOpener::OpenUrl(const std::string &target) {
  // Text without a scheme is taken as a file path relative to the current directory, even if no
  // such file exists.
  QUrl url = QUrl::fromUserInput(Q(target), QDir::currentPath(), QUrl::AssumeLocalFile);
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}
