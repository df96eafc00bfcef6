// Replacing a file so that a crash or a kill at any moment leaves either the
// old or the new complete file under its name: the new content goes to a
// temporary file beside it, is flushed to disk, and one rename puts it in
// place. The backup "name~" is made as a second name of the old file (or a
// copy of it), never by moving the file away.
#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

class EFileWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TSafeWriteOptions {
  // Keep the replaced file as name + "~" (a failed backup does not stop the write).
  bool Backup = false;
  // Readable and writable by the owner only (0600), whatever it replaces; the
  // backup too. Otherwise the file keeps the permission bits (and, where
  // allowed, the owner and group) of the file it replaces, and a new file
  // gets the usual ones (0666 less the umask).
  bool Private = false;
};

// Writes what produce puts into the temporary file (it returns false when it
// could not write everything) and puts it in place of fileName; a symbolic
// link is followed, so the link stays. Temporary files that an interrupted
// write of the same file left behind are removed afterwards. Throws
// EFileWriteError, leaving the file as it was.
void WriteFileAtomically(const std::string &fileName, const std::function<bool(std::FILE *)> &produce,
                         const TSafeWriteOptions &options = {});
void WriteFileAtomically(const std::string &fileName, std::string_view text, const TSafeWriteOptions &options = {});

// Whether a name in the file's folder is one of the temporary files its
// writes make (or made in former versions).
bool IsSafeWriteTempName(std::string_view entry, std::string_view fileName);

// Test seam: the steps of a write, in order, and a hook called after each
// (a test ends the process there to see what an interrupted write leaves).
enum class TSafeWriteStep {
  TempCreated,   // the temporary file exists, still empty
  TempWritten,   // it holds the whole new content, flushed to disk
  BackupMade,    // a temporary second name (or copy) of the old file
  BackupPlaced,  // that is now name + "~"
  Replaced,      // the new file is in place
  Cleaned,       // leftovers of interrupted writes are gone
};
struct TSafeWriteSeam {
  std::function<void(TSafeWriteStep step)> AfterStep;
  // Backups are copied as on a file system without hard links.
  bool NoHardLinks = false;
};
// Not thread-safe: set it only while no write runs.
void SetSafeWriteSeam(TSafeWriteSeam seam);
