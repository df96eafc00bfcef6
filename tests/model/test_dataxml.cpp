/*
 * Checks the XML document class, its undo ring, the CR LF file writer and the pretty printer by
 * comparing exact text. Most document tests load a text through SetXMLText or a file, act on the
 * document and then look at the serialised text, the modified flag or the bytes on disk. Failures
 * come in two kinds that the tests keep apart: malformed XML makes a call return false, while a
 * path that can't be read or written makes it throw EDataXMLError. In both cases the old content
 * has to survive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>

#include "model/doc/dataxml.h"

namespace fs = std::filesystem;

namespace {

// Cuts the header off by its length without comparing it, so the tests can state the root element
// alone. The header itself is checked where New is tested.
std::string Body(const TDataXML &d) {
  std::string x = d.GetXML();
  return x.substr(std::string(XMLHeader).size());
}

struct TempDir {
  fs::path path;
  TempDir() {
    // The process id keeps parallel test runs apart, and the object's address keeps apart two
    // folders that are alive at once in the same process.
    path = fs::temp_directory_path() / ("vdr_xml_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() {
    // The overload with an error code is used so that a failed removal can't throw out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string &name) const { return (path / name).string(); }
};

// Binary mode keeps each CR as it is in the file, which the line break checks depend on. A file
// that can't be opened reads as an empty string.
std::string ReadAll(const std::string &f) {
  std::ifstream in(f, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(DataXML, NewGivesHeaderAndEmptyContentWithoutHistory) {
  TDataXML d;
  d.New();
  EXPECT_EQ(d.GetXML(), std::string(XMLHeader) + "<ZQR/>");
  EXPECT_EQ(d.FileName(), "");
  EXPECT_FALSE(d.CanUndo());
  EXPECT_FALSE(d.CanRedo());
}

TEST(DataXML, FailedParseKeepsContentAndReportsError) {
  TDataXML d;
  ASSERT_TRUE(d.SetXMLText("<A X=\"1\"><B/></A>"));
  int changes = 0;
  // Attached after the first successful parse, so the counter covers only what follows: 0 after
  // the failed parse, 1 after the good one.
  d.OnChange = [&](TDataXML *) { ++changes; };
  EXPECT_FALSE(d.SetXMLText("<A><B></A>"));
  EXPECT_TRUE(d.ParseFailed());
  EXPECT_FALSE(d.ErrorText().empty());
  EXPECT_EQ(Body(d), "<A X=\"1\"><B/></A>");
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(d.SetXMLText("<C/>"));
  EXPECT_FALSE(d.ParseFailed());
  EXPECT_EQ(changes, 1);
}

// One scripted walk through the ring: after a single snapshot undo is offered
// and works; after the undo, redo is offered.
TEST(DataXML, UndoRedoAreOfferedExactlyWhenTheyRestoreASnapshot) {
  TDataXML d;
  d.New();
  d.SetXMLText("<S1/>");
  d.Snapshot();
  EXPECT_TRUE(d.CanUndo());
  EXPECT_FALSE(d.CanRedo());
  // S2 is never put into the ring by a Snapshot call, so the Redo below can bring it back only if
  // Undo keeps the present text itself.
  d.SetXMLText("<S2/>");
  ASSERT_TRUE(d.Undo());
  EXPECT_EQ(Body(d), "<S1/>");
  EXPECT_FALSE(d.CanUndo());
  EXPECT_TRUE(d.CanRedo());
  EXPECT_FALSE(d.Undo()) << "nothing older to go back to";
  EXPECT_EQ(Body(d), "<S1/>");
  ASSERT_TRUE(d.Redo());
  EXPECT_EQ(Body(d), "<S2/>");
  EXPECT_FALSE(d.CanRedo());
  EXPECT_FALSE(d.Redo());
}

TEST(DataXML, TwoUndosThenTwoRedosReturnToThePresent) {
  TDataXML d;
  d.New();
  d.SetXMLText("<A/>");
  d.Snapshot();
  d.SetXMLText("<B/>");
  d.Snapshot();
  d.SetXMLText("<C/>");
  // Two snapshots, A and B, lie behind the unsaved present C. The steps back give B and then A,
  // and the steps forward give B and then C.
  ASSERT_TRUE(d.Undo());
  EXPECT_EQ(Body(d), "<B/>");
  ASSERT_TRUE(d.Undo());
  EXPECT_EQ(Body(d), "<A/>");
  ASSERT_TRUE(d.Redo());
  EXPECT_EQ(Body(d), "<B/>");
  ASSERT_TRUE(d.Redo());
  EXPECT_EQ(Body(d), "<C/>");
  EXPECT_FALSE(d.CanRedo());
  // A new snapshot after an undo drops the redo branch.
  d.Undo();
  // The undo has made B the present and left C to redo. Once D is snapshotted, C no longer follows
  // from the present and must not be offered.
  d.SetXMLText("<D/>");
  d.Snapshot();
  EXPECT_FALSE(d.CanRedo());
}

TEST(DataXML, UndoAndRedoRestoreTextsWithLineBreaksExactly) {
  TDataXML d;
  d.New();
  // Lists are written with CR LF between their lines.
  d.DocumentElement().append_child("L").text().set("one\r\ntwo\r\n");
  const std::string before = d.GetXML();
  d.Snapshot();
  d.DocumentElement().child("L").text().set("changed");
  const std::string changed = d.GetXML();
  ASSERT_TRUE(d.Undo());
  EXPECT_EQ(d.GetXML(), before);
  // Reads the tree as well as the serialised text. Had the undo gone through the same line break
  // handling as SetXMLText, the list would come back as "one\ntwo\n".
  EXPECT_STREQ(d.DocumentElement().child("L").text().get(), "one\r\ntwo\r\n");
  ASSERT_TRUE(d.Redo());
  EXPECT_EQ(d.GetXML(), changed);
  // Texts from outside still have their line breaks made uniform.
  ASSERT_TRUE(d.SetXMLText("<A>x\r\ny</A>"));
  EXPECT_STREQ(d.DocumentElement().text().get(), "x\ny");
}

TEST(UndoXML, FullRingKeepsTheMostRecentSnapshots) {
  TUndoXML ring(128);
  // Pushes s0 to s127. With the oldest index at 1, s0 is out of reach, so the loop below can step
  // back 127 times, from s127 to s1.
  for (int i = 0; i < 128; ++i) ring.Push("s" + std::to_string(i));
  EXPECT_EQ(ring.Oldest(), 1) << "the 128th push advances the oldest index";
  std::string present = "now";
  int undone = 0;
  std::string last;
  while (ring.CanUndo()) {
    last = ring.Undo(present);
    // Each text taken back becomes the present of the next call, just as it would for a document
    // stepping through its history.
    present = last;
    ++undone;
  }
  EXPECT_EQ(undone, 127);
  EXPECT_EQ(last, "s1");
  // One step past either end comes out at the other: -1 gives 127 and 128 gives 0.
  EXPECT_EQ(ring.WrapIndex(-1), 127);
  EXPECT_EQ(ring.WrapIndex(128), 0);
  ring.SetCapacity(5);
  EXPECT_EQ(ring.Capacity(), 128) << "sizes up to 10 are ignored";
  EXPECT_FALSE(ring.CanUndo());
}

TEST(DataXML, SaveKeepsBackupAndWritesCRLF) {
  TempDir dir;
  std::string f = dir / "doc.qvl";
  TDataXML d;
  d.SetXMLText("<ZQR A=\"1\"/>");
  d.SaveAs(f);
  // The declaration is followed by an empty line, and the root element's line is closed with a CR
  // LF of its own.
  EXPECT_EQ(ReadAll(f), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ZQR A=\"1\"/>\r\n");
  EXPECT_FALSE(d.GetModified());
  d.SetXMLText("<ZQR A=\"2\"/>");
  d.Save();
  // The backup is named after the file with "~" added and holds what the file held before the
  // latest save.
  EXPECT_NE(ReadAll(f + "~").find("A=\"1\""), std::string::npos);
  EXPECT_NE(ReadAll(f).find("A=\"2\""), std::string::npos);
  d.SetXMLText("<ZQR A=\"3\"/>");
  d.Save();
  EXPECT_NE(ReadAll(f + "~").find("A=\"2\""), std::string::npos) << "the backup follows every save";
  // No temporary files are left behind.
  int files = 0;
  for (auto &e : fs::directory_iterator(dir.path)) (void)e, ++files;
  // Just doc.qvl and doc.qvl~ may remain.
  EXPECT_EQ(files, 2);
}

TEST(DataXML, SaveWritesExactlyTheConvertedTextWhateverLineBreaksTheTextsHold) {
  TempDir dir;
  std::string f = dir / "breaks.qvl";
  TDataXML d;
  d.SetXMLText("<ZQR><T/><U/></ZQR>");
  // Texts and attributes with lone CRs, CR LFs and LFs, at their ends too.
  d.DocumentElement().child("T").text().set("\rone\r\ntwo\nthree\r\r\n\n\r");
  d.DocumentElement().child("U").append_attribute("V").set_value("a\rb\r\nc\n");
  std::string big(200000, 'x');
  // Changes one character in every 997, taking turns: CR at 0, LF at 997, 'y' at 1994, CR again at
  // 2991. Breaks thus fall at many different offsets of a long text.
  for (size_t i = 0; i < big.size(); i += 997) big[i] = (i / 997) % 3 == 0 ? '\r' : (i / 997) % 3 == 1 ? '\n' : 'y';
  d.DocumentElement().append_child("BIG").text().set(big.c_str());
  d.SaveAs(f);
  // The expected bytes are converted in one piece, so the saved file must not depend on how the
  // text was split up for writing.
  EXPECT_EQ(ReadAll(f), ToCRLF(d.GetXML()));
  EXPECT_EQ(ReadAll(f).find("\r\r"), std::string::npos) << "no CR stands alone";
}

TEST(CRLFFileWriter, JoinsACarriageReturnAndItsLineFeedAcrossBlocks) {
  TempDir dir;
  struct TCase {
    std::vector<std::string> Blocks;
    std::string Written;
  };
  // A CR, an LF or a CR LF pair counts as one break and is written as CR LF; text that doesn't end
  // in a break gets one. "\r\r\n\n" holds three breaks: CR, CR LF, LF. A pair split over two
  // blocks, even with an empty block between, still counts once, and no input writes nothing.
  const TCase cases[] = {
      {{"a\r", "\nb"}, "a\r\nb\r\n"},
      {{"a\r", "b"}, "a\r\nb\r\n"},
      {{"a\r", "", "\n"}, "a\r\n"},
      {{"a\r"}, "a\r\n"},
      {{"a\n", "\n"}, "a\r\n\r\n"},
      {{"\r\r\n\n"}, "\r\n\r\n\r\n"},
      {{"", ""}, ""},
      {{"a", "b"}, "ab\r\n"},
  };
  for (const TCase &c : cases) {
    std::string f = dir / "w.txt";
    std::FILE *file = std::fopen(f.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    TCRLFFileWriter writer(file);
    std::string joined;
    for (const std::string &b : c.Blocks) {
      writer.Write(b);
      joined += b;
    }
    // The end of the text is known only here, so this has to come before the file is closed and
    // read back: "a" and "b" get their closing break although neither block has one.
    EXPECT_TRUE(writer.Finish());
    std::fclose(file);
    EXPECT_EQ(ReadAll(f), c.Written) << joined.size();
    EXPECT_EQ(ReadAll(f), joined.empty() ? std::string() : ToCRLF(joined));
  }
}

TEST(DataXML, LoadingAFolderOrSomethingUnreadableIsRefusedCleanly) {
  TempDir dir;
  TDataXML d;
  d.SetXMLText("<ZQR/>");
  EXPECT_THROW(d.LoadFromFile(dir.path.string()), EDataXMLError);
  EXPECT_THROW(d.LoadFromFile("/dev/null/x"), EDataXMLError);
  // This device opens and reads without ever ending, so the load has to refuse it instead of
  // reading to the end.
  EXPECT_THROW(d.LoadFromFile("/dev/zero"), EDataXMLError);
  EXPECT_EQ(Body(d), "<ZQR/>");
  EXPECT_TRUE(d.FileName().empty());
}

TEST(DataXML, SaveIntoMissingFolderFailsAndKeepsNothingHalfWritten) {
  TempDir dir;
  TDataXML d;
  d.SetXMLText("<ZQR/>");
  EXPECT_THROW(d.SaveAs(dir / "no/such/folder/doc.qvl"), EDataXMLError);
}

TEST(DataXML, AFolderInTheWayFailsSaveAndLoadAndStaysWhereItIs) {
  TempDir dir;
  std::string f = dir / "doc.qvl";
  fs::create_directories(f);
  TDataXML d;
  d.SetXMLText("<ZQR/>");
  EXPECT_THROW(d.SaveAs(f), EDataXMLError);
  // Nothing reached the disk, so the document still counts as having unsaved changes.
  EXPECT_TRUE(d.GetModified());
  EXPECT_TRUE(fs::is_directory(f)) << "the folder is not moved aside as a backup";
  EXPECT_FALSE(fs::exists(f + "~"));
  EXPECT_THROW(d.LoadFromFile(f), EDataXMLError);
  EXPECT_EQ(Body(d), "<ZQR/>");
}

TEST(DataXML, LoadFromFileFailuresLeaveTheDocumentAsItWas) {
  TempDir dir;
  std::string good = dir / "good.qvl";
  std::string bad = dir / "bad.qvl";
  { std::ofstream(good) << "<?xml version=\"1.0\"?>\r\n<ZQR><P N=\"x\"/></ZQR>\r\n"; }
  { std::ofstream(bad) << "<ZQR><P></ZQR>"; }
  TDataXML d;
  ASSERT_TRUE(d.LoadFromFile(good));
  EXPECT_EQ(Body(d), "<ZQR><P N=\"x\"/></ZQR>");
  d.Snapshot();
  EXPECT_FALSE(d.LoadFromFile(bad));
  EXPECT_TRUE(d.ParseFailed());
  EXPECT_EQ(d.FileName(), good);
  EXPECT_TRUE(d.CanUndo()) << "undo ring untouched";
  EXPECT_EQ(Body(d), "<ZQR><P N=\"x\"/></ZQR>");
  EXPECT_THROW(d.LoadFromFile(dir / "missing.qvl"), EDataXMLError);
  EXPECT_EQ(d.FileName(), good);
  EXPECT_EQ(Body(d), "<ZQR><P N=\"x\"/></ZQR>");
  ASSERT_TRUE(d.LoadFromFile(good));
  EXPECT_FALSE(d.CanUndo()) << "a freshly loaded file has no history";
}

TEST(DataXML, AttributeTextWithLineBreaksRoundTrips) {
  TDataXML d;
  d.SetXMLText("<A/>");
  // Line breaks and tabs must be escaped in the output, because an XML parser turns raw ones
  // inside an attribute into spaces; the quote, "<" and "&" would break the markup.
  d.DocumentElement().append_attribute("T").set_value("a\nb\tc\"<&");
  std::string text = d.GetXML();
  TDataXML e;
  ASSERT_TRUE(e.SetXML(text));
  EXPECT_STREQ(e.DocumentElement().attribute("T").value(), "a\nb\tc\"<&");
}

TEST(PrettyPrintXML, IndentsByNesting) {
  EXPECT_EQ(PrettyPrintXML("<a><b/></a>"), "<a>\r\n\t<b/>\r\n</a>\r\n");
  // Text is copied as it stands; the closing tag's indentation follows it.
  EXPECT_EQ(PrettyPrintXML("<a><b>t</b></a>"), "<a>\r\n\t<b>\r\nt\t</b>\r\n</a>\r\n");
  // A declaration leaves one tab open; stray closing tags never underflow.
  EXPECT_EQ(PrettyPrintXML("<?x?><a/>"), "<?x?>\r\n\t<a/>\r\n");
  // Both closing tags stand at depth zero, so they get no tabs and the depth must not drop below
  // zero.
  EXPECT_EQ(PrettyPrintXML("</a></b>"), "</a>\r\n</b>\r\n");
  EXPECT_EQ(PrettyPrintXML("<"), "<");
}

TEST(DataXML, ModifiedFollowsEditsOfTheTree) {
  TDataXML d;
  d.New();
  EXPECT_FALSE(d.GetModified());
  pugi::xml_node root = d.DocumentElement();
  // MarkModified is static and gets just a node, so the document to mark has to be found from the
  // node. It works for a new child here and for the root element below.
  TDataXML::MarkModified(root.append_child("X"));
  EXPECT_TRUE(d.GetModified());
  TDataXML other;
  other.New();
  TDataXML::MarkModified(other.DocumentElement());
  EXPECT_TRUE(other.GetModified());
}
