/*
 * Keeps a column of property blocks in step with one live host or group. SetResource stores the
 * model and the object's identity and sets the titles; Refresh looks the object up again, fills
 * the summary through the checker and the service blocks from the records under its INFOS node,
 * then lines up the name columns. Neither SetResource nor ClearResource touches the rows, so
 * Refresh must follow them.
 */
#include "client/frames/frameliveserviceprop.h"

#include <algorithm>

#include <QScrollArea>
#include <QVBoxLayout>

#include "client/frames/frameminiprop.h"
#include "model/base/dbg.h"
#include "model/check/zqrchecker.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"

TFrameLiveServiceProp::TFrameLiveServiceProp(QWidget *parent) : QWidget(parent) {
  setObjectName("FrameLiveServiceProp");
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  FScroll = new QScrollArea(this);
  FScroll->setObjectName("ScrollBox1");
  FScroll->setWidgetResizable(true);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(FScroll);
  auto *inner = new QWidget(FScroll);
  auto *blocks = new QVBoxLayout(inner);
  blocks->setContentsMargins(0, 0, 0, 0);
  blocks->setSpacing(2);
  auto make = [&](const char *name, const char *title) {
    auto *f = new TFrameMiniProp(inner);
    f->setObjectName(name);
    f->SetTitle(title);
    blocks->addWidget(f);
    return f;
  };
  // Top-aligned in this order; they are filled in another (see Refresh).
  FHard = make("FrameHard", "Summary");
  FPEC = make("FramePEC", "Program Execution Client");
  FSOAPXY = make("FrameSOAPXY", "SOAP Proxy");
  FISD = make("FrameISD", "Information Service");
  FRT = make("FrameRT", "Runtime Service");
  blocks->addStretch(1);
  FScroll->setWidget(inner);
  FHard->AddLink("Enabled", [this](TFrameMiniProp *) {
    if (OnEnabledClick) OnEnabledClick(this);
  });
}

// A resource that is neither host nor group is logged and ignored: mode, model and identity stay
// as they were.
void TFrameLiveServiceProp::SetResource(TZQRResource *resource) {
  if (!resource) return;
  if (dynamic_cast<TZQRHost *>(resource)) {
    FMode = spmHost;
  } else if (dynamic_cast<TZQRGroup *>(resource)) {
    FMode = spmGroup;
  } else {
    Dbg().Log("[TFrameLiveServiceProp] invalid resource subtype");
    return;
  }
  FModel = resource->Model();
  FOID = resource->GetOID();
  ApplyMode();
}

void TFrameLiveServiceProp::ClearResource() {
  FModel = nullptr;
  FOID.clear();
}

void TFrameLiveServiceProp::ApplyMode() {
  switch (FMode) {
  case spmHost:
    FHard->SetTitle("Host Summary");
    FRT->show();
    break;
  case spmGroup:
    FHard->SetTitle("Group Summary");
    FRT->hide();
    break;
  default:
    Dbg().Log("[TFrameLiveServiceProp] unknown TServicePropMode");
    break;
  }
}

// The identity is looked up anew but the model pointer is kept raw, so the model must still exist
// whenever this runs.
std::unique_ptr<TZQRResource> TFrameLiveServiceProp::Resource() const {
  if (!FModel || FOID.empty()) return nullptr;
  pugi::xml_node node = FModel->FindNodeByOID(FOID);
  if (!node) return nullptr;
  return As<TZQRResource>(FModel->ObjectForNode(node));
}

void TFrameLiveServiceProp::Refresh() {
  std::unique_ptr<TZQRResource> resource = Resource();
  // Index i ties a block to its tag below: blocks[1] is FISD, tags[1] is ISDINFO. Change both
  // lists together.
  TFrameMiniProp *const blocks[] = {FPEC, FISD, FRT, FSOAPXY};
  if (!resource) {
    FHard->Clear();
    for (TFrameMiniProp *b : blocks) b->Clear();
    return;
  }
  std::vector<std::string> names, values;
  if (auto *host = dynamic_cast<TZQRHost *>(resource.get())) ZQRChecker().GetHostProperties(host, names, values);
  else if (auto *group = dynamic_cast<TZQRGroup *>(resource.get())) ZQRChecker().GetGroupProperties(group, names, values);
  FHard->SetRows(names, values);
  static const char *const tags[] = {"PECINFO", "ISDINFO", "RTINFO", "SOAPXYINFO"};
  for (int i = 0; i < 4; ++i) {
    TFrameMiniProp *block = blocks[i];
    block->Clear();
    // Without an INFOS child pugixml yields an empty node, whose child is empty too, so the
    // "Unknown" branch needs no test of its own.
    pugi::xml_node record = resource->Node().child("INFOS").child(tags[i]);
    std::unique_ptr<TZQRSysComponentObject> info;
    if (record) info = As<TZQRSysComponentObject>(resource->Model()->ObjectForNode(record));
    if (info) {
      TNVProperties rows;
      info->GetProperties(rows);
      block->SetProperties(rows);
      // The record dies at the end of this pass of the loop; a handler must not keep the pointer.
      if (OnServiceJobs) OnServiceJobs(this, info->HasJobs() ? info.get() : nullptr);
    } else {
      block->SetRows({"Status"}, {"Unknown"});
      if (OnServiceJobs) OnServiceJobs(this, nullptr);
    }
  }
  // One name column down the blocks.
  int column = 0;
  // Runs after the rows are set, since the needed width is measured from them. Widths of 90, 130,
  // 70, 85 and 60 give a column of 130.
  for (TFrameMiniProp *b : {FHard, FPEC, FISD, FRT, FSOAPXY}) column = std::max(column, b->NeededNameWidth());
  for (TFrameMiniProp *b : {FHard, FPEC, FISD, FRT, FSOAPXY}) b->AlignNameWidth(column);
}
