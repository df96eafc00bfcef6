/*
 * Turns the resource editors' choices into HOST and GROUP nodes of the document. For a cluster,
 * the name pattern helpers supply the first text, ValidateClusterPlan judges the finished plan,
 * and AddCluster validates again before it creates nodes. CheckClusterPattern stands in front of
 * Fmt on each of these paths, because a pattern is typed text used as a format string. Hosts join
 * their group through AddResourceToGroup, which also copies the entries of other groups.
 */
#include "resourceedit.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "model/base/utils.h"
#include "model/check/zqrchecker_facade.h"
#include "model/doc/datamodel.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrresource.h"

bool AddResourceToGroup(TZQRGroup *group, TDataObject *element) {
  if (!group || !element || !element->Valid()) return false;
  // Compares the nodes rather than the objects, so a second object wrapped around the group's own
  // node is also recognised as the group.
  if (element->Node() == group->Node()) return false;
  const std::string tag = element->Tag();
  TDataObjectPtr item;
  if (tag == "HOST" || tag == "GROUP") {
    item = group->AddChild(tag);
    if (!item) return false;
    // A host or group is referred to by its object id, not by its name.
    item->SetStr("REF", element->GetOID());
  } else if (tag == "RES") {
    // A RES entry is itself a reference, so its target is copied rather than its own id. The name
    // serves only when REF is empty, and a missing TYPE counts as a host.
    std::string ref = element->Str("REF");
    if (ref.empty()) ref = element->Str("NAME");
    item = group->AddChild(element->Int("TYPE", gitHost) == gitGroup ? "GROUP" : "HOST");
    if (!item) return false;
    item->SetInt("TYPE", element->Int("TYPE", gitHost));
    item->SetStr("REF", ref);
  } else {
    return false;
  }
  return true;
}

TResAddMenu BuildResAddMenu(TRootDataObject *root, TDataObject *group, bool hosts) {
  TResAddMenu menu;
  TZQRNamedNodes list;
  if (root && group) {
    if (hosts)
      ZQRCheckerFacade().GetAddableHosts(root, list, group);
    else
      ZQRCheckerFacade().GetAddableGroups(root, list, group);
  }
  // The loop below compares each entry only with the last one kept, so equal names must be
  // neighbours. The names b, a, b become a, b. The stable sort keeps equal names in the checker's
  // order, so the first one found wins.
  std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (auto &entry : list)
    if (menu.Items.empty() || menu.Items.back().first != entry.first) menu.Items.emplace_back(entry);
  menu.Enabled = !menu.Items.empty();
  menu.Caption = "Add " + (menu.Enabled ? menu.Items.front().first : std::string(hosts ? "Host" : "Group"));
  return menu;
}

// Settles the three radio choices for a name. An empty name allows no group only. A name already
// in use turns New into Existing but leaves None alone. An unused name selects New whatever was
// selected before.
TClusterGroupChoice ClusterGroupChoice(TRootDataObject *root, const std::string &name, TClusterGroup selected) {
  TClusterGroupChoice c;
  if (name.empty()) {
    c.Selected = TClusterGroup::None;
    return c;
  }
  bool exists = false;
  if (root)
    for (pugi::xml_node g : root->ChildNodes("RESOURCES", "GROUP"))
      if (GetStrAttr(g, "NAME") == name) {
        exists = true;
        break;
      }
  if (exists) {
    c.ExistingEnabled = true;
    c.Selected = selected == TClusterGroup::New ? TClusterGroup::Existing : selected;
  } else {
    c.NewGroupEnabled = true;
    c.Selected = TClusterGroup::New;
  }
  return c;
}

const char *const ClusterDomainSuffix = ".cluster.local";

namespace {
// Keeps a percent sign of the name literal once the result is used as a pattern: "a%" becomes
// "a%%", and with "%d" appended node 3 gives "a%3".
std::string DoublePercent(const std::string &text) {
  std::string out;
  for (char ch : text) {
    out += ch;
    if (ch == '%') out += '%';
  }
  return out;
}

// Checks the pattern's conversions; empty when it is fit for one integer.
std::string CheckClusterPattern(const std::string &pattern, const char *what) {
  // Fmt receives exactly one int. A second conversion, or one of another type such as %s, would
  // read an argument that was not passed.
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    size_t j = i + 1;
    if (j < pattern.size() && pattern[j] == '%') {
      i = j;
      continue;
    }
    // One '-' is taken as a flag. A leading zero counts as a digit of the width, so "%003d" passes
    // and "%0003d" is refused.
    if (j < pattern.size() && pattern[j] == '-') ++j;
    size_t digits = 0;
    while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) ++j, ++digits;
    bool ok = digits <= 3;
    if (j < pattern.size() && pattern[j] == '.') {
      ++j;
      size_t precision = 0;
      while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) ++j, ++precision;
      ok = ok && precision <= 3;
    }
    // Case is ignored here. A pattern that ends inside a conversion, such as "web%", leaves type 0
    // and is refused.
    const char type = j < pattern.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[j]))) : 0;
    if (!ok || (type != 'd' && type != 'u' && type != 'x'))
      return std::string(what) + " pattern \"" + pattern + "\": only %d, %u or %x (and %% for a percent sign) may be used";
    ++conversions;
    i = j;
  }
  if (conversions > 1) return std::string(what) + " pattern \"" + pattern + "\" has more than one number";
  return std::string();
}
} // namespace

std::string ClusterNamePattern(const std::string &clusterName) { return DoublePercent(clusterName) + "%d"; }

std::string ClusterAddressPattern(const std::string &clusterName) {
  return DoublePercent(clusterName) + "%d" + ClusterDomainSuffix;
}

std::string FormatClusterPattern(const std::string &pattern, int node) {
  std::string problem = CheckClusterPattern(pattern, "The");
  if (!problem.empty()) throw EFormatError(problem);
  return Fmt(pattern, node);
}

// The patterns are checked before the loop formats them. A range whose End lies below Start
// passes, since it yields no names.
std::string ValidateClusterPlan(const TClusterPlan &plan) {
  if (plan.Group != TClusterGroup::None && plan.ClusterName.empty()) return "The cluster needs a name for its group";
  if (plan.NamePattern.empty()) return "The host name pattern is empty";
  std::string problem = CheckClusterPattern(plan.NamePattern, "Host name");
  if (problem.empty()) problem = CheckClusterPattern(plan.AddressPattern, "Address");
  if (!problem.empty()) return problem;
  if (plan.Start < 0 || plan.End > 65535) return "Node numbers run from 0 to 65535";
  // Ports rise with the node number, so checking the last node covers the range: 65000 with End
  // 600 would reach 65600 and is refused.
  if (plan.Tunnel && plan.End >= plan.Start) {
    if (plan.TunnelPort < 1 || plan.TunnelPort > 65535) return "The tunnel port must lie between 1 and 65535";
    if (static_cast<long long>(plan.TunnelPort) + plan.End > 65535)
      return Fmt("The tunnel port of node %d would be %d, above 65535", plan.End,
                 static_cast<int>(plan.TunnelPort + static_cast<long long>(plan.End)));
  }
  // A pattern without a number gives the same name each time, so it passes for one node and fails
  // at the second.
  std::set<std::string> names;
  try {
    for (int i = plan.Start; i <= plan.End; ++i) {
      std::string name = Fmt(plan.NamePattern, i);
      if (name.empty()) return "The host name pattern gives an empty name";
      if (!names.insert(name).second) return "The host name pattern gives \"" + name + "\" more than once";
      // The result is dropped. The call is made so that a format error shows up here and not
      // halfway through creating hosts.
      Fmt(plan.AddressPattern, i);
    }
  } catch (const EFormatError &e) {
    return e.what();
  }
  return std::string();
}

int AddCluster(TDataObject *root, const TClusterPlan &plan) {
  if (!root || !root->Model()) return 0;
  std::string problem = ValidateClusterPlan(plan);
  if (!problem.empty()) throw std::invalid_argument(problem);
  TDataModel *model = root->Model();
  int made = 0;
  {
    // Closed however it ends; the views refresh once below.
    TUpdateGuard update(model, false);
    // Declared after the guard, so the group object is destroyed before the update closes.
    std::unique_ptr<TZQRGroup> group;
    if (plan.Group == TClusterGroup::New) {
      group = ZQRDataFactory().NewGroup(root, plan.ClusterName);
    } else if (plan.Group == TClusterGroup::Existing) {
      for (pugi::xml_node g : root->ChildNodes("RESOURCES", "GROUP"))
        if (GetStrAttr(g, "NAME") == plan.ClusterName) {
          group = As<TZQRGroup>(model->ObjectForNode(g));
          break;
        }
    }
    for (int i = plan.Start; i <= plan.End; ++i) {
      std::unique_ptr<TZQRHost> host = ZQRDataFactory().NewHost(root, Fmt(plan.NamePattern, i));
      // A host the factory does not deliver is left out of the returned count.
      if (!host) continue;
      host->SetAddress(Fmt(plan.AddressPattern, i));
      host->SetPerf(plan.Perf);
      if (plan.Tunnel) {
        host->SetTunnel(true);
        // Each node gets its own port: base 1024 gives node 3 port 1027.
        host->SetTunnelPort(plan.TunnelPort + i);
      }
      if (group) AddResourceToGroup(group.get(), host.get());
      ++made;
    }
  }
  // Comes after the block, when the guard has already closed the update.
  root->NotifyChanged();
  return made;
}
