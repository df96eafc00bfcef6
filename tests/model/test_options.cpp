/*
 * Tests the settings store. A TOptionsDataModel loads its XML file when it is constructed, hands
 * out one TOptionsDataObject for reading and writing the values, and saves when it is destroyed;
 * tests that look at the saved file therefore end the model first, with an inner block or
 * FreeOptions. SettingsTable gives the expected values for a run without a file and for a file
 * without the keys. The fixture gives each test its own folder, while state of the whole process,
 * such as the umask, the locale, the write seam and VDR_INI, is put back by the test that changes
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "locale_support.h"
#include "model/base/dbg.h"
#include "model/base/safefile.h"
#include "model/base/utils.h"
#include "model/settings/layoutparams.h"
#include "model/settings/options_data.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the \r\n line ends visible to the checks.
std::string ReadBytes(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteBytes(const fs::path &p, const std::string &text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// Each test gets a settings file of its own in a fresh temporary folder.
class OptionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto base = fs::temp_directory_path();
    for (int i = 0;; ++i) {
      FDir = base / ("vdr_options_" + std::to_string(::getpid()) + "_" + std::to_string(i));
      // create_directory returns false for a folder that already exists, so the loop goes on to
      // the next number; a real error throws and ends it.
      if (fs::create_directory(FDir)) break;
    }
    FIni = FDir / "vdr.ini";
  }
  void TearDown() override {
    // Freeing the shared options saves them, so this comes before the folder is removed. Clearing
    // the file name then keeps the next test from inheriting this one's path.
    FreeOptions();
    SetOptionsFileName("");
    // With an error code the removal reports a failure here instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  std::string Ini() const { return FIni.string(); }
  // A missing section or attribute also reads as "", so a check against "" cannot tell an absent
  // key from an empty one.
  std::string Attr(TOptionsDataModel &m, const char *section, const char *key) {
    return m.DocumentElement().child(section).attribute(key).value();
  }

  fs::path FDir;
  fs::path FIni;
};

std::string B(bool b) { return b ? "true" : "false"; }
std::string I(int n) { return std::to_string(n); }
// Joins a list into one text, so that list settings fit the same string columns as the others; an
// empty list gives "".
std::string L(const std::vector<std::string> &list) { return JoinList(list, "|"); }

// One setting with its two expected values, both as text so that numbers, flags and lists share
// one table. The key only labels a failure.
struct Row {
  const char *key;
  std::function<std::string(const TOptionsDataObject &)> get;
  std::string firstRun;   // reset values of a run without a file
  std::string emptyFile;  // getter defaults of a file without the key
};

// The two columns differ where a reset writes a value that the getter does not fall back to:
// SSL/CA is "ca.crt" on a first run but "" for a file without the key, and ZQRGEN/LEVEL is 2
// against 0. A changed default has to be changed here in the right column.
std::vector<Row> SettingsTable() {
  // Depends on where the test program lies, so it is asked for at run time rather than written
  // into the table.
  const std::string dir = GetProgramDir();
  using O = const TOptionsDataObject &;
  return {
      {"WND_OPT/TAB", [](O o) { return I(o.GetOptionsPageIndex()); }, "0", "0"},
      {"PEC/PORT", [](O o) { return I(o.GetPecPort()); }, "4442", "4442"},
      {"PEC/SSH_COMMAND", [](O o) { return o.GetPecSshCommand(); }, "plink", ""},
      {"PEC/SSH_PATH", [](O o) { return o.GetPecSshPath(); }, dir, ""},
      {"PEC/USER", [](O o) { return o.GetPecUser(); }, "", ""},
      {"PEC/KVCTL_CMD list", [](O o) { return L(o.GetZavroctlCommands()); }, "zavroctl %s %s", "zavroctl %s %s"},
      {"PEC/KVCTL_CMD index", [](O o) { return I(o.GetZavroctlCommandIndex()); }, "-1", "-1"},
      {"COMM/TIMEOUT", [](O o) { return I(o.GetCommTimeout()); }, "10000", "10000"},
      {"VIEW/TOOLTEXT", [](O o) { return B(o.GetViewToolText()); }, "true", "true"},
      {"PAINTER/SELCOL", [](O o) { return I(o.GetSelectionColor()); }, "65535", "65535"},
      {"PAINTER/SPTX", [](O o) { return B(o.GetPainterSPTX()); }, "true", "true"},
      {"PAINTER/STPX", [](O o) { return B(o.GetPainterSTPX()); }, "true", "true"},
      {"GUI/XMLTAB", [](O o) { return B(o.GetShowXMLTab()); }, "false", "false"},
      {"GUI/ZQRTAB", [](O o) { return B(o.GetShowZQRTab()); }, "false", "false"},
      {"GUI/DTAB", [](O o) { return B(o.GetShowDesignTab()); }, "true", "true"},
      {"GUI/ERR", [](O o) { return B(o.GetShowServerErrors()); }, "false", "false"},
      {"GUI/SCHECKERR", [](O o) { return B(o.GetShowCheckResults()); }, "true", "true"},
      {"GUI/OWRAM", [](O o) { return B(o.GetOverwriteAccessArgs()); }, "false", "false"},
      {"GUI/SADR list", [](O o) { return L(o.GetServerAddresses()); }, "", ""},
      {"GUI/SADR index", [](O o) { return I(o.GetServerAddressIndex()); }, "-1", "-1"},
      {"GUI/RFL", [](O o) { return L(o.GetRecentFiles()); }, "", ""},
      {"GUI/MAXRFL", [](O o) { return I(o.GetMaxRecentFiles()); }, "20", "20"},
      {"ZQRGEN/DESCC", [](O o) { return B(o.GetZQRGenDescComments()); }, "true", "true"},
      {"ZQRGEN/LEVEL", [](O o) { return I(o.GetZQRGenLevel()); }, "2", "0"},
      {"ZQRGEN/UQPROG", [](O o) { return B(o.GetZQRGenUniqueProgNames()); }, "true", "true"},
      {"ISDCLIENT/PORT", [](O o) { return I(o.GetISDClientPort()); }, "8989", "8989"},
      {"RUNTIMECLIENT/PORT", [](O o) { return I(o.GetRuntimeClientPort()); }, "8987", "8987"},
      {"RESLIVE/DOWNLOAD", [](O o) { return B(o.GetResLiveDownload()); }, "true", "true"},
      {"RESLIVE/LOAD", [](O o) { return B(o.GetResLiveLoad()); }, "false", "false"},
      {"RESLIVE/LOADFN", [](O o) { return o.GetResLiveLoadFileName(); }, "", ""},
      {"RESLIVE/DISPLAY", [](O o) { return I(o.GetResLiveAccessMode()); }, "0", "0"},
      {"SSL/ENABLE", [](O o) { return B(o.GetSSLEnable()); }, "false", "false"},
      {"SSL/CA", [](O o) { return o.GetSSLCAFile(); }, "ca.crt", ""},
      {"SSL/CT", [](O o) { return o.GetSSLCertFile(); }, "client.crt", ""},
      {"SSL/PK", [](O o) { return o.GetSSLKeyFile(); }, "client.key", ""},
      {"UDDI/CMD", [](O o) { return o.GetUddiCommand(); }, "", ""},
      {"UDDI/DIR", [](O o) { return o.GetUddiDir(); }, dir, ""},
      {"UDDI/REGURL", [](O o) { return o.GetUddiRegistryURL(); }, "", ""},
      {"LAYOUT/LAY_NODESEP", [](O o) { return FloatToStr(o.GetLayNodeSep()); }, "1", "1"},
      {"LAYOUT/LAY_LAYERSEP", [](O o) { return FloatToStr(o.GetLayLayerSep()); }, "2", "2"},
      {"LAYOUT/LAY_MAXCROSSITER", [](O o) { return I(o.GetLayMaxCrossIter()); }, "50", "50"},
      {"LAYOUT/LAY_MAXSPRINGITER", [](O o) { return I(o.GetLayMaxSpringIter()); }, "50", "50"},
      {"LAYOUT/LAY_SPECIALRANKING", [](O o) { return B(o.GetLaySpecialRanking()); }, "true", "true"},
      {"LAYOUT/LAY_ROTATIONANGLE", [](O o) { return FloatToStr(o.GetLayRotationAngle()); }, "0", "0"},
      {"LAYOUT/LAY_STRETCHAMOUNT", [](O o) { return FloatToStr(o.GetLayStretchAmount()); }, "100", "100"},
      {"LAYOUT/LAY_STRETCHHORIZONTAL", [](O o) { return B(o.GetLayStretchHorizontal()); }, "true", "true"},
      {"LAYOUT/LAY_STRETCHVERTICAL", [](O o) { return B(o.GetLayStretchVertical()); }, "true", "true"},
      {"LAYOUT/LAY_MOVEPARAMNODES", [](O o) { return B(o.GetLayMoveParamNodes()); }, "true", "true"},
      {"LAYOUT/LAY_MOVESINGLEPARAMNODES", [](O o) { return B(o.GetLayMoveSingleParamNodes()); }, "false", "false"},
      {"LAYOUTSTRATEGY/EDGES", [](O o) { return I(o.GetLayStratEdgeStraightening()); }, "0", "0"},
      {"LAYOUTSTRATEGY/CPTS", [](O o) { return I(o.GetLayStratCptsRemoval()); }, "0", "0"},
      {"LAYOUTSTRATEGY/ALIGN", [](O o) { return I(o.GetLayStratHierarchyAlignment()); }, "0", "0"},
      {"KVC/USER", [](O o) { return o.GetKVCUser(); }, KVCDefaultUser, KVCDefaultUser},
      {"KVC/CLOGOUT", [](O o) { return B(o.GetConfirmLogout()); }, "true", "true"},
      {"KVC/RPWD", [](O o) { return B(o.GetRememberPassword()); }, "false", "false"},
      {"KVC/PWD", [](O o) { return o.GetKVCPassword(); }, "", ""},
      {"KVC/RFLPROC", [](O o) { return L(o.GetRecentProcessFiles()); }, "", ""},
      {"KVC/RFLRES", [](O o) { return L(o.GetRecentResourceFiles()); }, "", ""},
      {"VDR/DIR", [](O o) { return o.GetVDRDir(); }, "", ""},
      {"VDR/JAVAC", [](O o) { return o.GetJavacPath(); }, "", ""},
      {"VDR/ENABLED", [](O o) { return B(o.GetVDREnabled()); }, "false", "false"},
      {"VDR/CP", [](O o) { return o.GetVDRClassPath(); }, "vdr.jar;log4j.jar;jdom.jar;xmlapis.jar;xerces.jar",
       "vdr.jar;log4j.jar;jdom.jar;xmlapis.jar;xerces.jar"},
      {"VDR/CFG", [](O o) { return o.GetVDRConfigFile(); }, "/config/vindra.config", "/config/vindra.config"},
      {"WSDL/URL", [](O o) { return o.GetWSDLURL(); }, "", ""},
      {"WSDL/HISTORY", [](O o) { return L(o.GetWSDLHistory()); }, "", ""},
  };
}

}  // namespace

TEST_F(OptionsTest, FirstRunUsesTheResetValues) {
  // No file exists at this path yet, which is what makes this a first run.
  TOptionsDataModel model(Ini());
  TOptionsDataObject &o = *model.Options();
  for (const Row &row : SettingsTable()) EXPECT_EQ(row.get(o), row.firstRun) << row.key;
  EXPECT_EQ(model.FileName(), Ini());
}

TEST_F(OptionsTest, PresentFileWinsEntirely) {
  // A valid settings file with no sections. Nothing of the reset values may be mixed in, so
  // PEC/SSH_COMMAND must read "" and not "plink".
  WriteBytes(FIni, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<OPTIONS VER=\"1.0\"/>\r\n");
  TOptionsDataModel model(Ini());
  TOptionsDataObject &o = *model.Options();
  for (const Row &row : SettingsTable()) EXPECT_EQ(row.get(o), row.emptyFile) << row.key;
}

TEST_F(OptionsTest, ReadingNeverChangesTheDocument) {
  WriteBytes(FIni, "<OPTIONS VER=\"1.0\"/>");
  TOptionsDataModel model(Ini());
  std::string before = model.GetXML();
  // A getter that created a missing section or attribute on the way would show up as a difference
  // in the XML.
  for (const Row &row : SettingsTable()) row.get(*model.Options());
  // No placement is stored for this form, so this covers the fallback path of the loader as well.
  model.Options()->LoadFormPlacement("Some", TFormPlacement{});
  EXPECT_EQ(model.GetXML(), before);
}

TEST_F(OptionsTest, ValuesSurviveSaveAndLoad) {
  {
    // The block ends the model, and its destructor writes the file read below.
    TOptionsDataModel model(Ini());
    TOptionsDataObject &o = *model.Options();
    o.SetPecPort(5000);
    o.SetLayRotationAngle(12.5);
    o.SetLayStretchAmount(0.1);
    o.SetVDREnabled(true);
    o.SetKVCUser("anna");
    o.SetWSDLHistory({"http://a/x?wsdl", "http://b/y?wsdl"});
    o.SetServerAddressIndex(1);
    // Quotes and angle brackets must be escaped in the attribute and come back unchanged.
    o.SetResLiveLoadFileName("res \"list\" <1>.xml");
    // This password is kept by the object alone: it must not appear in the file, and a newly
    // loaded model returns "".
    o.SetPecPassword("in memory only");
  }
  std::string text = ReadBytes(FIni);
  // rfind with position 0 can match only at the start, so this tests the prefix: declaration,
  // empty line and root element, with \r\n ends.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<OPTIONS VER=\"1.0\">", 0), 0u) << text;
  EXPECT_NE(text.find("LAY_ROTATIONANGLE=\"12.5\""), std::string::npos);
  EXPECT_NE(text.find("LAY_STRETCHAMOUNT=\"0.1\""), std::string::npos);
  EXPECT_EQ(text.find("in memory only"), std::string::npos);
  EXPECT_EQ(fs::status(FIni).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

  TOptionsDataModel again(Ini());
  TOptionsDataObject &o = *again.Options();
  EXPECT_EQ(o.GetPecPort(), 5000);
  // Exact comparison is intended. The text "12.5" and the text "0.1" must each read back as the
  // very same double that was stored.
  EXPECT_EQ(o.GetLayRotationAngle(), 12.5);
  EXPECT_EQ(o.GetLayStretchAmount(), 0.1);
  EXPECT_TRUE(o.GetVDREnabled());
  EXPECT_EQ(o.GetKVCUser(), "anna");
  EXPECT_EQ(o.GetWSDLHistory(), (std::vector<std::string>{"http://a/x?wsdl", "http://b/y?wsdl"}));
  EXPECT_EQ(o.GetServerAddressIndex(), 1);
  EXPECT_EQ(o.GetResLiveLoadFileName(), "res \"list\" <1>.xml");
  EXPECT_EQ(o.GetPecPassword(), "");
  EXPECT_EQ(o.GetZQRGenLevel(), 2);  // the reset values were saved with the rest
}

TEST_F(OptionsTest, EachSaveKeepsThePreviousFile) {
  {
    // The first save finds no older file. The second one, below, turns this file with port 1 into
    // "vdr.ini~" and writes port 2.
    TOptionsDataModel model(Ini());
    model.Options()->SetPecPort(1);
  }
  {
    TOptionsDataModel model(Ini());
    model.Options()->SetPecPort(2);
  }
  // The backup is opened as a settings file of its own. Its model saves only at the end of the
  // test, after the checks.
  TOptionsDataModel previous((FDir / "vdr.ini~").string());
  EXPECT_EQ(previous.Options()->GetPecPort(), 1);
  TOptionsDataModel current(Ini());
  EXPECT_EQ(current.Options()->GetPecPort(), 2);
}

// The file can hold a remembered password: it is the owner's alone from the
// moment it is created, whatever the umask, and an older file readable by
// others is made private with its backup.
TEST_F(OptionsTest, TheSettingsFileIsCreatedReadableByItsOwnerOnly) {
  // Under this mask a file created the usual way would get 0644, so a result of 0600 shows that
  // the mode was asked for.
  const mode_t oldMask = ::umask(022);
  auto modeOf = [](const fs::path &p) {
    // The mask 07777 strips the file type and keeps the permission bits. 0 is returned for a file
    // that cannot be read, which matches no expected mode.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
  };
  std::vector<mode_t> tempModes;
  // The seam is called after each step of a write. At TempWritten the new content lies in the
  // temporary file and has not yet taken the place of the old, so its mode is noted there. The
  // false leaves hard links in use for the backup.
  SetSafeWriteSeam({[&](TSafeWriteStep step) {
                      if (step != TSafeWriteStep::TempWritten) return;
                      for (const auto &e : fs::directory_iterator(FDir))
                        if (IsSafeWriteTempName(e.path().filename().string(), "vdr.ini"))
                          tempModes.push_back(modeOf(e.path()));
                    },
                    false});
  {
    TOptionsDataModel model(Ini());
    model.Options()->SetRememberPassword(true);
    model.Options()->SetKVCPassword("secret");
  }
  EXPECT_EQ(modeOf(FIni), 0600u);
  // Exactly one entry: the model saved once, through one temporary file.
  EXPECT_EQ(tempModes, std::vector<mode_t>{0600u}) << "not even while it is written";
  ::chmod(FIni.c_str(), 0644);
  { TOptionsDataModel model(Ini()); }
  // A model saves at its end even if no setting was changed, so merely opening and closing one
  // turns the 0644 given above back into 0600.
  EXPECT_EQ(modeOf(FIni), 0600u);
  EXPECT_EQ(modeOf(FDir / "vdr.ini~"), 0600u) << "the backup holds the password too";
  // The callback refers to local variables of this test, so it has to be removed before they go
  // out of scope.
  SetSafeWriteSeam({});
  ::umask(oldMask);
}

TEST_F(OptionsTest, MalformedFileIsKeptAndDefaultsAreUsed) {
  // The start is readable and holds a port of 77. The check for 4442 below shows that nothing is
  // taken from a file that breaks off later.
  const std::string broken = "<OPTIONS VER=\"1.0\"><PEC PORT=\"77\"><broken";
  WriteBytes(FIni, broken);
  // Emptied first: a log at its cap no longer grows, whatever ran before.
  Dbg().Clear();
  {
    TOptionsDataModel model(Ini());
    EXPECT_EQ(model.Options()->GetPecPort(), 4442);
    EXPECT_EQ(model.Options()->GetZQRGenLevel(), 2);
    // An ASSERT, so that the last line is looked at only if something was logged.
    ASSERT_GT(Dbg().LineCount(), 0u);
    EXPECT_NE(Dbg().LastLine().find("Malformed settings file"), std::string::npos) << Dbg().LastLine();
    model.Options()->SetCommTimeout(123);
  }
  // The save puts the unreadable file aside byte for byte, so what the user had in it can still be
  // recovered by hand.
  EXPECT_EQ(ReadBytes(FDir / "vdr.ini~"), broken);
  TOptionsDataModel model(Ini());
  EXPECT_EQ(model.Options()->GetCommTimeout(), 123);
}

TEST_F(OptionsTest, FileOfAnotherKindIsNotTakenForSettings) {
  // Well-formed XML with another root element. It counts as no settings at all: a new OPTIONS
  // document with the reset values is used, hence "ca.crt" and not the "" of an empty settings
  // file.
  WriteBytes(FIni, "<ZQR VER=\"1.0\"><PROCS/></ZQR>");
  {
    TOptionsDataModel model(Ini());
    EXPECT_STREQ(model.DocumentElement().name(), "OPTIONS");
    EXPECT_EQ(model.Options()->GetSSLCAFile(), "ca.crt");
  }
  // The foreign file survives as the backup of the first save.
  EXPECT_EQ(ReadBytes(FDir / "vdr.ini~"), "<ZQR VER=\"1.0\"><PROCS/></ZQR>");
}

TEST_F(OptionsTest, FailedSaveIsLoggedNotThrown) {
  // A plain file stands where the path needs a folder, so the save cannot succeed under any user's
  // rights.
  WriteBytes(FDir / "plain", "a file, not a folder");
  // Held by pointer so that the destructor, and with it the save, runs inside the check. An
  // exception that left a destructor would normally end the program, which is why the failure goes
  // to the log.
  auto model = std::make_unique<TOptionsDataModel>((FDir / "plain" / "vdr.ini").string());
  EXPECT_NO_THROW(model.reset());
  EXPECT_NE(Dbg().LastLine().find("Cannot save the settings"), std::string::npos) << Dbg().LastLine();
}

TEST_F(OptionsTest, SettersClampButGettersDoNot) {
  TOptionsDataModel model(Ini());
  TOptionsDataObject &o = *model.Options();
  // Distances are raised to at least 0 and round counts to at least 1 as they are stored: -3
  // becomes "0", -5 becomes "1".
  o.SetLayNodeSep(-3);
  o.SetLayLayerSep(-0.5);
  o.SetLayMaxCrossIter(0);
  o.SetLayMaxSpringIter(-5);
  EXPECT_EQ(Attr(model, "LAYOUT", "LAY_NODESEP"), "0");
  EXPECT_EQ(Attr(model, "LAYOUT", "LAY_LAYERSEP"), "0");
  EXPECT_EQ(Attr(model, "LAYOUT", "LAY_MAXCROSSITER"), "1");
  EXPECT_EQ(Attr(model, "LAYOUT", "LAY_MAXSPRINGITER"), "1");
  o.SetLayNodeSep(0.75);
  EXPECT_EQ(o.GetLayNodeSep(), 0.75);

  // Writes to the document directly, as a user editing the file would, and so passes by the limits
  // of the setters.
  model.DocumentElement().child("LAYOUT").attribute("LAY_MAXCROSSITER").set_value("0");
  model.DocumentElement().child("LAYOUT").attribute("LAY_NODESEP").set_value("1,5");
  EXPECT_EQ(o.GetLayMaxCrossIter(), 0);  // as edited into the file
  EXPECT_EQ(o.GetLayNodeSep(), 1.0);     // unreadable: the getter's default
}

// Round counts beyond the layouts' limit, stored or edited into the file,
// are held to it: a layout must end.
TEST_F(OptionsTest, RoundCountsAreHeldToTheLayoutLimit) {
  TOptionsDataModel model(Ini());
  TOptionsDataObject &o = *model.Options();
  // The limit is held on both sides: setters store at most MaxLayoutIterations, and getters cut
  // down what was edited in. The lower bound of 1 is different, since the getter returns an edited
  // 0 as it is.
  o.SetLayMaxCrossIter(5000);
  o.SetLayMaxSpringIter(layout::MaxLayoutIterations);
  EXPECT_EQ(Attr(model, "LAYOUT", "LAY_MAXCROSSITER"), std::to_string(layout::MaxLayoutIterations));
  EXPECT_EQ(Attr(model, "LAYOUT", "LAY_MAXSPRINGITER"), std::to_string(layout::MaxLayoutIterations));
  model.DocumentElement().child("LAYOUT").attribute("LAY_MAXCROSSITER").set_value("2147483647");
  model.DocumentElement().child("LAYOUT").attribute("LAY_MAXSPRINGITER").set_value("2147483647");
  EXPECT_EQ(o.GetLayMaxCrossIter(), layout::MaxLayoutIterations);
  EXPECT_EQ(o.GetLayMaxSpringIter(), layout::MaxLayoutIterations);
  // Above the default of 50 but within the limit, so it must pass unchanged. The test needs the
  // limit to lie between 70 and 5000.
  model.DocumentElement().child("LAYOUT").attribute("LAY_MAXSPRINGITER").set_value("70");
  EXPECT_EQ(o.GetLayMaxSpringIter(), 70);
}

TEST_F(OptionsTest, ZavroctlCommand) {
  TOptionsDataModel model(Ini());
  TOptionsDataObject &o = *model.Options();
  EXPECT_EQ(o.GetZavroctlCommands(), (std::vector<std::string>{"zavroctl %s %s"}));
  // Written out instead of EXPECT_THROW so that the message can be compared too. FAIL leaves the
  // test if nothing is thrown.
  try {
    o.GetZavroctlCommand();
    FAIL() << "index -1 selects nothing";
  } catch (const EOptionsError &e) {
    EXPECT_STREQ(e.what(), "Empty zavroctl command");
  }
  // Index 0 is valid although no list was ever stored, because the getter's default list has one
  // entry.
  o.SetZavroctlCommandIndex(0);
  EXPECT_EQ(o.GetZavroctlCommand(), "zavroctl %s %s");  // the default list counts
  o.SetZavroctlCommands({"ctl one %s %s", "ctl two %s %s"});
  o.SetZavroctlCommandIndex(1);
  EXPECT_EQ(o.GetZavroctlCommand(), "ctl two %s %s");
  // The index is an attribute of PEC, while the list is a child element of PEC with the same name.
  // The two do not get in each other's way.
  EXPECT_EQ(Attr(model, "PEC", "KVCTL_CMD"), "1");
  // The list has entries 0 and 1, so 2 is one past the end. The setter accepts it, and only
  // fetching the command throws.
  o.SetZavroctlCommandIndex(2);
  EXPECT_THROW(o.GetZavroctlCommand(), EOptionsError);
  o.SetZavroctlCommands({});
  EXPECT_FALSE(model.DocumentElement().child("PEC").child("KVCTL_CMD"));  // list element removed
}

TEST_F(OptionsTest, StringListsInTheFile) {
  TOptionsDataModel model(Ini());
  model.Options()->SetRecentFiles({"/a/one.qvl", "/b/two.qvl"});
  // A list is stored as the text of one element, its entries joined by \r\n with none after the
  // last.
  EXPECT_EQ(std::string(model.DocumentElement().child("GUI").child("RFL").text().get()), "/a/one.qvl\r\n/b/two.qvl");
}

TEST_F(OptionsTest, RecentLists) {
  std::vector<std::string> list;
  // New entries go to the front and the list is cut at 20. The 21st call therefore pushes out
  // "file1" and leaves "file2" last.
  for (int i = 1; i <= 21; ++i) AddToRecentList(list, "file" + std::to_string(i), 20);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), "file21");
  EXPECT_EQ(list.back(), "file2");  // the oldest went

  // Names are compared without regard to case. "file10" is in the list already, so it is replaced
  // by the new spelling at the front and the size stays 20.
  AddToRecentList(list, "FILE10", 20);
  EXPECT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), "FILE10");
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const std::string &s) { return SameText(s, "file10"); }), 1);

  std::vector<std::string> before = list;
  // An empty name leaves the list as it was.
  AddToRecentList(list, "", 20);
  EXPECT_EQ(list, before);

  WriteBytes(FIni, "<OPTIONS VER=\"1.0\"><GUI MAXRFL=\"3\"/></OPTIONS>");
  TOptionsDataModel model(Ini());
  std::vector<std::string> short_;
  // The method takes its limit from GUI/MAXRFL, here 3: after a, b, c and d the list is d, c, b.
  for (const char *f : {"a", "b", "c", "d"}) model.Options()->AddToRecentList(short_, f);
  EXPECT_EQ(short_, (std::vector<std::string>{"d", "c", "b"}));
}

TEST_F(OptionsTest, RememberedPassword) {
  TOptionsDataModel model(Ini());
  TOptionsDataObject &o = *model.Options();
  // While remembering is off, the password must not reach the document and so never the file.
  o.SetKVCPassword("secret");
  EXPECT_EQ(Attr(model, "KVC", "PWD"), "");  // not remembered
  o.SetRememberPassword(true);
  o.SetKVCPassword("secret");
  // The stored form is the password written backwards, and the getter turns it round again.
  EXPECT_EQ(Attr(model, "KVC", "PWD"), "terces");
  EXPECT_EQ(o.GetKVCPassword(), "secret");
  // Two of these characters take two bytes each in UTF-8, and turning the text round twice must
  // give back the same bytes.
  o.SetKVCPassword("gr\xC3\xBC\xC3\x9F");  // "grüß"
  EXPECT_EQ(o.GetKVCPassword(), "gr\xC3\xBC\xC3\x9F");
  // Switching remembering off clears the stored password at once, without another call of
  // SetKVCPassword.
  o.SetRememberPassword(false);
  EXPECT_EQ(Attr(model, "KVC", "PWD"), "");
  EXPECT_EQ(Attr(model, "KVC", "RPWD"), "false");
}

TEST_F(OptionsTest, PecLoginAndSsl) {
  TOptionsDataModel model(Ini());
  TOptionsDataObject &o = *model.Options();
  EXPECT_TRUE(o.IsPecLoginIncomplete());
  // A user name alone is not enough: the login counts as complete once the password is set as
  // well.
  o.SetPecUser("kv");
  EXPECT_TRUE(o.IsPecLoginIncomplete());
  o.SetPecPassword("pw");
  EXPECT_FALSE(o.IsPecLoginIncomplete());

  o.SetSSLEnable(true);
  TSSLSettings ssl;
  // Collects the four SSL settings into one struct. The file names are the reset values, as this
  // model started without a file.
  o.GetSSLSettings(ssl);
  EXPECT_TRUE(ssl.Enabled);
  EXPECT_EQ(ssl.KeyFile, "client.key");
  EXPECT_EQ(ssl.CertFile, "client.crt");
  EXPECT_EQ(ssl.CAFile, "ca.crt");

  // With no configuration file set, the getter puts "/config/vindra.config" behind the VDR folder.
  // With an empty folder that leaves the bare path seen in SettingsTable. A name set explicitly
  // wins, as the next lines check.
  o.SetVDRDir("/opt/vindra");
  EXPECT_EQ(o.GetVDRConfigFile(), "/opt/vindra/config/vindra.config");
  o.SetVDRConfigFile("/etc/v.config");
  EXPECT_EQ(o.GetVDRConfigFile(), "/etc/v.config");
  // The relative part is added without a slash in front, so GetProgramDir has to end in one.
  EXPECT_EQ(o.GetHelpFileName(), GetProgramDir() + "../doc/help/index.html");
}

TEST_F(OptionsTest, WindowPlacement) {
  TOptionsDataModel model(Ini());
  TOptionsDataObject &o = *model.Options();
  // The fields are, in order, Show, Left, Top, Width and Height, and the section name is "WND_"
  // followed by the name of the form.
  o.SaveFormPlacement("FullForm", TFormPlacement{3, 10, 20, 300, 200});
  EXPECT_EQ(Attr(model, "WND_FullForm", "S"), "3");
  EXPECT_EQ(Attr(model, "WND_FullForm", "W"), "300");
  // Differs from the saved placement in each field, so a field that fell back to the present value
  // would be noticed.
  TFormPlacement present{1, 1, 2, 3, 4};
  TFormPlacement p = o.LoadFormPlacement("FullForm", present);
  EXPECT_EQ(p.Show, 3);
  EXPECT_EQ(p.Left, 10);
  EXPECT_EQ(p.Top, 20);
  EXPECT_EQ(p.Width, 300);
  EXPECT_EQ(p.Height, 200);
  // For a form never saved, the position and size passed in come back, but Show becomes 1 and not
  // the 2 that was passed.
  TFormPlacement unknown = o.LoadFormPlacement("Other", TFormPlacement{2, 5, 6, 7, 8});
  EXPECT_EQ(unknown.Show, 1);
  EXPECT_EQ(unknown.Left, 5);
  EXPECT_EQ(unknown.Height, 8);
}

TEST_F(OptionsTest, UndoKeepsTheSettingsObjectAttached) {
  TOptionsDataModel model(Ini());
  TOptionsDataObject &o = *model.Options();
  // Undo returns to this state in one step, however many settings were changed since: both edits
  // below vanish together.
  model.Snapshot();  // as the options dialog does before it opens
  o.SetCommTimeout(1);
  o.SetShowXMLTab(true);
  ASSERT_TRUE(model.Undo());  // Cancel
  EXPECT_EQ(o.GetCommTimeout(), 10000);
  EXPECT_FALSE(o.GetShowXMLTab());
  // The reference was fetched before the undo. It must now write to the restored document, or
  // changes made after a cancelled dialog would be lost.
  o.SetCommTimeout(2);
  EXPECT_EQ(Attr(model, "COMM", "TIMEOUT"), "2");
}

TEST_F(OptionsTest, NumbersIgnoreTheLocale) {
  const char *old = std::setlocale(LC_ALL, nullptr);
  // Copied, because the text that setlocale points to may be overwritten by the next call.
  std::string saved = old ? old : "C";
  bool german = SetCommaLocale();
  double read = 0;
  {
    // Written and read back by separate models, both under the comma locale, so that formatting
    // and parsing are each tested.
    TOptionsDataModel model(Ini());
    model.Options()->SetLayStretchAmount(150.25);
  }
  {
    TOptionsDataModel model(Ini());
    read = model.Options()->GetLayStretchAmount();
  }
  // The locale belongs to the whole process, so it is restored before the skip below can leave the
  // test.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_NE(ReadBytes(FIni).find("LAY_STRETCHAMOUNT=\"150.25\""), std::string::npos);
  EXPECT_EQ(read, 150.25);
  // The checks above have run by now. The skip only reports that they ran without a comma locale.
  if (!german) GTEST_SKIP() << "no German locale available; checked in the C locale only";
}

TEST_F(OptionsTest, ProcessWideStore) {
  SetOptionsFileName(Ini());
  EXPECT_EQ(OptionsFileName(), Ini());
  // The first use creates the shared model with the file name set above.
  GetOptions()->SetSelectionColor(255);
  EXPECT_EQ(GetOptionsModel()->FileName(), Ini());
  std::vector<std::string> recent;
  AddToRecentList(recent, "x.qvl");
  EXPECT_EQ(recent, (std::vector<std::string>{"x.qvl"}));
  FreeOptions();  // saves
  EXPECT_NE(ReadBytes(FIni).find("SELCOL=\"255\""), std::string::npos);
  // The old model is gone, so 255 can only have come from the file.
  EXPECT_EQ(GetOptions()->GetSelectionColor(), 255);  // created and loaded again
}

TEST_F(OptionsTest, FileLocation) {
  // A name set explicitly comes before the environment variable, so it is cleared for VDR_INI to
  // be looked at.
  SetOptionsFileName("");
  const char *oldEnv = std::getenv("VDR_INI");
  // Copied before the variable is changed, since the pointer from getenv may not outlive that.
  std::string saved = oldEnv ? oldEnv : "";
  ::setenv("VDR_INI", Ini().c_str(), 1);
  EXPECT_EQ(OptionsFileName(), Ini());
  ::unsetenv("VDR_INI");
  std::string def = OptionsFileName();
  // With neither a name nor the variable set, two places are accepted: next to the program, or in
  // a folder named vindra.
  EXPECT_TRUE(def == GetProgramDir() + "vdr.ini" || def.ends_with("/vindra/vdr.ini")) << def;
  SetOptionsFileName((FDir / "other.ini").string());
  EXPECT_EQ(OptionsFileName(), (FDir / "other.ini").string());
  // Puts the variable back for later tests. One that was unset or empty before stays unset.
  if (!saved.empty()) ::setenv("VDR_INI", saved.c_str(), 1);
}
