// The object model over an XML document: transient element wrappers, object
// identities, change notification, selection, the tag registry and the
// in-program clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dataxml.h"
#include "oidindex.h"

class TDataModel;
class TDataObject;

using TDataObjectPtr = std::unique_ptr<TDataObject>;

// Notification kinds.
enum : int { ntChanged = 1, ntDeleting = 2, ntAdded = 3 };

// ---------------------------------------------------------------- attributes

std::string GetStrAttr(pugi::xml_node node, const char *name, const std::string &def = std::string());
void SetStrAttr(pugi::xml_node node, const char *name, const std::string &text);
bool HasAttr(pugi::xml_node node, const char *name);
int GetIntAttr(pugi::xml_node node, const char *name, int def = 0);
void SetIntAttr(pugi::xml_node node, const char *name, int n);
double GetFloatAttr(pugi::xml_node node, const char *name, double def = 0.0);
void SetFloatAttr(pugi::xml_node node, const char *name, double x);
bool GetBoolAttr(pugi::xml_node node, const char *name, bool def = false);
void SetBoolAttr(pugi::xml_node node, const char *name, bool b);
// Lines of the container's text, empty lines dropped; the defaults when none.
std::vector<std::string> GetStringListText(pugi::xml_node node, const char *container,
                                           const std::vector<std::string> &defaults = {});
void SetStringListText(pugi::xml_node node, const char *container, const std::vector<std::string> &strings);

// The number that follows a number drawn for an OID; the range starts again
// at 0 after its end instead of overflowing.
int NextOIDNumber(int n);
// The number an OID ends in (its trailing decimal digits); false when it ends
// in none or the number is beyond the range of MAXID.
bool OIDTrailingNumber(const char *oid, int &number);

// Visits the element and every element below it in document order, without
// recursion (documents can be deep enough to make recursion a risk) and
// without a stack: pugixml links each node to its parent and siblings.
template <class F> void ForEachElement(pugi::xml_node root, F &&visit) {
  pugi::xml_node n = root;
  while (n) {
    visit(n);
    pugi::xml_node next = n.first_child();
    while (next && next.type() != pugi::node_element) next = next.next_sibling();
    if (next) {
      n = next;
      continue;
    }
    for (;;) {
      if (n == root) return;
      next = n.next_sibling();
      while (next && next.type() != pugi::node_element) next = next.next_sibling();
      if (next) break;
      n = n.parent();
    }
    n = next;
  }
}

// Locale-independent number text of the attribute encoding.
std::string FloatAttrText(double x);
bool ParseIntText(const std::string &text, int &out);
bool ParseFloatText(const std::string &text, double &out);

// The first direct child element of that name, appended when missing.
pugi::xml_node GetOrCreateChild(pugi::xml_node node, const char *name);

// ---------------------------------------------------------------- registry

using TDataObjectFactory = std::function<TDataObject *(TDataModel *model)>;

// Enters one tag; a tag registered twice throws std::logic_error.
void RegisterDataClass(const std::string &tag, TDataObjectFactory factory);
bool IsDataClassRegistered(const std::string &tag);
void ClearDataClassRegistry();
// New wrapper of the class registered for the tag (letter case ignored), with no
// element; none (and a log line) for an unknown tag.
TDataObjectPtr CreateDataObjectForTag(TDataModel *model, const std::string &tag);

template <class T> void RegisterDataClassOf(const std::string &tag) {
  RegisterDataClass(tag, [](TDataModel *m) -> TDataObject * { return new T(m); });
}

// Casts an owned wrapper down; a wrapper of another class is released.
template <class T> std::unique_ptr<T> As(TDataObjectPtr &&p) {
  if (auto *t = dynamic_cast<T *>(p.get())) {
    p.release();
    return std::unique_ptr<T>(t);
  }
  return nullptr;
}

// ---------------------------------------------------------------- notifications

using TNotifyMethod = std::function<void(int kind, TDataObject *object)>;

struct TNotifyItem {
  int Id = 0;
  TNotifyMethod Method;
};

class TNotifications {
public:
  int Register(TNotifyMethod method);
  // Sets id to 0 when found; logs and leaves it when not.
  void Unregister(int &id);
  // Tells the listeners registered when the notification starts; one that an
  // earlier listener unregistered meanwhile is not told.
  void Notify(int kind, TDataObject *object);
  size_t Count() const { return FItems.size(); }

private:
  std::vector<TNotifyItem> FItems;
};

// ---------------------------------------------------------------- selection

class TSelection {
public:
  explicit TSelection(TDataModel *model) : FModel(model) {}

  void Add(pugi::xml_node node);
  void Remove(pugi::xml_node node);
  // Removes the node and every selected element below it.
  void RemoveSubtree(pugi::xml_node node);
  void ClearSilently();
  void ClearAndNotify();
  void Select(pugi::xml_node node);
  void Changed() { FireChange(); }
  bool IsEmpty() const { return FNodes.empty(); }
  bool Contains(pugi::xml_node node) const;
  size_t Count() const { return FNodes.size(); }
  pugi::xml_node Item(size_t i) const { return FNodes[i]; }
  const std::vector<pugi::xml_node> &Nodes() const { return FNodes; }
  TDataObjectPtr First() const;
  void ForEach(const std::function<void(TDataObject *object)> &callback) const;
  void DeleteSelected(const std::string &tagFilter);

  std::function<void(TSelection *sender)> OnChange;

private:
  void FireChange();
  TDataModel *FModel;
  std::vector<pugi::xml_node> FNodes;
  std::unordered_set<const void *> FSet;
};

// ---------------------------------------------------------------- model

class TDataModel : public TDataXML {
public:
  TDataModel();
  ~TDataModel() override;

  void DoNew() override;
  void DoRefresh() override;
  void DoChange() override;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate(bool notify);
  int UpdateCount() const { return FUpdateCount; }
  virtual void Notify(int kind, TDataObject *object);
  int RegisterListener(TNotifyMethod method) { return FNotifications.Register(std::move(method)); }
  void UnregisterListener(int &id) { FNotifications.Unregister(id); }

  TDataObjectPtr CreateObject(pugi::xml_node parent, const std::string &tag, TDataObjectPtr wrapper = nullptr,
                              const std::string &oid = std::string());
  TDataObjectPtr CreateObjectWithOID(pugi::xml_node parent, const std::string &tag, TDataObjectPtr wrapper,
                                     const std::string &oid);
  TDataObjectPtr CreateObjectNewOID(pugi::xml_node parent, const std::string &tag, TDataObjectPtr wrapper);
  bool UnlinkObject(TDataObject *object);
  // Unlinks the element; the wrapper stays the caller's either way.
  bool DeleteObject(TDataObject *object);
  bool DeleteObject(TDataObjectPtr &object);
  TDataObjectPtr ObjectForNode(pugi::xml_node node);
  TDataObjectPtr ObjectForNode2(pugi::xml_node node) { return ObjectForNode(node); }
  TDataObjectPtr WrapNode(pugi::xml_node node);
  static bool NodeTagContains(pugi::xml_node node, const std::string &text);
  static bool NodeMatchesObject(pugi::xml_node node, const TDataObject *object);
  static bool SameObject(const TDataObject *a, const TDataObject *b);
  size_t GetObjectCount() const { return FWrappers.size(); }
  int GetMaxID() const;
  void SetMaxID(int n);
  // Draws tag + the first number from MAXID whose OID no element bears, and
  // moves MAXID past it.
  std::string DrawNewOID(const std::string &tag);
  // Raises MAXID above the largest OID number in the document when it is
  // missing, unreadable, too small or at the end of its range (logged).
  // Returns whether it changed.
  bool RaiseMaxIDAboveOIDs();
  static std::string GetNodeOID(pugi::xml_node node);
  void ClearObjects();

  // Removes an element from the tree: selected elements at or below it leave
  // the selection, and the node stays valid (parked) until wrappers are cleared.
  void RemoveNode(pugi::xml_node node);

  // Element of the document with that OID, through an index kept beside the
  // tree; none when there is no such element.
  pugi::xml_node FindNodeByOID(const std::string &oid);
  // Enters the node and the elements below it into the OID index.
  void IndexSubtree(pugi::xml_node node);
  void IndexNode(pugi::xml_node node);

  TSelection &Selection() { return FSelection; }
  TNotifications &Notifications() { return FNotifications; }
  std::mt19937 &Random() { return FRandom; }

protected:
  // Documents that draw new identities have MAXID mended when they load.
  virtual bool DrawsIdentities() const { return false; }

private:
  friend class TDataObject;
  void BuildIndex();
  int FreeOIDNumber(const std::string &tag);

  int FUpdateCount = 0;
  std::unordered_set<TDataObject *> FWrappers;
  TSelection FSelection;
  TNotifications FNotifications;
  TOIDIndex FOIDIndex;
  bool FIndexBuilt = false;
  // Found by the last index build: the largest OID number in the document.
  bool FAnyOIDNumber = false;
  int FLargestOIDNumber = -1;
  std::mt19937 FRandom{20050106u};
};

// Opens an update of the model for its scope; closes it without notification.
class TUpdateGuard {
public:
  explicit TUpdateGuard(TDataModel *model, bool notify = false) : FModel(model), FNotify(notify) {
    if (FModel) FModel->BeginUpdate();
  }
  ~TUpdateGuard() {
    if (FModel) FModel->EndUpdate(FNotify);
  }
  TUpdateGuard(const TUpdateGuard &) = delete;
  TUpdateGuard &operator=(const TUpdateGuard &) = delete;

private:
  TDataModel *FModel;
  bool FNotify;
};

// ---------------------------------------------------------------- wrappers

class TDataObject {
public:
  explicit TDataObject(TDataModel *model);
  virtual ~TDataObject();
  TDataObject(const TDataObject &) = delete;
  TDataObject &operator=(const TDataObject &) = delete;

  TDataModel *Model() const { return FModel; }
  pugi::xml_node Node() const { return FNode; }
  void SetNode(pugi::xml_node node) { FNode = node; }
  bool Valid() const { return FModel && FNode; }
  std::string Tag() const { return FNode ? FNode.name() : std::string(); }

  // Virtual operations.
  virtual std::string GetXML();
  virtual std::string ContainerForTag(const std::string &tag);
  virtual std::string GetKey();
  virtual std::string GetDescription();
  virtual void InitNew() {}
  virtual void BeforeDelete() {}
  virtual bool CanDelete() { return true; }
  virtual void BeforeChange() {}
  virtual void AfterChange() {}
  virtual void ChildAttrChanged(const std::string &container, const std::string &attr, const std::string &newValue,
                                const std::string &oldValue, int index) {}
  virtual TDataObjectPtr AddChild(const std::string &tag, const std::string &oid = std::string(),
                                  TDataObjectPtr wrapper = nullptr);
  virtual bool HasContainerFor(const std::string &tag);

  std::string GetOID() const { return GetStrAttr(FNode, "OID"); }
  void SetOID(const std::string &oid);
  TDataObjectPtr NewReference() const;
  pugi::xml_node GetContainer(const std::string &name);
  TDataObjectPtr GetParent() const;
  TDataObjectPtr GetOwnerObject() const;
  int ChildCount(const std::string &container);
  bool HasChildrenIn(const std::string &container) const;
  void Changed();
  void NotifyChanged();
  void NotifyAllChanged();

  // Typed attribute access on the element.
  std::string Str(const char *name, const std::string &def = std::string()) const { return GetStrAttr(FNode, name, def); }
  void SetStr(const char *name, const std::string &v) { SetStrAttr(FNode, name, v); }
  bool Has(const char *name) const { return HasAttr(FNode, name); }
  int Int(const char *name, int def = 0) const { return GetIntAttr(FNode, name, def); }
  void SetInt(const char *name, int v) { SetIntAttr(FNode, name, v); }
  double Float(const char *name, double def = 0.0) const { return GetFloatAttr(FNode, name, def); }
  void SetFloat(const char *name, double v) { SetFloatAttr(FNode, name, v); }
  bool Bool(const char *name, bool def = false) const { return GetBoolAttr(FNode, name, def); }
  void SetBool(const char *name, bool v) { SetBoolAttr(FNode, name, v); }

  // Child lookup and iteration. Callbacks get one reused wrapper per tag, which
  // they neither keep nor free.
  using TPredicate = std::function<bool(TDataObject *object)>;
  using TCallback = std::function<void(TDataObject *object)>;

  TDataObjectPtr GetChildByIndex(const std::string &container, int index);
  TDataObjectPtr FindChildByOID(const std::string &container, const std::string &tag, const std::string &oid);
  TDataObjectPtr FindChildByName(const std::string &container, const std::string &tag, const std::string &name);
  TDataObjectPtr FindChildByAttr(const std::string &container, const std::string &tag, const std::string &value,
                                 const std::string &attr);
  TDataObjectPtr PickRandomChildByAttr(const std::string &container, const std::string &tag,
                                       const std::string &value, const std::string &attr);
  TDataObjectPtr FindFirstChild(const std::string &container, const std::string &tag,
                                const TPredicate &predicate = nullptr);
  void ForEachChild(const std::string &container, const std::string &tag, const TCallback &callback);
  int ForEachChildWhere(const std::string &container, const std::string &tag, const TCallback &callback,
                        const std::string &value, const std::string &attr);
  int ForEachChildWhere2(const std::string &container, const std::string &tag, const TCallback &callback,
                         const std::string &value1, const std::string &attr1, const std::string &value2,
                         const std::string &attr2);
  void DeleteChildrenWhere(const std::string &container, const std::string &tag, const TPredicate &predicate);
  void RemoveChildrenByTag(const std::string &container, const std::string &tag);
  pugi::xml_node AppendChildXML(const std::string &tag, const std::string &body);
  void CopyContainerFrom(TDataObject *other, const std::string &container, bool renumber);
  void ReplaceInContainer(TDataObject *object, const std::string &container);
  void CopyAttributesFrom(const TDataObject *other);
  void RenumberOIDs(pugi::xml_node container);
  std::string GetChildAttr(const std::string &container, const std::string &attr, int index);
  bool SetChildAttr(const std::string &container, const std::string &attr, int index, const std::string &value);

  // The elements of a container, in order.
  std::vector<pugi::xml_node> ChildNodes(const std::string &container, const std::string &tag = "*");

private:
  friend class TDataModel;
  // Visits the container's children of the tag with one reused wrapper per tag.
  int VisitChildren(const std::string &container, const std::string &tag,
                    const std::function<bool(pugi::xml_node)> &filter, const TCallback &callback);

  TDataModel *FModel;
  pugi::xml_node FNode;
};

class TViewDataObject : public TDataObject {
public:
  using TDataObject::TDataObject;
  bool IsSelected() const;
};

// ---------------------------------------------------------------- clipboard

class TClipboardXML {
public:
  void Copy(TDataObject *object);
  // Appends the copy to the target's container for the kept tag; false when
  // nothing was copied or the target has no container for it.
  bool Paste(TDataObject *target);
  const std::string &Text() const { return FText; }
  const std::string &Tag() const { return FTag; }
  bool IsEmpty() const { return FTag.empty(); }

private:
  std::string FText;
  std::string FTag;
};

// The program's clipboard.
TClipboardXML &ClipboardXML();
