/*
 * Keeps a table from tag to a function that builds a layout, and runs a layout on a view by its
 * tag. The table fills itself with the built-in layouts the first time it is asked for; after
 * that, registration, lookup and listing each take GLock around it. ApplyLayout joins the steps:
 * create, hand over parameters if there are some, Init, Execute.
 */
#include "views/layout/layoutfactory.h"

#include <cctype>
#include <map>
#include <mutex>

#include "model/base/dbg.h"
#include "views/layout/layoutalgos.h"
#include "views/layout/layoutalgosforce.h"
#include "views/layout/layoutalgoshierarchy.h"

namespace layout {

namespace {

struct TNoCaseLess {
  bool operator()(const std::string &a, const std::string &b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const int ca = std::toupper(static_cast<unsigned char>(a[i]));
      const int cb = std::toupper(static_cast<unsigned char>(b[i]));
      if (ca != cb) return ca < cb;
    }
    // With the common part equal the shorter tag sorts first. Equal lengths give false in both
    // directions, so "flip" and "FLIP" are one key.
    return a.size() < b.size();
  }
};

using TRegistry = std::map<std::string, TLayoutCreator, TNoCaseLess>;

template <class T>
TLayoutCreator Make() {
  return [] { return std::unique_ptr<TGraphLayout>(new T()); };
}

std::mutex GLock;

// The mutex does not guard the map by itself: callers hold GLock for as long as they use the
// returned reference.
TRegistry &Registry() {
  static TRegistry registry = [] {
    TRegistry r;
    auto add = [&r](const char *tag, TLayoutCreator c) { r.emplace(tag, std::move(c)); };
    add("LAYOUT_RADIALTREE", Make<TRadialTreeLayout>());
    add("LAYOUT_SELECTION", Make<TSelectionLayout>());
    add("LAYOUT_SPRINGEMBEDDER", Make<TSpringEmbedderLayout>());
    add("LAYOUT_CIRCULAR", Make<TCircularLayout>());
    add("LAYOUT_CIRCLE", Make<TCircleLayout>());
    add("LAYOUT_SNAP", Make<TSnapGraphLayout>());
    add("LAYOUT_FORCEDIRECTED", Make<TForceDirectedPositioningGraphLayout>());
    add("GRID_POSITION", Make<TGridPositionGraphLayout>());
    add("CENTER_MASS", Make<TCenterMassGraphLayout>());
    add("ROTATE", Make<TRotationGraphLayout>());
    add("FLIP", Make<TFlipGraphLayout>());
    add("STRETCH", Make<TStretchGraphLayout>());
    add("STRAIGHTEN_EDGES", Make<TStraightenEdgesLayout>());
    add("REFINE_LAYOUT_HIERARCHY", Make<TRefineHierarchyGraphLayout>());
    add("REMOVE_CONTROLPOINTS", Make<TRemoveControlPointsLayout>());
    add("LAYOUT_HIERARCHY", Make<THierarchyGraphLayout>());
    add("ALIGN_VERTICALLY", Make<TAlignVerticallyGraphLayout>());
    add("ALIGN_HORIZONTALLY", Make<TAlignHorizontallyGraphLayout>());
    add("ALIGN_LINEARLY", Make<TAlignLinearlyGraphLayout>());
    return r;
  }();
  return registry;
}

}  // namespace

bool RegisterLayout(const std::string &tag, TLayoutCreator creator) {
  std::lock_guard<std::mutex> lock(GLock);
  // The built-in tags are in the map before this emplace, so registering "rotate" returns false
  // and leaves the existing creator in place.
  return Registry().emplace(tag, std::move(creator)).second;
}

std::unique_ptr<TGraphLayout> CreateLayout(const std::string &tag) {
  // The creator is copied out under the lock and called after its release. A creator that itself
  // uses the registry would otherwise lock the non-recursive mutex twice.
  TLayoutCreator creator;
  {
    std::lock_guard<std::mutex> lock(GLock);
    auto it = Registry().find(tag);
    if (it != Registry().end()) creator = it->second;
  }
  if (!creator) {
    Dbg().Log("Layout Factory >> Unknown layout tag: " + tag);
    return nullptr;
  }
  return creator();
}

std::vector<std::string> RegisteredLayoutTags() {
  std::lock_guard<std::mutex> lock(GLock);
  std::vector<std::string> tags;
  for (const auto &[tag, creator] : Registry()) tags.push_back(tag);
  return tags;
}

bool ApplyLayout(ILayoutView &view, const std::string &tag, ILayoutParams *params) {
  std::unique_ptr<TGraphLayout> layout = CreateLayout(tag);
  if (!layout) return false;
  if (params) layout->SetParams(params);
  layout->Init(view);
  layout->Execute();
  return true;
}

}  // namespace layout
