// A user locale that writes ',' as the decimal separator, for the tests that
// check numbers never depend on the locale. When the system has no German
// locale installed, one is compiled from the system's locale sources into a
// temporary folder (once per machine) and reached through LOCPATH.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

inline bool SetCommaLocale() {
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8"})
    if (std::setlocale(LC_ALL, name)) return true;
  namespace fs = std::filesystem;
  static const std::string dir = [] {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec) / ("vdr-locales-" + std::to_string(::getuid()));
    fs::path target = base / "de_DE.UTF-8";
    if (!fs::exists(target / "LC_NUMERIC", ec)) {
      // Built beside the target and renamed into place, so test processes
      // running at the same time never see a half-written locale.
      fs::create_directories(base, ec);
      fs::path tmp = base / ("build-" + std::to_string(::getpid()));
      std::string cmd = "localedef -i de_DE -f UTF-8 '" + tmp.string() + "' >/dev/null 2>&1";
      [[maybe_unused]] int rc = std::system(cmd.c_str());  // warnings give a non-zero code
      if (fs::exists(tmp / "LC_NUMERIC", ec)) fs::rename(tmp, target, ec);
      fs::remove_all(tmp, ec);
    }
    return base.string();
  }();
  ::setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}
