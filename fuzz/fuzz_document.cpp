// A design document from hostile bytes: load, check (in place and on the
// compile worker's copy), ZQR code at every level, Java class texts, every
// layout on every view, then moving and dissolving groups. Whatever the file
// holds, each step ends without a crash or hang, and the document written at
// the end loads again.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "generation/zqrgenerator.h"
#include "generation/zqrjcompiler.h"
#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_validate.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"
#include "views/layout/layoutfactory.h"
#include "views/layout/layoutview_model.h"

namespace {

// The parameters of the n-th run of a tag: every arrow handler and every
// orientation, selection mode and flip axis comes up.
layout::TLayoutParams ParamsFor(const std::string &tag, int n) {
  layout::TLayoutParams p;
  p.SetOrientation(n % 4);
  p.SelectionMode = n % 5;
  p.FlipDirection = n % 2;
  p.RotationAngle = n % 2 ? 90.0 : 33.0;
  p.StretchAmount = n % 2 ? 250.0 : 40.0;
  p.EdgeStraightening = tag == "STRAIGHTEN_EDGES" ? 1 + n % 3 : 3;
  p.CptsRemoval = n % 2;
  p.HierarchyAlignment = n % 3;
  p.MaxCrossIter = 5;
  p.MaxSpringIter = 5;
  return p;
}

int RunsOf(const std::string &tag) {
  if (tag == "STRAIGHTEN_EDGES") return 3;
  if (tag == "REMOVE_CONTROLPOINTS" || tag == "FLIP" || tag == "LAYOUT_HIERARCHY") return 2;
  return 1;
}

std::vector<pugi::xml_node> Views(TZQRDataModel &model) {
  std::vector<pugi::xml_node> views;
  for (pugi::xml_node proc : model.Root()->Node().child("PROCS").children("PROC"))
    for (pugi::xml_node view : proc.child("VIEWS").children("VIEW")) views.push_back(view);
  return views;
}

size_t ElementCount(pugi::xml_node view) {
  size_t n = 0;
  for (const char *container : {"BOXES", "ARROWS", "ELEMENTGROUPS"})
    n += static_cast<size_t>(std::distance(view.child(container).begin(), view.child(container).end()));
  return n;
}

// A view far larger than the fuzzer makes (a replayed file) gets a few of the
// layouts, which keeps the replay short.
bool Sampled(const std::string &tag) {
  return tag == "LAYOUT_HIERARCHY" || tag == "STRAIGHTEN_EDGES" || tag == "LAYOUT_SPRINGEMBEDDER";
}

void LayOut(TZQRDataModel &model) {
  const std::vector<std::string> tags = layout::RegisteredLayoutTags();
  for (pugi::xml_node node : Views(model)) {
    auto view = As<TZQRView>(model.ObjectForNode(node));
    if (!view) continue;
    const bool large = ElementCount(node) > 2000;
    int n = 0;
    for (const std::string &tag : tags)
      for (int run = 0; run < RunsOf(tag); ++run, ++n) {
        if (large && (run > 0 || !Sampled(tag))) continue;
        layout::TLayoutParams params = ParamsFor(tag, n);
        layout::ApplyLayoutToView(*view, tag, &params);
      }
    model.Selection().ClearSilently();
  }
}

// The first group of the view that no other group holds.
TDataObjectPtr TopGroup(TZQRDataModel &model, pugi::xml_node view) {
  for (pugi::xml_node g : view.child("ELEMENTGROUPS").children("ELEMENTGROUP"))
    if (std::string(g.attribute("TOPLEVELGROUP").value()).empty()) return model.ObjectForNode(g);
  return nullptr;
}

void EditGroups(TZQRDataModel &model, TZQRChecker &checker) {
  for (pugi::xml_node view : Views(model)) {
    if (TDataObjectPtr group = TopGroup(model, view)) {
      if (auto *box = dynamic_cast<TBoxObject *>(group.get())) box->MoveBy(1.5, -2.5);
      checker.SetUngroupAll(false);
      model.DeleteObject(group);
    }
    if (TDataObjectPtr group = TopGroup(model, view)) {
      checker.SetUngroupAll(true);
      model.DeleteObject(group);
    }
    checker.SetUngroupAll(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool registered = [] {
    RegisterDataClasses();
    RegisterZQRGenerator();
    return true;
  }();
  (void)registered;
  TZQRCheckerFacade checker;
  TZQRCheckerScope scope{&checker};
  TZQRDataModel model;
  if (!model.SetXML(std::string(reinterpret_cast<const char *>(data), size))) return 0;

  checker.RunCheck(model.Root());
  if (auto copy = CopyDocumentForCheck(model)) ValidateDocument(copy->Root(), false);

  for (int level = 0; level <= 2; ++level) GenerateZQRCodeWith(model.Root(), 0, level == 1, level, level == 2);
  try {
    TZQRJCompiler java;
    java.SetRoot(model.Root());
    java.SetCompileDate("2005-01-06 10:00:00");
    java.Compile();
  } catch (const std::runtime_error &) {
    // A process Java cannot be made of is refused with a message.
  }

  LayOut(model);
  EditGroups(model, checker);

  // What the edits left must load again.
  TZQRDataModel again;
  if (!again.SetXML(model.GetXML())) std::abort();
  return 0;
}
