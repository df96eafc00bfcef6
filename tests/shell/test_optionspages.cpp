/*
 * Checks the rules behind the options dialog without opening a window. The page tree is built per
 * edition and flattened to indented captions, so one comparison covers order, nesting and text.
 * The snapshot tests take a copy of the model's options, edit them and then restore or drop the
 * copy; Take has to precede the edits it is meant to undo. The remaining tests feed tables of
 * inputs to the conversions for paths, commands, numbers, colors and recent lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/options_fixture.h"
#include "model/settings/options_data.h"
#include "shell/base/optionspages.h"

namespace {

// The tree as indented captions, one line per node.
void FlattenOptTree(const std::vector<TOptTreeNode> &nodes, int depth, std::vector<std::string> &out) {
  // Writes a node before its children and indents by two blanks per level, so "SSL" at depth 2
  // gets four blanks.
  for (const TOptTreeNode &n : nodes) {
    out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + OptPageInfo(n.Page).TreeCaption);
    FlattenOptTree(n.Children, depth + 1, out);
  }
}

std::vector<std::string> OptTreeLines(bool vdr) {
  std::vector<std::string> out;
  FlattenOptTree(BuildOptionsPageTree(vdr), 0, out);
  return out;
}

class OptionsSnapshotTest : public TTempOptionsTest {
protected:
  OptionsSnapshotTest() : TTempOptionsTest("vdr_optsnap_") {}
};

} // namespace

// Passing false builds the larger tree. The UDDI page has no node in it, yet it can still be shown
// when it was the remembered page.
TEST(OptionsPageTree, KorvaldeEditionShowsEveryPageButUDDI) {
  const std::vector<std::string> expected = {
      "Resource Manager",        "  Component Startup",      "View",
      "  Stretch Factor",        "  Rotation Angle",         "  Hierarchy Layout",
      "  Hierarchy Alignment",   "  Edge Straightening",     "  Control Points Removal",
      "Advanced",                "  Vindra",                 "  Communication",
      "    SSL",                 "  ZQR Generator",          "  History",
  };
  EXPECT_EQ(OptTreeLines(false), expected);
}

// Passing true drops Resource Manager with its child, Communication with its child, and ZQR
// Generator; the captions that stay keep their order.
TEST(OptionsPageTree, VindraEditionShowsViewAndAdvancedOnly) {
  const std::vector<std::string> expected = {
      "View",
      "  Stretch Factor",
      "  Rotation Angle",
      "  Hierarchy Layout",
      "  Hierarchy Alignment",
      "  Edge Straightening",
      "  Control Points Removal",
      "Advanced",
      "  Vindra",
      "  History",
  };
  EXPECT_EQ(OptTreeLines(true), expected);
}

// A page the edition cannot show, or a number that is no page, falls back to the first node of the
// tree: opResMgr for false, opView for true. That is why a remembered opComm survives in one
// edition and turns into opView in the other.
TEST(OptionsPageTree, RememberedPageIsMappedIntoTheEditionsTree) {
  struct {
    bool Vdr;
    int Remembered;
    int Shown;
  } cases[] = {
      {false, opComm, opComm},       {false, opUDDI, opUDDI},  // no node, shown when remembered
      {true, opComm, opView},        {true, opResMgr, opView}, {true, opHistory, opHistory},
      {false, -1, opResMgr},         {false, 16, opResMgr},    {true, 1000, opView},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ResolveRememberedPage(BuildOptionsPageTree(c.Vdr), c.Remembered), c.Shown)
        << c.Vdr << " " << c.Remembered;
  }
}

// The client area is the page plus 100 in width and 90 in height, but at least 256 by 140. A page
// of 156 by 50 lands exactly on that minimum, and 157 by 51 is the first to exceed it, giving 257
// by 141.
TEST(OptionsPageTree, SinglePageClientSizes) {
  struct {
    int W, H, ClientW, ClientH;
  } cases[] = {{240, 120, 340, 210}, {200, 65, 300, 155}, {0, 0, 256, 140}, {156, 50, 256, 140}, {157, 51, 257, 141}};
  for (const auto &c : cases) {
    TOptClientSize s = SinglePageClientSize(c.W, c.H);
    EXPECT_EQ(s.Width, c.ClientW) << c.W;
    EXPECT_EQ(s.Height, c.ClientH) << c.H;
  }
}

TEST_F(OptionsSnapshotTest, RestoreGivesBackTheTextAndPasswordByteForByte) {
  TOptionsDataObject *o = FModel->Options();
  // Lists written in this run hold CR LF line breaks; the restore must keep them.
  o->SetRecentFiles({"/a/one.qvl", "/b/two.qvl"});
  o->SetRecentProcessFiles({"/p.qvl"});
  o->SetZavroctlCommands({"zavroctl %s %s", "ssh x zavroctl %s %s"});
  o->SetPecPassword("secret");
  // Cleared before Take, so that the unmodified state is part of what Restore has to bring back
  // after the edits.
  FModel->SetModified(false);
  const std::string before = FModel->GetXML();

  TOptionsEditSnapshot snap;
  snap.Take(*FModel);
  o->SetPecPort(1234);
  o->SetPecPassword("other");
  ClearRecentLists(*o, rlAll);
  o->SetZavroctlCommands({"x"});
  o->SetShowXMLTab(true);
  // Without a real difference here the comparison after Restore would prove nothing, so the test
  // stops if the edits left the XML alone.
  ASSERT_NE(FModel->GetXML(), before);
  snap.Restore();

  EXPECT_EQ(FModel->GetXML(), before);
  EXPECT_EQ(o->GetPecPassword(), "secret");
  EXPECT_EQ(FModel->Options(), o);  // the settings object stays valid
  // The test never set this port before Take, so 4442 is the value the options held when the
  // snapshot was made.
  EXPECT_EQ(o->GetPecPort(), 4442);
  EXPECT_EQ(o->GetRecentFiles(), (std::vector<std::string>{"/a/one.qvl", "/b/two.qvl"}));
  EXPECT_FALSE(FModel->GetModified());
  // Restore uses the snapshot up; another undo needs a new Take.
  EXPECT_FALSE(snap.Taken());
}

TEST_F(OptionsSnapshotTest, DroppedSnapshotKeepsTheEdit) {
  TOptionsEditSnapshot snap;
  snap.Take(*FModel);
  FModel->Options()->SetPecPort(2000);
  // After Drop the snapshot holds nothing, so the Restore that follows must leave port 2000 in
  // place.
  snap.Drop();
  snap.Restore();
  EXPECT_EQ(FModel->Options()->GetPecPort(), 2000);
}

TEST(OptionsConversions, SshPathJoinAndSplit) {
  struct {
    const char *Folder, *Program, *Joined;
  } joins[] = {{"/usr/bin/", "ssh", "/usr/bin/ssh"},
               {"/usr/bin", "ssh", "/usr/bin/ssh"},
               {"", "plink", "plink"},
               {"C:\\Tools\\", "ssh.exe", "C:\\Tools\\ssh.exe"}};
  // A slash is added only when the folder does not already end in a separator, and a trailing
  // backslash counts as one. An empty folder gives the bare program name, not "/plink".
  for (const auto &j : joins) EXPECT_EQ(JoinSshPath(j.Folder, j.Program), j.Joined);

  // The cut is made after the last slash or backslash and the folder keeps that separator, so
  // joining the two parts gives the path back.
  struct {
    const char *Path, *Folder, *Program;
  } splits[] = {{"/usr/bin/ssh", "/usr/bin/", "ssh"},
                {"plink", "", "plink"},
                {"C:\\Tools\\ssh.exe", "C:\\Tools\\", "ssh.exe"},
                {"/opt/", "/opt/", ""},
                {"", "", ""}};
  for (const auto &s : splits) {
    // Filled beforehand so that a part expected to be empty must really be cleared by the call,
    // not just left untouched.
    std::string folder = "x", program = "y";
    SplitSshPath(s.Path, folder, program);
    EXPECT_EQ(folder, s.Folder) << s.Path;
    EXPECT_EQ(program, s.Program) << s.Path;
  }
}

// The result is the index to select. A known text returns its place, a new one is appended and
// returns the last index, and an empty text returns -1 without growing the list.
TEST(OptionsConversions, TypedCommandIsSelectedOrAppended) {
  std::vector<std::string> items{"zavroctl %s %s", "ssh h zavroctl %s %s"};
  EXPECT_EQ(CommitCommandText(items, "ssh h zavroctl %s %s"), 1);
  EXPECT_EQ(items.size(), 2u);
  EXPECT_EQ(CommitCommandText(items, "/opt/zavroctl %s %s"), 2);
  EXPECT_EQ(items.back(), "/opt/zavroctl %s %s");
  EXPECT_EQ(CommitCommandText(items, ""), -1);
  EXPECT_EQ(items.size(), 3u);
}

// Blanks around a number are accepted, a decimal comma is not. "1e3" reads as a float but not as
// an integer, and 99999999999 fails as an integer because it is beyond the 32-bit limit of
// 2147483647.
TEST(OptionsConversions, LayoutNumbers) {
  struct {
    const char *Text;
    bool FloatOk;
    double Float;
    bool IntOk;
    int Int;
  } cases[] = {
      {"1", true, 1, true, 1},          {" 2.5 ", true, 2.5, false, 0},     {"-3", true, -3, true, -3},
      {"1,5", false, 0, false, 0},      {"abc", false, 0, false, 0},        {"", false, 0, false, 0},
      {"1e3", true, 1000, false, 0},    {"nan", false, 0, false, 0},        {"$10", false, 0, false, 0},
      {"99999999999", true, 99999999999.0, false, 0},
  };
  for (const auto &c : cases) {
    double f = -1;
    int i = -1;
    EXPECT_EQ(ParseLayoutFloat(c.Text, f), c.FloatOk) << c.Text;
    // The output is compared only after success; what a failed parse leaves in it is not fixed by
    // this test.
    if (c.FloatOk) {
      EXPECT_EQ(f, c.Float) << c.Text;
    }
    EXPECT_EQ(ParseLayoutInt(c.Text, i), c.IntOk) << c.Text;
    if (c.IntOk) {
      EXPECT_EQ(i, c.Int) << c.Text;
    }
  }
  EXPECT_EQ(InvalidFloatMessage("1,5"), "'1,5' is not a valid floating point value");
  EXPECT_EQ(InvalidIntMessage("x"), "'x' is not a valid integer value");
  EXPECT_EQ(LayoutFloatText(1.0), "1");
  EXPECT_EQ(LayoutFloatText(0.25), "0.25");
}

TEST(OptionsConversions, ColorGridCells) {
  EXPECT_EQ(ColorGridColor(kColorGridDefault), 65535);  // yellow
  EXPECT_EQ(ColorGridColor(9), 0x0000FF);               // red, stored blue-green-red
  // The round trip also demands that no two cells share a color, since a shared color could lead
  // back to only one of them.
  for (int i = 0; i < kColorGridCount; ++i) EXPECT_EQ(ColorGridCell(ColorGridColor(i)), i);
  EXPECT_EQ(ColorGridCell(0x123456), -1);
  // An index outside the grid falls back to the default yellow, while an unknown color has no cell
  // and gives -1.
  EXPECT_EQ(ColorGridColor(-1), 65535);
  EXPECT_EQ(ColorGridColor(16), 65535);
}

TEST_F(OptionsSnapshotTest, RecentListsClearedByChoice) {
  TOptionsDataObject *o = FModel->Options();
  struct {
    int Choice;
    bool Files, Procs, Res;
  } cases[] = {{rlAll, true, true, true},
               {rlReOpen, true, false, false},
               {rlProcesses, false, true, false},
               {rlResources, false, false, true},
               {kRecentListChoiceCount, false, false, false}};
  for (const auto &c : cases) {
    // All three lists are refilled for each choice; otherwise a list emptied by an earlier case
    // would still look cleared.
    o->SetRecentFiles({"f"});
    o->SetRecentProcessFiles({"p"});
    o->SetRecentResourceFiles({"r"});
    ClearRecentLists(*o, c.Choice);
    EXPECT_EQ(o->GetRecentFiles().empty(), c.Files) << c.Choice;
    EXPECT_EQ(o->GetRecentProcessFiles().empty(), c.Procs) << c.Choice;
    EXPECT_EQ(o->GetRecentResourceFiles().empty(), c.Res) << c.Choice;
  }
  // The trailing blank belongs to the caption. EXPECT_STREQ compares the characters, where
  // EXPECT_EQ would compare pointers.
  EXPECT_STREQ(RecentListChoiceCaptions[rlReOpen], "ReOpen ");
}
