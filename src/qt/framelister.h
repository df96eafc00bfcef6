// Lists of the child elements of one element: the list follows the model's
// notifications, offers selection actions with tool buttons, an item count
// and drag and drop; TFrameZQRLister sets one up for a fixed kind of list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QPointer>

#include "model/check/zqrchecker_facade.h"
#include "qt/base/elementref.h"
#include "qt/framethumbgrid.h"
#include "qt/zqrframe.h"

class QAbstractButton;
class QLabel;
class QMimeData;
class QToolBar;
class TFrameLister;
class TListSelectionDragger;

using TListObjectCallback = std::function<void(TDataObjectPtr &object)>;

// Runs the callback on the element of each entry, last entry first, inside
// one model update that ends with a notification. The callback may keep the
// wrapper by taking it; what is left is freed. Entries whose element left
// the document meanwhile are skipped.
void ForEachListObject(const TNamedNodes &items, TDataModel *model, const TListObjectCallback &callback,
                       TZQRFrame *frame);

// An action that runs its callback on every selected item of its list.
class TSelectionAction : public QAction {
  Q_OBJECT
public:
  TSelectionAction(const QString &caption, TListObjectCallback callback, TFrameLister *frame);
  TFrameLister *Frame() const { return FFrame; }
  void Run();
  // The callback edits the document: a run is one undo step.
  bool Edits = false;

private:
  TListObjectCallback FCallback;
  QPointer<TFrameLister> FFrame;
};

class TFrameLister : public TZQRFrame {
  Q_OBJECT
public:
  using TCellCallback = std::function<void(TDataObject *item, std::vector<std::string> &cells)>;
  using TItemClass = std::function<bool(const TDataObject *object)>;

  explicit TFrameLister(QWidget *parent = nullptr);

  TFrameTheList *TheList() const { return FList; }
  QToolBar *ToolBar() const { return FToolBar; }
  QLabel *CountLabel() const { return FCount; }

  // Binds and reloads; a double click does not fire meanwhile.
  void SetDataObject(const TDataObject *object);
  const TElementRef &DataObject() const { return FData; }
  void SetTags(const std::string &containerTag, const std::string &itemTag);
  void SetTags(const std::string &containerTag, const std::string &itemTag, const std::string &keyAttr);
  template <class T> void SetItemClass() {
    SetItemClass([](const TDataObject *o) { return dynamic_cast<const T *>(o) != nullptr; });
  }
  void SetItemClass(TItemClass isItem) { FIsItem = std::move(isItem); }
  void SetNoun(const std::string &noun) { FNoun = noun; }
  void SetFilter(TZQRChildFilter filter) { FFilter = std::move(filter); }
  void SetColumns(const std::vector<std::string> &titles) { FList->SetColumns(titles); }
  void SetCellCallback(TCellCallback callback) { FCells = std::move(callback); }
  void SetOnPick(std::function<void(TFrameLister *lister)> pick) { FOnPick = std::move(pick); }
  void SetOnDoubleClick(std::function<void(TFrameLister *lister, int index)> click) { FOnDoubleClick = std::move(click); }
  // Receives every element dropped onto the list.
  std::function<void(TFrameLister *lister, TDataObjectPtr &object)> OnDrop;
  std::function<void(TFrameLister *lister, const std::string &text)> OnCount;

  const std::string &ContainerTag() const { return FContainer; }
  const std::string &ItemTag() const { return FItemTag; }
  const std::string &KeyAttr() const { return FKey; }

  // A tool button for the action, or a separator for none.
  QAbstractButton *AddToolButton(QAction *action);
  QAction *AddDeleteAction();
  QAction *AddSelectAllAction();
  TSelectionAction *AddSelectionAction(const QString &caption, TListObjectCallback callback, TFrameLister *frame);

  void SelectNamed(const TDataObject *object);
  // A new wrapper of the current item's element; none without one.
  TDataObjectPtr GetSelectedObject() const;
  bool IsSelectionEmpty() const { return FList->GetSelectedCount() == 0; }
  void ClearSelection() { FList->ClearSelection(); }

  // Collects the children again and hands them to the list.
  void Reload();
  // The same, when the children are no longer those listed (added or renamed
  // within an update that told of something else, or of nothing).
  void ReloadIfStale();
  std::string CountText() const { return FCountText; }

  // Drag and drop of list selections.
  TListSelectionDragger *MakeDragger() const;
  bool AcceptsDrop(const QMimeData *data) const;
  bool DropItems(const TListSelectionDragger &dragger);

  void OnModelRefresh(TDataObject *object) override;
  void OnObjectRemoved(TDataObject *object) override;
  void OnObjectAdded(TDataObject *object) override;
  void CatchUpWithModel() override { ReloadIfStale(); }

protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void ReloadExcept(pugi::xml_node gone);
  TNamedNodes CollectItems() const;
  bool IsItem(const TDataObject *object) const { return !FIsItem || FIsItem(object); }
  int IndexOfNode(pugi::xml_node node) const;
  void SelectionChanged();
  void UpdateSelectionActions();
  void StartDrag();

  TFrameTheList *FList;
  QToolBar *FToolBar;
  QLabel *FCount;
  QAction *FCountSpacer = nullptr;
  TElementRef FData;
  std::string FContainer, FItemTag, FKey = "OID", FNoun = "item", FCountText;
  TItemClass FIsItem;
  TZQRChildFilter FFilter;
  TCellCallback FCells;
  std::function<void(TFrameLister *)> FOnPick;
  std::function<void(TFrameLister *, int)> FOnDoubleClick;
  bool FLoading = false;
  std::vector<QPointer<TSelectionAction>> FSelectionActions;
};

// The lists of the program, by kind:
//  0 programs (name)             1 programs (name, inputs, outputs)
//  2 processes                   3 tasks of a process
//  4 published templates         5 instances of a template
//  6 tasks of an instance        7 input parameters
//  8 log of an instance          9 hosts and groups
// 10 members of a group         11 log of a resource (service)
// 12 log of a resource (third column empty)
class TFrameZQRLister : public TFrameLister {
  Q_OBJECT
public:
  using TFrameLister::TFrameLister;
  static constexpr int kKindCount = 13;
  static constexpr unsigned kKindFlag = 0x80000000u;

  // Unbinds, configures for the kind and binds the same element again; the
  // top bit is kept with the kind but ignored; an unknown kind only rebinds.
  void SetKind(int kind);
  int Kind() const { return FKind; }

private:
  void Configure(int kind);
  int FKind = -1;
};
