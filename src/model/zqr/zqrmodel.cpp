/*
 * Ties the ZQR document to its wrapper classes: it registers a class for each element tag, places
 * new children in their containers, and keeps one root wrapper bound to the current document.
 * Edits run from a setter through the change hooks, where the checker may update dependent data
 * before the model is told. Code text comes from a generator installed from outside and shared by
 * the whole process under a lock. Saving first strips attributes that are derived from other data.
 * The tags must be registered before elements can be wrapped in their proper classes.
 */
#include "zqrmodel.h"

#include <cctype>
#include <mutex>
#include <new>

#include "model/check/zqrchecker.h"
#include "zqrlive.h"
#include "zqrprocess.h"
#include "zqrprogram.h"
#include "zqrresource.h"
#include "zqrview.h"

// ---------------------------------------------------------------- shared routines

const char *const BoolTexts[2] = {"No", "Yes"};
const char *const SysIntfProcess = "_P_";
const char *const SysIntfSubProcess = "_SP_";
const char *const SysIntfActivity = "_A_";
const char *const ConstTaskID = "_CONST_";

// Tests just that both brackets occur, in any place: "String[]" is a list type, "String[" is not.
bool IsListTypeText(const std::string &text) {
  return text.find('[') != std::string::npos && text.find(']') != std::string::npos;
}

// An empty condition and "TRUE" in any letter case count as the default. Nothing is trimmed, so
// "true" gives false but " true" gives true.
bool IsCustomCondition(const std::string &text) {
  if (text.empty()) return false;
  std::string upper = text;
  // The cast to unsigned char is required: toupper is undefined for negative values, which plain
  // char may yield for bytes above 127.
  for (auto &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper != "TRUE";
}

const char *BoolText(bool b) { return BoolTexts[b ? 1 : 0]; }

// ---------------------------------------------------------------- ZQR code hook

namespace {
std::mutex gGeneratorLock;
TZQRCodeGenerator &Generator() {
  // Built on first use, so a generator can be installed even from the start-up code of another
  // source file, whatever the order of static initialisation.
  static TZQRCodeGenerator generator;
  return generator;
}
} // namespace

void SetZQRCodeGenerator(TZQRCodeGenerator generator) {
  std::lock_guard<std::mutex> guard(gGeneratorLock);
  Generator() = std::move(generator);
}

std::string GenerateZQRCode(TRootDataObject *root, int section) {
  TZQRCodeGenerator generator;
  {
    // Held just while copying. The generator then runs unlocked, so it may call back into these
    // functions without deadlock, and a long run doesn't block others. A replacement made
    // meanwhile takes effect at the next call.
    std::lock_guard<std::mutex> guard(gGeneratorLock);
    generator = Generator();
  }
  // No installed generator and no root both yield an empty text, not an error.
  if (!generator || !root) return {};
  return generator(root, section);
}

// ---------------------------------------------------------------- registration

namespace {
template <class T> void Enter(const char *tag) {
  // A tag that is already registered keeps its class. This makes repeated calls harmless and lets
  // a program put in its own class beforehand.
  if (!IsDataClassRegistered(tag)) RegisterDataClassOf<T>(tag);
}
} // namespace

void RegisterDataClasses() {
  Enter<TRootDataObject>("ZQR");
  Enter<TZQRParameter>("PARAM");
  Enter<TZQRBinding>("BIND");
  Enter<TZQRBindingAction>("BINDACTION");
  Enter<TZQRAccessMethod>("METHOD");
  Enter<TZQRActivity>("ACTIVITY");
  Enter<TZQRSubProcess>("SUBPROC");
  Enter<TZQRProcess>("PROC");
  Enter<TZQRProgram>("PROGRAM");
  Enter<TZQRView>("VIEW");
  Enter<TRefBoxObject>("RBOX");
  Enter<TGroupBoxObject>("ELEMENTGROUP");
  Enter<TArrowObject>("ARROW");
  Enter<TTextBoxObject>("TBOX");
  Enter<TZQRConst>("CONST");
  Enter<TZQRHost>("HOST");
  Enter<TZQRGroup>("GROUP");
  Enter<TZQRGroupItem>("RES");
  Enter<TZQRSystemInterface>("SYSINTF");
  // The live model's tags (PROCESS, INSTANCE, ACTY, SUBPROCESS, SOAPXYINFO,
  // PECINFO, JOB, RTINFO, ISDINFO, EVENT).
  RegisterLiveDataClasses();
}

// ---------------------------------------------------------------- TRootDataObject

std::string TRootDataObject::ContainerForTag(const std::string &tag) {
  if (tag == "PROGRAM") return "PROGRAMS";
  if (tag == "PROC") return "PROCS";
  return TDataObject::ContainerForTag(tag);
}

TDataObjectPtr TRootDataObject::AddChild(const std::string &tag, const std::string &oid, TDataObjectPtr wrapper) {
  if (!Model()) return nullptr;
  const char *container = nullptr;
  if (tag == "PROC")
    container = "PROCS";
  else if (tag == "PROGRAM")
    container = "PROGRAMS";
  else if (tag == "HOST" || tag == "GROUP")
    container = "RESOURCES";
  // Tags outside the four above take the inherited path, where the wrapper is handed over
  // unchanged.
  if (!container) return TDataObject::AddChild(tag, oid, std::move(wrapper));
  return Model()->CreateObject(GetContainer(container), tag, std::move(wrapper), oid);
}

// ---------------------------------------------------------------- TZQRNamedObject

std::string TZQRNamedObject::GetName() { return Str("NAME"); }

// The old name has to be fetched before it is overwritten, as NameChanged needs both. The hook
// runs even when the names are equal, so overrides must compare them themselves.
void TZQRNamedObject::SetName(const std::string &name) {
  std::string old = GetName();
  SetStr("NAME", name);
  NameChanged(old, name);
}

void TZQRNamedObject::NameChanged(const std::string &, const std::string &) { Changed(); }

void TZQRNamedObject::SetDescText(const std::string &text) {
  SetStr("DESC", text);
  Changed();
}

// ---------------------------------------------------------------- TZQRBlackBox

TDataObjectPtr TZQRBlackBox::AddChild(const std::string &tag, const std::string &oid, TDataObjectPtr wrapper) {
  // Here the tag names the box and not the element: asking for "INBOX" creates a PARAM inside
  // INBOX. The box is also what later tells an input from an output.
  if (Model() && (tag == "INBOX" || tag == "OUTBOX"))
    return Model()->CreateObject(GetContainer(tag), "PARAM", std::move(wrapper), oid);
  return TZQRNamedObject::AddChild(tag, oid, std::move(wrapper));
}

std::string TZQRBlackBox::GetInterfaceXML() {
  return GetNodeXML(GetContainer("INBOX")) + GetNodeXML(GetContainer("OUTBOX"));
}

// ---------------------------------------------------------------- TZQRParameter

bool TZQRParameter::IsInput() const { return std::string(Node().parent().name()) == "INBOX"; }

bool TZQRParameter::IsOutput() const { return std::string(Node().parent().name()) == "OUTBOX"; }

std::string TZQRParameter::GetDescription() {
  std::string text;
  if (IsInput())
    text = "Input ";
  else if (IsOutput())
    text = "Output ";
  text += "Parameter \"" + GetName() + "\"";
  // Without an owner the text stops after the quoted name, as in: Input Parameter "x".
  if (TDataObjectPtr owner = GetParent()) {
    // A system interface has no description of its own: no dangling " of ".
    std::string ownerText = owner->GetDescription();
    if (!ownerText.empty()) text += " of " + ownerText;
  }
  return text;
}

void TZQRParameter::InitNew() {
  TZQRNamedObject::InitNew();
  SetType("String");
}

void TZQRParameter::BeforeDelete() {
  TZQRNamedObject::BeforeDelete();
  ZQRChecker().ParameterDeleting(this);
}

void TZQRParameter::NameChanged(const std::string &oldName, const std::string &newName) {
  if (oldName != newName) {
    // Just parameters of a program are reported to the checker, and before the inherited call
    // announces the change, so that listeners find dependent data already handled.
    if (auto program = As<TZQRProgram>(GetParent())) ZQRChecker().ParameterNameChanged(program.get(), this, oldName, newName);
  }
  TZQRNamedObject::NameChanged(oldName, newName);
}

void TZQRParameter::SetType(const std::string &type) {
  SetStr("TYPE", type);
  Changed();
}

// ---------------------------------------------------------------- derived attributes

namespace {
void RemoveBoxLabels(pugi::xml_node boxes) {
  // Boxes nest one level in practice; the walk takes any depth without recursion.
  std::vector<pugi::xml_node> stack{boxes};
  while (!stack.empty()) {
    pugi::xml_node container = stack.back();
    stack.pop_back();
    for (pugi::xml_node box = container.child("RBOX"); box; box = box.next_sibling("RBOX")) {
      // Removing an attribute that isn't there does nothing in pugixml, so boxes without labels
      // need no test.
      box.remove_attribute("REFNAME");
      box.remove_attribute("REFNAME2");
      if (pugi::xml_node inner = box.child("BOXES")) stack.push_back(inner);
    }
  }
}
} // namespace

// Works on one PROC element and may be repeated freely. It drops REFNAME and REFNAME2 from the
// boxes of its views and SRC and DEST from its bindings; other attributes stay.
void RemoveDerivedAttributes(pugi::xml_node process) {
  if (!process) return;
  for (pugi::xml_node view = process.child("VIEWS").child("VIEW"); view; view = view.next_sibling("VIEW"))
    RemoveBoxLabels(view.child("BOXES"));
  for (pugi::xml_node bind = process.child("DATAFLOW").child("BIND"); bind; bind = bind.next_sibling("BIND")) {
    bind.remove_attribute("SRC");
    bind.remove_attribute("DEST");
  }
}

// ---------------------------------------------------------------- TZQRDataModel

TZQRDataModel::TZQRDataModel() {
  // Starts with the empty document, so the model is usable before New or a load.
  New();
}

// The root wrapper refers to this model, so it has to go while the model is still whole.
TZQRDataModel::~TZQRDataModel() {
  // Freed before the inherited model detaches what is left.
  FRoot.reset();
}

std::string TZQRDataModel::GetDefaultXML() {
  return "<ZQR VER=\"1.0\"><PROCS></PROCS><PROGRAMS></PROGRAMS><RESOURCES></RESOURCES></ZQR>";
}

// Gives the root wrapper, created on demand and owned by the model; callers must not delete it.
// Each call also makes sure that it is attached to this model and to the present document element.
TRootDataObject *TZQRDataModel::Root() {
  if (!FRoot) {
    FRoot = std::make_unique<TRootDataObject>(this);
  } else if (FRoot->Model() != this) {
    // The model detaches every wrapper when the document is replaced. The
    // root wrapper is made anew in its own place, so pointers that callers
    // keep to it stay good and see the new document.
    TRootDataObject *root = FRoot.get();
    // Destroys the object but keeps its memory, so the new one gets the same address. Replacing
    // the unique_ptr's content instead would leave callers with dangling pointers.
    root->~TRootDataObject();
    try {
      new (root) TRootDataObject(this);
    } catch (...) {
      (void)FRoot.release(); // nothing left there to destroy
      throw;
    }
  }
  // Covers a wrapper just made as well as a document element that was exchanged while the wrapper
  // stayed attached.
  if (FRoot->Node() != DocumentElement()) FRoot->SetNode(DocumentElement());
  return FRoot.get();
}

// The base makes the document first, then the root is bound, and the handler runs last so that it
// can fill a ready document. The constructor comes through here too, before anyone could set
// OnNewDocument, so the first empty document is not announced.
void TZQRDataModel::DoNew() {
  TDataModel::DoNew();
  TRootDataObject *root = Root();
  if (OnNewDocument) OnNewDocument(this, root);
}

void TZQRDataModel::DoChange() {
  TDataModel::DoChange();
  // Called for its effect: it rebinds the wrapper at once, so pointers kept by callers don't wait
  // for the next Root() call.
  Root();
}

std::string TZQRDataModel::GetZQRCode() { return GenerateZQRCode(Root(), zqrAll); }
std::string TZQRDataModel::GetProgramsZQRCode() { return GenerateZQRCode(Root(), zqrPrograms); }
std::string TZQRDataModel::GetProcessesZQRCode() { return GenerateZQRCode(Root(), zqrProcesses); }
std::string TZQRDataModel::GetResourcesZQRCode() { return GenerateZQRCode(Root(), zqrResources); }

// Cleans and then writes, in that order. The clean-up works on the live document and not on a
// copy, so the derived attributes are gone from memory as well after a save and have to be
// computed again when needed.
void TZQRDataModel::Save() {
  TRootDataObject *root = Root();
  ZQRChecker().ClearAllDerivedAttributes(root);
  // Whatever the installed checker left behind, a file never holds them.
  for (pugi::xml_node proc = DocumentElement().child("PROCS").child("PROC"); proc;
       proc = proc.next_sibling("PROC"))
    RemoveDerivedAttributes(proc);
  TDataModel::Save();
}
