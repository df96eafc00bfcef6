// Starting a process instance: the start reply document, from which the ids
// of the new instance are read, and the choices of the start dialog (resource
// list and the options text of the start request) kept apart from widgets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"

// One start reply. The reply comes from the server, so its shape is checked:
// a reply that does not parse, or holds no instance with ids, gives no id.
class TZQRStartProcess : public TZQRDataModel {
public:
  TZQRStartProcess();
  ~TZQRStartProcess() override;

  // Loads a start reply; false when it does not parse (the document is then
  // empty and yields no id).
  bool SetReply(const std::string &reply);
  // The started instance: the element three element levels below the
  // document element (ZQR, PROCS, PROCESS, INSTANCE), created once and owned.
  // None when a level is missing or the element carries no POID or IOID.
  TZQRLiveIDObject *GetProcessID();

  void DoChange() override;

private:
  std::unique_ptr<TZQRLiveIDObject> FProcessID;
  bool FLooked = false;
};

// The values of the start dialog besides the input parameters.
struct TStartProcessOptions {
  static constexpr int MinPriority = -1000, MaxPriority = 1000;
  static constexpr int MinNumStart = 1, MaxNumStart = 10000;

  std::string Resource = "any";
  int Priority = 0;
  int NumStart = 1;
  bool DeleteOnFinish = false;
  bool Lookup = false;

  // Priority and count brought into their ranges.
  void Clamp();
  // "delete_on_finish:No\nlookup_similar:No\npriority:10\nnum_instances:2\n"
  // form, with no owner line; the values are clamped first.
  std::string GetOptions() const;
};

// The resource choices of the start dialog: "any" followed by the members of
// the "__group__" group of the model's resources; empty when there is no
// such group (the resource is then typed freely).
std::vector<std::string> GetStartResourceChoices(TZQRDataModel &model);
