// A fixture with an options model over its own ini file in the temporary
// folder, removed again (with its backup) after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "model/settings/options_data.h"

class TTempOptionsTest : public ::testing::Test {
protected:
  // The ini file is named from prefix and the process id.
  explicit TTempOptionsTest(const char *prefix) : FPrefix(prefix) {}
  void SetUp() override {
    FIni = std::filesystem::temp_directory_path() / (FPrefix + std::to_string(::getpid()) + ".ini");
    std::filesystem::remove(FIni);
    FModel = std::make_unique<TOptionsDataModel>(FIni.string());
  }
  void TearDown() override {
    FModel.reset();
    std::error_code ec;
    std::filesystem::remove(FIni, ec);
    std::filesystem::remove(FIni.string() + "~", ec);
  }

  std::string FPrefix;
  std::filesystem::path FIni;
  std::unique_ptr<TOptionsDataModel> FModel;
};
