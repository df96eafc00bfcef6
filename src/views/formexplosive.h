// The split/merge options of an explosive binding: whether the partitions
// run in parallel, how the data is partitioned (by a separator or as XML),
// and how the sub-process calls are optimised. TFrameExplosive moves the
// values between its controls and a binding action; TFormExplosive is the
// modal window around it.
#pragma once

#include <QFrame>

#include "qt/formabstractmodal.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class TZQRBindingAction;

class TFrameExplosive : public QFrame {
  Q_OBJECT
public:
  explicit TFrameExplosive(QWidget *parent = nullptr);

  // Fills the controls from the binding action (kept, not owned).
  void Load(TZQRBindingAction *action);
  // Writes the controls back into the binding action given to Load.
  void Save();

  QGroupBox *RDependency = nullptr;
  QRadioButton *RParallel = nullptr;    // "Yes (Parallel)", PARALLEL true
  QRadioButton *RSequential = nullptr;  // "No (Sequential)"
  QGroupBox *GBPattern = nullptr;
  QRadioButton *rbSep = nullptr;
  QRadioButton *rbXML = nullptr;
  QComboBox *CBPattern = nullptr;
  QGroupBox *GBOptimization = nullptr;
  QCheckBox *CBShowBoxes = nullptr;
  QCheckBox *CBRemoteSP = nullptr;
  QComboBox *RSPGroup = nullptr;

private:
  void PatternKindChosen(bool xml);

  TZQRBindingAction *FAction = nullptr;
};

class TFormExplosive : public TFormAbstractModal {
  Q_OBJECT
public:
  explicit TFormExplosive(QWidget *parent = nullptr);

  // True when the user confirmed with "Ok" (the values are then written);
  // false at once without a binding action, and for any other ending, which
  // changes nothing. The optimisation options are offered only while the
  // Kelda edition setting (VDR/ENABLED) is off.
  bool EditBindingAction(TZQRBindingAction *action);

  TFrameExplosive *FrameExplosive1 = nullptr;
};
