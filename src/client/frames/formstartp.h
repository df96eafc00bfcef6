// Starting a process: the panel with the template's input values, the
// resource, priority, number of instances and start options, and the modal
// "Start Process" dialog around it (one for the whole program).
#pragma once

#include <string>

#include <QDialog>

#include "client/zqrstartprocess.h"
#include "qt/base/elementref.h"
#include "qt/zqrframe.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TFrameGrid;
class TIntSpinEdit;
class TZQRLiveTemplate;
struct TMonitorStartRequest;

class TFrameLiveStartP : public TFrameLiveAbstract {
  Q_OBJECT
public:
  explicit TFrameLiveStartP(QWidget *parent = nullptr);

  // Lists the processes of the model (with the current tag) and the
  // resources of its "__group__" group.
  void SetRootData(const TDataObject *top);
  // A live template lists live templates (and fixes the choice); any other
  // process lists the design's processes.
  void SetTemplate(const TDataObject *process);
  // Shows the input parameters of the chosen process.
  void CBNamesChange();

  std::string GetResource() const;
  bool GetDeleteOnFinish() const;
  int GetNumStart() const;
  int GetPriority() const;
  bool GetLookup() const;
  // All of the above, within their ranges.
  TStartProcessOptions GetStartOptions() const;
  const std::string &Tag() const { return FTag; }

  QWidget *Panel1() const { return FPanel1; }
  QWidget *Panel2() const { return FPanel2; }
  QComboBox *CBNames() const { return FCBNames; }
  TFrameGrid *InBoxGrid() const { return FGrid; }
  QComboBox *CBResource() const { return FCBResource; }
  TIntSpinEdit *sPriority() const { return FPriority; }
  TIntSpinEdit *sNumStart() const { return FNumStart; }
  QCheckBox *cDeleteOnFinish() const { return FDeleteOnFinish; }
  QCheckBox *cLookup() const { return FLookup; }

private:
  TElementRef FRoot;
  std::string FTag = "PROC";
  QWidget *FPanel1, *FPanel2;
  QComboBox *FCBNames, *FCBResource;
  TFrameGrid *FGrid;
  TIntSpinEdit *FPriority, *FNumStart;
  QCheckBox *FDeleteOnFinish, *FLookup;
};

class TFormStartP : public QDialog {
  Q_OBJECT
public:
  explicit TFormStartP(QWidget *parent = nullptr);
  ~TFormStartP() override;

  // Shows the dialog for the template through the program's modal runner;
  // true when closed with "Start". Edited values stay in the template's INBOX.
  bool Execute(const TDataObject *tmpl);
  std::string GetResource() const;
  // The options text of the start request.
  std::string GetOptions() const;
  // Execute and, on "Start", the request's resource and options: the
  // monitor's start dialog.
  bool Run(TZQRLiveTemplate &tmpl, TMonitorStartRequest &request);

  TFrameLiveStartP *FrameLiveStartP1() const { return FPanel; }
  QPushButton *BitBtn1() const { return FStart; }
  QPushButton *BitBtn2() const { return FCancel; }

private:
  TFrameLiveStartP *FPanel;
  QPushButton *FStart, *FCancel;
};

// The program's start dialog, or none before it is made (or after it is gone).
TFormStartP *FormStartP();
