// The jobs of a host's services: the job chooser with its count, the chosen
// job's properties (its "ID (P.T.I)" row leads to the task) and its data,
// and the choice of the service (program execution client, runtime service,
// SOAP proxy) whose jobs are listed.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "qt/zqrframe.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class TFrameMiniProp;
class TZQRSysComponentObject;

class TFrameLivePropJob : public TFrameLiveAbstract {
  Q_OBJECT
public:
  static constexpr int kSlotCount = 3;  // 0 PEC, 1 RunTime, 2 SOAP

  explicit TFrameLivePropJob(QWidget *parent = nullptr);

  QGroupBox *GroupBox3() const { return FDataBox; }
  QPlainTextEdit *mPECData() const { return FData; }
  QGroupBox *GroupBox1() const { return FJobBox; }
  QComboBox *cbJobs() const { return FJobs; }
  QLabel *LJobCount() const { return FCount; }
  TFrameMiniProp *PropJob() const { return FProps; }
  QGroupBox *RServices() const { return FServices; }
  QRadioButton *ServiceButton(int slot) const { return FServiceButtons[slot]; }

  // Every slot emptied, no jobs listed, the service choice disabled.
  void ResetServices();
  // The record goes to its slot by its class, is chosen and its jobs listed;
  // none is ignored.
  void AddService(TZQRSysComponentObject *record);
  // Chooses the job when it is listed, else keeps the name for the next listing.
  void SelectJob(const std::string &name);
  // The job chosen now is chosen again at the next listing, unless another
  // one is waiting to be.
  void KeepChoice();
  const std::string &PendingJob() const { return FPendingJob; }
  // The slot whose jobs are listed; -1 for none.
  int ListedSlot() const { return FListed; }
  // Lists the jobs of the listed slot's record again (the record is looked
  // up anew: a status reply replaces it).
  void ListJobs();

  // "ID (P.T.I)": the job's prefix and ids.
  std::function<void(TFrameLivePropJob *sender, const std::string &prefix, const std::string &poid,
                     const std::string &toid, const std::string &ioid)>
      OnShowTask;

private:
  struct TSlot {
    std::string HostOID;  // the record is the host's INFOS child of the tag
    std::string Tag;
    bool Used() const { return !HostOID.empty(); }
  };
  // The record of a slot, or none.
  std::unique_ptr<TZQRSysComponentObject> Record(int slot) const;
  pugi::xml_node RecordNode(int slot) const;
  void UpdateCaptions();
  void ShowJob();
  void ChooseSlot(int slot);

  QGroupBox *FDataBox;
  QPlainTextEdit *FData;
  QGroupBox *FJobBox;
  QComboBox *FJobs;
  QLabel *FCount;
  TFrameMiniProp *FProps;
  QGroupBox *FServices;
  QButtonGroup *FServiceGroup;
  std::array<QRadioButton *, kSlotCount> FServiceButtons{};
  std::array<TSlot, kSlotCount> FSlots{};
  int FListed = -1;
  std::string FPendingJob;
  bool FFilling = false;
};
