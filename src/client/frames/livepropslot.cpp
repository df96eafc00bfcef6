/*
 * Keeps a choice of template, instance and task within a live data tree and shows it as three
 * lines of text. The choice is held as keys (POID, IOID, task name), and the getters look the
 * nodes up again on each call. Selecting and refreshing share one path: note the current choice,
 * refill the levels from the top down, then let Report call the handlers. The order matters,
 * because each fill reads the level above it. Targets that are not listed yet wait in pending
 * fields for a later fill.
 */
#include "client/frames/livepropslot.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/datamodel.h"
#include "model/zqrlive.h"

namespace {

// Both texts are shown for an empty choice and also accepted as input, where they are turned back
// into the empty string.
const char *const kNoInstance = "<Template>";
const char *const kNoTask = "<Process>";

// The first matching child element wins; a null tag accepts any element name.
pugi::xml_node ChildByAttr(pugi::xml_node container, const char *tag, const char *attr, const std::string &value) {
  // A missing attribute reads as "", so without this test an unset key would match an element that
  // lacks the attribute.
  if (value.empty()) return {};
  for (pugi::xml_node n = container.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && (!tag || std::string(n.name()) == tag) && value == n.attribute(attr).value())
      return n;
  return {};
}

}  // namespace

TLivePropSlot::TLivePropSlot(QWidget *parent) : QWidget(parent) {
  setObjectName("FrameLiveProp1");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  FText = new QLabel(this);
  FText->setObjectName("LChoice");
  FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FText->setWordWrap(true);
  layout->addWidget(FText, 1);
  setMinimumWidth(120);
  ShowChoice();
}

TLivePropSlot::~TLivePropSlot() = default;

void TLivePropSlot::SetRootData(const TDataObject *top) {
  FTop = top && top->Valid() ? top->NewReference() : nullptr;
  const TChoice before = Current();
  FillTemplates();
  // After the templates, because the instances are looked up under the template just settled.
  FillInstances();
  FillTasks();
  // Forced, since the data behind the template is new even when its POID is the same.
  Report(before, true);
}

std::unique_ptr<TZQRLiveTemplate> TLivePropSlot::GetSelectedTemplate() {
  if (!Top() || !Top()->Valid()) return nullptr;
  pugi::xml_node n = ChildByAttr(Top()->Node().child("PROCS"), "PROCESS", "POID", FTemplatePOID);
  return n ? As<TZQRLiveTemplate>(Top()->Model()->ObjectForNode(n)) : nullptr;
}

std::unique_ptr<TZQRLiveInstance> TLivePropSlot::GetSelectedInstance() {
  auto tmpl = GetSelectedTemplate();
  if (!tmpl) return nullptr;
  pugi::xml_node n = ChildByAttr(tmpl->Node().child("INSTANCES"), "INSTANCE", "IOID", FInstanceIOID);
  return n ? As<TZQRLiveInstance>(tmpl->Model()->ObjectForNode(n)) : nullptr;
}

std::unique_ptr<TZQRLiveTask> TLivePropSlot::GetSelectedTask() {
  auto instance = GetSelectedInstance();
  if (!instance) return nullptr;
  pugi::xml_node n = ChildByAttr(instance->Node().child("TASKS"), nullptr, "NAME", FTaskName);
  return n ? As<TZQRLiveTask>(instance->Model()->ObjectForNode(n)) : nullptr;
}

bool TLivePropSlot::SelectTemplate(const std::string &name, bool) {
  pugi::xml_node n = Top() ? ChildByAttr(Top()->Node().child("PROCS"), "PROCESS", "NAME", name) : pugi::xml_node();
  if (!n) {
    // The present choice stays as it is; the name is kept for the next FillTemplates.
    FPendingName = name;
    if (OnTemplateMissing) OnTemplateMissing();
    return false;
  }
  const TChoice before = Current();
  FPendingName = name;
  FillTemplates();
  FillInstances();
  FillTasks();
  Report(before, true);
  return true;
}

void TLivePropSlot::SelectAddress(const std::string &poid, const std::string &ioid) {
  // Set before the template is looked up, so the instance is still wanted if the process is listed
  // only later.
  FPendingIOID = ioid;
  pugi::xml_node n = Top() ? ChildByAttr(Top()->Node().child("PROCS"), "PROCESS", "POID", poid) : pugi::xml_node();
  if (!n) {
    FPendingPOID = poid;
    if (OnTemplateMissing) OnTemplateMissing();
    return;
  }
  const TChoice before = Current();
  FPendingPOID = poid;
  FillTemplates();
  FillInstances();
  FillTasks();
  Report(before, true);
}

void TLivePropSlot::SelectTaskAddress(const std::string &poid, const std::string &ioid, const std::string &toid) {
  FPendingTOID = toid;
  SelectAddress(poid, ioid);
}

void TLivePropSlot::SelectInstance(const std::string &ioid) {
  const TChoice before = Current();
  // FillInstances drops an IOID the template does not list. As the field is already set here, it
  // sees no change and leaves the task name, so a task "A" stays chosen if the new instance has an
  // "A" too.
  FInstanceIOID = ioid == kNoInstance ? std::string() : ioid;
  FillInstances();
  FillTasks();
  Report(before);
}

void TLivePropSlot::SelectTaskByName(const std::string &name) {
  const TChoice before = Current();
  FTaskName = name == kNoTask ? std::string() : name;
  FillTasks();
  Report(before);
}

void TLivePropSlot::MarkParameter(const std::string &taskName, int boxType, const std::string &paramName) {
  const std::string task = taskName == kNoTask ? std::string() : taskName;
  if (task != FTaskName) SelectTaskByName(taskName);
  // A process's input parameters are the outputs of its input box, and the
  // other way round.
  const bool process = task.empty();
  // Box type 3 on a task marks an "input", on the process an "output"; type 4 is the reverse, and
  // other types add no mark.
  if (boxType == 3) FMarks.emplace_back(process ? "output" : "input", paramName);
  else if (boxType == 4) FMarks.emplace_back(process ? "input" : "output", paramName);
}

void TLivePropSlot::ClearMarks() { FMarks.clear(); }

void TLivePropSlot::RefreshAll() {
  const TChoice before = Current();
  FillTemplates();
  FillInstances();
  FillTasks();
  Report(before);
}

void TLivePropSlot::RefreshInstance() {
  const TChoice before = Current();
  FillInstances();
  FillTasks();
  Report(before);
}

void TLivePropSlot::RefreshTask() {
  const TChoice before = Current();
  FillTasks();
  Report(before);
}

// Settles the template in this order: pending name, current POID if still listed, first process.
// If the current one of two processes disappears, the other is chosen and the instance and task
// are cleared.
void TLivePropSlot::FillTemplates() {
  pugi::xml_node procs = Top() ? Top()->Node().child("PROCS") : pugi::xml_node();
  if (!FPendingPOID.empty())
    if (pugi::xml_node n = ChildByAttr(procs, "PROCESS", "POID", FPendingPOID)) {
      FPendingName = n.attribute("NAME").value();
      FPendingPOID.clear();
    }
  std::string poid;
  if (pugi::xml_node n = ChildByAttr(procs, "PROCESS", "NAME", FPendingName)) poid = n.attribute("POID").value();
  else if (ChildByAttr(procs, "PROCESS", "POID", FTemplatePOID)) poid = FTemplatePOID;
  else if (pugi::xml_node first = procs.child("PROCESS")) poid = first.attribute("POID").value();
  if (poid != FTemplatePOID) {
    FInstanceIOID.clear();
    FTaskName.clear();
  }
  FTemplatePOID = poid;
  // Cleared whether it matched or not, so a name lasts for one fill, while a pending POID stays
  // until its process is listed.
  FPendingName.clear();
}

// There is no fallback to a first instance: an empty IOID is a valid choice and stands for the
// template itself.
void TLivePropSlot::FillInstances() {
  auto tmpl = GetSelectedTemplate();
  pugi::xml_node list = tmpl ? tmpl->Node().child("INSTANCES") : pugi::xml_node();
  std::string ioid;
  if (ChildByAttr(list, "INSTANCE", "IOID", FPendingIOID)) {
    ioid = FPendingIOID;
    FPendingIOID.clear();
  } else if (ChildByAttr(list, "INSTANCE", "IOID", FInstanceIOID)) {
    ioid = FInstanceIOID;
  }
  if (ioid != FInstanceIOID) FTaskName.clear();
  FInstanceIOID = ioid;
}

void TLivePropSlot::FillTasks() {
  auto instance = GetSelectedInstance();
  pugi::xml_node tasks = instance ? instance->Node().child("TASKS") : pugi::xml_node();
  if (!FPendingTOID.empty())
    if (pugi::xml_node n = ChildByAttr(tasks, nullptr, "TOID", FPendingTOID)) {
      // The task is kept by name, so a TOID is translated once and then forgotten.
      FTaskName = n.attribute("NAME").value();
      FPendingTOID.clear();
    }
  if (!ChildByAttr(tasks, nullptr, "NAME", FTaskName)) FTaskName.clear();
}

// The label is updated before any handler runs. If a handler selects again, the nested call
// reports first, and this one may then report the same level once more.
void TLivePropSlot::Report(const TChoice &before, bool forceTemplate) {
  ShowChoice();
  // Each level whose choice changed, from the top; a handler may choose
  // again, so each level is compared with what holds now.
  if ((forceTemplate || before.POID != FTemplatePOID) && OnTemplateChanged) OnTemplateChanged();
  if (before.IOID != FInstanceIOID && OnInstanceChanged) OnInstanceChanged();
  if (before.Task != FTaskName && OnTaskChanged) OnTaskChanged();
}

void TLivePropSlot::ShowChoice() {
  auto tmpl = GetSelectedTemplate();
  std::string text = tmpl ? tmpl->Str("NAME") : std::string("-");
  text += "\n" + (FInstanceIOID.empty() ? std::string(kNoInstance) : FInstanceIOID);
  text += "\n" + (FTaskName.empty() ? std::string(kNoTask) : FTaskName);
  FText->setText(QString::fromStdString(text));
}
