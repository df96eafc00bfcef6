// Vindra started as a user starts it, for tests of the whole program: the
// real start-up with a temporary settings file, the real JDK when there is
// one, scripted questions and dialogs, and shut-down at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QPlainTextEdit>

#include "app/startup.h"
#include "generation/javatools.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "qt/dbgwindow.h"
#include "app/fullform.h"
#include "ui_fixture.h"

inline std::string ReadStartText(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TVindraFixture : public ::testing::Test {
protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "vdr_start_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl;
    fs::create_directories(Dir / "vdr/lib");
    std::error_code ec;
    fs::copy_file(fs::path(VDR_BINARY_DIR) / "vdr.jar", Dir / "vdr/lib/vdr.jar", ec);
    Jdk = JavaTools::FindJdkDir();
    RegisterDataClasses();
    RegisterLiveDataClasses();
    FreeOptions();
    Ini = Dir / "vdr.ini";
    SetOptionsFileName(Ini.string());
  }
  void TearDown() override {
    if (Windows) ShutDownVindra(std::move(Windows));
    FreeOptions();
    SetOptionsFileName(std::string());
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  // The settings as the user left them last time.
  void WriteSettings(bool kelda) {
    GetOptions()->SetVDREnabled(kelda);
    GetOptions()->SetJavacPath(Jdk);
    GetOptions()->SetVDRDir((Dir / "vdr").string());
    FreeOptions();
  }
  QString DebugLog() {
    Windows->Dbg->FlushPending();
    return Windows->Dbg->Memo()->toPlainText();
  }
  TFullForm &Main() { return *Windows->FullForm; }

  std::filesystem::path Dir, Ini;
  std::string Jdk;
  TScriptedUi Ui;
  std::unique_ptr<TVindraWindows> Windows;
};
