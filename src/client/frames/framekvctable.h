// The monitor's "Process Table" page: templates, the instances of the chosen
// template, the tasks of the chosen instance and the parameters of the chosen
// task or instance, in four linked lists. It sends nothing itself: user
// actions are raised as events, and the monitor calls ShowInstances,
// ShowTasks and ShowParams again once the replies have been merged.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QAction>

#include "qt/base/elementref.h"
#include "qt/zqrframe.h"

class QGroupBox;
class QMenu;
class QSplitter;
class QToolButton;
class TFrameLister;
class TFrameZQRLister;
class TZQRLiveDataModel;
class TZQRLiveTemplate;
class TZQRLiveInstance;
class TZQRLiveTask;

// An action that shows one box of parameters: 0 Inbox, 1 Outbox, 2 Whiteboard.
class TViewBoxAction : public QAction {
  Q_OBJECT
public:
  TViewBoxAction(int box, QObject *parent);
  int Box() const { return FBox; }
  // "Inbox", "Outbox", "Whiteboard"; empty outside 0..2.
  static QString BoxWord(int box);
  // "INBOX", "OUTBOX", "WHITEBOARD"; INBOX outside 0..2.
  static const char *BoxContainer(int box);

private:
  int FBox;
};

class TFrameKVCTable : public TFrameLiveAbstract {
  Q_OBJECT
public:
  explicit TFrameKVCTable(QWidget *parent = nullptr);
  ~TFrameKVCTable() override;

  // Menus and tool bars; made by the constructor, safe to call again.
  void Setup();
  // Binds the template list to the top object of the live model.
  void SetRootData(const TDataObject *top);
  // The template rows read again, keeping the chosen template.
  void RefreshTemplates();
  void ShowInstances();
  void ShowTasks();
  void ShowParams();
  void SetBoxKind(int index);
  int BoxKind() const { return FBoxKind; }
  int Filter() const { return FFilter; }
  int SignalCode() const { return FSignalCode; }

  // The current items of the lists (new wrappers), or none.
  std::unique_ptr<TZQRLiveTemplate> SelectedTemplate() const;
  std::unique_ptr<TZQRLiveInstance> SelectedInstance() const;
  std::unique_ptr<TZQRLiveTask> SelectedTask() const;

  // Brings the actions' states and captions up to date now (they follow at
  // idle moments anyway).
  void UpdateActions();

  // ---- events (set by the monitor; without one an action only refreshes
  // the lists below it)
  std::function<void(TZQRLiveTemplate &tmpl, int filter)> OnTemplateSelected;
  std::function<void(TZQRLiveInstance &instance)> OnInstanceSelected;
  std::function<void(TZQRLiveTask &task)> OnTaskSelected;
  std::function<void(TZQRLiveTemplate &tmpl)> OnStart;
  std::function<void(TZQRLiveTemplate &tmpl)> OnPublish;
  std::function<void(TZQRLiveTemplate &tmpl)> OnDeleteTemplate;
  std::function<void(TZQRLiveInstance &instance)> OnDeleteInstance;
  std::function<void(TZQRLiveInstance &instance, int code)> OnSignal;

  // ---- parts
  QGroupBox *GBTemplates() const { return FGBTemplates; }
  QGroupBox *GBInstances() const { return FGBInstances; }
  QGroupBox *GBProcesses() const { return FGBProcesses; }
  QGroupBox *GBTasks() const { return FGBTasks; }
  QGroupBox *GBParams() const { return FGBParams; }
  TFrameZQRLister *FLTemplates() const { return FTemplates; }
  TFrameZQRLister *FLInstances() const { return FInstances; }
  TFrameZQRLister *FLTasks() const { return FTasks; }
  TFrameZQRLister *FLParams() const { return FParams; }
  QMenu *PopupBox() const { return FPopupBox; }
  QMenu *PopupSignal() const { return FPopupSignal; }
  QMenu *PopupFilter() const { return FPopupFilter; }
  QToolButton *SignalButton() const { return FSignalButton; }
  QToolButton *FilterButton() const { return FFilterButton; }
  TViewBoxAction *BoxAction(int box) const { return box >= 0 && box < 3 ? FBoxActions[box] : nullptr; }
  QAction *StartAction() const { return FStart; }
  QAction *PublishAction() const { return FPublish; }
  QAction *SignalAction() const { return FSignal; }
  // The signal item of that code (11..15) and the filter item of that value.
  QAction *SignalItem(int code) const;
  QAction *FilterItem(int filter) const;

  // The template list gets the height of its rows (up to half the page)
  // until the user moves the divider.
  void FitTemplateRows();

protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void TemplatePicked(TFrameLister *lister);
  void InstancePicked(TFrameLister *lister);
  void TaskPicked(TFrameLister *lister);
  void FilterChosen(QAction *item);
  void BoxChosen(TViewBoxAction *action);
  void SignalChosen(int code);
  void RefreshBelowTemplates();
  bool Quiet(const TFrameLister *lister) const;
  TZQRLiveDataModel *LiveModel() const;

  TElementRef FRoot;
  // The ids of the template and instance whose rows are listed: merges
  // replace live records, so rows are looked up again by id, never kept.
  std::string FShownPOID, FShownIOID;
  int FBoxKind = 0;
  int FFilter = 3;
  int FSignalCode = 0;
  int FUpdating = 0;
  bool FSetUp = false;
  bool FDividerMoved = false;
  QSplitter *FSplit = nullptr;

  QGroupBox *FGBTemplates, *FGBInstances, *FGBProcesses, *FGBTasks, *FGBParams;
  TFrameZQRLister *FTemplates, *FInstances, *FTasks, *FParams;
  QMenu *FPopupBox, *FPopupSignal, *FPopupFilter;
  QToolButton *FSignalButton = nullptr, *FFilterButton = nullptr;
  TViewBoxAction *FBoxActions[3] = {nullptr, nullptr, nullptr};
  QAction *FStart = nullptr, *FPublish = nullptr, *FSignal = nullptr;
};
