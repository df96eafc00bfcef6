// The pages of the options dialog. Each page shows one group of settings:
// Bind hands it the settings object and loads the controls, Save writes them
// back. Pages know nothing of the dialog that shows them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QGroupBox>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class TCpSpinEdit;
class TFloatSpinEdit;
class TIntSpinEdit;
class TOptionsDataObject;

// A titled group of radio buttons whose item index is the value.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  TRadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr);
  int ItemIndex() const;
  // -1 (or any index without an item) checks none.
  void SetItemIndex(int index);
  int Count() const;
  QRadioButton *Button(int index) const;

private:
  QButtonGroup *FGroup;
};

// The 16 colours in 8 columns and 2 rows; a left click chooses the
// foreground cell, which the grid marks "FG".
class TColorGrid : public QWidget {
  Q_OBJECT
public:
  explicit TColorGrid(QWidget *parent = nullptr);
  // -1 when no cell is chosen.
  int ForegroundIndex() const { return FForeground; }
  void SetForegroundIndex(int index);
  // The cell under a point of the widget; -1 outside.
  int CellAt(const QPoint &pos) const;
  QRect CellRect(int cell) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void ForegroundChanged(int index);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  int FForeground = -1;
};

// Base of the option pages. The controls that map one to one onto a setting
// are registered in tables, which Load, SetDefaults and Save walk; pages add
// the rules of their own by overriding and calling the base.
class TOptFrame : public QWidget {
  Q_OBJECT
public:
  explicit TOptFrame(QWidget *parent = nullptr);

  // Stores the settings object (not owned); Load when there is one, else SetDefaults.
  void Bind(TOptionsDataObject *options);
  TOptionsDataObject *Options() const { return FOptions; }

  // Controls from the settings object.
  virtual void Load();
  // Controls to the page's reset values.
  virtual void SetDefaults();
  // Controls into the settings object.
  virtual void Save();
  // Empty when Save can store what the controls hold; otherwise the message
  // for the user, and *field (when given) the control to correct.
  virtual std::string CheckInput(QWidget **field) const;

  using TBoolGet = bool (TOptionsDataObject::*)() const;
  using TBoolSet = void (TOptionsDataObject::*)(bool);
  using TIntGet = int (TOptionsDataObject::*)() const;
  using TIntSet = void (TOptionsDataObject::*)(int);
  using TStrGet = std::string (TOptionsDataObject::*)() const;
  using TStrSet = void (TOptionsDataObject::*)(const std::string &);

protected:
  // A group box with a vertical layout, added to the page.
  QGroupBox *AddGroup(const QString &objectName, const QString &title);
  static QVBoxLayout *GroupLayout(QGroupBox *group);
  // Controls bound to a setting. A reset of -1 (or no reset text) leaves the
  // control as it is on SetDefaults.
  QCheckBox *AddCheck(QVBoxLayout *layout, const QString &objectName, const QString &caption, TBoolGet get,
                      TBoolSet set, int reset);
  TRadioGroup *AddRadioGroup(QVBoxLayout *layout, const QString &objectName, const QString &title,
                             const QStringList &items, TIntGet get, TIntSet set, int reset);
  QLineEdit *AddEdit(QVBoxLayout *layout, const QString &objectName, TStrGet get, TStrSet set);
  TIntSpinEdit *AddIntSpin(QVBoxLayout *layout, const QString &objectName, TIntGet get, TIntSet set, int reset,
                           int minValue, int maxValue, int increment);

  QVBoxLayout *PageLayout() const { return FLayout; }

private:
  struct TCheckBinding {
    QCheckBox *Box;
    TBoolGet Get;
    TBoolSet Set;
    int Reset;
  };
  struct TRadioBinding {
    TRadioGroup *Group;
    TIntGet Get;
    TIntSet Set;
    int Reset;
  };
  struct TEditBinding {
    QLineEdit *Edit;
    TStrGet Get;
    TStrSet Set;
  };
  struct TSpinBinding {
    TIntSpinEdit *Spin;
    TIntGet Get;
    TIntSet Set;
    int Reset;
  };

  TOptionsDataObject *FOptions = nullptr;
  QVBoxLayout *FLayout;
  std::vector<TCheckBinding> FChecks;
  std::vector<TRadioBinding> FRadios;
  std::vector<TEditBinding> FEdits;
  std::vector<TSpinBinding> FSpins;
};

// User name and password of the program execution client.
class TFrameUserPass : public QWidget {
  Q_OBJECT
public:
  explicit TFrameUserPass(QWidget *parent = nullptr);
  std::string GetUser() const;
  void SetUser(const std::string &user);
  std::string GetPassword() const;
  void SetPassword(const std::string &password);
  QLineEdit *EUser() const { return FUser; }
  QLineEdit *EPass() const { return FPass; }

private:
  QLineEdit *FUser;
  QLineEdit *FPass;
};

class TFrameOptResMgr : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptResMgr(QWidget *parent = nullptr);
  void Load() override;
  void SetDefaults() override;
  void Save() override;
  // Asks for a file; true with the chosen name. Set by the dialog.
  std::function<bool(std::string &fileName)> OnBrowse;

  QRadioButton *rrDownload() const { return FDownload; }
  QRadioButton *rrLoad() const { return FLoad; }
  QLineEdit *erFilename() const { return FFileName; }
  QToolButton *brBrowse() const { return FBrowse; }

private:
  void rrClick();
  void brBrowseClick();
  QRadioButton *FDownload;
  QRadioButton *FLoad;
  QLineEdit *FFileName;
  QToolButton *FBrowse;
};

class TFrameOptPEC : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptPEC(QWidget *parent = nullptr);
  void Load() override;
  void SetDefaults() override;
  void Save() override;

  QLineEdit *ESSHPath() const { return FSshPath; }
  QComboBox *ERemoteCommand() const { return FCommand; }
  TFrameUserPass *FrameUserPass1() const { return FUserPass; }

private:
  QLineEdit *FSshPath;
  QComboBox *FCommand;
  TFrameUserPass *FUserPass;
};

class TFrameOptView : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptView(QWidget *parent = nullptr);
  void Load() override;
  void SetDefaults() override;
  void Save() override;
  TColorGrid *ColorGrid1() const { return FGrid; }

private:
  TColorGrid *FGrid;
};

class TFrameLayoutStretch : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameLayoutStretch(QWidget *parent = nullptr);
  void Load() override;
  void SetDefaults() override;
  void Save() override;
  TFloatSpinEdit *FloatSpinAmount() const { return FAmount; }

private:
  TFloatSpinEdit *FAmount;
};

class TFrameLayoutRotate : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameLayoutRotate(QWidget *parent = nullptr);
  void Load() override;
  void SetDefaults() override;
  void Save() override;
  TFloatSpinEdit *FloatSpinEdit1() const { return FAngle; }

private:
  TFloatSpinEdit *FAngle;
};

class TFrameOptLayout : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptLayout(QWidget *parent = nullptr);
  void Load() override;
  void SetDefaults() override;
  void Save() override;
  std::string CheckInput(QWidget **field) const override;

private:
  QLineEdit *FNodeSep;
  QLineEdit *FLayerSep;
  QLineEdit *FCrossIter;
  QLineEdit *FSpringIter;
};

class TFrameLayoutHierarchyAlignmentStrategy : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameLayoutHierarchyAlignmentStrategy(QWidget *parent = nullptr);
};

class TFrameLayoutEdgeStraighteningStrategy : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameLayoutEdgeStraighteningStrategy(QWidget *parent = nullptr);
};

class TFrameLayoutCptsRemovalStrategy : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameLayoutCptsRemovalStrategy(QWidget *parent = nullptr);
};

class TFrameOptDesign : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptDesign(QWidget *parent = nullptr);
  void Load() override;

private:
  QCheckBox *FTabZQR;
  QPushButton *FTest;
};

class TFrameOptVDR : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptVDR(QWidget *parent = nullptr);
};

class TFrameOptComm : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptComm(QWidget *parent = nullptr);
};

class TFrameOptSSL : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptSSL(QWidget *parent = nullptr);
  void Load() override;
  void SetDefaults() override;

private:
  void cbSSLEnableClick();
  QCheckBox *FEnable;
  QGroupBox *FKeys;
};

class TFrameZQROpt : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameZQROpt(QWidget *parent = nullptr);
};

class TFrameOptHistory : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptHistory(QWidget *parent = nullptr);
  void SetDefaults() override;

private:
  void Button1Click();
  void Button2Click();
  QCheckBox *FRemember;
  QComboBox *FRecent;
};

class TFrameOptUDDI : public TOptFrame {
  Q_OBJECT
public:
  explicit TFrameOptUDDI(QWidget *parent = nullptr);
};

// What "Show Test Form" opens; without one the button is disabled.
void SetTestFormOpener(std::function<void()> opener);
