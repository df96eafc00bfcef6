// A one-line prompt with a drop-down of earlier entries, and a detail area
// that shows the output of work done before the dialog closes.
#pragma once

#include <QStringList>

#include "formabstractmodal.h"

class QComboBox;
class QGroupBox;
class QPlainTextEdit;

class TFormPromptHistory : public TFormAbstractModal {
  Q_OBJECT
public:
  static constexpr int kCompactHeight = 104;
  static constexpr int kDetailHeight = 222;

  explicit TFormPromptHistory(QWidget *parent = nullptr);

  // The group box caption.
  void SetPrompt(const QString &text);
  // The edit text of the combo box.
  void SetText(const QString &text);
  QString GetText() const;
  // The drop-down entries.
  void SetHistory(const QStringList &items);
  QStringList GetHistory() const;

  // Clears and hides the detail lines, takes the compact height and shows
  // the dialog modally; true when it was closed with OK.
  bool Execute();
  // Appends a non-empty line to the details, showing them at once.
  void AddDetail(const QString &line);

  QGroupBox *GroupBox1() const { return FGroup; }
  QComboBox *ComboBox1() const { return FCombo; }
  QPlainTextEdit *mDetail() const { return FDetail; }

private:
  void SetClientHeight(int height);

  QGroupBox *FGroup;
  QComboBox *FCombo;
  QPlainTextEdit *FDetail;
};
