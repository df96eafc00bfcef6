// The chunk list of an explosive live task: the server runs such a task once
// per element of a list input and reports every run (a chunk) as a task of
// the instance named after the explosive task, "_" and a suffix. The list
// shows the chunks either with details (state, host, times and the value of
// every parameter) or as a summary (a state glyph and the name); its caption
// is the task's progress.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>

#include "qt/zqrframe.h"

class QAction;
class QToolButton;
class TDataObject;
class TFrameZQRLister;
class TZQRLiveTask;

class TFrameLiveExplosive : public TFrameLiveAbstract {
  Q_OBJECT
public:
  explicit TFrameLiveExplosive(QWidget *parent = nullptr);
  ~TFrameLiveExplosive() override;

  // "Back to View" and "Refresh".
  std::function<void(TFrameLiveExplosive *frame)> OnBackToView;
  std::function<void(TFrameLiveExplosive *frame)> OnRefresh;

  // Tags, row provider, tool bar and state glyphs of the list.
  void BuildMenu();
  // Lists the chunks of the task (a copy of the wrapper is kept); none
  // empties the list.
  void ShowTask(TZQRLiveTask *task);
  TZQRLiveTask *Task() const { return FTask.get(); }
  // Lists the chunks again, the task looked up anew in its instance (a
  // merged task list replaces the tasks).
  void Refresh();
  const std::string &TaskName() const { return FName; }
  // The task's parameter names in column order (INBOX then OUTBOX, without
  // the "SYS." ones).
  const std::vector<std::string> &ParamNames() const { return FParamNames; }

  // With a task shown: whether the item's name is the task's name, "_" and
  // anything.
  bool IsChunk(TDataObject *item) const;
  // Name, state, host, start and finish time, then the parameter values; at
  // most as many cells as there are.
  void DetailRow(TDataObject *chunk, std::vector<std::string> &cells);
  // The glyph index of the state, then the name.
  void SummaryRow(TDataObject *chunk, std::vector<std::string> &cells);
  bool ShowsDetails() const { return FDetails; }

  // Glyph index of a state: the state itself, or the neutral glyph for a
  // number the state table does not hold.
  static int GlyphIndex(int state);
  static constexpr int kNeutralGlyph = 21;
  // The glyph of a state: a 19 x 19 ellipse in the state's colours.
  static QPixmap StateGlyph(int state);

  TFrameZQRLister *FChunks = nullptr;
  QAction *A_ShowSummary = nullptr;
  QAction *A_ShowDetails = nullptr;
  QAction *A_Refresh = nullptr;
  QAction *A_BackToView = nullptr;
  // Carries "Show Summary" or "Show Details".
  QToolButton *BToggle = nullptr;

private:
  void ShowDetails();
  void ShowSummary();
  void SetDetailColumns();
  void UpdateCaption();
  // The shown task as the model now holds it, taken into FTask.
  void ResolveTask();

  std::unique_ptr<TZQRLiveTask> FTask;
  std::string FName;
  size_t FNameLength = 0;
  std::vector<std::string> FParamNames;
  std::vector<std::string> FValues;
  bool FDetails = true;
  bool FBuilt = false;
};
