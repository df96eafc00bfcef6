/*
 * Lets the program read and edit an XML document through typed wrapper objects, which factories
 * registered by tag create on demand. Wrappers hold no data of their own here: they point at a
 * node, and the attribute helpers read and write it and mark the document modified. The model
 * creates and removes elements, draws their OIDs from the MAXID attribute of the document element
 * and finds them through an index built on first use. Elements added later must be indexed to be
 * found quickly. While an update is open, notifications and selection changes are dropped, not
 * queued. Model and wrappers know each other, so whichever goes first must unhook itself from the
 * other.
 */
#include "datamodel.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

#include "model/base/dbg.h"

// ---------------------------------------------------------------- numbers

bool ParseIntText(const std::string &text, int &out) {
  const char *b = text.data();
  const char *e = b + text.size();
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
  // from_chars takes a leading minus but refuses a plus, so a plus is stepped over here. " +42 "
  // gives 42.
  if (b < e && *b == '+') ++b;
  if (b == e) return false;
  int v = 0;
  auto r = std::from_chars(b, e, v);
  // The whole text must be used up: "42x" fails, and so does a number too large for int. On
  // failure out keeps its old value, which GetIntAttr relies on for its default.
  if (r.ec != std::errc() || r.ptr != e) return false;
  out = v;
  return true;
}

bool ParseFloatText(const std::string &text, double &out) {
  const char *b = text.data();
  const char *e = b + text.size();
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
  if (b < e && *b == '+') ++b;
  if (b == e) return false;
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  // from_chars also reads "inf" and "nan", and the finite test keeps those out of the callers'
  // arithmetic.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Numbers become compact attribute text: 100000 turns into "1E5", because "1e+05" is shorter than
// "100000". The sum of 0.1 and 0.2 stays "0.3", as its exact round-trip text is longer than the 15
// digit form.
std::string FloatAttrText(double x) {
  if (!std::isfinite(x)) x = 0;
  // Negative zero compares equal to 0 as well, so "-0" is not written.
  if (x == 0) return "0";
  char buf[64];
  // Shortest form that reads back within 15 significant digits.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  double back = 0;
  // Prefer the shortest round-trip text when it is no longer than 15 digits.
  auto r2 = std::to_chars(buf, buf + sizeof buf, x);
  std::string shortest(buf, r2.ptr);
  if (ParseFloatText(shortest, back) && shortest.size() <= s.size()) s = shortest;
  // Exponents are written without a '+' and without leading zeros.
  auto epos = s.find('e');
  if (epos != std::string::npos) {
    std::string mant = s.substr(0, epos);
    std::string exp = s.substr(epos + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    // The sign is cut off before the zeros are stripped and only a minus is put back: "1e-07"
    // becomes "1E-7".
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  return s;
}

// ---------------------------------------------------------------- attributes

std::string GetStrAttr(pugi::xml_node node, const char *name, const std::string &def) {
  pugi::xml_attribute a = node.attribute(name);
  return a ? std::string(a.value()) : def;
}

void SetStrAttr(pugi::xml_node node, const char *name, const std::string &text) {
  if (!node) return;
  pugi::xml_attribute a = node.attribute(name);
  // The same value again changes nothing: the document stays unmodified.
  if (a && text == a.value()) return;
  // An absent attribute is created even for empty text, so HasAttr is true afterwards.
  if (!a) a = node.append_attribute(name);
  a.set_value(text.c_str());
  TDataXML::MarkModified(node);
  // Only a changed NAME moves the name epoch on. The first letter is tested to spare the string
  // comparison for most other attributes.
  if (name[0] == 'N' && std::strcmp(name, "NAME") == 0) TDataXML::BumpNameEpoch();
}

bool HasAttr(pugi::xml_node node, const char *name) { return static_cast<bool>(node.attribute(name)); }

int GetIntAttr(pugi::xml_node node, const char *name, int def) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return def;
  int v = def;
  // Unreadable text gives the default just as a missing attribute does.
  return ParseIntText(a.value(), v) ? v : def;
}

void SetIntAttr(pugi::xml_node node, const char *name, int n) { SetStrAttr(node, name, std::to_string(n)); }

double GetFloatAttr(pugi::xml_node node, const char *name, double def) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return def;
  double v = def;
  return ParseFloatText(a.value(), v) ? v : def;
}

void SetFloatAttr(pugi::xml_node node, const char *name, double x) { SetStrAttr(node, name, FloatAttrText(x)); }

bool GetBoolAttr(pugi::xml_node node, const char *name, bool def) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return def;
  std::string v = a.value();
  for (auto &c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The default serves only a missing attribute. One that is present with other text, such as "1",
  // reads as false even when the default is true.
  return v == "TRUE" || v == "YES";
}

void SetBoolAttr(pugi::xml_node node, const char *name, bool b) { SetStrAttr(node, name, b ? "true" : "false"); }

// Looking up a container this way may change the document: a missing child is appended and the
// document marked modified. Code that must not modify should use node.child instead, as
// HasChildrenIn does.
pugi::xml_node GetOrCreateChild(pugi::xml_node node, const char *name) {
  if (!node) return {};
  pugi::xml_node c = node.child(name);
  if (!c) {
    c = node.append_child(name);
    TDataXML::MarkModified(node);
  }
  return c;
}

std::vector<std::string> GetStringListText(pugi::xml_node node, const char *container,
                                           const std::vector<std::string> &defaults) {
  std::vector<std::string> lines;
  pugi::xml_node c = GetOrCreateChild(node, container);
  std::string text;
  // Only the first text or CDATA node counts, and anything after it is ignored.
  for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling()) {
    if (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata) {
      text = t.value();
      break;
    }
  }
  size_t start = 0;
  while (start <= text.size()) {
    // Either line end character splits, so "a\r\nb" gives "a", an empty piece and "b". The empty
    // piece is dropped below, and blank lines vanish with it.
    size_t end = text.find_first_of("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (lines.empty()) return defaults;
  return lines;
}

void SetStringListText(pugi::xml_node node, const char *container, const std::vector<std::string> &strings) {
  if (!node) return;
  pugi::xml_node c = node.child(container);
  // The old container goes as a whole, so no stale text survives. For an empty list none is put
  // back, and the next GetStringListText returns its defaults.
  if (c) node.remove_child(c);
  TDataXML::MarkModified(node);
  if (strings.empty()) return;
  std::string text;
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i) text += "\r\n";
    text += strings[i];
  }
  node.append_child(container).text().set(text.c_str());
}

// ---------------------------------------------------------------- registry

namespace {

// Orders tags without regard to case, so registering "Task" after "TASK" is a duplicate. Tag
// comparisons in the child walks are case-sensitive all the same.
struct CaseLess {
  bool operator()(const std::string &a, const std::string &b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
    });
  }
};

// The map is built on the first call, so classes can be registered during static initialization,
// whatever the order of the source files.
std::map<std::string, TDataObjectFactory, CaseLess> &Registry() {
  static std::map<std::string, TDataObjectFactory, CaseLess> registry;
  return registry;
}

// One counter serves all notification lists. An id is thus not repeated between them, and handing
// it to the wrong list finds nothing there.
std::atomic<int> gNextListenerId{1000};

} // namespace

void RegisterDataClass(const std::string &tag, TDataObjectFactory factory) {
  auto &r = Registry();
  if (r.count(tag)) throw std::logic_error("Duplicate tag in the data class registry: " + tag);
  r.emplace(tag, std::move(factory));
}

bool IsDataClassRegistered(const std::string &tag) { return Registry().count(tag) != 0; }

void ClearDataClassRegistry() { Registry().clear(); }

TDataObjectPtr CreateDataObjectForTag(TDataModel *model, const std::string &tag) {
  auto &r = Registry();
  auto it = r.find(tag);
  // An unregistered tag is logged and gives null, so callers must be ready for an element without
  // a wrapper.
  if (it == r.end()) {
    Dbg().Log("[Datafactory] Unknown tag: " + tag);
    return nullptr;
  }
  return TDataObjectPtr(it->second(model));
}

// ---------------------------------------------------------------- notifications

int TNotifications::Register(TNotifyMethod method) {
  int id = gNextListenerId.fetch_add(1);
  FItems.push_back({id, std::move(method)});
  return id;
}

void TNotifications::Unregister(int &id) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const TNotifyItem &i) { return i.Id == id; });
  if (it == FItems.end()) {
    Dbg().Log("Cannot UnRegister Callback " + std::to_string(id));
    return;
  }
  FItems.erase(it);
  // The caller's id is zeroed on success only. A second call with it finds nothing, since ids
  // start at 1000, and merely logs.
  id = 0;
}

void TNotifications::Notify(int kind, TDataObject *object) {
  // Walk the ids of the start: listeners may register or unregister while
  // being told. Each call runs a copy of the method, so a listener may
  // unregister itself.
  std::vector<int> ids;
  ids.reserve(FItems.size());
  for (const TNotifyItem &i : FItems) ids.push_back(i.Id);
  // Ids are drawn in rising order and items appended, so the list stays
  // sorted by id.
  for (int id : ids) {
    auto it = std::lower_bound(FItems.begin(), FItems.end(), id,
                               [](const TNotifyItem &i, int want) { return i.Id < want; });
    // A listener removed earlier in this round is no longer found and is skipped. One added during
    // the round has an id outside the copied list and first hears the next notification.
    if (it == FItems.end() || it->Id != id || !it->Method) continue;
    TNotifyMethod method = it->Method;
    method(kind, object);
  }
}

// ---------------------------------------------------------------- selection

void TSelection::FireChange() {
  // A change made while an update is open is not remembered. Whoever opened the update must fire
  // afterwards, as DeleteSelected does.
  if (OnChange && FModel->UpdateCount() == 0) OnChange(this);
}

// The set answers membership quickly, while the vector keeps the order of selection for First and
// ForEach. Both must change together.
bool TSelection::Contains(pugi::xml_node node) const { return node && FSet.count(node.internal_object()); }

void TSelection::Add(pugi::xml_node node) {
  if (!node || Contains(node)) return;
  FNodes.push_back(node);
  FSet.insert(node.internal_object());
  FireChange();
}

void TSelection::Remove(pugi::xml_node node) {
  if (!Contains(node)) return;
  FSet.erase(node.internal_object());
  FNodes.erase(std::find(FNodes.begin(), FNodes.end(), node));
  FireChange();
}

void TSelection::RemoveSubtree(pugi::xml_node node) {
  if (!node || FNodes.empty()) return;
  bool removed = false;
  for (size_t i = 0; i < FNodes.size();) {
    pugi::xml_node n = FNodes[i];
    bool inside = false;
    // Climbs from each selected node towards the root and drops it when the given node lies on the
    // way, the node itself included. This needs the parent links below the node to be intact
    // still.
    for (pugi::xml_node p = n; p; p = p.parent())
      if (p == node) {
        inside = true;
        break;
      }
    if (inside) {
      FSet.erase(n.internal_object());
      FNodes.erase(FNodes.begin() + static_cast<long>(i));
      removed = true;
    } else {
      ++i;
    }
  }
  // One change is reported for the whole subtree, however many entries went.
  if (removed) FireChange();
}

void TSelection::ClearSilently() {
  FModel->BeginUpdate();
  FNodes.clear();
  FSet.clear();
  FModel->EndUpdate(false);
}

void TSelection::ClearAndNotify() {
  if (FNodes.empty()) return;
  ClearSilently();
  FireChange();
}

// Listeners hear a single change: the clearing is silent, then either Add fires or, without a
// node, the direct call does.
void TSelection::Select(pugi::xml_node node) {
  ClearSilently();
  if (node)
    Add(node);
  else
    FireChange();
}

TDataObjectPtr TSelection::First() const {
  if (FNodes.empty()) return nullptr;
  return FModel->ObjectForNode(FNodes.front());
}

void TSelection::ForEach(const std::function<void(TDataObject *)> &callback) const {
  // The callback gets a copy's entries, so it may alter the selection. It must accept null, which
  // an element with an unregistered tag produces.
  std::vector<pugi::xml_node> nodes = FNodes;
  for (auto n : nodes) {
    TDataObjectPtr w = FModel->ObjectForNode(n);
    callback(w.get());
  }
}

void TSelection::DeleteSelected(const std::string &tagFilter) {
  // The open update holds back the notices of the single deletions. After it closes, one
  // ntDeleting without an object and one selection change stand for all of them.
  FModel->BeginUpdate();
  // Walk a copy: a deletion's cascade may drop other entries from the selection.
  std::vector<pugi::xml_node> nodes = FNodes;
  for (auto n : nodes) {
    // An entry that left the selection along with an earlier deletion is gone already and must not
    // be deleted twice.
    if (!Contains(n)) continue;
    if (tagFilter != "*" && tagFilter != n.name()) continue;
    TDataObjectPtr w = FModel->ObjectForNode(n);
    if (w) FModel->DeleteObject(w);
  }
  FModel->EndUpdate(false);
  FModel->Notify(ntDeleting, nullptr);
  FireChange();
}

// ---------------------------------------------------------------- model

TDataModel::TDataModel() : FSelection(this) {}

TDataModel::~TDataModel() {
  // Wrappers may outlive the model. With FModel cleared, their destructors no longer reach into
  // the model's set.
  for (TDataObject *w : FWrappers) {
    w->FNode = pugi::xml_node();
    w->FModel = nullptr;
  }
  FWrappers.clear();
}

// Detaches all that still holds nodes, namely wrappers, selection and index, before the parked
// nodes are released. Wrappers the callers keep remain valid C++ objects but have neither node nor
// model.
void TDataModel::ClearObjects() {
  for (TDataObject *w : FWrappers) {
    w->FNode = pugi::xml_node();
    w->FModel = nullptr;
  }
  FWrappers.clear();
  FSelection.ClearSilently();
  FOIDIndex.Clear();
  FIndexBuilt = false;
  ReleaseParkedNodes();
}

void TDataModel::DoNew() {
  // Clearing comes first, because raising MAXID builds the index and a later clear would throw it
  // away again.
  ClearObjects();
  if (DrawsIdentities()) RaiseMaxIDAboveOIDs();
  TDataXML::DoNew();
}

void TDataModel::DoRefresh() {
  ClearObjects();
  TDataXML::DoRefresh();
}

void TDataModel::DoChange() {
  ClearObjects();
  if (DrawsIdentities()) RaiseMaxIDAboveOIDs();
  TDataXML::DoChange();
}

void TDataModel::EndUpdate(bool notify) {
  // The count does not sink below zero. With two updates open, the inner EndUpdate leaves the
  // count at 1, so its ntChanged is swallowed and only the outer one gets through.
  if (FUpdateCount > 0) --FUpdateCount;
  if (notify) Notify(ntChanged, nullptr);
}

void TDataModel::Notify(int kind, TDataObject *object) {
  if (FUpdateCount == 0) FNotifications.Notify(kind, object);
}

// MAXID is the next number to try, not the largest in use.
int TDataModel::GetMaxID() const { return GetIntAttr(DocumentElement(), "MAXID", 0); }

void TDataModel::SetMaxID(int n) { SetIntAttr(DocumentElement(), "MAXID", n); }

std::string TDataModel::GetNodeOID(pugi::xml_node node) { return GetStrAttr(node, "OID"); }

TDataObjectPtr TDataModel::CreateObject(pugi::xml_node parent, const std::string &tag, TDataObjectPtr wrapper,
                                        const std::string &oid) {
  if (oid.empty()) return CreateObjectNewOID(parent, tag, std::move(wrapper));
  return CreateObjectWithOID(parent, tag, std::move(wrapper), oid);
}

// Steps to the next number and wraps to 0 after the largest int. A negative number also leads to
// 0.
int NextOIDNumber(int n) { return (n < 0 || n == std::numeric_limits<int>::max()) ? 0 : n + 1; }

bool OIDTrailingNumber(const char *oid, int &number) {
  return oid && TOIDIndex::TrailingNumber(oid, std::strlen(oid), number);
}

// Finds a number without reserving it, as MAXID is not written here. With MAXID 5 and the
// identities A5 and A6 taken, tag A gets 7, while tag B would get 5 if B5 is free.
int TDataModel::FreeOIDNumber(const std::string &tag) {
  int m = GetMaxID();
  if (m < 0) m = 0;
  // An identity some element bears already (a pasted element, a hand-edited
  // file) is never drawn again. The document has fewer elements than numbers,
  // so a free one is always found.
  while (FindNodeByOID(tag + std::to_string(m))) m = NextOIDNumber(m);
  return m;
}

std::string TDataModel::DrawNewOID(const std::string &tag) {
  int m = FreeOIDNumber(tag);
  // MAXID moves past the number at once, so draws in a row differ even before the caller has
  // written and indexed the new OID.
  SetMaxID(NextOIDNumber(m));
  return tag + std::to_string(m);
}

TDataObjectPtr TDataModel::CreateObjectNewOID(pugi::xml_node parent, const std::string &tag, TDataObjectPtr wrapper) {
  int m = FreeOIDNumber(tag);
  // MAXID stays at the element's own number while it is created, so a child made in InitNew starts
  // from there too. Say A5 is created and its child becomes B5: the child leaves MAXID at 6, and
  // the parent then moves it to 7. If creation fails, the number is not used up.
  if (m != GetMaxID()) SetMaxID(m);
  TDataObjectPtr result = CreateObjectWithOID(parent, tag, std::move(wrapper), tag + std::to_string(m));
  // Re-read: InitNew may have drawn numbers for children meanwhile.
  if (result) SetMaxID(NextOIDNumber(GetMaxID()));
  return result;
}

bool TDataModel::RaiseMaxIDAboveOIDs() {
  pugi::xml_node root = DocumentElement();
  if (!root) return false;
  // One walk indexes the elements and finds the largest number.
  BuildIndex();
  const bool any = FAnyOIDNumber;
  const int largest = FLargestOIDNumber;
  pugi::xml_attribute attr = root.attribute("MAXID");
  int m = 0;
  bool readable = attr && ParseIntText(attr.value(), m);
  // Without any numbered OID, a missing or readable MAXID can stay as it is. Only unreadable text
  // is mended then, to 0.
  if (!any && (!attr || readable)) return false;
  constexpr int last = std::numeric_limits<int>::max();
  // Numbers are drawn from MAXID up; at the end of the range drawing starts
  // again at 0. When the largest number in use is that end, nothing can be
  // above it and drawing skips the identities in use instead.
  bool fine = readable && m >= 0 && m != last && (!any || m > largest || largest == last);
  if (fine) return false;
  // With A41 as the largest and MAXID 12, drawing goes on from 42.
  int now = any ? NextOIDNumber(largest) : 0;
  std::string was = attr ? "\"" + std::string(attr.value()) + "\"" : std::string("(missing)");
  SetMaxID(now);
  Dbg().Log("Mended MAXID " + was + ": now " + std::to_string(now) +
            (any ? ", above the largest OID number " + std::to_string(largest) : std::string()));
  return true;
}

TDataObjectPtr TDataModel::CreateObjectWithOID(pugi::xml_node parent, const std::string &tag, TDataObjectPtr wrapper,
                                               const std::string &oid) {
  if (!parent) return nullptr;
  // The wrapper is settled before the element is appended, so an unknown tag leaves the document
  // untouched.
  if (!wrapper) wrapper = CreateDataObjectForTag(this, tag);
  if (!wrapper) return nullptr;
  pugi::xml_node node = parent.append_child(tag.c_str());
  // InitNew needs a finished element: the wrapper must point at the node, and the OID must be set
  // and indexed so that draws for children see it as taken. Notices from InitNew are held back,
  // and listeners get ntAdded once the object is complete.
  wrapper->FNode = node;
  SetStrAttr(node, "OID", oid);
  IndexNode(node);
  {
    TUpdateGuard guard(this);
    wrapper->InitNew();
  }
  Notify(ntAdded, wrapper.get());
  return wrapper;
}

bool TDataModel::UnlinkObject(TDataObject *object) {
  if (!object || !object->FNode) return false;
  // A refusal must come before any side effect. BeforeDelete and the ntDeleting listeners then
  // still see the element in its place, while ntChanged follows only after it has left.
  if (!object->CanDelete()) return false;
  object->BeforeDelete();
  Notify(ntDeleting, object);
  RemoveNode(object->FNode);
  object->FNode = pugi::xml_node();
  Notify(ntChanged, nullptr);
  return true;
}

bool TDataModel::DeleteObject(TDataObject *object) {
  if (!object) return false;
  // The OID is logged first, since unlinking clears the node it is read from.
  Dbg().Log("Delete Object " + object->GetOID());
  return UnlinkObject(object);
}

bool TDataModel::DeleteObject(TDataObjectPtr &object) {
  bool ok = DeleteObject(object.get());
  // The wrapper is released only after a deletion. When CanDelete refuses, the caller keeps it and
  // its node.
  if (ok) object.reset();
  return ok;
}

void TDataModel::RemoveNode(pugi::xml_node node) {
  if (!node) return;
  // A node of the document is parked (moved whole, so the selection still
  // finds its own nodes under it) before the selection lets go of it:
  // whoever the selection change calls sees the model without it.
  if (node.parent() && node.root() == DocumentElement().root()) {
    ParkNode(node);
    FSelection.RemoveSubtree(node);
    return;
  }
  // A node that is not in the document has no place there to lose, so the selection can let go of
  // it first.
  FSelection.RemoveSubtree(node);
  ParkNode(node);
}

// Each call makes a new wrapper, so two wrappers of one element are different pointers. Compare
// them with SameObject, which goes by OID.
TDataObjectPtr TDataModel::WrapNode(pugi::xml_node node) {
  TDataObjectPtr w = CreateDataObjectForTag(this, node.name());
  if (w) w->FNode = node;
  return w;
}

TDataObjectPtr TDataModel::ObjectForNode(pugi::xml_node node) {
  if (!node || node.type() != pugi::node_element) return nullptr;
  return WrapNode(node);
}

bool TDataModel::NodeTagContains(pugi::xml_node node, const std::string &text) {
  if (!node) return false;
  // Empty text matches any element. Otherwise the tag must contain the text, in the same case.
  if (text.empty()) return true;
  return std::string(node.name()).find(text) != std::string::npos;
}

bool TDataModel::NodeMatchesObject(pugi::xml_node node, const TDataObject *object) {
  return object && GetNodeOID(node) == object->GetOID();
}

bool TDataModel::SameObject(const TDataObject *a, const TDataObject *b) {
  return a && b && a->GetOID() == b->GetOID();
}

void TDataModel::IndexNode(pugi::xml_node node) {
  // Before the index exists nothing need be noted, because BuildIndex will walk the whole document
  // anyway.
  if (FIndexBuilt) FOIDIndex.Insert(node, true);
}

void TDataModel::IndexSubtree(pugi::xml_node node) {
  if (!FIndexBuilt || !node || node.type() != pugi::node_element) return;
  ForEachElement(node, [&](pugi::xml_node n) { FOIDIndex.Insert(n, true); });
}

void TDataModel::BuildIndex() {
  FIndexBuilt = true;
  TOIDIndex::TBuildResult found = FOIDIndex.Build(DocumentElement());
  // Kept from the same walk so that RaiseMaxIDAboveOIDs needs no second pass.
  FAnyOIDNumber = found.AnyNumber;
  FLargestOIDNumber = found.Largest;
}

namespace {
// Whether the node is inside the document element (not parked or detached).
bool InTree(pugi::xml_node node, pugi::xml_node root) {
  for (pugi::xml_node p = node; p; p = p.parent())
    if (p == root) return true;
  return false;
}
} // namespace

pugi::xml_node TDataModel::FindNodeByOID(const std::string &oid) {
  if (oid.empty()) return {};
  if (!FIndexBuilt) BuildIndex();
  pugi::xml_node n = FOIDIndex.Find(oid);
  if (n) {
    // Removal does not touch the index, so an entry may lead to a parked node. Such an entry is
    // dropped on lookup and the OID counts as free again.
    if (InTree(n, DocumentElement())) return n;
    // Removed from the document (held until the wrappers are cleared).
    FOIDIndex.Erase(oid);
  }
  return {};
}

// ---------------------------------------------------------------- TDataObject

TDataObject::TDataObject(TDataModel *model) : FModel(model) {
  if (FModel) FModel->FWrappers.insert(this);
}

TDataObject::~TDataObject() {
  // FModel is null once the model has been cleared or destroyed, and there is no set to leave
  // then.
  if (FModel) FModel->FWrappers.erase(this);
}

std::string TDataObject::GetXML() { return GetNodeXML(FNode); }

// The base class names no container, which makes HasContainerFor false and AppendChildXML do
// nothing.
std::string TDataObject::ContainerForTag(const std::string &) { return {}; }

std::string TDataObject::GetKey() { return GetOID(); }

std::string TDataObject::GetDescription() { return {}; }

TDataObjectPtr TDataObject::AddChild(const std::string &tag, const std::string &oid, TDataObjectPtr wrapper) {
  if (!FModel) return nullptr;
  // The child goes directly under this node, without asking ContainerForTag. An empty oid draws a
  // new one.
  return FModel->CreateObject(FNode, tag, std::move(wrapper), oid);
}

bool TDataObject::HasContainerFor(const std::string &tag) { return !ContainerForTag(tag).empty(); }

void TDataObject::SetOID(const std::string &oid) {
  SetStrAttr(FNode, "OID", oid);
  if (FModel) FModel->IndexNode(FNode);
}

TDataObjectPtr TDataObject::NewReference() const {
  if (!FModel || !FNode) return nullptr;
  // Both wrappers share one node, so a change through either shows in the other.
  return FModel->WrapNode(FNode);
}

pugi::xml_node TDataObject::GetContainer(const std::string &name) { return GetOrCreateChild(FNode, name.c_str()); }

TDataObjectPtr TDataObject::GetParent() const {
  if (!FModel) return nullptr;
  // Objects lie in containers, so the first step up reaches the container and the second the
  // object that has it.
  pugi::xml_node p = FNode.parent().parent();
  if (!p || p.type() != pugi::node_element) return nullptr;
  return FModel->ObjectForNode(p);
}

TDataObjectPtr TDataObject::GetOwnerObject() const {
  if (!FModel) return nullptr;
  // Two object levels up means four steps. Past the top pugixml returns null nodes, so a shallow
  // element gives null here.
  pugi::xml_node p = FNode.parent().parent().parent().parent();
  if (!p || p.type() != pugi::node_element) return nullptr;
  return FModel->ObjectForNode(p);
}

int TDataObject::ChildCount(const std::string &container) {
  pugi::xml_node c = GetContainer(container);
  int n = 0;
  // Counts text and comments too, as the index functions do, so the count can exceed the length of
  // ChildNodes.
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling()) ++n;
  return n;
}

bool TDataObject::HasChildrenIn(const std::string &container) const {
  pugi::xml_node c = FNode.child(container.c_str());
  return c && c.first_child();
}

void TDataObject::Changed() {
  // The hooks run even without a model or while an update mutes the notice in between.
  BeforeChange();
  if (FModel) FModel->Notify(ntChanged, this);
  AfterChange();
}

void TDataObject::NotifyChanged() {
  if (FModel) FModel->Notify(ntChanged, this);
}

void TDataObject::NotifyAllChanged() {
  if (FModel) FModel->Notify(ntChanged, nullptr);
}

std::vector<pugi::xml_node> TDataObject::ChildNodes(const std::string &container, const std::string &tag) {
  // The result is a snapshot, so the caller may add or remove children while going through it.
  std::vector<pugi::xml_node> out;
  pugi::xml_node c = GetContainer(container);
  bool any = tag == "*";
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling())
    if (x.type() == pugi::node_element && (any || tag == x.name())) out.push_back(x);
  return out;
}

TDataObjectPtr TDataObject::GetChildByIndex(const std::string &container, int index) {
  if (index < 0 || !FModel) return nullptr;
  pugi::xml_node c = GetContainer(container);
  int i = 0;
  // Positions include nodes that are not elements, and an index that lands on one gives null.
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling(), ++i)
    if (i == index) return FModel->ObjectForNode(x);
  return nullptr;
}

TDataObjectPtr TDataObject::FindChildByOID(const std::string &container, const std::string &tag,
                                           const std::string &oid) {
  if (oid.empty() || !FModel) return nullptr;
  pugi::xml_node c = GetContainer(container);
  bool any = tag == "*";
  pugi::xml_node hit = FModel->FindNodeByOID(oid);
  // An OID can occur elsewhere in the document, so the indexed node counts only if it lies
  // directly in this container and has the wanted tag.
  if (hit && hit.parent() == c && (any || tag == hit.name())) return FModel->ObjectForNode(hit);
  // Not indexed here (duplicates, or elements that came in around the model):
  // the scan is always right, and it mends the index.
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling()) {
    if (x.type() != pugi::node_element) continue;
    if (!any && tag != x.name()) continue;
    if (TDataModel::GetNodeOID(x) == oid) {
      FModel->IndexNode(x);
      return FModel->ObjectForNode(x);
    }
  }
  return nullptr;
}

TDataObjectPtr TDataObject::FindChildByName(const std::string &container, const std::string &tag,
                                            const std::string &name) {
  return FindChildByAttr(container, tag, name, "NAME");
}

TDataObjectPtr TDataObject::FindChildByAttr(const std::string &container, const std::string &tag,
                                            const std::string &value, const std::string &attr) {
  if (!FModel) return nullptr;
  pugi::xml_node c = GetContainer(container);
  bool any = tag == "*";
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling()) {
    if (x.type() != pugi::node_element) continue;
    if (!any && tag != x.name()) continue;
    pugi::xml_attribute a = x.attribute(attr.c_str());
    // A missing attribute does not match, not even when an empty value is sought.
    if (a && value == a.value()) return FModel->ObjectForNode(x);
  }
  return nullptr;
}

TDataObjectPtr TDataObject::PickRandomChildByAttr(const std::string &container, const std::string &tag,
                                                  const std::string &value, const std::string &attr) {
  if (!FModel) return nullptr;
  pugi::xml_node c = GetContainer(container);
  int count = 0;
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling()) ++count;
  bool any = tag == "*";
  pugi::xml_node candidate;
  int i = 0;
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling(), ++i) {
    if (x.type() != pugi::node_element || (!any && tag != x.name())) continue;
    pugi::xml_attribute a = x.attribute(attr.c_str());
    if (!a || value != a.value()) continue;
    // Each match draws its own r from 0 to count - 2 and is taken if its position reaches r. With
    // four children, a match at position 0 is taken one time in three, at 1 two times in three,
    // and from 2 on for certain. If none is taken, the last match stands.
    candidate = x;
    int r = 0;
    // With a single child the upper bound would be -1, which the distribution does not allow, so r
    // stays 0.
    if (count > 1) r = std::uniform_int_distribution<int>(0, count - 2)(FModel->Random());
    if (i >= r) break;
  }
  return candidate ? FModel->ObjectForNode(candidate) : nullptr;
}

TDataObjectPtr TDataObject::FindFirstChild(const std::string &container, const std::string &tag,
                                           const TPredicate &predicate) {
  if (!FModel || tag == "*") return nullptr;
  // One wrapper moves from node to node and is handed out at the first hit, which spares an
  // allocation per child. A wrapper needs a class, so "*" is refused above.
  TDataObjectPtr w = CreateDataObjectForTag(FModel, tag);
  if (!w) return nullptr;
  pugi::xml_node c = GetContainer(container);
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling()) {
    if (x.type() != pugi::node_element || tag != x.name()) continue;
    w->FNode = x;
    if (!predicate || predicate(w.get())) return w;
  }
  return nullptr;
}

int TDataObject::VisitChildren(const std::string &container, const std::string &tag,
                               const std::function<bool(pugi::xml_node)> &filter, const TCallback &callback) {
  if (!FModel) return 0;
  pugi::xml_node c = GetContainer(container);
  bool any = tag == "*";
  // Notices raised inside the callbacks are dropped until the walk ends, so the caller has to
  // announce the changes.
  TUpdateGuard guard(FModel);
  // Wrappers are reused, one for each tag. A callback must not keep the pointer: it moves on to
  // the next element and is freed after the walk. NewReference gives one to keep.
  std::unordered_map<std::string, TDataObjectPtr> wrappers;
  TDataObjectPtr single;
  if (!any) {
    single = CreateDataObjectForTag(FModel, tag);
    if (!single) return 0;
  }
  int visited = 0;
  pugi::xml_node x = c.first_child();
  while (x) {
    // Taken before the callback, because a removed node no longer leads to its siblings.
    pugi::xml_node next = x.next_sibling();
    if (x.type() == pugi::node_element && (any || tag == x.name()) && (!filter || filter(x))) {
      TDataObject *w = nullptr;
      if (any) {
        auto it = wrappers.find(x.name());
        // A null wrapper is stored as well, so an unknown tag is looked up and logged once per
        // walk and its elements are skipped without being counted.
        if (it == wrappers.end()) it = wrappers.emplace(x.name(), CreateDataObjectForTag(FModel, x.name())).first;
        w = it->second.get();
      } else {
        w = single.get();
      }
      if (w) {
        w->FNode = x;
        callback(w);
        ++visited;
      }
    }
    // Children appended by the callback are visited too; a removed child
    // continues from the sibling that followed it.
    x = (x.parent() == c) ? x.next_sibling() : (next && next.parent() == c ? next : pugi::xml_node());
  }
  return visited;
}

void TDataObject::ForEachChild(const std::string &container, const std::string &tag, const TCallback &callback) {
  VisitChildren(container, tag, nullptr, callback);
}

int TDataObject::ForEachChildWhere(const std::string &container, const std::string &tag, const TCallback &callback,
                                   const std::string &value, const std::string &attr) {
  return VisitChildren(
      container, tag, [&](pugi::xml_node x) { return GetStrAttr(x, attr.c_str()) == value; }, callback);
}

int TDataObject::ForEachChildWhere2(const std::string &container, const std::string &tag, const TCallback &callback,
                                    const std::string &value1, const std::string &attr1, const std::string &value2,
                                    const std::string &attr2) {
  // Unlike the search by one attribute, this one wants a definite tag.
  if (tag == "*") return 0;
  return VisitChildren(
      container, tag,
      [&](pugi::xml_node x) {
        return GetStrAttr(x, attr2.c_str()) == value2 && GetStrAttr(x, attr1.c_str()) == value1;
      },
      callback);
}

// Deletes without asking CanDelete and without notifying the model's listeners, so both are up to
// the caller. BeforeDelete still runs for each element, and an empty predicate takes all with the
// tag.
void TDataObject::DeleteChildrenWhere(const std::string &container, const std::string &tag,
                                      const TPredicate &predicate) {
  if (!FModel) return;
  TDataObjectPtr w = CreateDataObjectForTag(FModel, tag);
  if (!w) return;
  pugi::xml_node c = GetContainer(container);
  pugi::xml_node x = c.first_child();
  while (x) {
    pugi::xml_node next = x.next_sibling();
    if (x.type() == pugi::node_element && tag == x.name()) {
      w->FNode = x;
      if (!predicate || predicate(w.get())) {
        w->BeforeDelete();
        FModel->RemoveNode(x);
      }
    }
    x = next;
  }
}

// Removes the bare nodes without BeforeDelete or notices. With a model they are parked and stay
// readable for wrappers still on them; without one they are destroyed at once.
void TDataObject::RemoveChildrenByTag(const std::string &container, const std::string &tag) {
  pugi::xml_node c = GetContainer(container);
  pugi::xml_node x = c.first_child();
  while (x) {
    pugi::xml_node next = x.next_sibling();
    if (x.type() == pugi::node_element && tag == x.name()) {
      if (FModel)
        FModel->RemoveNode(x);
      else
        c.remove_child(x);
    }
    x = next;
  }
}

pugi::xml_node TDataObject::AppendChildXML(const std::string &tag, const std::string &body) {
  std::string name = ContainerForTag(tag);
  if (name.empty()) return {};
  // The fragment keeps the OIDs it came with. Indexing makes them known, so later draws avoid
  // them.
  pugi::xml_node n = AppendXMLFragment(GetContainer(name), body);
  if (FModel) FModel->IndexSubtree(n);
  return n;
}

void TDataObject::CopyContainerFrom(TDataObject *other, const std::string &container, bool renumber) {
  if (!other || !FNode) return;
  // The old container goes first, otherwise two of the same name would stand side by side and
  // lookups would find only the first.
  pugi::xml_node old = FNode.child(container.c_str());
  if (old) {
    if (FModel)
      FModel->RemoveNode(old);
    else
      FNode.remove_child(old);
  }
  // This creates the container in the source if it had none, so the source document may be marked
  // modified.
  pugi::xml_node src = other->GetContainer(container);
  pugi::xml_node copy = AppendXMLFragment(FNode, GetNodeXML(src));
  // New OIDs are given before the subtree is indexed, so the index ends up with the final ones.
  if (renumber) RenumberOIDs(copy);
  if (FModel) FModel->IndexSubtree(copy);
}

void TDataObject::ReplaceInContainer(TDataObject *object, const std::string &container) {
  if (!object || !object->FNode) return;
  std::string tag = object->FNode.name();
  // The text is taken before the removal because the object may itself be one of the children
  // removed. Its wrapper stays on the old node and does not move to the copy.
  std::string xml = GetNodeXML(object->FNode);
  RemoveChildrenByTag(container, tag);
  pugi::xml_node n = AppendXMLFragment(GetContainer(container), xml);
  if (FModel) FModel->IndexSubtree(n);
}

void TDataObject::CopyAttributesFrom(const TDataObject *other) {
  if (!other) return;
  // Empty values are passed over, so they do not blank what this element has. No name is exempt,
  // the OID included.
  for (pugi::xml_attribute a = other->FNode.first_attribute(); a; a = a.next_attribute())
    if (*a.value()) SetStrAttr(FNode, a.name(), a.value());
}

namespace {

// Accepts only the element's own tag followed by digits: an A with OID "A12" gives 12, while "A",
// "B12" and "A-1" are refused, as is a number beyond int.
bool OIDNumber(pugi::xml_node n, int &number) {
  std::string oid = GetStrAttr(n, "OID");
  std::string tag = n.name();
  if (oid.size() <= tag.size() || oid.compare(0, tag.size(), tag) != 0) return false;
  std::string rest = oid.substr(tag.size());
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return ParseIntText(rest, number);
}
} // namespace

void TDataObject::RenumberOIDs(pugi::xml_node container) {
  if (!FModel) return;
  int m = FModel->GetMaxID();
  // Starting at MAXID means that elements without numbered OIDs do not trigger a renumbering.
  int low = m;
  int high = 0;
  // The elements below the container, children before their parents.
  std::vector<pugi::xml_node> order;
  for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) AppendElementsPostOrder(c, order);
  for (auto n : order) {
    int k;
    if (OIDNumber(n, k)) {
      low = std::min(low, k);
      high = std::max(high, k);
    }
  }
  // Numbers below MAXID may be in use already, so one of them is enough to redraw all numbered
  // OIDs. With MAXID 10, the numbers 4 and 12 are both replaced. With 12 and 15 the OIDs stay and
  // MAXID becomes 16.
  if (low < m) {
    for (auto n : order) {
      int k;
      if (OIDNumber(n, k)) SetStrAttr(n, "OID", FModel->DrawNewOID(n.name()));
    }
  } else if (high >= m) {
    FModel->SetMaxID(NextOIDNumber(high));
  } else {
    FModel->SetMaxID(m);
  }
  // The OIDs may have changed since the elements were last indexed, so they are entered again.
  FModel->IndexSubtree(container);
}

std::string TDataObject::GetChildAttr(const std::string &container, const std::string &attr, int index) {
  if (index < 0) return {};
  pugi::xml_node c = GetContainer(container);
  // Counts positions as GetChildByIndex does, but reads the attribute without making a wrapper.
  int i = 0;
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling(), ++i)
    if (i == index) return GetStrAttr(x, attr.c_str());
  return {};
}

bool TDataObject::SetChildAttr(const std::string &container, const std::string &attr, int index,
                               const std::string &value) {
  pugi::xml_node c = GetContainer(container);
  pugi::xml_node target;
  if (index >= 0) {
    int i = 0;
    for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling(), ++i)
      if (i == index) {
        target = x;
        break;
      }
  }
  std::string old = GetStrAttr(target, attr.c_str());
  // Called before the value is written, and also when no child has this index; the old value then
  // comes from a null node. The hook therefore cannot take the call as proof of a change.
  ChildAttrChanged(container, attr, value, old, index);
  if (!target) return false;
  SetStrAttr(target, attr.c_str(), value);
  return true;
}

bool TViewDataObject::IsSelected() const { return Model() && Model()->Selection().Contains(Node()); }

// ---------------------------------------------------------------- clipboard

void TClipboardXML::Copy(TDataObject *object) {
  // Without an object the former content stays on the clipboard.
  if (!object || !object->Node()) return;
  // The element's own text: a process's carries its derived attributes.
  FText = object->GetXML();
  // The tag is kept beside the text so that Paste can ask for a container without parsing.
  FTag = object->Node().name();
}

bool TClipboardXML::Paste(TDataObject *target) {
  // An empty tag means nothing has been copied yet. A target that has no container for the tag is
  // refused before anything changes.
  if (!target || FTag.empty() || !target->HasContainerFor(FTag)) return false;
  return static_cast<bool>(target->AppendChildXML(FTag, FText));
}

TClipboardXML &ClipboardXML() {
  // One clipboard serves the whole program. It holds text and not nodes, so its content outlives
  // the document it came from.
  static TClipboardXML clipboard;
  return clipboard;
}
