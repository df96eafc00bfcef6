// The editing rules of the design-time resources, without widgets: adding a
// host or group to a group, the add menus of the group editor, and the hosts
// of a cluster made from a name and an address pattern.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

class TDataObject;
class TRootDataObject;
class TZQRGroup;

// Adds the element (a HOST, a GROUP, or another group's RES entry) to the
// group; nothing when it is the group itself or of another kind. Returns
// whether an entry was made.
bool AddResourceToGroup(TZQRGroup *group, TDataObject *element);

// One add menu of the group editor: the candidates sorted by name without
// duplicates, and the action's caption and state.
struct TResAddMenu {
  std::vector<std::pair<std::string, pugi::xml_node>> Items;
  std::string Caption;
  bool Enabled = false;
};
// hosts: the hosts not yet in the group; else the groups that may join it.
TResAddMenu BuildResAddMenu(TRootDataObject *root, TDataObject *group, bool hosts);

// The group choice of the cluster wizard for a typed cluster name.
enum class TClusterGroup { None, New, Existing };
struct TClusterGroupChoice {
  bool NoGroupEnabled = true;
  bool NewGroupEnabled = false;
  bool ExistingEnabled = false;
  TClusterGroup Selected = TClusterGroup::None;
};
TClusterGroupChoice ClusterGroupChoice(TRootDataObject *root, const std::string &name, TClusterGroup selected);

// The patterns first offered for a cluster: the name with a node number, the
// address as well with the domain suffix. A '%' of the name is doubled.
std::string ClusterNamePattern(const std::string &clusterName);
std::string ClusterAddressPattern(const std::string &clusterName);
extern const char *const ClusterDomainSuffix;

struct TClusterPlan {
  std::string ClusterName;
  TClusterGroup Group = TClusterGroup::None;
  std::string NamePattern;
  std::string AddressPattern;
  double Perf = 1;
  bool Tunnel = false;
  int TunnelPort = 1024;
  int Start = 0;
  int End = 0;
};

// What is wrong with the plan, empty when the hosts can be made: a pattern
// takes at most one whole-number conversion (%d, %u or %x with flags, width
// and precision of up to three digits) besides "%%"; the names of the range
// must differ; a tunnel port plus a node number must stay a TCP port.
std::string ValidateClusterPlan(const TClusterPlan &plan);
// A pattern formatted with the node number; throws EFormatError for a
// pattern ValidateClusterPlan refuses.
std::string FormatClusterPattern(const std::string &pattern, int node);

// Makes the hosts (and the group) inside one update of the model, then
// announces the document object as changed once. Validates first and throws
// std::invalid_argument with the reason, before anything is made. Returns the
// number of hosts made.
int AddCluster(TDataObject *root, const TClusterPlan &plan);
