/*
 * Checks the plain functions behind a document window: caption text, page and mode numbers, export
 * file names, font steps and the XML page. No window is created. Most cases go straight from
 * arguments to an expected result, while the font test feeds each returned size into the next call
 * and the XML test sends a document out as text and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/doc/dataxml.h"
#include "shell/base/docwindow.h"

TEST(DocumentCaption, TitleAloneWithoutFileStarWhileModified) {
  struct Case {
    const char *title, *file;
    bool modified;
    const char *caption;
  } cases[] = {
      {"Korvalde", "", false, "Korvalde"},
      {"Korvalde", "", true, "Korvalde"},
      {"Korvalde", "/d/hello.qvl", false, "Korvalde - [/d/hello.qvl]"},
      {"Korvalde", "/d/hello.qvl", true, "Korvalde - [/d/hello.qvl*]"},
      {"", "a.qvl", false, " - [a.qvl]"},
  };
  for (const Case &c : cases) EXPECT_EQ(DocumentCaption(c.title, c.file, c.modified), c.caption) << c.caption;
}

// Checked in both directions, so changing the page order must change both functions together.
TEST(PageModes, PagesStandDesignMonitorXMLGenerated) {
  const int modes[] = {vmDesign, vmLive, vmXML, vmGenerated};
  for (int page = 0; page < 4; ++page) {
    EXPECT_EQ(PageIndexToMode(page), modes[page]);
    EXPECT_EQ(ModeToPageIndex(modes[page]), page);
  }
}

// Only the last dot after the last slash starts an extension: "/x.v2/a" keeps its directory whole,
// and "a.b.zqr" loses just ".zqr".
TEST(ZQRExportNames, ReplaceTheExtensionOfTheFilePartOnly) {
  struct Case {
    const char *name, *progs, *res;
  } cases[] = {
      {"/x/a.zqr", "/x/aProgs.zqr", "/x/aRes.zqr"},
      {"/x.v2/a", "/x.v2/aProgs.zqr", "/x.v2/aRes.zqr"},
      {"a.b.zqr", "a.bProgs.zqr", "a.bRes.zqr"},
      {"plain", "plainProgs.zqr", "plainRes.zqr"},
  };
  for (const Case &c : cases) {
    TZQRExportNames n = ZQRExportNames(c.name);
    EXPECT_EQ(n.Processes, c.name);
    EXPECT_EQ(n.Programs, c.progs);
    EXPECT_EQ(n.Resources, c.res);
  }
}

TEST(FontSteps, StayWithinSixToFortyNine) {
  int size = 9;
  TFontStep s;
  for (int i = 0; i < 60; ++i) size = (s = FontStepBigger(size)).Size;
  EXPECT_EQ(size, 49);
  EXPECT_FALSE(s.BigEnabled);
  EXPECT_TRUE(s.SmallEnabled);
  s = FontStepSmaller(size);
  EXPECT_EQ(s.Size, 48);
  EXPECT_TRUE(s.BigEnabled) << "Small enables Big again";
  // size is still 49 here, since the single smaller step stored its 48 only in s.
  for (int i = 0; i < 60; ++i) size = (s = FontStepSmaller(size)).Size;
  EXPECT_EQ(size, 6);
  EXPECT_FALSE(s.SmallEnabled);
  EXPECT_TRUE(FontStepBigger(6).SmallEnabled);
}

TEST(XMLPageText, OneElementPerLineAndParsesBackToTheSameDocument) {
  TDataXML doc;
  // Both line breaks, the escaped one in DESC and the raw one in LIST, must survive the page's
  // added indentation.
  const std::string body =
      "<ZQR VER=\"1.0\"><PROCS><PROC NAME=\"a&amp;b\" DESC=\"two&#10;lines\"><LIST>x\ny</LIST></PROC></PROCS>"
      "<RESOURCES/></ZQR>";
  ASSERT_TRUE(doc.SetXMLText(body));
  std::string page = XMLPageText(doc);
  EXPECT_EQ(page.rfind(XMLHeader, 0), 0u);
  EXPECT_NE(page.find("\n  <PROCS>"), std::string::npos) << page;
  std::string raw = doc.GetXML();
  TDataXML back;
  ASSERT_TRUE(back.SetXML(page)) << back.ErrorText();
  EXPECT_EQ(back.GetXML(), raw);
}
