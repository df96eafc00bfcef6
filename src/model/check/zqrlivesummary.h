// Short summaries of live objects for the monitor frames (instances of a
// template, tasks of an instance, progress of an explosive task, the task of
// a view box) and the property rows of hosts and groups. Stateless; the
// program's checker forwards its live requests here.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/doc/datamodel.h"

class TZQRLiveTask;
class TZQRHost;
class TZQRGroup;

// Entries (text, state code) of a live list.
using TLiveStateList = std::vector<std::pair<std::string, int>>;

class TZQRLiveChecker {
public:
  // Clears the list, then one entry per INSTANCE of the template: IOID, STATE.
  static void GetInstanceList(TDataObject *liveTemplate, TLiveStateList &list);
  // Clears the list, then one entry per task (any tag) of the instance: NAME, STATE.
  static void GetInstanceTaskList(TDataObject *liveInstance, TLiveStateList &list);
  // For a box of TYPE 0 or 1, the instance's task whose NAME is the box's
  // REFNAME; none otherwise. The caller frees it.
  static std::unique_ptr<TZQRLiveTask> FindLiveTask(TDataObject *box, TDataObject *liveInstance);
  // " Finished: n Failed: n Total: n Running: n" from the counters among the
  // task's outputs, in their order; Finished, Failed and Running only when
  // not "0". Empty without a task or without counters.
  static std::string GetProgressText(TDataObject *liveTask);
};

class TZQRLiveSysChecker {
public:
  // Both lists cleared, then the element's own rows when it is given.
  static void GetHostProperties(TZQRHost *host, std::vector<std::string> &names, std::vector<std::string> &values);
  static void GetGroupProperties(TZQRGroup *group, std::vector<std::string> &names, std::vector<std::string> &values);
};
