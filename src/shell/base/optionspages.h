// The bookkeeping of the options dialog that needs no widgets: the pages in
// the order their index is remembered, the page tree of each edition, the
// size of a single-page form, the exact restore of the settings on Cancel,
// and the conversions the option pages make between settings and controls.
#pragma once

#include <string>
#include <vector>

class TOptionsDataModel;
class TOptionsDataObject;

// The pages in the order of their index (WND_OPT/TAB remembers one).
enum TOptPage : int {
  opResMgr,
  opPEC,
  opView,
  opLayoutStretch,
  opLayoutRotate,
  opLayout,
  opHierarchyAlignment,
  opEdgeStraightening,
  opCptsRemoval,
  opDesign,
  opVDR,
  opComm,
  opSSL,
  opZQR,
  opHistory,
  opUDDI,
  kOptPageCount
};

struct TOptPageInfo {
  const char *TabName;      // the page's sheet
  const char *FrameName;    // the page frame on it
  const char *TreeCaption;  // empty: the page has no node in the tree
};
// The page's names; an index out of range gives the first page's.
const TOptPageInfo &OptPageInfo(int page);

struct TOptTreeNode {
  int Page = 0;
  std::vector<TOptTreeNode> Children;
};
// The page tree of the edition: with Vindra support on only "View" and
// "Advanced" (with "Vindra" and "History").
std::vector<TOptTreeNode> BuildOptionsPageTree(bool vdrEnabled);
// Whether a node of the tree shows the page.
bool PageInTree(const std::vector<TOptTreeNode> &tree, int page);
// The page to show for a remembered index: the page itself when the tree has
// it, or when it is the page without a node; otherwise (another edition's
// page, an index out of range) the first page of the tree.
int ResolveRememberedPage(const std::vector<TOptTreeNode> &tree, int remembered);

// Client size of a form that shows one page with that minimum size.
struct TOptClientSize {
  int Width = 0;
  int Height = 0;
};
TOptClientSize SinglePageClientSize(int minWidth, int minHeight);

// Takes a snapshot of the settings document and the in-memory password when
// the dialog opens, and puts both back exactly when it ends without OK.
class TOptionsEditSnapshot {
public:
  void Take(TOptionsDataModel &model);
  // Undoes to the snapshot and restores the password; nothing when none was taken.
  void Restore();
  // Forgets the snapshot (the edit was accepted).
  void Drop() { FModel = nullptr; }
  bool Taken() const { return FModel != nullptr; }

private:
  TOptionsDataModel *FModel = nullptr;
  std::string FPassword;
  bool FModified = false;
};

// The SSH program as one path: the folder (a '/' added when it lacks a
// delimiter) followed by the program name.
std::string JoinSshPath(const std::string &folder, const std::string &program);
// Splits after the last '/' or '\': the folder keeps its delimiter.
void SplitSshPath(const std::string &path, std::string &folder, std::string &program);

// The remote command typed into the list's edit: an item equal to it is
// selected; another text is appended and selected. An empty text selects
// nothing. Returns the selected index (-1 for none).
int CommitCommandText(std::vector<std::string> &items, const std::string &text);

// Layout numbers typed as text. False when the text is not a number (blanks
// around it are allowed).
bool ParseLayoutFloat(const std::string &text, double &value);
bool ParseLayoutInt(const std::string &text, int &value);
// What the user is told about a text that is not a number.
std::string InvalidFloatMessage(const std::string &text);
std::string InvalidIntMessage(const std::string &text);
// Numbers shown in the layout fields.
std::string LayoutFloatText(double value);
std::string LayoutIntText(int value);

// The 16 colours of the selection colour grid (8 x 2), as stored colours
// (blue, green, red from the high byte down).
constexpr int kColorGridCount = 16;
constexpr int kColorGridColumns = 8;
constexpr int kColorGridDefault = 11;  // yellow
int ColorGridColor(int cell);
// The cell of a stored colour; -1 when the grid has none of that colour.
int ColorGridCell(int color);

// Items of the recent-list choice of the history page.
enum TRecentListChoice : int { rlAll, rlReOpen, rlProcesses, rlResources, kRecentListChoiceCount };
extern const char *const RecentListChoiceCaptions[kRecentListChoiceCount];
// Empties the lists the choice names; other choices change nothing.
void ClearRecentLists(TOptionsDataObject &options, int choice);
