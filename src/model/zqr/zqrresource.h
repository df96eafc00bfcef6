// Resources: hosts, groups of hosts and the members of a group, plus the
// status reader the resource monitor draws hosts with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zqrmodel.h"

class TZQRHost;

// Abstract base of hosts and groups.
class TZQRResource : public TZQRNamedObject {
public:
  using TZQRNamedObject::TZQRNamedObject;
  // Rows of the property grid; both lists are cleared first.
  virtual void GetProperties(std::vector<std::string> &names, std::vector<std::string> &values) = 0;
  // The resource checker drops the resource's entries from every group.
  void BeforeDelete() override;

  bool GetEnabled() const { return Bool("ENABLED", true); }
  void SetEnabled(bool on) { SetBool("ENABLED", on); }
  // ENABLED as stored, empty when missing.
  std::string GetEnabledText() const { return Str("ENABLED"); }
  std::string GetTime() const { return Str("TIME"); }
};

// STATUS bits of a host.
enum : int {
  hsBusy = 0x10000000,   // a service-control request is running
  hsPecStarted = 0x40,   // program execution client started
  hsCatStarted = 0x20,   // CAT started
  hsPingOk = 0x10,       // ping answered
  hsDown = 0x02,         // host down
  hsTimeout = 0x04       // request timed out
};

// Reads load, jobs and memory of one host, from its program execution
// client's record when that record reports no error, else from the host.
class THostStatus {
public:
  explicit THostStatus(TZQRHost *host) : FHost(host) {}
  THostStatus(const THostStatus &) = delete;
  THostStatus &operator=(const THostStatus &) = delete;

  // Whether the figures come from the host's PECINFO record.
  bool IsFromPecInfo();

  double GetFreeMem();
  double GetFreeSwap();
  std::string GetAddress();
  int GetActiveJobs();
  double GetLoad();
  int GetCPU();
  int GetTotalJobs();
  // TOTALMEM; 1048576 when it is 0.
  double GetTotalMem();
  // TOTALSWAP; 1048576 when missing.
  double GetTotalSwap();

  // Load divided by the processors; a count below 1 counts as one processor.
  double GetLoadPerCPU();
  std::string GetLoadText();
  std::string GetJobsText();
  // Capped at 1.0.
  double GetFreeMemRatio();
  // Not capped; a total of 0 or less divides by 1048576.
  double GetFreeSwapRatio();
  std::string GetMemText();

  std::string GetShortStateText();
  std::string GetStateText();
  bool IsUp();

  void SetBusy(bool on) { SetFlag(hsBusy, on); }
  // Sets or clears the mask bits of the host's STATUS, leaving the others.
  void SetFlag(int mask, bool on);

private:
  pugi::xml_node Source();
  bool Choose();
  pugi::xml_node HostNode() const;

  TZQRHost *FHost;
  // The PECINFO record read instead of the host; held as a wrapper so the
  // model detaches it when the document is replaced.
  TDataObjectPtr FPecInfo;
  bool FChosen = false;
};

class TZQRHost : public TZQRResource {
public:
  explicit TZQRHost(TDataModel *model);
  ~TZQRHost() override;
  // "Host \"<name>\"", as the check report names it.
  std::string GetDescription() override;

  void InitNew() override;
  void GetProperties(std::vector<std::string> &names, std::vector<std::string> &values) override;

  std::string GetAddress() const { return Str("IP"); }
  void SetAddress(const std::string &ip);
  double GetPerf() const { return Float("PERF", 0); }
  void SetPerf(double perf);
  bool GetTunnel() const { return Bool("TUNNEL", false); }
  void SetTunnel(bool on) { SetBool("TUNNEL", on); }
  int GetTunnelPort() const { return Int("TPORT", 1024); }
  void SetTunnelPort(int port) { SetInt("TPORT", port); }
  std::string GetState() const { return Str("STATE"); }
  int GetStatus() const { return Int("STATUS", 1); }
  void SetStatus(int status) { SetInt("STATUS", status); }
  std::string GetServerAddress() const { return Str("SIP"); }
  int GetCPU() const { return Int("CPU", 1); }

  // Made on first use, freed with the wrapper.
  THostStatus &GetHostStatus();

private:
  std::unique_ptr<THostStatus> FHostStatus;
};

class TZQRGroup : public TZQRResource {
public:
  using TZQRResource::TZQRResource;
  // "HOST" and "GROUP" add a member (RES with TYPE 0 or 1) to RESITEMS.
  TDataObjectPtr AddChild(const std::string &tag, const std::string &oid = std::string(),
                          TDataObjectPtr wrapper = nullptr) override;
  void GetProperties(std::vector<std::string> &names, std::vector<std::string> &values) override;

  // NUMHOSTS, or the number of members when that is 0 or missing.
  int GetNumHosts();
  int GetNumAvailable() const { return Int("NUMAVAILABLE", 0); }
  int GetNumEnabled() const { return Int("NUMENABLED", 0); }
};

// Member kinds (TYPE of a RES).
enum : int { gitHost = 0, gitGroup = 1 };

// One member of a group; it names the member host or group by OID.
class TZQRGroupItem : public TZQRNamedObject {
public:
  using TZQRNamedObject::TZQRNamedObject;
  // The referenced resource's name, else the reference text.
  std::string GetName() override;
  // Renames the referenced resource (nothing when it does not resolve); the
  // item's own attributes stay.
  void SetName(const std::string &name) override;

  // REF, or NAME when REF is empty.
  std::string GetRef() const;
  void SetRef(const std::string &ref);
  // The resource under RESOURCES (any tag) whose OID is GetRef, or none.
  std::unique_ptr<TZQRResource> GetResource();
  int GetType() const { return Int("TYPE", gitHost); }
  void SetType(int type) { SetInt("TYPE", type); }
};
