// Processes, their tasks (activities and sub-process tasks) and their data
// flow (bindings and the options of explosive bindings).
#pragma once

#include <memory>
#include <string>

#include "zqrmodel.h"

class TZQRProcess;
class TZQRBinding;
class TZQRView;

class TZQRProcess : public TZQRBlackBox {
public:
  using TZQRBlackBox::TZQRBlackBox;
  TDataObjectPtr AddChild(const std::string &tag, const std::string &oid = std::string(),
                          TDataObjectPtr wrapper = nullptr) override;
  void InitNew() override;
  // The process XML as uploaded and copied: derived attributes filled for the
  // time the text is taken.
  std::string GetXML() override;
  // The same text given to writer as it is printed.
  void WriteXML(pugi::xml_writer &writer);
  std::string GetDescription() override;
  std::string GetKey() override { return GetName(); }

  bool GetExecutable() const { return Bool("EXECUTABLE", true); }
  void SetExecutable(bool on) { SetBool("EXECUTABLE", on); }
  std::string GetExecutableText() const { return BoolText(GetExecutable()); }

  // The system interface "_P_", "_SP_" or "_A_", or none.
  std::unique_ptr<TZQRSystemInterface> FindSystemInterface(const std::string &oid);
  // The view of that name, created when missing (a data-flow view then gets
  // its process boxes).
  std::unique_ptr<TZQRView> GetView(const std::string &name);
  // The view of that name, or none; creates nothing.
  std::unique_ptr<TZQRView> FindView(const std::string &name);
};

class TZQRTask : public TZQRNamedObject {
public:
  using TZQRNamedObject::TZQRNamedObject;
  // The program or process the task runs (a new wrapper), or none.
  virtual TDataObjectPtr GetReference() = 0;
  virtual std::string GetReferenceName() = 0;
  virtual bool IsReferenceTo(TDataObject *blackBox) { return false; }

  std::string GetDescription() override;
  void InitNew() override;
  void BeforeDelete() override;
  void NameChanged(const std::string &oldName, const std::string &newName) override;

  std::string GetActivator() const { return Str("ACT"); }
  void SetActivator(const std::string &act);
  std::string GetCondition() const { return Str("COND"); }
  void SetCondition(const std::string &cond) { SetStr("COND", cond); }
  // How incoming control-flow conditions are joined: 0 and, 1 or, 2 xor.
  int GetMerge() const { return Int("MERGE", 0); }
  void SetMerge(int merge);

  std::unique_ptr<TZQRProcess> GetProcess() const;
  std::string GetProgramID() const { return Str("PROGRAMID"); }
  // The referenced element's name when it resolves, else the PROGRAM attribute.
  std::string GetProgramName();
  // The binding into the task with ACTION 1, or none.
  std::unique_ptr<TZQRBinding> GetExplosiveBinding();

protected:
  // After the reference changed: checker, whole-model notification.
  void Relink();
  // The element of that tag under the document's container whose NAME is name.
  pugi::xml_node FindTopByName(const char *container, const char *tag, const std::string &name) const;
};

class TZQRActivity : public TZQRTask {
public:
  using TZQRTask::TZQRTask;
  TDataObjectPtr GetReference() override;
  std::string GetReferenceName() override { return GetProgramName(); }
  bool IsReferenceTo(TDataObject *blackBox) override;
  std::string GetDescription() override;
  std::string GetKey() override;
  // Writes PROGRAM, links PROGRAMID to the program of that name (empty when
  // there is none), then relinks the task.
  void SetProgram(const std::string &name);
};

class TZQRSubProcess : public TZQRTask {
public:
  using TZQRTask::TZQRTask;
  TDataObjectPtr GetReference() override;
  std::string GetReferenceName() override { return GetProcessName(); }
  bool IsReferenceTo(TDataObject *blackBox) override;
  std::string GetDescription() override;
  std::string GetKey() override;

  std::string GetProcessID() const { return Str("PROCESSID"); }
  std::string GetProcessName();
  void SetProcess(const std::string &name);
  // Writes NAME, PROCESS and PROCESSID in one step, without hooks or notification.
  void SetNameAndProcess(const std::string &name, const std::string &processName, const std::string &processOID);
  bool GetRemote() const { return Bool("REMOTE", false); }
  void SetRemote(bool on) { SetBool("REMOTE", on); }
  // "__isd__" when empty or missing.
  std::string GetRGroup() const;
  void SetRGroup(const std::string &group) { SetStr("RGROUP", group); }
};

// One end of a binding as stored in SRC or DEST.
struct TZQRBindingEndText {
  std::string Task;
  std::string Param;
  std::string Type;
};

// Binding kinds (ACTION).
enum : int { baPlain = 0, baExplosive = 1, baMerge = 2 };

class TZQRBinding : public TDataObject {
public:
  using TDataObject::TDataObject;
  std::string GetDescription() override;
  void BeforeDelete() override;

  std::string GetSrcTID() const { return Str("SRCTID"); }
  void SetSrcTID(const std::string &v) { SetStr("SRCTID", v); }
  std::string GetSrcPID() const { return Str("SRCPID"); }
  void SetSrcPID(const std::string &v) { SetStr("SRCPID", v); }
  int GetSrcTyp() const { return Int("SRCTYP", 0); }
  void SetSrcTyp(int v) { SetInt("SRCTYP", v); }
  std::string GetDestTID() const { return Str("DESTTID"); }
  void SetDestTID(const std::string &v) { SetStr("DESTTID", v); }
  std::string GetDestPID() const { return Str("DESTPID"); }
  void SetDestPID(const std::string &v) { SetStr("DESTPID", v); }
  int GetDestTyp() const { return Int("DESTTYP", 0); }
  void SetDestTyp(int v) { SetInt("DESTTYP", v); }
  std::string GetActionRef() const { return Str("AREF"); }
  void SetActionRef(const std::string &v) { SetStr("AREF", v); }
  int GetAction() const { return Int("ACTION", 0); }
  // Writes ACTION; the arrows standing for the binding follow.
  void SetAction(int action);

  // Task, parameter and type of an end text. The type is everything after the
  // second ":" (a type such as "xsd:string" stays whole); for a constant
  // source ("CONST") the value may hold ":" itself, so the type is what
  // follows the last ":".
  static TZQRBindingEndText SplitEnd(const std::string &text);
  std::string GetSrc() const { return Str("SRC"); }
  std::string GetDest() const { return Str("DEST"); }
  std::string GetSrcParamName() const { return SplitEnd(GetSrc()).Param; }
  std::string GetDestParamName() const { return SplitEnd(GetDest()).Param; }
  void SetSrcDest(const std::string &src, const std::string &dest);
  void ClearEnds() { SetSrcDest(std::string(), std::string()); }
  // Fills SRC and DEST from the resolved ends unless both are set.
  void UpdateEnds();

  TDataObjectPtr GetSrcParam();
  TDataObjectPtr GetDestParam();
  std::unique_ptr<TZQRProcess> GetProcess() const;
  // The value of the constant the binding reads; empty when none.
  std::string GetConstValue();
  bool IsFromConst() const { return GetSrcTID() == ConstTaskID; }
};

// The options of an explosive binding.
class TZQRBindingAction : public TDataObject {
public:
  using TDataObject::TDataObject;
  bool GetParallel() const { return Bool("PARALLEL", true); }
  void SetParallel(bool on) { SetBool("PARALLEL", on); }
  // " " only when missing: an empty separator is kept as the user set it.
  std::string GetSplit() const { return Str("SPLIT", " "); }
  void SetSplit(const std::string &v) { SetStr("SPLIT", v); }
  bool GetXMLSplit() const { return Bool("XMLSPLIT", false); }
  void SetXMLSplit(bool on) { SetBool("XMLSPLIT", on); }
  bool GetRemoteSP() const { return Bool("REMOTESP", false); }
  void SetRemoteSP(bool on) { SetBool("REMOTESP", on); }
  std::string GetRGroup() const { return Str("RGROUP", "__isd__"); }
  void SetRGroup(const std::string &v) { SetStr("RGROUP", v); }
  bool GetShowBox() const { return Bool("SHOWBOX", false); }
  void SetShowBox(bool on) { SetBool("SHOWBOX", on); }
};
