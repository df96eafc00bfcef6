// Replacing files: a write interrupted at any step leaves the old or the new
// whole file, the "~" backup follows, permissions stay, and what an
// interrupted write left is cleaned up by the next one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/base/safefile.h"
#include "model/doc/dataxml.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for one test, removed with all its content at the end of the scope.
struct SafeDir {
  fs::path path;
  SafeDir() {
    path = fs::temp_directory_path() / ("vdr_safe_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    // An address can be used again by a later object, and a process number by a later run, so
    // anything under the same name is cleared first.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~SafeDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string &name) const { return (path / name).string(); }
  // Includes hidden files and subfolders. The tests compare the whole set, so one forgotten
  // temporary file is enough to fail them.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(path)) names.insert(e.path().filename().string());
    return names;
  }
};

// A missing file reads as "", just like an empty one.
std::string SafeRead(const std::string &f) {
  std::ifstream in(f, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const std::string &f) {
  struct stat st {};
  return ::stat(f.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets the umask for a scope.
struct UmaskScope {
  mode_t old;
  explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
  ~UmaskScope() { ::umask(old); }
};

// The seam is shared by the process. Declare this after the variables its callback refers to, so
// that the callback is removed before they are destroyed.
struct SeamScope {
  explicit SeamScope(TSafeWriteSeam seam) { SetSafeWriteSeam(std::move(seam)); }
  ~SeamScope() { SetSafeWriteSeam({}); }
};

const char *StepName(TSafeWriteStep step) {
  switch (step) {
  case TSafeWriteStep::TempCreated: return "temp created";
  case TSafeWriteStep::TempWritten: return "temp written";
  case TSafeWriteStep::BackupMade: return "backup made";
  case TSafeWriteStep::BackupPlaced: return "backup placed";
  case TSafeWriteStep::Replaced: return "replaced";
  case TSafeWriteStep::Cleaned: return "cleaned";
  }
  return "?";
}

// A document of some 200 kB, so a partly written file could not pass
// for a whole one.
std::string BigBody(const char *mark) {
  std::string body = std::string("<ZQR MARK=\"") + mark + "\">";
  for (int i = 0; i < 4000; ++i) body += "<P OID=\"P" + std::to_string(i) + "\" NAME=\"parameter number " + mark + "\"/>";
  return body + "</ZQR>";
}

} // namespace

TEST(SafeWrite, ASaveEndedAfterAnyStepLeavesTheOldOrTheNewDocumentWholeAndTheNextSaveCleansUp) {
  // In this style the child is forked right at the check and has the folder and document prepared
  // here. The "threadsafe" style would start the test again from the top, with another folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  const TSafeWriteStep steps[] = {TSafeWriteStep::TempCreated, TSafeWriteStep::TempWritten,
                                  TSafeWriteStep::BackupMade,  TSafeWriteStep::BackupPlaced,
                                  TSafeWriteStep::Replaced,    TSafeWriteStep::Cleaned};
  for (bool hardLinks : {true, false}) {
    for (TSafeWriteStep step : steps) {
      SCOPED_TRACE(std::string(StepName(step)) + (hardLinks ? ", hard link backup" : ", copied backup"));
      SafeDir dir;
      const std::string f = dir / "doc.qvl";
      TDataXML d;
      // Three texts are told apart: "older" ends up in the backup, "old" in the file, and "new" is
      // what the interrupted save writes.
      d.SetXMLText(BigBody("older"));
      d.SaveAs(f);
      d.SetXMLText(BigBody("old"));
      d.Save();
      ::chmod(f.c_str(), 0640);
      const std::string older = SafeRead(f + "~"), old = SafeRead(f);
      d.SetXMLText(BigBody("new"));
      // The save runs in a child process that ends right after the step, as
      // a kill would end it: nothing is cleaned up on the way out.
      EXPECT_EXIT(
          {
            SetSafeWriteSeam({[step](TSafeWriteStep s) {
                                // _exit runs no destructors, so the child's copy of SafeDir does
                                // not remove the folder. Exit code 3 also proves that the step was
                                // reached, as a save that ran to its end would not give it.
                                if (s == step) ::_exit(3);
                              },
                              !hardLinks});
            d.Save();
          },
          ::testing::ExitedWithCode(3), "");
      // This and the comparison for the backup rely on TSafeWriteStep listing its values in the
      // order in which the steps happen.
      const bool replaced = step >= TSafeWriteStep::Replaced;
      const std::string now = SafeRead(f);
      EXPECT_NE(now.find(replaced ? "MARK=\"new\"" : "MARK=\"old\""), std::string::npos);
      TDataXML check;
      ASSERT_TRUE(check.LoadFromFile(f)) << "whole: " << check.ErrorText();
      // Only the child saved, but the parent's document holds the same new text, so it gives the
      // expected content once its line ends are made \r\n.
      EXPECT_EQ(now, replaced ? ToCRLF(d.GetXML()) : old);
      // The backup changes before the file does. A save ended at BackupPlaced therefore leaves
      // "old" under both names, and at no step is it missing from both before the new file is in
      // place.
      EXPECT_EQ(SafeRead(f + "~"), step >= TSafeWriteStep::BackupPlaced ? old : older);
      EXPECT_EQ(ModeOf(f), 0640u);
      for (const std::string &name : dir.Names()) {
        if (name != "doc.qvl" && name != "doc.qvl~") {
          // A leftover whose name did not match would never be found by the cleanup of a later
          // save.
          EXPECT_TRUE(IsSafeWriteTempName(name, "doc.qvl")) << name;
        }
      }
      if (step == TSafeWriteStep::TempWritten) {
        EXPECT_EQ(dir.Names().size(), 3u) << "the written temporary file";
      }

      // The next save of the document removes what the ended one left.
      const std::string before = SafeRead(f);
      check.SetXMLText(BigBody("next"));
      check.Save();
      EXPECT_EQ(dir.Names(), (std::set<std::string>{"doc.qvl", "doc.qvl~"}));
      EXPECT_EQ(SafeRead(f + "~"), before);
      EXPECT_EQ(ModeOf(f), 0640u);
    }
  }
}

TEST(SafeWrite, TheBackupIsASecondNameOfTheOldFileOrACopyWhereLinksFail) {
  for (bool hardLinks : {true, false}) {
    SCOPED_TRACE(hardLinks ? "hard link" : "copy");
    // The second member makes hard links count as failing, which forces the copy.
    SeamScope seam({{}, !hardLinks});
    SafeDir dir;
    const std::string f = dir / "a.zqr";
    WriteFileAtomically(f, "one", {.Backup = true});
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.zqr"}) << "no backup of a file that was not there";
    struct stat oldStat {};
    ::stat(f.c_str(), &oldStat);
    WriteFileAtomically(f, "two", {.Backup = true});
    EXPECT_EQ(SafeRead(f), "two");
    EXPECT_EQ(SafeRead(f + "~"), "one");
    struct stat backupStat {};
    ::stat((f + "~").c_str(), &backupStat);
    // Replacing gives the name a new file and leaves the old one untouched, so a linked backup has
    // the old inode number. A copy has a new one.
    EXPECT_EQ(backupStat.st_ino == oldStat.st_ino, hardLinks);
    // Without the Backup option the existing backup is neither refreshed nor removed, so it still
    // holds "one" and not "two".
    WriteFileAtomically(f, "three");
    EXPECT_EQ(SafeRead(f + "~"), "one") << "no backup asked for";
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.zqr", "a.zqr~"}));
  }
}

TEST(SafeWrite, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
  // A new file gets 0666 without the bits of 027, which is 0640. The case 0664 shows that the mask
  // is not applied to a replaced file, as that would also give 0640.
  UmaskScope mask(027);
  struct Case {
    mode_t before;  // 0: no file yet
    bool isPrivate;
    mode_t after;
  } cases[] = {
      {0, false, 0640}, {0600, false, 0600}, {0640, false, 0640}, {0664, false, 0664}, {0755, false, 0755},
      {0, true, 0600},  {0644, true, 0600},  {0600, true, 0600},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + (c.isPrivate ? " private" : ""));
    SafeDir dir;
    const std::string f = dir / "doc.qvl";
    if (c.before) {
      std::ofstream(f) << "old";
      ::chmod(f.c_str(), c.before);
    }
    // The temporary file never lets others read what the old file kept from them.
    mode_t tempMode = 0;
    SeamScope seam({[&](TSafeWriteStep s) {
                      if (s != TSafeWriteStep::TempWritten) return;
                      for (const std::string &name : dir.Names())
                        if (IsSafeWriteTempName(name, "doc.qvl")) tempMode = ModeOf(dir / name);
                    },
                    false});
    WriteFileAtomically(f, "new", {.Backup = true, .Private = c.isPrivate});
    EXPECT_EQ(SafeRead(f), "new");
    EXPECT_EQ(ModeOf(f), c.after);
    // The mode is already final while the content lies in the temporary file, so replacing the old
    // file opens no moment with other rights.
    EXPECT_EQ(tempMode, c.after);
    if (c.before) {
      // A private write tightens the backup as well: 0644 before gives 0600 for both files.
      EXPECT_EQ(ModeOf(f + "~"), c.isPrivate ? 0600u : c.before) << "the backup";
    }
  }
}

TEST(SafeWrite, ThroughASymbolicLinkTheLinkedFileIsReplacedAndTheLinkStays) {
  SafeDir dir;
  fs::create_directories(dir.path / "real");
  const std::string real = dir / "real/doc.qvl", link = dir / "doc.qvl";
  std::ofstream(real) << "old";
  // The target is relative and is resolved from the folder of the link.
  fs::create_symlink("real/doc.qvl", link);
  WriteFileAtomically(link, "new", {.Backup = true});
  // Putting the new file in place of the link itself would turn it into a plain file and leave the
  // real document old.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(SafeRead(real), "new");
  EXPECT_EQ(SafeRead(real + "~"), "old");
  // The backup was made beside the real file, so nothing new appears next to the link.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"doc.qvl", "real"}));
}

TEST(SafeWrite, OnlyTheLeftoversOfThisFileAreRemovedAndNotOneOfAWriteStillRunning) {
  SafeDir dir;
  const std::string f = dir / "doc.qvl";
  // Two forms are recognised, both with a leading dot: ".vdrsave-" with six letters or digits, and
  // ".tmp" with one to six digits.
  const std::set<std::string> leftovers = {".doc.qvl.vdrsave-abc123", ".doc.qvl.vdrsave-ZZZZZZ", ".doc.qvl.tmp7",
                                           ".doc.qvl.tmp123456"};
  // Near misses that must survive: five or seven characters, a dash among the six, no leading dot,
  // no digits or seven of them, and names that belong to other documents.
  const std::set<std::string> others = {
      ".doc.qvl.vdrsave-abc12",  ".doc.qvl.vdrsave-abc1234", ".doc.qvl.vdrsave-abc-12", "doc.qvl.vdrsave-abc123",
      ".other.qvl.vdrsave-abc123", ".doc.qvl.tmp",           ".doc.qvl.tmp1234567",    ".doc.qvl.tmpx1",
      ".doc.qvl~",               "doc.qvl.tmp1",             ".doc.qvl",               ".doc.qvlx.vdrsave-abc123"};
  for (const auto &name : leftovers) std::ofstream(dir / name) << "x";
  for (const auto &name : others) std::ofstream(dir / name) << "x";
  for (const auto &name : leftovers) EXPECT_TRUE(IsSafeWriteTempName(name, "doc.qvl")) << name;
  for (const auto &name : others) EXPECT_FALSE(IsSafeWriteTempName(name, "doc.qvl")) << name;
  // Another write of the same file is under way: its file is locked.
  const std::string running = ".doc.qvl.vdrsave-Run123";
  int fd = ::open((dir / running).c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // A flock lock belongs to this opening of the file, so the cleanup, which opens it anew, meets
  // the lock even within the same process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  WriteFileAtomically(f, "doc");
  std::set<std::string> expected = others;
  expected.insert("doc.qvl");
  expected.insert(running);
  EXPECT_EQ(dir.Names(), expected);
  ::close(fd);
}

TEST(SafeWrite, AWriteThatFailsLeavesTheFileAndNoTemporaryFile) {
  SafeDir dir;
  const std::string f = dir / "doc.qvl";
  std::ofstream(f) << "old";
  // A writer that returns false is reported as EFileWriteError, while an exception thrown by the
  // writer, as in the next check, comes through as it is.
  EXPECT_THROW(WriteFileAtomically(f, [](std::FILE *) { return false; }, {.Backup = true}), EFileWriteError);
  EXPECT_THROW(WriteFileAtomically(f, [](std::FILE *) -> bool { throw std::runtime_error("stop"); }, {.Backup = true}),
               std::runtime_error);
  EXPECT_EQ(SafeRead(f), "old");
  // There is no backup either, although one was asked for, because the write failed before the old
  // file was touched.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"doc.qvl"});
  // A missing folder is not created, and an empty name is refused with the same exception.
  EXPECT_THROW(WriteFileAtomically(dir / "missing/doc.qvl", "x"), EFileWriteError);
  EXPECT_THROW(WriteFileAtomically("", "x"), EFileWriteError);
}
