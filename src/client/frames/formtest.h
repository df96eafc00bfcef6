// The developer's test window: drives five server tasks by hand against the
// server named in "SERVER:" - a split task made a process of chunks
// ("Generate"), the chunks' outputs collected ("Merge Output"), everything the
// server holds saved to a file ("Save"), all instances of a template deleted
// ("Delete"), and hosts started and stopped at random ("Shake"). Its document
// is the shaker's live model.
#pragma once

#include <functional>
#include <memory>

#include "shell/formxml.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TFramePECProxy;
class TZavroClient;
class TZavroClientDeleter;
class TZavroClientDownLoader;
class TZavroClientExplosiveLoader;
class TZavroClientSaver;
class TZavroClientShaker;

class TFormTest : public TFormXML {
  Q_OBJECT
public:
  // Index of RAction's items.
  enum TAction { taGenerate = 0, taMerge = 1, taSave = 2, taDelete = 3, taShake = 4 };

  explicit TFormTest(QWidget *parent = nullptr);
  ~TFormTest() override;

  QLineEdit *ESERVER() const { return FServer; }
  QLineEdit *EID() const { return FId; }
  QPushButton *BGo() const { return FGo; }
  QGroupBox *RAction() const { return FActionBox; }
  int ActionIndex() const;
  void SetActionIndex(int index);
  QPlainTextEdit *Memo1() const { return FMemo; }
  QProgressBar *ProgressBar() const { return FProgress; }
  QLabel *lProgress() const { return FProgressText; }
  QTimer *TimeToGarbageCollect() const { return FTimer; }

  TZavroClientExplosiveLoader &ExplosiveLoader() { return *FExplosive; }
  TZavroClientSaver &Saver() { return *FSaver; }
  TZavroClientDeleter &Deleter() { return *FDeleter; }
  TZavroClientShaker &Shaker() { return *FShaker; }

  // The shaker's live model.
  TDataXML *GetDocument() override;
  // Never asks: nothing here is the user's to save.
  bool QuerySave() override { return true; }

  // Runs the chosen action (the "Go" button).
  void BGoClick();
  // The timer: shakes while "Shake" is chosen, else stops.
  void TimerTick();

  // The service panel the shaker starts and stops hosts through: the main
  // window's monitor's, found by this when set; without one the form's own.
  static void SetServicePanelFinder(std::function<TFramePECProxy *()> finder);
  TFramePECProxy *ServicePanel();
  // The panel the form holds for when the monitor offers none.
  TFramePECProxy *OwnServicePanel() const { return FOwnPanel; }

protected:
  std::unique_ptr<TDataXML> CreateDocument() override;
  void AfterFirstShow() override;
  void closeEvent(QCloseEvent *event) override;

private:
  // Host and port of ESERVER ("host" or "host:port") and the SSL settings
  // go to a session.
  void PointAt(TZavroClient &session) const;
  void BindProgress(TZavroClientDownLoader &task);

  QLineEdit *FServer;
  QLineEdit *FId;
  QPushButton *FGo;
  QGroupBox *FActionBox;
  QButtonGroup *FActions;
  QPlainTextEdit *FMemo;
  QProgressBar *FProgress;
  QLabel *FProgressText;
  QTimer *FTimer;
  TFramePECProxy *FOwnPanel;

  std::unique_ptr<TZavroClientExplosiveLoader> FExplosive;
  std::unique_ptr<TZavroClientSaver> FSaver;
  std::unique_ptr<TZavroClientDeleter> FDeleter;
  std::unique_ptr<TZavroClientShaker> FShaker;
};
