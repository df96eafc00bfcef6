// An element held by its model and identity instead of a wrapper: undo,
// redo and reloading replace the document and detach every wrapper, so a
// frame keeps this and looks the element up again whenever it uses it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/doc/datamodel.h"

class TElementRef {
public:
  TElementRef() = default;
  explicit TElementRef(const TDataObject *object) { Set(object); }

  // The document element is held as such; other elements by OID, or (having
  // none, as live templates, instances, tasks and log records) by their path
  // of tags and keys from the document element. No node is kept: merges and
  // reloads free the nodes they replace.
  void Set(const TDataObject *object);
  void Clear();
  bool Empty() const { return FModel == nullptr; }
  TDataModel *Model() const { return Alive() ? FModel : nullptr; }
  const std::string &OID() const { return FOID; }

  // The element now, or none when it is gone (or its model is).
  pugi::xml_node Node() const;
  // A new wrapper of the element, or none.
  TDataObjectPtr Resolve() const;
  template <class T> std::unique_ptr<T> ResolveAs() const { return As<T>(Resolve()); }
  // Whether the object is this element.
  bool Is(const TDataObject *object) const;

private:
  bool Alive() const { return FModel && !FLife.expired(); }

  // One level of the path: the child with that tag and those key attribute
  // values, or (no keys) the Index-th child with that tag.
  struct TStep {
    std::string Tag;
    std::vector<std::pair<const char *, std::string>> Keys;
    size_t Index = 0;
  };

  TDataModel *FModel = nullptr;
  std::weak_ptr<void> FLife;
  std::string FOID;
  bool FRoot = false;
  std::vector<TStep> FPath;
};
