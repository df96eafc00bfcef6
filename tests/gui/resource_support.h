// Live models of hosts for the resources page's tests: hosts with chosen
// figures, a group, and the service records of a host.
#pragma once

#include <string>
#include <vector>

#include "model/base/utils.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"

struct TResHostPlan {
  std::string Name;
  bool Up = true;
  bool Enabled = true;
  int CPU = 2;
  double Load = 1.0;          // of the whole host; per CPU it is Load / CPU
  int Jobs = 1;
  double FreeMemMB = 512;     // of 1024
  double FreeSwapMB = 1024;   // of 2048
  std::string Infos;          // XML of the records under INFOS
};

// The HOST element for h, OID "HOST-<n>", address 127.0.0.<n+1>.
inline std::string ResHostXML(const TResHostPlan &h, int n) {
  const double mb = 1048576;
  return Fmt("<HOST OID=\"HOST-%d\" NAME=\"%s\" ENABLED=\"%s\" IP=\"127.0.0.%d\" STATE=\"%s\" CPU=\"%d\" "
             "LOAD=\"%.2f\" LOCALJOBS=\"%d\" REMOTEJOBS=\"%d\" FREEMEM=\"%.0f\" TOTALMEM=\"%.0f\" "
             "FREESWAP=\"%.0f\" TOTALSWAP=\"%.0f\">",
             n, h.Name.c_str(), h.Enabled ? "true" : "false", n + 1, h.Up ? "UP" : "DOWN", h.CPU, h.Load, h.Jobs,
             h.Jobs + 3, h.FreeMemMB * mb, 1024 * mb, h.FreeSwapMB * mb, 2048 * mb) +
         (h.Infos.empty() ? std::string() : "<INFOS>" + h.Infos + "</INFOS>") + "</HOST>";
}

// A RESOURCES reply with the hosts and, when named, a group of all of them.
inline std::string ResResourcesXML(const std::vector<TResHostPlan> &hosts, const std::string &group = "ClusterA") {
  std::string xml = "<ZQR><RESOURCES>";
  for (size_t i = 0; i < hosts.size(); ++i) xml += ResHostXML(hosts[i], static_cast<int>(i) + 1);
  if (!group.empty()) {
    xml += "<GROUP OID=\"GROUP-1\" NAME=\"" + group + "\" ENABLED=\"true\"><RESITEMS>";
    for (size_t i = 0; i < hosts.size(); ++i)
      xml += Fmt("<RES REF=\"HOST-%d\" NAME=\"%s\" TYPE=\"0\"/>", static_cast<int>(i) + 1, hosts[i].Name.c_str());
    xml += "</RESITEMS></GROUP>";
    xml += "<GROUP OID=\"GROUP-0\" NAME=\"__group__\"><RESITEMS><RES NAME=\"" + group + "\" TYPE=\"1\"/>";
    for (const auto &h : hosts) xml += "<RES NAME=\"" + h.Name + "\" TYPE=\"0\"/>";
    xml += "</RESITEMS></GROUP>";
  }
  return xml + "</RESOURCES></ZQR>";
}

// A live model holding the hosts.
struct TResLiveModel {
  explicit TResLiveModel(const std::vector<TResHostPlan> &hosts, const std::string &group = "ClusterA") {
    RegisterDataClasses();
    RegisterLiveDataClasses();
    Ok = Live.MergeResources(ResResourcesXML(hosts, group));
  }
  TZQRLiveDataModel Live;
  bool Ok = false;
};

// n hosts "node<i>.lo" with loads, jobs and memory spread over their range;
// every seventh is down and every eleventh disabled.
inline std::vector<TResHostPlan> ResManyHosts(int n) {
  std::vector<TResHostPlan> out;
  for (int i = 1; i <= n; ++i) {
    TResHostPlan h;
    h.Name = "node" + std::to_string(i) + ".lo";
    h.Up = i % 7 != 0;
    h.Enabled = i % 11 != 0;
    h.CPU = 1 + i % 4;
    h.Load = (i % 13) * 0.25;
    h.Jobs = i % 12;
    h.FreeMemMB = (i * 37) % 1024;
    h.FreeSwapMB = (i * 91) % 2048;
    out.push_back(h);
  }
  return out;
}
