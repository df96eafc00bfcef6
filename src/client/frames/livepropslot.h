// HOST SLOT of the live property frame beside the live process view: until
// the property frame (template, instance and task choosers, property grids,
// execution log) takes this place, this widget keeps what the view page asks
// of it: the chosen template, instance and task, selections by name or
// address, parameter marks, and the three change notifications. It offers
// the same calls under the same names, so the page needs no other change
// when the property frame moves in. A change is told only when a choice
// really changed, so a refresh after a reply never asks again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

class QLabel;
class TDataObject;
class TZQRLiveTemplate;
class TZQRLiveInstance;
class TZQRLiveTask;

class TLivePropSlot : public QWidget {
  Q_OBJECT
public:
  explicit TLivePropSlot(QWidget *parent = nullptr);
  ~TLivePropSlot() override;

  // The three changes, told to the view page.
  std::function<void()> OnTemplateChanged;
  std::function<void()> OnInstanceChanged;
  std::function<void()> OnTaskChanged;
  // A selection by address named a template the model does not hold yet.
  std::function<void()> OnTemplateMissing;

  void Setup() {}
  // Keeps the live model's top object and chooses a template again (told).
  void SetRootData(const TDataObject *top);

  // The chosen objects (new wrappers), none for "<Template>" / "<Process>".
  std::unique_ptr<TZQRLiveTemplate> GetSelectedTemplate();
  std::unique_ptr<TZQRLiveInstance> GetSelectedInstance();
  std::unique_ptr<TZQRLiveTask> GetSelectedTask();

  // By name; false (the name remembered) when the model does not list it.
  bool SelectTemplate(const std::string &name, bool start);
  // The template of that POID (remembered when missing), then the instance.
  void SelectAddress(const std::string &poid, const std::string &ioid);
  void SelectTaskAddress(const std::string &poid, const std::string &ioid, const std::string &toid);
  // As picked in the instance chooser: "<Template>" (or empty) is none.
  void SelectInstance(const std::string &ioid);
  // "<Process>" (or empty) chooses no task.
  void SelectTaskByName(const std::string &name);

  // Highlights the parameter (box type 3 input, 4 output) of the task, which
  // is chosen first when it is not.
  void MarkParameter(const std::string &taskName, int boxType, const std::string &paramName);
  void ClearMarks();
  // (list, parameter name) of the highlights: list "input" or "output".
  const std::vector<std::pair<std::string, std::string>> &Marks() const { return FMarks; }

  // The choosers read again, keeping the choices still listed or taking
  // remembered ones: templates, then instances and tasks; instances and
  // tasks; tasks. Each level whose choice changed is told, from the top.
  void RefreshAll();
  void RefreshInstance();
  void RefreshTask();
  // The execution log list read again.
  void RefreshLog() { ++FLogRefreshes; }
  int LogRefreshes() const { return FLogRefreshes; }

private:
  struct TChoice {
    std::string POID, IOID, Task;
  };
  TChoice Current() const { return {FTemplatePOID, FInstanceIOID, FTaskName}; }
  void Report(const TChoice &before, bool forceTemplate = false);
  TDataObject *Top() const { return FTop.get(); }
  void FillTemplates();
  void FillInstances();
  void FillTasks();
  void ShowChoice();

  std::unique_ptr<TDataObject> FTop;
  std::string FTemplatePOID;
  std::string FInstanceIOID;
  std::string FTaskName;
  // Pending choices, taken when the model lists them.
  std::string FPendingName;
  std::string FPendingPOID;
  std::string FPendingIOID;
  std::string FPendingTOID;
  std::vector<std::pair<std::string, std::string>> FMarks;
  int FLogRefreshes = 0;
  QLabel *FText = nullptr;
};
