/*
 * Records how to find an element again and looks it up on demand. Set stores one of three
 * identities: being the document element, an OID, or a path of steps leading down from the
 * document element. Node follows the stored one once the life token shows that the model still
 * exists. Resolve wraps the node found, and Is compares an object with the same identity.
 */
#include "elementref.h"

#include <algorithm>

namespace {

// Attributes that together name an element among its siblings: live
// templates, instances and tasks bear the ids of the server instead of OIDs.
const char *const PathKeys[] = {"OID", "POID", "IOID", "TOID"};

bool MatchesKeys(pugi::xml_node node, const std::vector<std::pair<const char *, std::string>> &keys) {
  // An attribute that is missing now reads as empty text and fails the match, since Set stores no
  // empty key values.
  for (const auto &[key, value] : keys)
    if (value != node.attribute(key).value()) return false;
  return true;
}

} // namespace

void TElementRef::Set(const TDataObject *object) {
  // The fields are filled in at the very end, so each early return below leaves the reference
  // empty.
  Clear();
  if (!object || !object->Model() || !object->Node()) return;
  TDataModel *model = object->Model();
  pugi::xml_node top = model->DocumentElement();
  pugi::xml_node node = object->Node();
  const bool root = node == top;
  std::string oid = root ? std::string() : object->GetOID();
  std::vector<TStep> path;
  if (!root && oid.empty()) {
    // An element outside the document (removed, parked) has no path.
    for (pugi::xml_node n = node; n != top; n = n.parent()) {
      if (!n || n.type() != pugi::node_element) return;
      TStep step;
      step.Tag = n.name();
      for (const char *key : PathKeys)
        if (*n.attribute(key).value()) step.Keys.emplace_back(key, n.attribute(key).value());
      if (step.Keys.empty()) {
        // Counts the earlier siblings with the same tag: the third such child gets Index 2.
        for (pugi::xml_node s = n.previous_sibling(n.name()); s; s = s.previous_sibling(n.name())) ++step.Index;
      }
      path.push_back(std::move(step));
    }
    // The steps were gathered from the element upwards, while Node walks them downwards.
    std::reverse(path.begin(), path.end());
  }
  FModel = model;
  FLife = model->LifeToken();
  FRoot = root;
  FOID = std::move(oid);
  FPath = std::move(path);
}

void TElementRef::Clear() {
  FModel = nullptr;
  FLife.reset();
  FOID.clear();
  FRoot = false;
  FPath.clear();
}

pugi::xml_node TElementRef::Node() const {
  if (!Alive()) return {};
  if (FRoot) return FModel->DocumentElement();
  if (!FOID.empty()) return FModel->FindNodeByOID(FOID);
  pugi::xml_node node = FModel->DocumentElement();
  for (const TStep &step : FPath) {
    pugi::xml_node next;
    size_t index = 0;
    for (pugi::xml_node c = node.child(step.Tag.c_str()); c && !next; c = c.next_sibling(step.Tag.c_str())) {
      // The counter moves for keyless steps alone: with Index 2 it passes two children and takes
      // the third. A step with keys takes the first child that matches them all.
      if (step.Keys.empty() ? index++ == step.Index : MatchesKeys(c, step.Keys)) next = c;
    }
    if (!next) return {};
    node = next;
  }
  // Without steps the walk would end where it began and wrongly yield the document element.
  return FPath.empty() ? pugi::xml_node() : node;
}

TDataObjectPtr TElementRef::Resolve() const {
  pugi::xml_node node = Node();
  return node ? FModel->ObjectForNode(node) : nullptr;
}

bool TElementRef::Is(const TDataObject *object) const {
  if (!object || !Alive() || object->Model() != FModel || !object->Node()) return false;
  if (FRoot) return object->Node() == FModel->DocumentElement();
  if (!FOID.empty()) return object->GetOID() == FOID;
  return object->Node() == Node();
}
