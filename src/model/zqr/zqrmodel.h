// The ZQR design document: its model, the document element and the element
// classes the rest of the model shares (named objects, black boxes,
// parameters, constants and system interfaces).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/doc/datamodel.h"

class TRootDataObject;

// ---------------------------------------------------------------- shared routines

// True when the text holds both a "[" and a "]", anywhere.
bool IsListTypeText(const std::string &text);
// True for a start condition other than the default: not empty and, upper-cased, not "TRUE".
bool IsCustomCondition(const std::string &text);
// "No" or "Yes", the way booleans are shown as text.
const char *BoolText(bool b);
extern const char *const BoolTexts[2];

// The system interfaces of a process, found by these fixed OIDs under SYSDFW.
extern const char *const SysIntfProcess;    // "_P_"
extern const char *const SysIntfSubProcess; // "_SP_"
extern const char *const SysIntfActivity;   // "_A_"
// Source task id of a binding that reads a constant.
extern const char *const ConstTaskID; // "_CONST_"

// ---------------------------------------------------------------- ZQR code hook

// Sections of the ZQR code: everything, programs, processes, hosts and groups.
enum : int { zqrAll = 0, zqrPrograms = 1, zqrProcesses = 2, zqrResources = 3 };

// The code generator lives in another library; it registers itself here at
// start-up so the model does not depend on it.
using TZQRCodeGenerator = std::function<std::string(TRootDataObject *root, int section)>;
void SetZQRCodeGenerator(TZQRCodeGenerator generator);
// The generated text, or empty when no generator is registered.
std::string GenerateZQRCode(TRootDataObject *root, int section);

// ---------------------------------------------------------------- registration

// Enters every design tag with its class, in the fixed order; safe to call
// more than once.
void RegisterDataClasses();

// ---------------------------------------------------------------- elements

// The document element ZQR.
class TRootDataObject : public TDataObject {
public:
  using TDataObject::TDataObject;
  std::string ContainerForTag(const std::string &tag) override;
  TDataObjectPtr AddChild(const std::string &tag, const std::string &oid = std::string(),
                          TDataObjectPtr wrapper = nullptr) override;
};

class TZQRNamedObject : public TDataObject {
public:
  using TDataObject::TDataObject;
  virtual std::string GetName();
  // Writes NAME, then runs NameChanged with the old and the new name.
  virtual void SetName(const std::string &name);
  // Sends the change notification; subclasses do their upkeep first, then call it.
  virtual void NameChanged(const std::string &oldName, const std::string &newName);

  std::string GetDescText() const { return Str("DESC"); }
  void SetDescText(const std::string &text);
  bool GetDirty() const { return Bool("DIRTY", false); }
  void SetDirty(bool dirty) { SetBool("DIRTY", dirty); }
};

// An element with input and output parameters (INBOX, OUTBOX).
class TZQRBlackBox : public TZQRNamedObject {
public:
  using TZQRNamedObject::TZQRNamedObject;
  // Takes the box name: "INBOX" or "OUTBOX" create a PARAM in that box.
  TDataObjectPtr AddChild(const std::string &tag, const std::string &oid = std::string(),
                          TDataObjectPtr wrapper = nullptr) override;
  std::string GetAuthor() const { return Str("AUTHOR"); }
  void SetAuthor(const std::string &author) { SetStr("AUTHOR", author); }
  // The INBOX text followed by the OUTBOX text.
  std::string GetInterfaceXML();
};

class TZQRParameter : public TZQRNamedObject {
public:
  using TZQRNamedObject::TZQRNamedObject;
  std::string GetDescription() override;
  void InitNew() override;
  void BeforeDelete() override;
  void NameChanged(const std::string &oldName, const std::string &newName) override;

  std::string GetType() const { return Str("TYPE"); }
  void SetType(const std::string &type);
  std::string GetValue() const { return Str("VALUE"); }
  void SetValue(const std::string &value) { SetStr("VALUE", value); }
  bool IsListType() const { return IsListTypeText(GetType()); }
  bool IsInput() const;
  bool IsOutput() const;
};

// A constant of a process's data flow: its value is its NAME.
class TZQRConst : public TZQRNamedObject {
public:
  using TZQRNamedObject::TZQRNamedObject;
  std::string GetValue() { return GetName(); }
  void SetValue(const std::string &value) { SetName(value); }
};

// "_P_", "_SP_" or "_A_" under a process's SYSDFW.
class TZQRSystemInterface : public TZQRBlackBox {
public:
  using TZQRBlackBox::TZQRBlackBox;
};

// ---------------------------------------------------------------- the document model

class TZQRDataModel : public TDataModel {
public:
  TZQRDataModel();
  ~TZQRDataModel() override;

  std::string GetDefaultXML() override;
  void DoNew() override;
  void DoChange() override;
  std::string GetZQRCode() override;
  std::string GetProgramsZQRCode() override;
  std::string GetProcessesZQRCode() override;
  std::string GetResourcesZQRCode() override;
  // Clears the derived attributes of every process, then writes the file.
  void Save() override;

  // The wrapper of the document element, owned by the model; rebound whenever
  // the document is replaced.
  TRootDataObject *Root();

  // Fired by DoNew with the model and the document-element wrapper.
  std::function<void(TZQRDataModel *model, TRootDataObject *root)> OnNewDocument;

protected:
  bool DrawsIdentities() const override { return true; }

private:
  std::unique_ptr<TRootDataObject> FRoot;
};

// Removes REFNAME and REFNAME2 of every box (any depth) and SRC and DEST of
// every binding of the process element; those exist only while a process's
// XML is taken.
void RemoveDerivedAttributes(pugi::xml_node process);
