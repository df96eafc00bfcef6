// Programs that activities run, and their access methods.
#pragma once

#include <string>

#include "zqrmodel.h"

class TZQRProgram : public TZQRBlackBox {
public:
  using TZQRBlackBox::TZQRBlackBox;
  std::string GetDescription() override;
  void BeforeDelete() override;
  // Routes a rename of an input parameter typed into the parameter grid
  // through the parameter's own rename upkeep.
  void ChildAttrChanged(const std::string &container, const std::string &attr, const std::string &newValue,
                        const std::string &oldValue, int index) override;
  // "ACCESS" creates a METHOD; "INBOX" and "OUTBOX" parameters.
  TDataObjectPtr AddChild(const std::string &tag, const std::string &oid = std::string(),
                          TDataObjectPtr wrapper = nullptr) override;

  // Restarts allowed: -1 unlimited, 0 none, n > 0 that many.
  int GetRestart() const { return Int("RESTART", 0); }
  void SetRestart(int n);
  std::string GetRestartText() const;
  // The placeholders of the access commands rebuilt from the input parameters.
  void UpdateCommandParams(bool keep);
};

class TZQRAccessMethod : public TDataObject {
public:
  using TDataObject::TDataObject;
  std::string GetDescription() override;
  void InitNew() override;

  std::string GetCommand() const { return Str("CMD"); }
  void SetCommand(const std::string &cmd);
  std::string GetResource() const { return Str("RES"); }
  std::string GetSystem() const { return Str("SYS"); }
  void SetSystem(const std::string &sys);
};
