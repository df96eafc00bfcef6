/*
 * Lists the jobs stored under a host's service records and shows the chosen one. A record enters
 * through AddService, which keeps only the host's OID and the record's tag in a slot; RecordNode
 * finds the node again from these whenever it is needed, so no pointer into the model is held
 * between calls. ListJobs fills the chooser from the slot FListed and ends in ShowJob, which fills
 * the property grid and the data box. FPendingJob carries a wanted job name across listings that
 * do not contain it yet.
 */
#include "client/frames/framelivepropjob.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/frames/frameminiprop.h"
#include "model/base/utils.h"
#include "model/zqr/zqrlive.h"

namespace {
// Indexed by slot, so the order has to agree with the slot numbers AddService assigns.
const char *const SlotCaptions[TFrameLivePropJob::kSlotCount] = {"PEC", "RunTime", "SOAP"};
}  // namespace

TFrameLivePropJob::TFrameLivePropJob(QWidget *parent) : TFrameLiveAbstract(parent) {
  setObjectName("FrameLivePropJob");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);

  FServices = new QGroupBox("Service:", this);
  FServices->setObjectName("RServices");
  auto *services = new QHBoxLayout(FServices);
  FServiceGroup = new QButtonGroup(this);
  for (int i = 0; i < kSlotCount; ++i) {
    auto *b = new QRadioButton(FServices);
    FServiceButtons[i] = b;
    FServiceGroup->addButton(b, i);
    services->addWidget(b);
  }
  // idClicked comes from user clicks only; the setChecked call in AddService does not reach
  // ChooseSlot, which is why AddService sets FListed and lists the jobs itself.
  connect(FServiceGroup, &QButtonGroup::idClicked, this, [this](int slot) { ChooseSlot(slot); });
  layout->addWidget(FServices);

  FJobBox = new QGroupBox("Job ID", this);
  FJobBox->setObjectName("GroupBox1");
  auto *jobs = new QHBoxLayout(FJobBox);
  FJobs = new QComboBox(FJobBox);
  FJobs->setObjectName("cbJobs");
  FJobs->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FJobs->setMinimumContentsLength(8);
  jobs->addWidget(FJobs, 1);
  FCount = new QLabel(FJobBox);
  FCount->setObjectName("LJobCount");
  jobs->addWidget(FCount);
  // This signal also fires when code clears or fills the box. FFilling keeps ShowJob from running
  // on a half-filled list.
  connect(FJobs, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFilling) ShowJob();
  });
  layout->addWidget(FJobBox);

  FProps = new TFrameMiniProp(this);
  FProps->setObjectName("PropJob");
  FProps->SetTitle("Job Properties");
  FProps->SetShowStates(true);
  FProps->AddLink("ID (P.T.I)", [this](TFrameMiniProp *frame) {
    std::string prefix, poid, toid, ioid;
    SplitDottedId(frame->GetValue("ID (P.T.I)"), prefix, poid, toid, ioid);
    if (OnShowTask) OnShowTask(this, prefix, poid, toid, ioid);
  });
  layout->addWidget(FProps);

  FDataBox = new QGroupBox("Job Data", this);
  FDataBox->setObjectName("GroupBox3");
  auto *data = new QVBoxLayout(FDataBox);
  FData = new QPlainTextEdit(FDataBox);
  FData->setObjectName("mPECData");
  FData->setReadOnly(true);
  data->addWidget(FData);
  layout->addWidget(FDataBox, 1);

  // Has to come last: it reaches into the buttons, chooser, count label, grid and data box created
  // above.
  ResetServices();
}

// Leaves FPendingJob alone, so a name stored by KeepChoice or SelectJob survives the reset and is
// tried at the next listing.
void TFrameLivePropJob::ResetServices() {
  FSlots = {};
  FListed = -1;
  FServices->setEnabled(false);
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
  // while the buttons are cleared.
  FServiceGroup->setExclusive(false);
  for (QRadioButton *b : FServiceButtons) b->setChecked(false);
  FServiceGroup->setExclusive(true);
  UpdateCaptions();
  ListJobs();
}

// A missing host or tag ends in an empty node, because pugixml lets child() be called on an empty
// node. Callers need only test the result.
pugi::xml_node TFrameLivePropJob::RecordNode(int slot) const {
  if (slot < 0 || slot >= kSlotCount || !FSlots[slot].Used() || !Model()) return {};
  pugi::xml_node host = Model()->FindNodeByOID(FSlots[slot].HostOID);
  return host.child("INFOS").child(FSlots[slot].Tag.c_str());
}

std::unique_ptr<TZQRSysComponentObject> TFrameLivePropJob::Record(int slot) const {
  pugi::xml_node node = RecordNode(slot);
  return node ? As<TZQRSysComponentObject>(Model()->ObjectForNode(node)) : nullptr;
}

void TFrameLivePropJob::AddService(TZQRSysComponentObject *record) {
  if (!record || !record->Node()) return;
  int slot = -1;
  // A PEC record is also a SOAP proxy record: the more special class first.
  if (dynamic_cast<TZQRPecInfoObject *>(record)) slot = 0;
  else if (dynamic_cast<TZQRRunTimeInfoObject *>(record)) slot = 1;
  else if (dynamic_cast<TZQRSOAPProxyInfoObject *>(record)) slot = 2;
  if (slot < 0) return;
  // The record lies at host/INFOS/record, so the host is two levels up; RecordNode walks the same
  // path down again.
  pugi::xml_node host = record->Node().parent().parent();
  const std::string oid = host.attribute("OID").as_string();
  if (oid.empty()) return;
  // Slots are looked up through Model(), so it must be the model the record came from before
  // anything is listed.
  if (Model() != record->Model()) SetModel(record->Model());
  FSlots[slot] = TSlot{oid, record->Node().name()};
  FServices->setEnabled(true);
  FServiceButtons[slot]->setChecked(true);
  UpdateCaptions();
  // The service added last is the one listed, whichever was chosen before.
  FListed = slot;
  ListJobs();
}

void TFrameLivePropJob::ChooseSlot(int slot) {
  FListed = slot;
  ListJobs();
}

void TFrameLivePropJob::UpdateCaptions() {
  for (int i = 0; i < kSlotCount; ++i) {
    int jobs = 0;
    if (pugi::xml_node n = RecordNode(i))
      for (pugi::xml_node j : n.child("JOBS").children("JOB")) {
        (void)j;
        ++jobs;
      }
    FServiceButtons[i]->setText(QString("%1 (%2)").arg(SlotCaptions[i]).arg(jobs));
  }
}

void TFrameLivePropJob::ListJobs() {
  // Read before clear() empties the box, so that the same job can be chosen again.
  const QString current = FJobs->currentText();
  FFilling = true;
  FJobs->clear();
  std::unique_ptr<TZQRSysComponentObject> record = Record(FListed);
  int count = 0;
  if (record)
    for (pugi::xml_node j : record->Node().child("JOBS").children("JOB")) {
      if (auto job = As<TZQRPecJobInfoObject>(Model()->ObjectForNode(j))) {
        FJobs->addItem(QString::fromStdString(job->GetName()));
        ++count;
      }
    }
  // The waiting name goes first, then the job shown before, then the first one. With jobs A, B, C
  // and B shown before, index is 1; if B has gone it is 0; with no jobs it stays -1. A waiting
  // name that is not found is kept for a later listing.
  int index = -1;
  if (!FPendingJob.empty()) {
    index = FJobs->findText(QString::fromStdString(FPendingJob));
    if (index >= 0) FPendingJob.clear();
  }
  if (index < 0) index = FJobs->findText(current);
  if (index < 0 && count > 0) index = 0;
  FJobs->setCurrentIndex(index);
  FFilling = false;
  FCount->setText(QString::fromStdString(FormatCount("job", count)));
  UpdateCaptions();
  // The index change above was muted by FFilling, so the job is shown here once.
  ShowJob();
}

// Call it before ResetServices, which empties the chooser the name is read from.
void TFrameLivePropJob::KeepChoice() {
  if (FPendingJob.empty()) FPendingJob = FJobs->currentText().toStdString();
}

void TFrameLivePropJob::SelectJob(const std::string &name) {
  const int index = FJobs->findText(QString::fromStdString(name));
  if (index >= 0) {
    FPendingJob.clear();
    FJobs->setCurrentIndex(index);
    // setCurrentIndex signals only a change; this call covers the job that was already current.
    ShowJob();
  } else {
    FPendingJob = name;
  }
}

// Matches by name, so of several jobs with the same name the first in the record is shown.
void TFrameLivePropJob::ShowJob() {
  std::unique_ptr<TZQRSysComponentObject> record = Record(FListed);
  const QString name = FJobs->currentText();
  if (record && !name.isEmpty())
    for (pugi::xml_node j : record->Node().child("JOBS").children("JOB")) {
      auto job = As<TZQRPecJobInfoObject>(Model()->ObjectForNode(j));
      if (!job || job->GetName() != name.toStdString()) continue;
      TPropertyNames names;
      TPropertyValues values;
      job->GetJobProperties(names, values);
      FProps->SetRows(names, values);
      FData->setPlainText(QString::fromStdString(job->GetPecData()));
      return;
    }
  // Reached with no record, no chosen name or no matching job: nothing of the previous job may
  // stay visible.
  FProps->Clear();
  FData->clear();
}
