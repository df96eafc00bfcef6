// The options dialog: a tree of pages at the left, the page at the right,
// OK, Cancel and "Default" below. The pages write straight into the settings
// document; a snapshot taken when the dialog opens makes Cancel exact.
//
// Use from a window ("Options..."):
//   if (ExecuteOptionsDialog()) ApplyOptions();
// Every run goes through ExecModal (qt/modalrunner.h), so a test drives the
// dialog with a TScriptedModalRunner step instead of blocking in exec().
// The graph frame asks for the stretch and rotate values with
//   FormOptions()->ExecuteStretchPage() / ExecuteRotatePage()
// and the service commands for the client login with ConfirmCredentials().
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "base/optionspages.h"

class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TOptFrame;
class TOptionsDataModel;

class TFormOptions : public QDialog {
  Q_OBJECT
public:
  // model: the settings to edit (not owned; the dialog stops using it once it
  // is freed); none: the program's settings store, looked up at each use.
  explicit TFormOptions(QWidget *parent = nullptr, TOptionsDataModel *model = nullptr);
  ~TFormOptions() override;

  // The settings model the dialog edits; null when a given one was freed.
  TOptionsDataModel *GetDocument() const;

  // Every page saves into the settings object; true.
  bool ApplyDesign();
  // Binds every page to the settings object, which loads it.
  void ShowDesign();

  // The full dialog on the remembered page; true on OK. The page and the
  // window's placement are stored when it ends with OK (Cancel leaves the
  // settings exactly as they were; the page is remembered for this run).
  bool Execute();
  // Runs the dialog on a given page (a TOptPage); otherwise as Execute.
  bool ExecuteOnPage(int page);
  // Snapshot, load the pages, show modally; anything but OK puts the settings
  // and the in-memory password back. True on OK.
  bool RunModal();

  void BuildPageTree();
  // Makes the page active and selects its tree node (none for a page without one).
  void ShowPage(int page);
  int ActivePage() const;

  // One page alone in a small window captioned "Layout".
  bool ExecutePECPage();
  bool ExecuteStretchPage();
  bool ExecuteRotatePage();
  void ShowSinglePage(int page, const QString &title);

  // True when the client login is complete, or the user completed it on the
  // login page, or chose to go on without it.
  bool ConfirmCredentials();

  // The open-file dialog with the document filter (or the given one); the
  // chosen name, or empty when cancelled.
  std::string PickOpenFile(const std::string &filter = std::string());

  TOptFrame *Page(int page) const;
  QTreeWidget *TreeOpt() const { return FTree; }
  QWidget *Panel1() const { return FPanel1; }
  QSplitter *Splitter1() const { return FSplitter; }
  QStackedWidget *OptionsPager() const { return FPager; }
  QTabWidget *MainPager() const { return FMainPager; }
  QPushButton *BitBtn1() const { return FOk; }
  QPushButton *BitBtn2() const { return FCancel; }
  QPushButton *BDefault() const { return FDefault; }
  // Caption of the tab above the pages.
  QString DesignCaption() const;

  // The last step of the start-up, once every window exists.
  struct TStartupWindows {
    QWidget *LibraryEditor = nullptr;
    QWidget *Splash = nullptr;
    // Installs the help on the help file of the settings.
    std::function<void(const std::string &helpFile)> InstallHelp;
  };
  static void FinishStartup(const TStartupWindows &windows);

protected:
  void showEvent(QShowEvent *event) override;

private:
  void AfterFirstShow();
  void TreeOptChange(QTreeWidgetItem *item);
  void BDefaultClick();
  void OkClick();
  void SetDesignCaption(const QString &caption);
  void FitPagerToPage(int page);
  QTreeWidgetItem *AddTreeNodes(QTreeWidgetItem *parent, const TOptTreeNode &node);
  QTreeWidgetItem *FindNode(int page) const;

  TOptionsDataModel *FGivenModel;
  std::weak_ptr<void> FGivenModelLife;
  TOptionsEditSnapshot FSnapshot;
  bool FFirstShow = true;
  int FLastPage = -1;  // page shown when the dialog last closed in this run

  QSplitter *FSplitter;
  QWidget *FPanel1;
  QTreeWidget *FTree;
  QTabWidget *FMainPager;
  QWidget *FTabDesign;
  QStackedWidget *FPager;
  TOptFrame *FPages[kOptPageCount] = {};
  QPushButton *FOk;
  QPushButton *FCancel;
  QPushButton *FDefault;
};

// The program's options dialog, created on first use.
TFormOptions *FormOptions();
// Destroys it, then frees the settings store, which writes the settings file
// (the program's last step at shut-down).
void FreeFormOptions();
// FormOptions()->Execute(); with a page (a TOptPage) that page is shown
// instead of the remembered one. True when the dialog ended with OK.
bool ExecuteOptionsDialog(int page = -1);
// Makes "Options..." of every document window run this dialog.
void InstallOptionsDialog();
