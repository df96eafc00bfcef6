// The value window: a long property value shown under its name, sized to the
// text within bounds and kept on the screen.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class TFormHint : public QDialog {
  Q_OBJECT
public:
  explicit TFormHint(QWidget *parent = nullptr);

  // Sizes the window to the value and shows it modally.
  void ShowValue(const QString &name, const QString &value);
  // The same without showing (the size and text are set).
  void PrepareValue(const QString &name, const QString &value);

  QPlainTextEdit *mValue() const { return FValue; }

private:
  QPlainTextEdit *FValue;
};
