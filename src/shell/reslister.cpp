/*
 * Lists resources of a document, or the entries of one element, with icon, name and a count line.
 * Kind 9 shows the hosts and groups under RESOURCES; other kinds show the RES entries under
 * RESITEMS. Rows carry OIDs, and selection, deletion and reloading go from OID to node through the
 * model. Model notices do not rebuild the list directly but schedule one reload for the next turn
 * of the event loop. While rows are rebuilt or selected by code, FLoading holds back the selection
 * callback, which is then called once at the end.
 */
#include "reslister.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "model/base/utils.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrresource.h"
#include "qt/toolbaroverflow.h"

namespace {
// Stored on column 0 of a row. Keeping the OID instead of the node means a row cannot hold a node
// that has since been deleted.
constexpr int OIDRole = Qt::UserRole + 1;

// The document element of the model the object lives in.
pugi::xml_node ResDocumentElement(TDataModel *model) { return model ? model->DocumentElement() : pugi::xml_node(); }
} // namespace

TResourceLister::TResourceLister(int kind, QWidget *parent) : TZQRFrame(parent), FKind(kind) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FToolBar = new QToolBar(this);
  FToolBar->setObjectName("ToolBar");
  FToolBar->setIconSize(QSize(16, 16));
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  InstallToolBarOverflow(FToolBar);
  layout->addWidget(FToolBar);
  FList = new QTreeWidget(this);
  FList->setObjectName("TheList");
  FList->setRootIsDecorated(false);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setUniformRowHeights(true);
  // The third column holds the number of hosts in a group and stays blank for a host.
  if (FKind == 9)
    FList->setHeaderLabels({"", "Name", "#"});
  else
    FList->setHeaderLabels({"", "Name"});
  FList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  FList->header()->setStretchLastSection(true);
  layout->addWidget(FList, 1);
  FCount = new QLabel(this);
  FCount->setObjectName("LCount");
  QFont small = FCount->font();
  small.setPointSize(8);
  FCount->setFont(small);
  FCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(FCount);
  // Rebuilding the list changes the selection several times; listeners should not see those
  // intermediate states.
  connect(FList, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!FLoading && OnSelectionChanged) OnSelectionChanged();
  });
  AddFrameAction({"A_Delete", "Delete", QKeySequence(Qt::Key_Delete), "Edit", [this] { DeleteSelected(); },
                  [this](QAction *a) { a->setEnabled(FBound && !FList->selectedItems().isEmpty()); }});
  AddFrameAction({"A_SelectAll", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A), "Edit", [this] { SelectAll(); },
                  [this](QAction *a) { a->setEnabled(FList->topLevelItemCount() > 0); }});
  FCount->setText(CountText());
}

// The object must belong to the frame's current model, so SetModel() has to come first; otherwise
// the lister unbinds and shows an empty list.
void TResourceLister::SetDataObject(TDataObject *object) {
  FBound = object && object->Valid() && object->Model() == Model();
  FObjectOID = FBound ? object->GetOID() : std::string();
  Reload();
}

TDataObjectPtr TResourceLister::GetDataObject() const {
  if (!FBound || !Model()) return nullptr;
  // A bound object without an OID is taken to be the document element, which is why FBound is kept
  // apart from the OID.
  pugi::xml_node node = FObjectOID.empty() ? ResDocumentElement(Model()) : Model()->FindNodeByOID(FObjectOID);
  return node ? Model()->ObjectForNode(node) : nullptr;
}

void TResourceLister::Reload() {
  // Cleared first, so a reload still waiting in the timer finds nothing to do.
  FReloadPending = false;
  QStringList selected;
  // clear() below deletes the items, so the selection and the current row are remembered by OID
  // and put back on the new rows.
  for (QTreeWidgetItem *item : FList->selectedItems()) selected << item->data(0, OIDRole).toString();
  QString current = FList->currentItem() ? FList->currentItem()->data(0, OIDRole).toString() : QString();
  FLoading = true;
  FList->clear();
  TDataObjectPtr object = GetDataObject();
  // Once the object is gone the lister is unbound, and later model notices are ignored until
  // SetDataObject() is called again.
  if (!object) FBound = false;
  if (object) {
    const bool resources = FKind == 9;
    for (pugi::xml_node x : object->ChildNodes(resources ? "RESOURCES" : "RESITEMS", resources ? "*" : "RES")) {
      const std::string tag = x.name();
      bool group = false;
      std::string name, count;
      if (resources) {
        // Other children of RESOURCES are passed over and do not enter the count.
        if (tag != "HOST" && tag != "GROUP") continue;
        group = tag == "GROUP";
        name = GetStrAttr(x, "NAME");
        if (group) {
          TZQRGroup g(Model());
          g.SetNode(x);
          count = std::to_string(g.GetNumHosts());
        }
      } else {
        TZQRGroupItem entry(Model());
        // Here the node is an entry that refers to a host or group, so the kind comes from the
        // entry's type and not from its tag.
        entry.SetNode(x);
        group = entry.GetType() == gitGroup;
        name = entry.GetName();
      }
      auto *item = new QTreeWidgetItem(FList);
      // The picture column: 0 a host, 1 a group.
      item->setIcon(0, style()->standardIcon(group ? QStyle::SP_DirIcon : QStyle::SP_ComputerIcon));
      item->setData(0, Qt::AccessibleTextRole, group ? "1" : "0");
      item->setText(1, QString::fromStdString(name));
      if (resources) item->setText(2, QString::fromStdString(count));
      const QString oid = QString::fromStdString(GetStrAttr(x, "OID"));
      item->setData(0, OIDRole, oid);
      if (selected.contains(oid)) item->setSelected(true);
      // NoUpdate moves the current row without selecting it; the selection has been restored
      // separately just above.
      if (oid == current) FList->setCurrentItem(item, 1, QItemSelectionModel::NoUpdate);
    }
  }
  FLoading = false;
  FCount->setText(CountText());
  // Called after every reload, even with the same rows selected, since the elements behind them
  // may have changed.
  if (OnSelectionChanged) OnSelectionChanged();
}

int TResourceLister::Count() const { return FList->topLevelItemCount(); }

QString TResourceLister::CountText() const { return QString::fromStdString(FormatCount("item", Count())); }

// Walks the rows from top to bottom, so the nodes come in list order whatever order they were
// clicked in. Rows whose element no longer exists are left out.
std::vector<pugi::xml_node> TResourceLister::GetSelection() const {
  std::vector<pugi::xml_node> nodes;
  if (!Model()) return nodes;
  for (int i = 0; i < FList->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = FList->topLevelItem(i);
    if (!item->isSelected()) continue;
    pugi::xml_node n = Model()->FindNodeByOID(item->data(0, OIDRole).toString().toStdString());
    if (n) nodes.push_back(n);
  }
  return nodes;
}

// The current row is the one with the keyboard focus and need not be selected. An empty node is
// returned when there is none.
pugi::xml_node TResourceLister::GetCurrentNode() const {
  QTreeWidgetItem *item = FList->currentItem();
  if (!item || !Model()) return {};
  return Model()->FindNodeByOID(item->data(0, OIDRole).toString().toStdString());
}

void TResourceLister::SelectNode(pugi::xml_node node) {
  // A node added a moment ago has no row until the waiting reload has run.
  if (FReloadPending) Reload();
  const QString oid = QString::fromStdString(GetStrAttr(node, "OID"));
  FLoading = true;
  FList->clearSelection();
  // A null node skips the loop, so the call just clears the selection.
  for (int i = 0; node && i < FList->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = FList->topLevelItem(i);
    if (item->data(0, OIDRole).toString() == oid) {
      FList->setCurrentItem(item);
      item->setSelected(true);
      FList->scrollToItem(item);
    }
  }
  FLoading = false;
  if (OnSelectionChanged) OnSelectionChanged();
}

void TResourceLister::SelectAll() { FList->selectAll(); }

// A null action adds a separator, for which there is no button to return.
QToolButton *TResourceLister::AddToolButton(QAction *action) {
  if (!action) {
    FToolBar->addSeparator();
    return nullptr;
  }
  FToolBar->addAction(action);
  return qobject_cast<QToolButton *>(FToolBar->widgetForAction(action));
}

// Several notices in a row lead to one reload: the first sets the flag and starts the timer, the
// others return at once.
void TResourceLister::ScheduleReload() {
  if (FReloadPending) return;
  FReloadPending = true;
  // After the change is complete (a deletion is announced before it happens).
  QTimer::singleShot(0, this, [this] {
    // Tested again because Reload() may have been called directly in the meantime.
    if (FReloadPending) Reload();
  });
}

void TResourceLister::OnModelRefresh(TDataObject *) {
  if (FBound) ScheduleReload();
}

void TResourceLister::OnObjectRemoved(TDataObject *) {
  if (FBound) ScheduleReload();
}

void TResourceLister::OnObjectAdded(TDataObject *) {
  if (FBound) ScheduleReload();
}

void TResourceLister::DeleteSelected() {
  if (!Model()) return;
  std::vector<std::string> oids;
  // The OIDs are collected before the first deletion, since deleting can leave the selected nodes
  // invalid.
  for (pugi::xml_node n : GetSelection()) oids.push_back(GetStrAttr(n, "OID"));
  // One step covers the loop, so a single undo brings back all deleted resources.
  TUndoStep step(Model());
  for (const std::string &oid : oids) {
    // Deleting one resource may take entries of others with it.
    pugi::xml_node n = Model()->FindNodeByOID(oid);
    if (!n) continue;
    TDataObjectPtr object = Model()->ObjectForNode(n);
    if (object) Model()->DeleteObject(object);
  }
  // Reloads at once instead of waiting, which also cancels the reload scheduled by the deletions.
  Reload();
}
