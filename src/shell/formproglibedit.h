// The program library window: a document window of its own whose Design page
// is the program library page. Closing it only hides it.
#pragma once

#include "shell/formxml.h"

class QAction;
class TFrameProgLib;
class TZQRDataModel;

class TProgLibEditForm : public TFormXML {
  Q_OBJECT
public:
  explicit TProgLibEditForm(QWidget *parent = nullptr);

  TFrameProgLib *FrameProgLib1() const { return FFrame; }
  QAction *A_ViewProp() const { return FViewProp; }
  TZQRDataModel *Document() const;

  // The caption base of the edition in force.
  static std::string EditionTitle();

  void ShowDesign() override;
  void AfterFirstShow() override;
  // Only the title: the pages' tabs are not taken from the settings.
  void ApplyOptions() override;

protected:
  std::unique_ptr<TDataXML> CreateDocument() override;
  void closeEvent(QCloseEvent *event) override;

private:
  TFrameProgLib *FFrame;
  QAction *FViewProp;
};
