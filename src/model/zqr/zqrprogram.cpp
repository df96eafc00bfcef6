/*
 * Implements programs and their access methods, whose values are attributes of the XML nodes. Work
 * that reaches beyond the program, on deletion or when command placeholders are rebuilt, is handed
 * to the checker. Setters for restart, command and system store the value before they send the
 * change notification.
 */
#include "zqrprogram.h"

#include "model/check/zqrchecker.h"

// ---------------------------------------------------------------- TZQRProgram

std::string TZQRProgram::GetDescription() { return "Program \"" + GetName() + "\""; }

void TZQRProgram::BeforeDelete() {
  TZQRBlackBox::BeforeDelete();
  ZQRChecker().ProgramDeleting(this);
}

void TZQRProgram::ChildAttrChanged(const std::string &container, const std::string &attr,
                                   const std::string &newValue, const std::string &, int index) {
  // Only renames in INBOX need upkeep here; edits in OUTBOX or of other attributes are left alone.
  if (container != "INBOX" || attr != "NAME") return;
  // The grid's empty last row has no parameter yet: nothing to keep in step.
  auto parameter = As<TZQRParameter>(GetChildByIndex("INBOX", index));
  if (parameter) parameter->SetName(newValue);
}

TDataObjectPtr TZQRProgram::AddChild(const std::string &tag, const std::string &oid, TDataObjectPtr wrapper) {
  // "ACCESS" names the container, while the element created in it is a METHOD.
  if (Model() && tag == "ACCESS")
    return Model()->CreateObject(GetContainer("ACCESS"), "METHOD", std::move(wrapper), oid);
  return TZQRBlackBox::AddChild(tag, oid, std::move(wrapper));
}

void TZQRProgram::SetRestart(int n) {
  SetInt("RESTART", n);
  Changed();
}

std::string TZQRProgram::GetRestartText() const {
  int n = GetRestart();
  if (n == -1) return "unlimited";
  if (n == 0) return "not-restartable";
  // A stored 3 reads "3 times"; the special values -1 and 0 are handled above.
  return std::to_string(n) + " times";
}

void TZQRProgram::UpdateCommandParams(bool keep) { ZQRChecker().UpdateCommandParams(this, keep); }

// ---------------------------------------------------------------- TZQRAccessMethod

std::string TZQRAccessMethod::GetDescription() {
  std::string text = "Access Method \"" + GetResource() + "\"";
  // With a program as owner the text reads, for example: Access Method "srv1" of Program "Copy".
  if (TDataObjectPtr owner = GetParent()) text += " of " + owner->GetDescription();
  return text;
}

void TZQRAccessMethod::InitNew() {
  TDataObject::InitNew();
  SetSystem("UNIX");
}

void TZQRAccessMethod::SetCommand(const std::string &cmd) {
  SetStr("CMD", cmd);
  Changed();
}

void TZQRAccessMethod::SetSystem(const std::string &sys) {
  SetStr("SYS", sys);
  Changed();
}
