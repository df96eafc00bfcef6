// The view list of the current process: one thumbnail per view, with
// display, add, delete and rename. The control-flow view keeps its name and
// cannot be deleted here; no other view takes its name.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qt/zqrframe.h"

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolBar;
class TZQRProcess;
class TZQRView;

class TFrameView : public TZQRFrame {
  Q_OBJECT
public:
  explicit TFrameView(QWidget *parent = nullptr);
  ~TFrameView() override;

  // Binds the process (none: an empty list) and reloads the list.
  void SetProcess(TZQRProcess *process);
  std::unique_ptr<TZQRProcess> GetProcess() const;
  // Selects the view's thumbnail by name unless it is current; none changes nothing.
  void SelectView(TZQRView *view);
  // The view of the current thumbnail, looked up again; none without one.
  std::unique_ptr<TZQRView> GetCurrentView() const;
  // The actions "Display", "Add View" and "Delete View", and the grid's look.
  void CreateActions();

  void OnModelRefresh(TDataObject *object) override;
  void OnObjectRemoved(TDataObject *object) override;
  void OnObjectAdded(TDataObject *object) override;
  // Enabled states (also run at idle moments).
  void UpdateActions();

  // The design page shows the current view, or the view list.
  std::function<void(TFrameView *frame)> OnDisplay;
  std::function<void(TFrameView *frame)> OnListChanged;

  QListWidget *FrameThumbGrid1 = nullptr;
  QToolBar *ToolBar = nullptr;
  QLineEdit *EViewName = nullptr;
  QAction *A_Display = nullptr;
  QAction *A_AddView = nullptr;
  QAction *A_DeleteView = nullptr;

  static const int CellWidth = 128;
  static const int ThumbHeight = 128;

private:
  void Reload(const std::string &skipOID = std::string());
  void CurrentChanged(QListWidgetItem *item);
  void NameFinished();
  void Display();
  void DeleteCurrent();

  std::string FProcessOID;
  std::string FViewOID;
  bool FLoading = false;
};
