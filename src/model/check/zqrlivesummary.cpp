/*
 * Builds plain lists and text from the XML below live wrappers. The template and instance
 * functions walk child elements and read attributes straight from the nodes, while the host and
 * group functions let the element fill its own rows. Output lists are cleared before the null
 * test, so a missing object leaves an empty list and not the rows of an earlier call.
 */
#include "zqrlivesummary.h"

#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"

// ---------------------------------------------------------------- TZQRLiveChecker

void TZQRLiveChecker::GetInstanceList(TDataObject *liveTemplate, TLiveStateList &list) {
  list.clear();
  if (!liveTemplate) return;
  pugi::xml_node instances = liveTemplate->Node().child("INSTANCES");
  // A template without INSTANCES yields a null node, and the loop then ends at once. A missing or
  // unreadable STATE counts as 0.
  for (pugi::xml_node x = instances.child("INSTANCE"); x; x = x.next_sibling("INSTANCE"))
    list.emplace_back(GetStrAttr(x, "IOID"), GetIntAttr(x, "STATE", 0));
}

void TZQRLiveChecker::GetInstanceTaskList(TDataObject *liveInstance, TLiveStateList &list) {
  list.clear();
  if (!liveInstance) return;
  // Tasks carry differing tags, so the walk takes all siblings and the type test drops comments
  // and text.
  for (pugi::xml_node x = liveInstance->Node().child("TASKS").first_child(); x; x = x.next_sibling())
    if (x.type() == pugi::node_element) list.emplace_back(GetStrAttr(x, "NAME"), GetIntAttr(x, "STATE", 0));
}

std::unique_ptr<TZQRLiveTask> TZQRLiveChecker::FindLiveTask(TDataObject *box, TDataObject *liveInstance) {
  if (!box || !liveInstance || !liveInstance->Model()) return nullptr;
  int type = box->Int("TYPE", 0);
  if (type != 0 && type != 1) return nullptr;
  // A box without a label stands for no task, even one with an empty name.
  std::string name = box->Str("REFNAME");
  if (name.empty()) return nullptr;
  // The first task with the name decides, and a later one with the same name is not reached.
  for (pugi::xml_node x = liveInstance->Node().child("TASKS").first_child(); x; x = x.next_sibling())
    if (x.type() == pugi::node_element && GetStrAttr(x, "NAME") == name)
      return As<TZQRLiveTask>(liveInstance->Model()->ObjectForNode(x));
  return nullptr;
}

std::string TZQRLiveChecker::GetProgressText(TDataObject *liveTask) {
  std::string text;
  if (!liveTask) return text;
  // The test against "0" compares text, so an empty value is still shown. Outputs finished=3,
  // failed=0, total=10 give " Finished: 3 Total: 10".
  for (pugi::xml_node p = liveTask->Node().child("OUTBOX").child("PARAM"); p; p = p.next_sibling("PARAM")) {
    std::string name = GetStrAttr(p, "NAME");
    std::string value = GetStrAttr(p, "VALUE");
    if (name == "SYS.numc_finished") {
      if (value != "0") text += " Finished: " + value;
    } else if (name == "SYS.numc_failed") {
      if (value != "0") text += " Failed: " + value;
    } else if (name == "SYS.numc_total") {
      text += " Total: " + value;
    } else if (name == "SYS.numc_running") {
      if (value != "0") text += " Running: " + value;
    }
  }
  return text;
}

// ---------------------------------------------------------------- TZQRLiveSysChecker

// The rows are the resource's own: the element classes fill them and this
// only clears first, so neither side calls back into the other.
void TZQRLiveSysChecker::GetHostProperties(TZQRHost *host, std::vector<std::string> &names,
                                           std::vector<std::string> &values) {
  names.clear();
  values.clear();
  if (host) host->GetProperties(names, values);
}

void TZQRLiveSysChecker::GetGroupProperties(TZQRGroup *group, std::vector<std::string> &names,
                                            std::vector<std::string> &values) {
  names.clear();
  values.clear();
  if (group) group->GetProperties(names, values);
}
