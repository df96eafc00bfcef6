// Settings kept in a scratch file of the test's own (never the user's) for
// the lifetime of the object; the file and its backup go with it, however
// the test ends. Declare it before whatever reads the settings, so that it
// outlives them.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "model/settings/options_data.h"

class TScratchOptions {
public:
  // tag keeps the files of tests run side by side apart.
  explicit TScratchOptions(const std::string &tag)
      : FIni(std::filesystem::temp_directory_path() / ("vdr_" + tag + "_" + std::to_string(::getpid()) + ".ini")) {
    std::error_code ec;
    std::filesystem::remove(FIni, ec);
    FreeOptions();
    SetOptionsFileName(FIni.string());
  }
  ~TScratchOptions() {
    FreeOptions();
    SetOptionsFileName(std::string());
    std::error_code ec;
    std::filesystem::remove(FIni, ec);
    std::filesystem::remove(FIni.string() + "~", ec);
  }
  TScratchOptions(const TScratchOptions &) = delete;
  TScratchOptions &operator=(const TScratchOptions &) = delete;

  const std::filesystem::path &Path() const { return FIni; }

private:
  std::filesystem::path FIni;
};
