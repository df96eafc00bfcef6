/*
 * Holds the rules and conversions behind the options dialog, mostly as plain functions over fixed
 * tables. The page index links the first group: it selects a row of PageInfos, is stored in the
 * tree nodes, and is checked by ResolveRememberedPage against a tree from BuildOptionsPageTree.
 * TOptionsEditSnapshot brackets an edit: Take comes first, then Restore or Drop. The rest converts
 * paths, numbers and colours and maintains item lists.
 */
#include "optionspages.h"

#include <algorithm>

#include "model/base/utils.h"
#include "model/settings/options_data.h"

namespace {

// Indexed by TOptPage, so the rows must keep the order of the enum. A row left out would leave
// null pointers at the end, and ResolveRememberedPage dereferences TreeCaption.
const TOptPageInfo PageInfos[kOptPageCount] = {
    {"OptTabResMgr", "FrameOptResMgr1", "Resource Manager"},
    {"OptTabPEC", "FramePECOption1", "Component Startup"},
    {"OptTabView", "FrameOptView1", "View"},
    {"TabLayoutStretch", "FrameLayoutStretch1", "Stretch Factor"},
    {"TabLayoutRotate", "FrameLayoutRotate1", "Rotation Angle"},
    {"OptTabLayout", "FrameOptLayout1", "Hierarchy Layout"},
    {"TabLayoutHierarchyAlignmentStrategy", "FrameLayoutHierarchyAlignmentStrategy1", "Hierarchy Alignment"},
    {"TabLayoutEdgeStraighteningStrategy", "FrameLayoutEdgeStraighteningStrategy1", "Edge Straightening"},
    {"TabLayoutCptsRemovalStrategy", "FrameLayoutCptsRemovalStrategy1", "Control Points Removal"},
    {"OptTabDesign", "FrameOptDesign1", "Advanced"},
    {"OptTabVDR", "FrameOptVDR1", "Vindra"},
    {"OptTabComm", "FrameOptComm1", "Communication"},
    {"OptTabSSL", "FrameOptSSL1", "SSL"},
    {"OptTabZQR", "FrameZQROpt1", "ZQR Generator"},
    {"OptTabHistory", "FrameOptHistory1", "History"},
    {"OptTabUDDI", "FrameOptUDDI1", ""},
};

TOptTreeNode Node(int page, std::vector<TOptTreeNode> children = {}) {
  TOptTreeNode n;
  n.Page = page;
  n.Children = std::move(children);
  return n;
}

// Blue is the high byte, so 0x0000FF is red and cell 11, 0x00FFFF, is yellow.
const int GridColors[kColorGridCount] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

} // namespace

const TOptPageInfo &OptPageInfo(int page) {
  if (page < 0 || page >= kOptPageCount) page = 0;
  return PageInfos[page];
}

// The node pushed first is also the fallback of ResolveRememberedPage: opResMgr without Vindra,
// opView with it.
std::vector<TOptTreeNode> BuildOptionsPageTree(bool vdrEnabled) {
  std::vector<TOptTreeNode> tree;
  if (!vdrEnabled) tree.push_back(Node(opResMgr, {Node(opPEC)}));
  tree.push_back(Node(opView, {Node(opLayoutStretch), Node(opLayoutRotate), Node(opLayout),
                               Node(opHierarchyAlignment), Node(opEdgeStraightening), Node(opCptsRemoval)}));
  std::vector<TOptTreeNode> advanced{Node(opVDR)};
  if (!vdrEnabled) {
    advanced.push_back(Node(opComm, {Node(opSSL)}));
    advanced.push_back(Node(opZQR));
  }
  advanced.push_back(Node(opHistory));
  tree.push_back(Node(opDesign, std::move(advanced)));
  return tree;
}

bool PageInTree(const std::vector<TOptTreeNode> &tree, int page) {
  for (const TOptTreeNode &n : tree)
    if (n.Page == page || PageInTree(n.Children, page)) return true;
  return false;
}

int ResolveRememberedPage(const std::vector<TOptTreeNode> &tree, int remembered) {
  // The range is checked here because OptPageInfo would turn a bad index into page 0. With Vindra
  // on, a remembered opZQR (13) is not in the tree and gives opView (2).
  if (remembered >= 0 && remembered < kOptPageCount) {
    if (*OptPageInfo(remembered).TreeCaption == '\0' || PageInTree(tree, remembered)) return remembered;
  }
  return tree.empty() ? 0 : tree.front().Page;
}

TOptClientSize SinglePageClientSize(int minWidth, int minHeight) {
  TOptClientSize s;
  // A minimum height of 40 would give 130 and is raised to 140; 100 gives 190.
  s.Height = std::max(140, minHeight + 90);
  s.Width = std::max(256, minWidth + 100);
  return s;
}

void TOptionsEditSnapshot::Take(TOptionsDataModel &model) {
  // A plain pointer is kept, so the model has to outlive the snapshot unless Drop or Restore
  // clears it first.
  FModel = &model;
  FModified = model.GetModified();
  model.Snapshot();
  FPassword = model.Options()->GetPecPassword();
}

void TOptionsEditSnapshot::Restore() {
  if (!FModel) return;
  TOptionsDataModel *model = FModel;
  // Cleared before the work starts, so a second Restore does nothing.
  FModel = nullptr;
  model->Undo();
  model->Options()->SetPecPassword(FPassword);
  // Set last, so the flag ends as it was at Take, whatever the two calls above do to it.
  model->SetModified(FModified);
}

std::string JoinSshPath(const std::string &folder, const std::string &program) {
  // An empty folder gets no slash, which would turn a bare program name into a path in the root
  // folder.
  if (folder.empty() || IsPathDelimiter(folder.back())) return folder + program;
  return folder + '/' + program;
}

void SplitSshPath(const std::string &path, std::string &folder, std::string &program) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) {
    folder.clear();
    program = path;
    return;
  }
  // Keeping the delimiter lets JoinSshPath rebuild the same path: "/usr/bin/ssh" splits into
  // "/usr/bin/" and "ssh".
  folder = path.substr(0, cut + 1);
  program = path.substr(cut + 1);
}

int CommitCommandText(std::vector<std::string> &items, const std::string &text) {
  if (text.empty()) return -1;
  // The comparison is exact, including letter case; among equal items the first is chosen.
  auto it = std::find(items.begin(), items.end(), text);
  if (it != items.end()) return static_cast<int>(it - items.begin());
  items.push_back(text);
  return static_cast<int>(items.size()) - 1;
}

bool ParseLayoutFloat(const std::string &text, double &value) { return TryStrToFloat(text, value); }

bool ParseLayoutInt(const std::string &text, int &value) {
  // Hexadecimal forms are no numbers a user types here.
  std::string t = Trim(text);
  // "0x10" and "$10" are refused here, whatever TryStrToInt would accept.
  if (t.empty() || t.find_first_of("$xX") != std::string::npos) return false;
  return TryStrToInt(t, value);
}

std::string InvalidFloatMessage(const std::string &text) {
  return "'" + text + "' is not a valid floating point value";
}

std::string InvalidIntMessage(const std::string &text) { return "'" + text + "' is not a valid integer value"; }

std::string LayoutFloatText(double value) { return FloatToStr(value); }
std::string LayoutIntText(int value) { return IntToStr(value); }

int ColorGridColor(int cell) {
  if (cell < 0 || cell >= kColorGridCount) return GridColors[kColorGridDefault];
  return GridColors[cell];
}

int ColorGridCell(int color) {
  // Only an exact match counts, not the nearest colour: 0x0000FE gives -1.
  for (int i = 0; i < kColorGridCount; ++i)
    if (GridColors[i] == color) return i;
  return -1;
}

const char *const RecentListChoiceCaptions[kRecentListChoiceCount] = {"All", "ReOpen ", "ReLoad Processes",
                                                                      "ReLoad Resources"};

void ClearRecentLists(TOptionsDataObject &options, int choice) {
  // rlAll passes all three tests, while each other list choice passes one.
  if (choice == rlAll || choice == rlReOpen) options.SetRecentFiles({});
  if (choice == rlAll || choice == rlProcesses) options.SetRecentProcessFiles({});
  if (choice == rlAll || choice == rlResources) options.SetRecentResourceFiles({});
}
