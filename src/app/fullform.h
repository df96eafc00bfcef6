// The main window: a document window whose Design page holds the design
// workspace (process designer, program library, resources) and whose Monitor
// page holds the monitor. It owns the design model (its document) and the
// live model for its whole life, carries the Run menu (check, compile,
// start) and applies the edition setting (VDR/ENABLED).
#pragma once

#include <memory>
#include <string>

#include <QPointer>

#include "shell/formxml.h"

class QLabel;
class QTabWidget;
class TDataObject;
class TFrameProcDesign;
class TFrameProgLib;
class TFrameResMgr;
class TFrameZavroClient;
class TProgLibEditForm;
class TProgPopup;
class TZQRDataModel;
class TZQRLiveDataModel;

class TFullForm : public TFormXML {
  Q_OBJECT
public:
  explicit TFullForm(QWidget *parent = nullptr);
  ~TFullForm() override;

  TDataXML *GetDocument() override;
  void ShowDesign() override;
  void ShowLive() override;
  void ShowXML() override;
  void ShowGenerated() override;
  void AfterFirstShow() override;
  void ApplyOptions() override;
  void ShowTool(int tool) override;
  // The check's report belongs to the design: not shown on the Monitor page.
  bool ErrorPanelInMode(int mode) const override;

  TZQRDataModel *DesignModel() const;
  TZQRLiveDataModel *LiveModel() const { return FLive.get(); }
  QTabWidget *DesignPager() const { return FDesignPager; }
  QWidget *TabDesignProc() const { return FTabProc; }
  QWidget *TabDesignPrograms() const { return FTabPrograms; }
  QWidget *TabDesignRes() const { return FTabRes; }
  TFrameResMgr *FrameResMgr1() const { return FResMgr; }
  TFrameZavroClient *FrameZavroClient1() const { return FMonitor; }
  TFrameProcDesign *FrameProcDesign1() const { return FProcDesign; }
  TFrameProgLib *FrameProgLib1() const { return FProgLib; }
  // The program library window: "Import Tasks..." shows it, and closing this
  // window asks its save question after this window's own.
  void SetLibraryWindow(TProgLibEditForm *window);
  TProgLibEditForm *LibraryWindow() const;
  // The program editor pop-up of the designer (default: the library page's).
  void SetProgramPopup(TProgPopup *popup);
  QLabel *lErrorCount() const { return FErrorCount; }
  bool MonitorLast() const { return FMonitorLast; }
  bool StartRequested() const { return FStartRequested; }

  // Activates the frame (none: no frame is active) after deactivating all.
  void ActivateFrame(QWidget *frame);
  // The program library made a process: show it in the designer.
  void ShowLibraryProcess(const std::string &name);
  // The live model was reset to an empty document.
  void LiveModelReset();

  // The Run menu.
  void RunCheck();
  void RunCompile();
  void CompileOne();
  void Run();
  void CompileBatch();
  // The hidden Export button: the Java source of the design model.
  void ExportJava();

  // The process the designer shows, or none.
  std::unique_ptr<TDataObject> CurrentProcess() const;

protected:
  std::unique_ptr<TDataXML> CreateDocument() override;
  void closeEvent(QCloseEvent *event) override;

private:
  void BuildRunMenu();
  void PlaceOnScreen();
  void DesignPageChanged(int index);
  void UpdateRunActions();
  void ShowCompileResult(bool hasLog, const std::string &log);

  std::unique_ptr<TZQRLiveDataModel> FLive;
  TZQRDataModel *FDesign = nullptr;  // the window's document
  bool FMonitorLast = false;
  bool FStartRequested = false;
  QTabWidget *FDesignPager = nullptr;
  QWidget *FTabProc = nullptr;
  QWidget *FTabPrograms = nullptr;
  QWidget *FTabRes = nullptr;
  TFrameZavroClient *FMonitor = nullptr;
  TFrameResMgr *FResMgr = nullptr;
  TFrameProcDesign *FProcDesign = nullptr;
  TFrameProgLib *FProgLib = nullptr;
  QPointer<TProgLibEditForm> FLibraryWindow;
  QPointer<TProgPopup> FProgPopup;
  QLabel *FErrorCount = nullptr;
};

// The application's title ("Vindra" at start, then the edition's).
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();
