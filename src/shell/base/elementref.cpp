/*
 * Remembers one element of a model in one of three forms: a flag for the root, the OID, or the
 * bare node when there is no OID. Set picks the form; Node and Is test them in that same order
 * once Alive() holds.
 */
#include "elementref.h"

void TElementRef::Set(const TDataObject *object) {
  Clear();
  if (!object || !object->Model() || !object->Node()) return;
  FModel = object->Model();
  FLife = FModel->LifeToken();
  FRoot = object->Node() == FModel->DocumentElement();
  FOID = FRoot ? std::string() : object->GetOID();
  FNode = FOID.empty() && !FRoot ? object->Node() : pugi::xml_node();
}

void TElementRef::Clear() {
  FModel = nullptr;
  FLife.reset();
  FOID.clear();
  FRoot = false;
  FNode = pugi::xml_node();
}

pugi::xml_node TElementRef::Node() const {
  if (!Alive()) return {};
  if (FRoot) return FModel->DocumentElement();
  if (!FOID.empty()) return FModel->FindNodeByOID(FOID);
  return FNode;
}

TDataObjectPtr TElementRef::Resolve() const {
  pugi::xml_node node = Node();
  // A non-null node implies that Alive() held in Node(), so FModel can be used here.
  return node ? FModel->ObjectForNode(node) : nullptr;
}

bool TElementRef::Is(const TDataObject *object) const {
  if (!object || !Alive() || object->Model() != FModel || !object->Node()) return false;
  if (FRoot) return object->Node() == FModel->DocumentElement();
  if (!FOID.empty()) return object->GetOID() == FOID;
  return object->Node() == FNode;
}
