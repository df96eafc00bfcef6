// Numeric input: an edit with an up and a down button, limited to a range
// and shown with a fixed number of decimals. The text is the value.
#pragma once

#include <functional>

#include <QWidget>

#include "base/spinmodel.h"

class QLineEdit;
class QToolButton;

class TCpSpinEdit : public QWidget {
  Q_OBJECT
public:
  explicit TCpSpinEdit(QWidget *parent = nullptr);

  int Precision() const { return FModel.Precision(); }
  double Increment() const { return FModel.Increment(); }
  double MinValue() const { return FModel.MinValue(); }
  double MaxValue() const { return FModel.MaxValue(); }
  void SetPrecision(int p);
  void SetIncrement(double v) { FModel.SetIncrement(v); }
  void SetMinValue(double v);
  void SetMaxValue(double v);

  // The text as a number (the minimum when empty or unreadable); unclamped.
  double GetValue() const { return FModel.GetValue(); }
  // Clamped, formatted, buttons updated; fires OnChanged.
  void SetValue(double x);

  QLineEdit *EValue() const { return FEdit; }
  QToolButton *BUp() const { return FUp; }
  QToolButton *BDown() const { return FDown; }

  std::function<void(TCpSpinEdit *sender)> OnChanged;

signals:
  void Changed();

public slots:
  void BUpClick();
  void BDownClick();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void EValueChange(const QString &text);
  void EValueExit();
  void ShowModel();

  TSpinModel FModel;
  QLineEdit *FEdit;
  QToolButton *FUp;
  QToolButton *FDown;
  bool FShowing = false;
};

// Real values, two decimals unless set otherwise.
class TFloatSpinEdit : public TCpSpinEdit {
  Q_OBJECT
public:
  explicit TFloatSpinEdit(QWidget *parent = nullptr);
  double Value() const { return GetValue(); }
  void SetValue(double x) { TCpSpinEdit::SetValue(x); }
};

// Whole numbers; a text between two integers reads as the nearest, halves
// to the even one.
class TIntSpinEdit : public TCpSpinEdit {
  Q_OBJECT
public:
  explicit TIntSpinEdit(QWidget *parent = nullptr);
  int Value() const;
  void SetValue(int x) { TCpSpinEdit::SetValue(x); }
};

// TCP ports run from 1 to 65535.
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;
// Limits a spin edit to the TCP ports.
void SetPortRange(TIntSpinEdit *edit);
