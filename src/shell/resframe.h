// The editors of the resource page: the common part of hosts and groups
// (name, description, a hidden time field) and the host editor (address,
// perf index, SSH tunnel port). Every change is written into the model at
// once, unless the frame is standalone (the cluster wizard uses a host frame
// only to enter values).
#pragma once

#include <string>

#include "qt/zqrframe.h"

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class TFloatSpinEdit;
class TIntSpinEdit;
class TZQRResource;
class TZQRHost;

class TFrameResource : public TZQRFrame {
  Q_OBJECT
public:
  explicit TFrameResource(QWidget *parent = nullptr);

  // Binds the editor (none unbinds) and shows it.
  void SetResource(TZQRResource *resource);
  // The bound resource, resolved again from the model; none when unbound or
  // gone.
  std::unique_ptr<TZQRResource> Resource() const;
  bool Bound() const { return !FOID.empty(); }

  bool Standalone() const { return FStandalone; }
  // True empties and enables every field; false shows the bound resource.
  void SetStandalone(bool on);

  QLineEdit *EName() const { return FName; }
  QLineEdit *ETime() const { return FTime; }
  QPlainTextEdit *MDesc() const { return FDesc; }

  void OnModelRefresh(TDataObject *object) override;

protected:
  // Fills the fields from the bound resource (or the empty state).
  virtual void ShowResource();
  virtual void ClearStandalone();
  // Whether a user's edit goes into the model now.
  bool Writes() const { return !FStandalone && !FFilling && Bound(); }
  bool eventFilter(QObject *watched, QEvent *event) override;

  QFormLayout *Form() const { return FForm; }
  bool FFilling = false;
  bool FWriting = false;

private:
  void WriteDesc();

  std::string FOID;
  bool FStandalone = false;
  QFormLayout *FForm;
  QLineEdit *FName;
  QLineEdit *FTime;
  QPlainTextEdit *FDesc;
};

class TFrameHost : public TFrameResource {
  Q_OBJECT
public:
  explicit TFrameHost(QWidget *parent = nullptr);

  void SetHost(TZQRHost *host);

  QLineEdit *EIP() const { return FIP; }
  TFloatSpinEdit *EPerf() const { return FPerf; }
  QCheckBox *cbTunnel() const { return FTunnel; }
  TIntSpinEdit *ETunnel() const { return FPort; }

protected:
  void ShowResource() override;
  void ClearStandalone() override;

private:
  QLineEdit *FIP = nullptr;
  TFloatSpinEdit *FPerf = nullptr;
  QCheckBox *FTunnel = nullptr;
  TIntSpinEdit *FPort = nullptr;
};
