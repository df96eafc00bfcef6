// The property side of the live process view: choosers of template, instance
// and task with their tool buttons, the system and parameter grids of the
// chosen object and its execution log. It sends nothing itself: the monitor
// binds its events to requests and calls the Refresh operations once the
// replies have been merged.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qt/base/elementref.h"
#include "qt/zqrframe.h"

class QComboBox;
class QGroupBox;
class QScrollArea;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFrameMiniProp;
class TFrameZQRLister;
class TZQRLiveDataModel;
class TZQRLiveIDObject;
class TZQRLiveTemplate;
class TZQRLiveInstance;
class TZQRLiveTask;

// A square in the state's colours (neutral outside the state table), as the
// instance and task choosers show it before each item.
QIcon LiveStateIcon(int state);

class TFrameLiveProp : public TFrameLiveAbstract {
  Q_OBJECT
public:
  // Items 0 of the instance and task choosers, standing for none.
  static const char *const kNoInstance;  // "<Template>"
  static const char *const kNoTask;      // "<Process>"

  explicit TFrameLiveProp(QWidget *parent = nullptr);
  ~TFrameLiveProp() override;

  // Actions on the tool buttons; made by the constructor, safe to call again.
  void Setup();

  // The top object of the live model whose templates are listed.
  void SetRootData(const TDataObject *top);
  TZQRLiveDataModel *LiveModel() const;

  // The chosen objects (new wrappers), or none. They also bring the buttons
  // up to date.
  std::unique_ptr<TZQRLiveTemplate> GetSelectedTemplate();
  std::unique_ptr<TZQRLiveInstance> GetSelectedInstance();
  std::unique_ptr<TZQRLiveTask> GetSelectedTask();

  // Chooses the template; when it is not listed it is remembered (with the
  // start flag) and template missing is raised: false.
  bool SelectTemplate(const std::string &name, bool start);
  // Chooses the instance of that template once it is listed.
  void SelectAddress(const std::string &poid, const std::string &ioid);
  void SelectTaskByName(const std::string &name);
  void SelectTaskAddress(const std::string &poid, const std::string &ioid, const std::string &toid);
  // boxType: 3 input, 4 output parameter box of the process view.
  void MarkParameter(const std::string &taskName, int boxType, const std::string &paramName);
  void ClearMarks();

  // Reading the model again. Each keeps the choices that are still listed
  // (or takes remembered ones) and reports a level to the live view only
  // when its choice changed, so a refresh after a reply never asks again.
  void RefreshAll();       // templates, then instances, tasks and grids
  void RefreshInstance();  // instances, tasks and grids
  void RefreshTask();      // tasks and grids
  void RefreshLog();       // the execution log list

  // ---- events (set by the monitor)
  std::function<void(TZQRLiveTemplate &tmpl)> OnPublish;
  std::function<void(TZQRLiveTemplate &tmpl)> OnStart;
  std::function<void(TZQRLiveTemplate &tmpl)> OnDeleteTemplate;
  std::function<void(TZQRLiveInstance &instance)> OnDeleteInstance;
  std::function<void(TZQRLiveInstance &instance, int code)> OnSignalInstance;
  std::function<void(TZQRLiveTask &task, int code)> OnSignalTask;
  // Host name and the task's full id (P.T.I).
  std::function<void(const std::string &host, const std::string &jobId)> OnShowHost;
  std::function<void()> OnTemplateMissing;
  // To the live view: the chosen template, instance or task changed.
  std::function<void()> OnTemplateChanged;
  std::function<void()> OnInstanceChanged;
  std::function<void()> OnTaskChanged;

  // ---- parts
  QGroupBox *GroupBox1() const { return FGroupBox1; }
  QGroupBox *GroupBox2() const { return FGroupBox2; }
  QToolButton *TBLoad() const { return FTBLoad; }
  QToolButton *TBDelete() const { return FTBDelete; }
  QToolButton *TBStart() const { return FTBStart; }
  QToolButton *IBDelete() const { return FIBDelete; }
  QToolButton *IBKill() const { return FIBKill; }
  QToolButton *IBPause() const { return FIBPause; }
  QToolButton *IBContinue() const { return FIBContinue; }
  QToolButton *IBRestart() const { return FIBRestart; }
  QComboBox *cbTemplate() const { return FcbTemplate; }
  QComboBox *cbInstance() const { return FcbInstance; }
  QComboBox *cbTask() const { return FcbTask; }
  QTabWidget *PageControl1() const { return FPages; }
  QWidget *TabParam() const { return FTabParam; }
  QWidget *TabLog() const { return FTabLog; }
  TFrameMiniProp *PropSystem() const { return FPropSystem; }
  TFrameMiniProp *PropInbox() const { return FPropInbox; }
  TFrameMiniProp *PropOutbox() const { return FPropOutbox; }
  TFrameMiniProp *PropWB() const { return FPropWB; }
  TFrameZQRLister *FExLog() const { return FLog; }
  bool LogTabShown() const;

private:
  struct TChoice {
    std::string POID, IOID, TOID;
  };
  TChoice Current() const;
  // Reports the levels whose choice differs from before; force reports the
  // template level even when it did not change.
  void ReportChanges(const TChoice &before, bool forceTemplate = false, bool forceInstance = false);

  void FillTemplates();
  void FillInstances();
  void FillTasks();
  void ShowTaskData();
  void UpdateButtons();

  void TemplatePicked();
  void InstancePicked();
  void TaskPicked();
  void SignalClicked(int code);
  void StartClicked();
  void DeleteTemplateClicked();
  void DeleteInstanceClicked();

  void ProcessIDLink();
  void ParentIDLink();
  void PublishedLink();
  void HostLink();

  TElementRef FRoot;
  // Choices remembered until the choosers list them: a template by name or
  // POID, and an instance (and task) of the template FWantPOID.
  std::string FPendingName, FPendingPOID;
  bool FPendingStart = false;
  std::string FWantPOID, FWantIOID, FWantTOID, FWantTask;
  // Whose instances and tasks the choosers list (POID; POID.IOID): a choice
  // is kept across a reply that does not list its level only for the same.
  std::string FListedPOID, FListedInstance;

  QGroupBox *FGroupBox1, *FGroupBox2;
  QToolBar *FToolBar1, *FToolBar2;
  QToolButton *FTBLoad, *FTBDelete, *FTBStart;
  QToolButton *FIBDelete, *FIBKill, *FIBPause, *FIBContinue, *FIBRestart;
  QAction *FStartAction = nullptr, *FDeleteTemplateAction = nullptr, *FDeleteInstanceAction = nullptr;
  QAction *FKillAction = nullptr, *FPauseAction = nullptr, *FContinueAction = nullptr, *FRestartAction = nullptr;
  QComboBox *FcbTemplate, *FcbInstance, *FcbTask;
  QTabWidget *FPages;
  QWidget *FTabParam, *FTabLog;
  QScrollArea *FScroll;
  TFrameMiniProp *FPropSystem, *FPropInbox, *FPropOutbox, *FPropWB;
  TFrameZQRLister *FLog;
};
