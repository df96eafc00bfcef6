/*
 * Runs a document window whose Design page is one library frame over a ZQR document. The
 * constructor places the frame and then initializes the base, which calls back into
 * CreateDocument. Each later display passes the document's root to the frame and activates it, and
 * closing hides the window with its document kept.
 */
#include "formproglibedit.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>

#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "qt/vdrapplication.h"
#include "shell/frameproglib.h"

TProgLibEditForm::TProgLibEditForm(QWidget *parent) : TFormXML(parent) {
  setObjectName("ProgLibEditForm");
  TerminateOnClose = false;
  FFrame = new TFrameProgLib(this);
  FFrame->setObjectName("FrameProgLib1");
  SetDesignWidget(FFrame);
  FViewProp = new QAction("Properties", this);
  FViewProp->setObjectName("A_ViewProp");
  FViewProp->setCheckable(true);
  FViewProp->setChecked(true);
  connect(FViewProp, &QAction::triggered, this, Guarded([this](bool on) { FFrame->ShowProperties(on); }));
  if (QMenu *view = Menu("View")) view->addAction(FViewProp);
  // The window is the library editor: the tool that opens it is not offered here.
  if (QAction *tool = Action("A_ToolPGL")) tool->setVisible(false);
  // Called here and not in the base constructor, where the virtual CreateDocument would still
  // resolve to the base class.
  Initialize();
}

std::unique_ptr<TDataXML> TProgLibEditForm::CreateDocument() { return std::make_unique<TZQRDataModel>(); }

TZQRDataModel *TProgLibEditForm::Document() const { return dynamic_cast<TZQRDataModel *>(OwnDocument()); }

std::string TProgLibEditForm::EditionTitle() {
  TOptionsDataObject *options = GetOptions();
  return options && options->GetVDREnabled() ? "Vindra Program Library" : "Korvalde Program Library";
}

void TProgLibEditForm::ShowDesign() {
  TFormXML::ShowDesign();
  if (TZQRDataModel *doc = Document()) FFrame->SetRoot(doc->Root());
  FFrame->Activate();
}

void TProgLibEditForm::AfterFirstShow() {
  // The actions must exist before the base call, whose ApplyOptions ends in ShowDesign and so
  // activates the frame.
  FFrame->CreateActions();
  TFormXML::AfterFirstShow();
}

void TProgLibEditForm::ApplyOptions() {
  SetTitle(EditionTitle());
  Redisplay();
}

void TProgLibEditForm::closeEvent(QCloseEvent *event) {
  // Hidden, not closed: the document stays for the next time it is opened.
  event->ignore();
  hide();
}
