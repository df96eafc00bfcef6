// Service control jobs: the requests that query, stop and command the
// services of one host (program execution client, runtime service,
// information service, SOAP proxy), directly on the service's port or
// through the server, and the job that runs the server's control script on
// the host over SSH in a console. Replies update the service records of the
// host in the live model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/zavroclient.h"

class TServiceConsole;
class TZQRHost;
class TZQRLiveDataModel;
class TZQRSysComponentObject;

// Services of a host by index, and their bits in a service mask.
enum : int { svPEC = 0, svRuntime = 1, svISD = 2, svSOAP = 3, ServiceCount = 4 };
enum : int { smPEC = 1, smRuntime = 2, smSOAP = 4, smISD = 8, smAll = 15 };

// Command codes of the service requests.
enum : int32_t {
  scQueryServer = 1026, scQueryDirect = 111,
  scStopServer = 1027, scStopPEC = 99, scStopService = 100,
  scCommandServer = 1028, scCommandDirect = 110,
};

// "PECINFO", "RTINFO", "ISDINFO", "SOAPXYINFO"; empty outside the table.
std::string ServiceTag(int index);
// Control-script names: "pec", "rt", "isd", "soapxy".
std::string ServiceScriptName(int index);
// The service's port from the settings (the SOAP proxy's is fixed, 4443).
int ServicePort(int index);
// The index of a single mask bit; -1 for anything else.
int ServiceIndexOfBit(int bit);
// The services of a mask as indexes, in the order the bits are taken.
std::vector<int> ServicesOfMask(int mask, const std::vector<int> &bitOrder);

// A request about one service of one host.
class TJobKVCResMgr : public TJobKVCgetX {
public:
  std::string HostOID;
  std::string ServiceTag;
  int ServiceIndex = 0;

  // The host in the live model, looked up by OID under RESOURCES/HOST each
  // time (a merge in between may have replaced it); none when gone or when
  // no live model is set. GUI thread.
  std::unique_ptr<TZQRHost> FindHost() const;
};

// Status query (111 direct). Success: the reply replaces the service's
// record in the host's INFOS, marked "Started"; a reply that does not parse
// stays marked "TimeOut" with its error code and nothing more. Failure: an
// empty record marked "Stopped" with the error text and code.
class TJobKVCgetXMLStatus : public TJobKVCResMgr {
public:
  void ApplyFailure() override;

protected:
  void Merge(TZQRLiveDataModel &model) override;
  // How a record that was taken gets its status.
  virtual void MarkTaken(TZQRSysComponentObject &record);
};

// The same through the server (1026 query, 1027 stop, 1028 command): the
// target address and the service index go as arguments.
class TJobKVCgetXMLStatusRedirect : public TJobKVCgetXMLStatus {
public:
  std::string TargetAddress;
  void WriteArgs() override;  // target address, service index
  // A failed query marks the service "Stopped"; a failed stop or command
  // tells nothing about it and leaves its record as it was.
  void ApplyFailure() override;

protected:
  // A stop or command reply tells the service's state: the status follows
  // that state, so a stopped service never shows "Started".
  void MarkTaken(TZQRSysComponentObject &record) override;
};

// Stop or command sent straight to a service (99, 100, 110): the service
// closes without a reply; the result is 0 with an empty text.
class TJobOpShutdown : public TJobKVCResMgr {
public:
  void ReadReply() override;
};

// Runs the control script for one service on the host over SSH, in the
// console. Before its work (GUI thread) it builds the argument list and the
// folder; a missing control command or a user or host name that ssh or a
// shell could take for more than a name fails the job there, and nothing is
// run.
class TJobSSH : public TJobKVCResMgr {
public:
  // A failure before anything ran.
  static constexpr int kNotRun = -3;

  TServiceConsole *Console = nullptr;
  std::string Action;        // "start" or "kill"
  std::string ScriptName;    // "pec", "rt", "isd"
  std::string HostName;
  std::string HostAddress;
  // Filled before the work.
  std::string ScriptCommand;
  std::string ProgressText;
  std::vector<std::string> Arguments;
  std::string Folder;

  void DoStart() override;
  void Execute() override;
  void DoDone() override;

private:
  bool FFailedBeforeRun = false;
};

// "%sing %s on host %s/%s" of action, script name, host name and address.
std::string SSHProgressText(const std::string &action, const std::string &scriptName, const std::string &hostName,
                            const std::string &hostAddress);
// The SSH argument list: the program of PEC/SSH_COMMAND (in PEC/SSH_PATH when
// it is there), "-ssh", "-pw" and the password when one is held, user@host,
// then the words of the script command. Empty, with the reason, for a user
// or host that is empty, begins with "-" or holds anything but letters,
// digits, ".", "-" and "_" (a host may be an IPv6 address in brackets).
std::vector<std::string> SSHArguments(const std::string &user, const std::string &hostAddress,
                                      const std::string &password, const std::string &scriptCommand,
                                      std::string &error);
// The program the SSH command runs: PEC/SSH_COMMAND ("plink" when empty),
// taken from PEC/SSH_PATH when it is there.
std::string SSHProgram();
