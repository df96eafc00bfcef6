#include "safefile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TSafeWriteSeam gSeam;

void Step(TSafeWriteStep step) {
  if (gSeam.AfterStep) gSeam.AfterStep(step);
}

// Temporary names: "." + the file's name + this marker + six letters or
// digits, so that no other file is ever taken for one.
constexpr std::string_view Marker = ".vdrsave-";
constexpr size_t RandomLength = 6;
// Former versions wrote "." + name + ".tmp" + up to six digits.
constexpr std::string_view FormerMarker = ".tmp";

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string TempPrefix(const std::string &base) { return "." + base + std::string(Marker); }

// A file descriptor closed when it goes out of scope.
class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd &) = delete;
  TFd &operator=(const TFd &) = delete;
  int Get() const { return FFd; }
  bool Close() {
    if (FFd < 0) return true;
    const bool ok = ::close(FFd) == 0;
    FFd = -1;
    return ok;
  }

private:
  int FFd;
};

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// A fresh temporary name in dir for the file base.
fs::path TempName(const fs::path &dir, const std::string &base) {
  static constexpr char Chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string name = TempPrefix(base);
  for (size_t i = 0; i < RandomLength; ++i) name += Chars[random() % (sizeof Chars - 1)];
  return dir / name;
}

constexpr int NameAttempts = 100;

// Creates a new file of a fresh temporary name in dir; its path goes to path.
int CreateTemp(const fs::path &dir, const std::string &base, mode_t mode, fs::path &path) {
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    path = TempName(dir, base);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Gives the temporary file the permissions (and owner and group, where we
// may) of the file it replaces.
void TakeOver(int fd, const struct stat &old) {
  ::fchmod(fd, old.st_mode & 07777);
  struct stat now {};
  if (::fstat(fd, &now) != 0) return;
  // Each on its own: a user who may not give the file away may still keep its group.
  if (now.st_uid != old.st_uid && ::fchown(fd, old.st_uid, static_cast<gid_t>(-1)) != 0) {
  }
  if (now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
  }
  // Changing the owner may drop set-id bits; the mode is set again.
  ::fchmod(fd, old.st_mode & 07777);
}

bool WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A copy of the old file under a temporary name, flushed to disk; false when
// it could not be made (then no copy is left).
bool CopyAside(const fs::path &target, const fs::path &dir, const std::string &base, const struct stat &old,
               bool isPrivate, fs::path &copy) {
  TFd in(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) return false;
  TFd out(CreateTemp(dir, base, 0600, copy));
  if (out.Get() < 0) return false;
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok && !isPrivate) TakeOver(out.Get(), old);
  ok = ok && ::fsync(out.Get()) == 0;
  ok = out.Close() && ok;
  if (!ok) ::unlink(copy.c_str());
  return ok;
}

// Makes name + "~" the old file, without taking the old file away from its
// name: a hard link (or a copy) under a temporary name first, which one
// rename then puts over any older backup.
void MakeBackup(const fs::path &target, const fs::path &dir, const std::string &base, const struct stat &old,
                bool isPrivate) {
  fs::path aside;
  bool made = false;
  if (!gSeam.NoHardLinks) {
    for (int attempt = 0; attempt < NameAttempts && !made; ++attempt) {
      aside = TempName(dir, base);
      made = ::link(target.c_str(), aside.c_str()) == 0;
      if (!made && errno != EEXIST) break;
    }
  }
  if (!made) made = CopyAside(target, dir, base, old, isPrivate, aside);
  if (!made) return;
  Step(TSafeWriteStep::BackupMade);
  const fs::path backup = target.string() + "~";
  if (::rename(aside.c_str(), backup.c_str()) != 0) {
    ::unlink(aside.c_str());
    return;
  }
  Step(TSafeWriteStep::BackupPlaced);
}

// Removes what interrupted writes of the file left in its folder. A write
// that still runs holds a lock on its temporary file, so it is left alone.
void RemoveLeftovers(const fs::path &dir, const std::string &base) {
  DIR *d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent *e = ::readdir(d))
    if (IsSafeWriteTempName(e->d_name, base)) names.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string &name : names) {
    const fs::path path = dir / name;
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    ::unlink(path.c_str());
  }
}

void SyncFolder(const fs::path &dir) {
  TFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) ::fsync(fd.Get());
}

} // namespace

bool IsSafeWriteTempName(std::string_view entry, std::string_view fileName) {
  if (fileName.empty() || entry.size() <= fileName.size() + 1 || entry[0] != '.' ||
      entry.substr(1, fileName.size()) != fileName)
    return false;
  std::string_view rest = entry.substr(1 + fileName.size());
  auto allOf = [](std::string_view s, bool (*pred)(char)) {
    for (char c : s)
      if (!pred(c)) return false;
    return true;
  };
  if (rest.starts_with(Marker)) {
    std::string_view tail = rest.substr(Marker.size());
    return tail.size() == RandomLength && allOf(tail, IsAlnum);
  }
  if (rest.starts_with(FormerMarker)) {
    std::string_view tail = rest.substr(FormerMarker.size());
    return !tail.empty() && tail.size() <= 6 && allOf(tail, [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

void WriteFileAtomically(const std::string &fileName, std::string_view text, const TSafeWriteOptions &options) {
  WriteFileAtomically(
      fileName, [&](std::FILE *f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); }, options);
}

void WriteFileAtomically(const std::string &fileName, const std::function<bool(std::FILE *)> &produce,
                         const TSafeWriteOptions &options) {
  if (fileName.empty()) throw EFileWriteError("No file name");
  fs::path target(fileName);
  std::error_code ec;
  // Through a symbolic link the file it names is replaced, and the link stays.
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  // A folder of that name is in the way: never move it aside as a backup.
  if (fs::is_directory(target, ec))
    throw EFileWriteError("Cannot write file \"" + fileName + "\": a folder of that name is in the way");
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string base = target.filename().string();
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // Owner-only from the start when the content is private or the old file's
  // permissions follow; otherwise the usual permissions for a new file.
  fs::path tmp;
  TFd fd(CreateTemp(dir, base, options.Private || exists ? 0600 : 0666, tmp));
  if (fd.Get() < 0)
    throw EFileWriteError("Cannot create file \"" + tmp.string() + "\": " + ErrnoText(errno));
  // Held until the file is in place: another write's clean-up leaves this one be.
  ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  Step(TSafeWriteStep::TempCreated);
  auto fail = [&](const std::string &why) {
    ::unlink(tmp.c_str());
    throw EFileWriteError("Cannot write file \"" + fileName + "\"" + (why.empty() ? "" : ": " + why));
  };
  if (exists && !options.Private) TakeOver(fd.Get(), old);
  {
    // Its own descriptor for the stream, so the lock stays with fd.
    int streamFd = ::dup(fd.Get());
    if (streamFd < 0) fail(ErrnoText(errno));
    std::FILE *f = ::fdopen(streamFd, "wb");
    if (!f) {
      ::close(streamFd);
      fail(ErrnoText(errno));
    }
    bool ok = false;
    try {
      ok = produce(f);
    } catch (...) {
      std::fclose(f);
      ::unlink(tmp.c_str());
      throw;
    }
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fd.Get()) == 0 && ok;
    const int err = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail(ErrnoText(err));
  }
  Step(TSafeWriteStep::TempWritten);
  if (options.Backup && exists) {
    MakeBackup(target, dir, base, old, options.Private);
    // A backup of private content stays private, whatever the old file allowed.
    if (options.Private) ::chmod((target.string() + "~").c_str(), 0600);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) fail(ErrnoText(errno));
  Step(TSafeWriteStep::Replaced);
  SyncFolder(dir);
  RemoveLeftovers(dir, base);
  Step(TSafeWriteStep::Cleaned);
}

void SetSafeWriteSeam(TSafeWriteSeam seam) { gSeam = std::move(seam); }
