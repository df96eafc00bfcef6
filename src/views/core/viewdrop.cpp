/*
 * Carries one dragged element from the moment a view takes it until its new reference box is
 * completed. Accept judges the element and stores its model, a weak life token and its OID instead
 * of a pointer; Dragged turns these back into an object, and Complete uses that object once and
 * forgets it. A drop therefore needs a successful Accept first, and a document closed in between
 * makes it end without a result.
 */
#include "views/core/viewdrop.h"

#include "model/check/zqrchecker_facade.h"
#include "model/doc/datamodel.h"
#include "model/doc/pastefresh.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"

namespace {

// Whether a top-level reference box of the view stands for the element.
bool ViewShows(TZQRView *view, const std::string &oid) {
  // Walks the direct RBOX children of BOXES; boxes nested inside another box are not looked at.
  for (pugi::xml_node b = view->Node().child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
    if (GetStrAttr(b, "REF") == oid) return true;
  return false;
}

std::string TagOf(const TDataObject *element) { return element ? element->Tag() : std::string(); }

}  // namespace

bool TViewDropTarget::Accept(TZQRView *view, TDataObject *element) {
  // Forgotten first, so that a refusal cannot leave an earlier element behind.
  Forget();
  if (!view || !view->Valid() || !element || !element->Valid()) return false;
  const std::string tag = TagOf(element);
  const std::string oid = element->GetOID();
  bool accepted = false;
  if (tag == "PROGRAM") {
    accepted = true;
  } else if (element->Model() != view->Model()) {
    // Tasks and processes only make sense in their own document.
    accepted = false;
  } else if (tag == "PROC") {
    accepted = view->IsControlFlow() || !ViewShows(view, oid);
  } else if (tag == "ACTIVITY" || tag == "SUBPROC") {
    auto process = view->GetProcess();
    auto task = As<TZQRTask>(element->NewReference());
    auto owner = task ? task->GetProcess() : nullptr;
    // Wrappers are separate objects, so two processes are the same when their nodes are.
    accepted = process && owner && owner->Node() == process->Node() && !ViewShows(view, oid);
  }
  if (accepted) {
    FModel = element->Model();
    // A weak token: it lets HasDragged notice a closed document before FModel is dereferenced.
    FLife = FModel->LifeToken();
    FOID = oid;
  }
  return accepted;
}

bool TViewDropTarget::HasDragged() const { return FModel && !FOID.empty() && !FLife.expired(); }

void TViewDropTarget::Forget() {
  FModel = nullptr;
  FLife.reset();
  FOID.clear();
}

std::unique_ptr<TDataObject> TViewDropTarget::Dragged() const {
  if (!HasDragged()) return nullptr;
  pugi::xml_node node = FModel->FindNodeByOID(FOID);
  return node ? FModel->ObjectForNode(node) : nullptr;
}

bool TViewDropTarget::Complete(TRefBoxObject *box) {
  // Resolved before Forget, which clears the OID and model the lookup needs.
  std::unique_ptr<TDataObject> dragged = Dragged();
  Forget();
  if (!dragged || !box || !box->Valid()) return false;
  auto view = box->GetView();
  auto process = view ? view->GetProcess() : nullptr;
  if (!process) return false;
  TDataModel *model = box->Model();
  const std::string tag = TagOf(dragged.get());

  std::unique_ptr<TZQRTask> task;
  if (tag == "ACTIVITY" || tag == "SUBPROC") {
    task = As<TZQRTask>(std::move(dragged));
  } else if (tag == "PROC") {
    auto dropped = As<TZQRProcess>(std::move(dragged));
    task = ZQRDataFactory().NewSubProcess(process.get(), std::string(), dropped->GetName());
  } else if (tag == "PROGRAM") {
    auto program = As<TZQRProgram>(std::move(dragged));
    const std::string name = program->GetName();
    const std::string oid = program->GetOID();
    // The program is the document's own only when one with its OID and its
    // NAME is there; else a copy comes in, with fresh OIDs when its own are
    // taken, and the new activity runs that copy.
    pugi::xml_node present = model->FindNodeByOID(oid);
    std::string programOID = oid;
    // A program with the same OID but another NAME counts as a different one and is copied.
    if (!present || std::string(present.name()) != "PROGRAM" || GetStrAttr(present, "NAME") != name) {
      auto root = As<TRootDataObject>(model->ObjectForNode(model->DocumentElement()));
      if (!root) return false;
      TClipboardXML clipboard;
      clipboard.Copy(program.get());
      pugi::xml_node pasted = PasteWithFreshOIDs(clipboard, root.get());
      if (!pasted) return false;
      // Pasting may have given new OIDs, so the copy is asked for its own.
      programOID = GetStrAttr(pasted, "OID");
    }
    auto activity = ZQRDataFactory().NewActivity(process.get(), std::string(), name);
    if (activity && activity->GetProgramID() != programOID) activity->SetStr("PROGRAMID", programOID);
    task = std::move(activity);
  }
  if (!task || !task->Valid()) return false;
  box->SetRef(task->GetOID());
  // Both kinds dropped as PROC or SUBPROC end up as a SUBPROC task here.
  box->SetBoxType(task->Tag() == "SUBPROC" ? bkSubProcess : bkActivity);
  if (view->IsDataFlow() && task->GetReference()) ZQRCheckerFacade().ShowAllParamBoxes(box);
  return true;
}
