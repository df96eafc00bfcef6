// Document-window tests: a temporary folder with its own settings file, the
// scripted prompter, and a window over a ZQR document that does not end the
// application when it closes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "generation/zqrgenerator.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "qt/appev.h"
#include "shell/formxml.h"
#include "shell/helpsystem.h"
#include "shell/textmemo.h"
#include "ui_fixture.h"

// A document window over a ZQR document, as the main window has.
class TZQRDocForm : public TFormXML {
public:
  explicit TZQRDocForm(const char *name = "ZQRDocForm") {
    setObjectName(name);
    TerminateOnClose = false;
    SetTitle("Korvalde");
    Initialize();
  }
  TZQRDataModel *Model() { return static_cast<TZQRDataModel *>(GetDocument()); }

protected:
  std::unique_ptr<TDataXML> CreateDocument() override { return std::make_unique<TZQRDataModel>(); }
};

class TDocWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() /
           ("vdr_docwin_" + std::to_string(::getpid()) + "_" + std::to_string(++Counter()));
    std::filesystem::create_directories(FDir);
    FreeOptions();
    SetOptionsFileName((FDir / "vdr.ini").string());
    RegisterDataClasses();
    RegisterZQRGenerator();
    // The text pages are off in a first run's settings; these users show them.
    GetOptions()->SetShowXMLTab(true);
    GetOptions()->SetShowZQRTab(true);
    Ui = std::make_unique<TScriptedUi>();
  }
  void TearDown() override {
    Ui.reset();
    FreeHelp();
    FreeOptions();
    SetOptionsFileName(std::string());
    std::error_code ec;
    std::filesystem::permissions(FDir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(FDir, ec);
  }
  static int &Counter() {
    static int n = 0;
    return n;
  }

  std::string Path(const std::string &name) const { return (FDir / name).string(); }
  static std::string Example(const char *name) { return std::string(VDR_SOURCE_DIR) + "/examples/" + name; }
  static std::string ReadText(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // One idle moment: action states and the caption follow the document.
  static void Idle() {
    QCoreApplication::processEvents();
    TAppEv::Instance()->Idle();
  }
  static void ClickTab(QTabWidget *pager, int index) {
    QTabBar *bar = pager->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    QCoreApplication::processEvents();
  }
  // Marks the document changed the way an edit of a frame does.
  static void EditDocument(TDataXML *doc, const char *name = "Edited") {
    pugi::xml_node proc = doc->DocumentElement().child("PROCS").child("PROC");
    if (!proc) proc = doc->DocumentElement();
    pugi::xml_attribute a = proc.attribute("NAME");
    if (!a) a = proc.append_attribute("NAME");
    a.set_value(name);
    doc->SetModified(true);
  }
  std::vector<std::string> Errors() const { return Ui->Prompter.Messages(TUiIcon::Error); }

  std::filesystem::path FDir;
  std::unique_ptr<TScriptedUi> Ui;
};
