// Frames hold the elements they show by OID and look them up again before
// each use: wrappers do not survive an undo, a reload or a dialog that undoes
// on Cancel, but identities do.
#pragma once

#include <memory>
#include <string>

#include "model/doc/datamodel.h"

// The element of that OID as a wrapper of class T, or none when it is gone
// or of another class.
template <class T> std::unique_ptr<T> ResolveOID(TDataModel *model, const std::string &oid) {
  if (!model || oid.empty()) return nullptr;
  pugi::xml_node node = model->FindNodeByOID(oid);
  return node ? As<T>(model->ObjectForNode(node)) : nullptr;
}

// The OID of a wrapper that is still in its document; empty otherwise.
inline std::string OIDOfObject(const TDataObject *object) {
  return object && object->Valid() ? object->GetOID() : std::string();
}
