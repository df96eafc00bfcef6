// The editors of programs: parameters and description of a black box, a
// program with its restart policy and access methods, the restart dialog,
// and the program editor in a dialog whose Cancel undoes everything.
// Every frame holds its element by model and identity and writes each edit
// into the model at once.
#pragma once

#include <QPointer>
#include <QWidget>

#include "qt/base/elementref.h"
#include "qt/formabstractmodal.h"
#include "qt/zqrframe.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class TFrameGrid;
class TIntSpinEdit;
class TZQRBlackBox;
class TZQRProgram;

class TBlackBoxFrame : public TZQRFrame {
  Q_OBJECT
public:
  explicit TBlackBoxFrame(QWidget *parent = nullptr);

  TFrameGrid *InBoxGrid() const { return FIn; }
  TFrameGrid *OutBoxGrid() const { return FOut; }
  QPlainTextEdit *MemoDesc() const { return FDesc; }
  QGroupBox *InputGroup() const { return FInGroup; }

  void SetBlackBox(const TDataObject *box);
  const TElementRef &BlackBox() const { return FBox; }

  void OnModelRefresh(TDataObject *object) override;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Display();
  void WriteDescription();

  TElementRef FBox;
  QGroupBox *FInGroup, *FOutGroup, *FDescGroup;
  TFrameGrid *FIn, *FOut;
  QPlainTextEdit *FDesc;
};

class TFrameRestart : public QWidget {
  Q_OBJECT
public:
  explicit TFrameRestart(QWidget *parent = nullptr);
  QGroupBox *RadioGroup1() const { return FGroup; }
  QRadioButton *Item(int choice) const;
  TIntSpinEdit *ETimes() const { return FTimes; }
  int Choice() const;

  // 0 not restartable, -1 unlimited, n > 0 restart n times; any other value
  // keeps the selection.
  void SetRestart(int value);
  int GetRestart() const;

private:
  void Choose(int choice);
  QGroupBox *FGroup;
  QButtonGroup *FButtons;
  TIntSpinEdit *FTimes;
};

class TFormRestart : public TFormAbstractModal {
  Q_OBJECT
public:
  explicit TFormRestart(QWidget *parent = nullptr);
  TFrameRestart *FrameRestart1() const { return FFrame; }
  // The edited value with OK, else the given one.
  int Execute(int value);

private:
  TFrameRestart *FFrame;
};

class TProgFrame : public TZQRFrame {
  Q_OBJECT
public:
  explicit TProgFrame(QWidget *parent = nullptr);

  QLineEdit *EProgName() const { return FName; }
  QLineEdit *ERestart() const { return FRestart; }
  TBlackBoxFrame *BlackBoxFrame1() const { return FBlackBox; }
  TFrameGrid *AccessGrid() const { return FAccess; }
  TFormRestart *RestartDialog();

  void SetProgram(const TDataObject *program);
  const TElementRef &Program() const { return FProgram; }

  // Runs the restart dialog on the program's RESTART and writes the result.
  void EditRestart();

  void OnModelRefresh(TDataObject *object) override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Display();
  void CommitName();
  void FitCommandColumn();

  TElementRef FProgram;
  QLineEdit *FName, *FRestart;
  TBlackBoxFrame *FBlackBox;
  TFrameGrid *FAccess;
  QPointer<TFormRestart> FRestartDialog;
};

class TProgPopup : public TFormAbstractModal {
  Q_OBJECT
public:
  explicit TProgPopup(QWidget *parent = nullptr);
  TProgFrame *ProgFrame1() const { return FFrame; }

  // Edits the program in the dialog. Cancel (or the close box) undoes every
  // change made meanwhile and returns false. The model then tells its
  // listeners once that everything changed, so whoever showed the program
  // looks it up again; wrappers of the document are detached by the undo.
  bool EditProgram(const TDataObject *program);
  // The same with Cancel disabled.
  bool ViewProgram(const TDataObject *program);

private:
  bool Run(const TDataObject *program, bool canCancel);
  TProgFrame *FFrame;
};
