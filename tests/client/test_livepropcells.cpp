// Texts and decisions of the monitor's property grids, without widgets.
#include <gtest/gtest.h>

#include "client/livepropcells.h"

TEST(MiniPropCells, LoadShareOfTheRowAbove) {
  struct Case {
    const char *value, *above, *text;
    bool numeric;
    double ratio;
  } cases[] = {
      {"3", "4", "3 (75%)", true, 0.75},
      {"3", "0", "3 (0%)", true, 0.0},
      {"0.5", "1", "0.5 (50%)", true, 0.5},
      {"9", "4", "9 (225%)", true, 2.25},
      // Halves go to the even neighbour.
      {"1", "8", "1 (12%)", true, 0.125},
      {"3", "8", "3 (38%)", true, 0.375},
      {"busy", "4", "busy", false, 0.0},
      {"3", "four", "3", false, 0.0},
      {"3", "", "3", false, 0.0},
      {"", "4", "", false, 0.0},
      {"3", "2.5", "3", false, 0.0},
      {"nan", "4", "nan", false, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + c.above);
    TLoadCell cell = MiniPropLoadCell(c.value, c.above);
    EXPECT_EQ(cell.Text, c.text);
    EXPECT_EQ(cell.Numeric, c.numeric);
    EXPECT_DOUBLE_EQ(cell.Ratio, c.ratio);
  }
}

TEST(MiniPropCells, StateNamesAndColouredRangeOnly) {
  TStateCell running = MiniPropStateCell("0");
  EXPECT_TRUE(running.Colored);
  EXPECT_EQ(running.Text, "Initial");
  EXPECT_TRUE(MiniPropStateCell("20").Colored);
  for (const char *outside : {"21", "-1", "99999"}) {
    TStateCell cell = MiniPropStateCell(outside);
    EXPECT_FALSE(cell.Colored) << outside;
    EXPECT_EQ(cell.Text, std::string("State ") + outside);
  }
  TStateCell garbage = MiniPropStateCell("running");
  EXPECT_FALSE(garbage.Colored);
  EXPECT_EQ(garbage.Text, "running");
  EXPECT_FALSE(MiniPropStateCell("99999999999999999999").Colored);
}

TEST(MiniPropCells, HintIsCutAfter512Characters) {
  std::string exact(512, 'a');
  EXPECT_EQ(MiniPropHintText(exact), exact);
  std::string longer(600, 'b');
  std::string hint = MiniPropHintText(longer);
  EXPECT_EQ(hint, std::string(512, 'b') + "\n[...]");
  EXPECT_EQ(MiniPropHintText(""), "");
}

TEST(MiniPropCells, OnlyPlainHttpAddressesAreLinks) {
  EXPECT_TRUE(IsHttpValue("http://node5:8080/pec"));
  EXPECT_TRUE(IsHttpValue("http://10.1.1.5"));
  for (const char *no : {"http://", "https://node5", "http://node 5", "http:///etc/passwd", "file:///etc/passwd",
                         "HTTP://node5", " http://node5", "http://node5\n--help", "xhttp://node5", "mailto:x@y",
                         "http://node5\t"})
    EXPECT_FALSE(IsHttpValue(no)) << no;
}

TEST(MiniPropCells, StatusDecidesTheServiceAction) {
  struct Case {
    const char *status;
    int action;
  } cases[] = {{"Unknown", ssaQuery}, {"Stopped", ssaStart}, {"Started", ssaStop},
               {"TimeOut", ssaKill},  {"started", ssaNone},  {"", ssaNone},
               {"Busy", ssaNone}};
  for (const Case &c : cases) EXPECT_EQ(ServiceStatusAction(c.status), c.action) << c.status;
}
