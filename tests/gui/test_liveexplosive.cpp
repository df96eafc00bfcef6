// The chunk list of an explosive live task: which tasks are chunks, the
// detail and summary rows, the toggle between them, the caption and the
// state glyphs (offscreen).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "client/frames/frameliveexplosive.h"
#include "liveflow_support.h"
#include "model/base/dbg.h"
#include "model/zqr/zqrlive.h"
#include "qt/framelister.h"
#include "scratch_options.h"
#include "screenshots.h"
#include "qt/base/paintcolors.h"

namespace {

// Pending layouts run before a picture is taken, as on screen.
QWidget *ChunkListLaidOut(QWidget *w) {
  QCoreApplication::processEvents();
  return w;
}

// Keeps one live model with the orders data and one shown frame that works on it through a bare
// pointer. The model is declared before the frame and TearDown drops the frame first, so the frame
// does not outlive the model it points to.
class LiveExplosiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    liveflow_test::LoadOrdersLive(live);
    // A fatal assertion returns only from the function it stands in, here the loader. Without this
    // check SetUp would go on and build a frame over a model that failed to load.
    if (HasFatalFailure()) return;
    frame = std::make_unique<TFrameLiveExplosive>();
    frame->SetModel(&live);
    frame->BuildMenu();
    frame->resize(700, 300);
    frame->show();
  }
  // gtest calls this even when SetUp returned early; resetting the still empty pointer does
  // nothing then.
  void TearDown() override { frame.reset(); }

  // Process 1 and instance 7 are fixed, so Task("2") is Price and Task("2_3") is its chunk
  // Price_3. The wrapper belongs to the caller.
  std::unique_ptr<TZQRLiveTask> Task(const std::string &toid) { return live.FindTask("1", toid, "7"); }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (const auto &item : frame->FChunks->TheList()->Items()) out.push_back(item.first);
    return out;
  }
  std::vector<std::string> Row(int index) { return frame->FChunks->TheList()->CellTexts(index); }
  std::vector<std::string> Columns() { return frame->FChunks->TheList()->Columns().Titles(); }

  TScratchOptions options{"liveexplosive"};
  TZQRLiveDataModel live;
  std::unique_ptr<TFrameLiveExplosive> frame;
};

TEST_F(LiveExplosiveTest, ChunksAreTheTaskNameUnderscoreAndASuffix) {
  auto price = Task("2");
  ASSERT_TRUE(price);
  frame->ShowTask(price.get());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Price_1", "Price_2", "Price_3"})) << "not \"Prices\"";

  struct TCase {
    const char *Name;
    bool Chunk;
  };
  // With Price shown, the name must begin with "Price_". An empty suffix counts, and so does one
  // with a further underscore. "Prices" lacks the underscore, while "Pric_1" and "XPrice_1" do not
  // have the whole task name at the start.
  const TCase cases[] = {{"Price_1", true}, {"Price_", true},  {"Price_x_2", true}, {"Price", false},
                         {"Prices", false}, {"Pric_1", false}, {"XPrice_1", false}, {"", false}};
  // The probe's node lies in a document of its own, so IsChunk is asked about names that need not
  // occur in the live data.
  TDataObject probe(&live);
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("ACTY");
  probe.SetNode(node);
  for (const TCase &c : cases) {
    // append_attribute would add a second NAME beside the old one, and a lookup by name finds the
    // first, so the old one has to go. On the first pass there is nothing to remove, which does no
    // harm.
    node.remove_attribute("NAME");
    node.append_attribute("NAME") = c.Name;
    EXPECT_EQ(frame->IsChunk(&probe), c.Chunk) << c.Name;
  }

  // Showing no task empties the list, and nothing is a chunk then.
  frame->ShowTask(nullptr);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(frame->TaskName(), "");
  // "Price_1" was a chunk in the table above, so the false comes from the missing task and not
  // from the name.
  node.remove_attribute("NAME");
  node.append_attribute("NAME") = "Price_1";
  EXPECT_FALSE(frame->IsChunk(&probe));
}

TEST_F(LiveExplosiveTest, DetailRowsHoldStateHostTimesAndParameterValues) {
  auto price = Task("2");
  frame->ShowTask(price.get());
  EXPECT_EQ(frame->ParamNames(), (std::vector<std::string>{"order", "rate", "price"}));
  // Five fixed columns come first, then one for each parameter name: 5 + 3 = 8.
  EXPECT_EQ(Columns(), (std::vector<std::string>{"Name", "State", "Host", "Start Time", "Finish Time", "order", "rate",
                                                 "price"}));
  // The missing finish time keeps its empty cell, otherwise the parameter values would slip out
  // from under their titles.
  EXPECT_EQ(Row(0), (std::vector<std::string>{"Price_1", "4", "node1.lo", "2026-12-13 10:00:01", "", "A-1", "0.19",
                                              "10.5"}));
  // The caption is the explosive task's progress.
  EXPECT_EQ(frame->FChunks->CountLabel()->text().toStdString(), " Total: 3 Finished: 1 Running: 1");

  // A chunk with more values than the task has names: logged, cut.
  Dbg().Clear();
  // DetailRow fills the cells it is given and leaves their number alone. Eight cells hold the five
  // fixed values and three parameters, so the fourth value of Price_3 has no place.
  std::vector<std::string> cells(8);
  auto third = Task("2_3");
  frame->DetailRow(third.get(), cells);
  EXPECT_EQ(Dbg().LastLine(), "Found 4 Values for 3 Names");
  EXPECT_EQ(cells, (std::vector<std::string>{"Price_3", "99", "node1.lo", "2026-12-13 10:00:03", "", "A-3", "0.19",
                                             "x"}));
  // Fewer cells than the row: the row is cut at the columns.
  std::vector<std::string> two(2);
  frame->DetailRow(third.get(), two);
  EXPECT_EQ(two, (std::vector<std::string>{"Price_3", "99"}));
}

TEST_F(LiveExplosiveTest, ToggleSwitchesBetweenSummaryAndDetails) {
  auto price = Task("2");
  frame->ShowTask(price.get());
  QToolButton *toggle = frame->BToggle;
  ASSERT_NE(toggle, nullptr);
  // The button names the mode a click leads to, not the one on show: details come first, so it
  // offers the summary.
  EXPECT_EQ(toggle->defaultAction()->text(), "Show Summary");
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(frame->ShowsDetails());
  EXPECT_EQ(Columns(), (std::vector<std::string>{"", "Name"}));
  EXPECT_EQ(toggle->defaultAction()->text(), "Show Details");
  // In the summary the state cell holds the glyph index as text. State 4 stays 4, but Price_3,
  // whose detail row says 99, gives 21.
  EXPECT_EQ(Row(0), (std::vector<std::string>{"4", "Price_1"}));
  // An unknown state gets the neutral glyph, never a table read past the end.
  EXPECT_EQ(Row(2), (std::vector<std::string>{"21", "Price_3"}));
  EXPECT_TRUE(ChunkListLaidOut(frame.get())->grab().toImage().save(ShotPath("liveexplosive_summary.png")));

  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(frame->ShowsDetails());
  EXPECT_EQ(Columns().size(), 8u);
  EXPECT_EQ(toggle->defaultAction()->text(), "Show Summary");
  EXPECT_EQ(Row(1)[0], "Price_2");
  EXPECT_TRUE(ChunkListLaidOut(frame.get())->grab().toImage().save(ShotPath("liveexplosive_details.png")));
}

TEST_F(LiveExplosiveTest, ButtonsRaiseBackToViewAndRefresh) {
  int back = 0, refresh = 0;
  frame->OnBackToView = [&](TFrameLiveExplosive *) { ++back; };
  frame->OnRefresh = [&](TFrameLiveExplosive *) { ++refresh; };
  QToolBar *bar = frame->FChunks->ToolBar();
  // The buttons are found by object name, so renaming them in the frame breaks this lookup.
  QTest::mouseClick(bar->findChild<QToolButton *>("BChunkRefresh"), Qt::LeftButton);
  QTest::mouseClick(bar->findChild<QToolButton *>("BBackToView"), Qt::LeftButton);
  // One click on each button and a count of one for each event also shows that neither button
  // raises the other's event.
  EXPECT_EQ(back, 1);
  EXPECT_EQ(refresh, 1);
}

TEST_F(LiveExplosiveTest, StateGlyphsAreEllipsesInTheStateColours) {
  // The values lie around the limits of the state table: its start, its upper end, the number just
  // after it, a negative one and one far outside.
  for (int state : {0, 4, 8, 20, 21, -1, 99}) {
    SCOPED_TRACE(state);
    QImage glyph = TFrameLiveExplosive::StateGlyph(state).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(glyph.size(), QSize(19, 19));
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0) << "white around the ellipse is transparent";
    // This guards the two array reads: an index such as 99 would leave the tables, so the expected
    // colours then come from the default pair.
    const bool known = IsStateColorIndex(state);
    const TRGB back = known ? StateBackColors[state] : TLiveBoxColors().Brush;
    const TRGB font = known ? StateFontColors[state] : TLiveBoxColors().Font;
    // Pixels run from 0 to 18, so 9 is the middle both ways and shows the fill, not the outline. A
    // white fill turns transparent like the surroundings, hence the two cases.
    const QRgb centre = glyph.pixel(9, 9);
    if (back == MakeRGB(255, 255, 255))
      EXPECT_EQ(qAlpha(centre), 0);
    else
      EXPECT_EQ(centre, qRgb(back.r, back.g, back.b));
    // The outline at the top of the ellipse (a white one is transparent too).
    const QRgb top = glyph.pixel(9, 1);
    if (font == MakeRGB(255, 255, 255))
      EXPECT_EQ(qAlpha(top), 0);
    else
      EXPECT_EQ(top, qRgb(font.r, font.g, font.b));
  }
  EXPECT_EQ(TFrameLiveExplosive::GlyphIndex(20), 20);
  EXPECT_EQ(TFrameLiveExplosive::GlyphIndex(21), TFrameLiveExplosive::kNeutralGlyph);
  EXPECT_EQ(TFrameLiveExplosive::GlyphIndex(-3), TFrameLiveExplosive::kNeutralGlyph);
}

}  // namespace
