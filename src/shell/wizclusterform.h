// The add-cluster wizard: hosts numbered from a start to an end value, named
// and addressed from patterns, optionally gathered in a new or an existing
// group, added to the document's resources in one step.
#pragma once

#include <memory>

#include "base/resourceedit.h"
#include "model/doc/datamodel.h"
#include "wizform.h"

class QGroupBox;
class QLineEdit;
class QRadioButton;
class TDataModel;
class TDataObject;
class TFrameHost;
class TIntSpinEdit;

class TFormWizardCluster : public TFormWizard {
  Q_OBJECT
public:
  explicit TFormWizardCluster(QWidget *parent = nullptr);
  ~TFormWizardCluster() override;

  // The document object the hosts are added to.
  void SetRoot(TDataObject *root);
  // Creates the hosts of the entered cluster (nothing without a document).
  void Finish() override;
  // The cluster as entered.
  TClusterPlan Plan() const;

  QLineEdit *EClusterName() const { return FName; }
  QRadioButton *RNoGroup() const { return FNoGroup; }
  QRadioButton *RNewGroup() const { return FNewGroup; }
  QRadioButton *RAddToGroup() const { return FAddToGroup; }
  TFrameHost *FrameHost1() const { return FHost; }
  TIntSpinEdit *EStart() const { return FStart; }
  TIntSpinEdit *EEnd() const { return FEnd; }

protected:
  void PageEntered(int index) override;
  bool CanFinish() override;
  void showEvent(QShowEvent *event) override;

private:
  void UpdateGroupChoice();
  TDataObjectPtr RootObject() const;

  TDataModel *FModel = nullptr;
  std::weak_ptr<void> FModelLife;
  QLineEdit *FName;
  QRadioButton *FNoGroup;
  QRadioButton *FNewGroup;
  QRadioButton *FAddToGroup;
  TFrameHost *FHost;
  TIntSpinEdit *FStart;
  TIntSpinEdit *FEnd;
};

// The wizard of the program's window set, when it exists.
TFormWizardCluster *FormWizardCluster();
