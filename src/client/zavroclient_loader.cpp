/*
 * Turns processes or resources into code through the generator and sends them over a borrowed
 * session, one request per process or one for all resources. A load first refuses to overlap a
 * running batch, then checks the content, and only then calls Begin, which swaps the session's
 * continuations for counting ones. Every expected item must end in exactly one StepDone, from a
 * reply or from the loader itself; the last one runs Finish, which gives the continuations back
 * and clears the private model.
 */
#include "zavroclient_loader.h"

#include <filesystem>

#include "model/base/dbg.h"
#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_validate.h"
#include "model/zqr/zqrprocess.h"

// ---------------------------------------------------------------- TZavroClientAbstractLoader

TZavroClientAbstractLoader::TZavroClientAbstractLoader(TZavroClient *session)
    : FSession(session), FAlive(std::make_shared<TZavroClientAbstractLoader *>(this)) {}

// The reset comes first, so a handler that still holds the weak pointer can no longer reach this
// object. Without a running batch the session already has its own continuations back and is left
// alone.
TZavroClientAbstractLoader::~TZavroClientAbstractLoader() {
  FAlive.reset();
  if (IsLoading() && FSession) {
    FSession->OnSuccess = FSavedSuccess;
    FSession->OnError = FSavedError;
  }
}

TZavroClientAbstractLoader *
TZavroClientAbstractLoader::Current(const std::weak_ptr<TZavroClientAbstractLoader *> &alive, uint64_t batch) {
  auto self = alive.lock();
  if (!self) return nullptr;
  TZavroClientAbstractLoader *loader = *self;
  // Finish raises the number as well as Begin: batch 1 leaves it at 2 and the next batch gets 3,
  // so a late reply carrying 1 matches neither.
  if (batch != loader->FBatch || !loader->IsLoading()) {
    Dbg().Log("Load reply of an earlier batch ignored");
    return nullptr;
  }
  return loader;
}

// Must not run during a batch, as it would save the loader's own handlers as the session's. The
// handlers hold a weak pointer and the batch number instead of this, because a reply may outlive
// the loader.
void TZavroClientAbstractLoader::Begin(int expected) {
  FSavedSuccess = FSession->OnSuccess;
  FSavedError = FSession->OnError;
  const uint64_t batch = ++FBatch;
  std::weak_ptr<TZavroClientAbstractLoader *> alive = FAlive;
  FSession->OnSuccess = [alive, batch](TJobClient &, const std::string &) {
    TZavroClientAbstractLoader *l = Current(alive, batch);
    if (!l) return;
    Dbg().Log("Load Done " + std::to_string(l->FReceived) + "/" + std::to_string(l->FExpected));
    l->StepDone();
  };
  // A failed request counts like a successful one; otherwise one error would keep the batch open
  // forever.
  FSession->OnError = [alive, batch](TJobClient &, int code, const std::string &text) {
    TZavroClientAbstractLoader *l = Current(alive, batch);
    if (!l) return;
    Dbg().Log("Load Error " + std::to_string(l->FReceived) + "/" + std::to_string(l->FExpected));
    Dbg().Log("Code " + std::to_string(code) + " - " + text);
    l->StepDone();
  };
  FExpected = expected > 0 ? expected : 0;
  FReceived = 0;
  // Nothing to wait for: the batch is over before it began.
  if (FExpected == 0) Finish();
}

void TZavroClientAbstractLoader::StepDone() {
  if (!IsLoading()) return;
  // With three expected, the third reply reports progress 3 of 3 before the batch ends.
  ++FReceived;
  if (OnLoadProgress) OnLoadProgress(*this, FReceived, FExpected);
  if (FReceived >= FExpected) Finish();
}

// OnLoadDone comes last, when IsLoading is already false and the session has its own continuations
// again.
void TZavroClientAbstractLoader::Finish() {
  FExpected = 0;
  ++FBatch;  // later replies belong to no batch
  FSession->OnSuccess = FSavedSuccess;
  FSession->OnError = FSavedError;
  FSavedSuccess = nullptr;
  FSavedError = nullptr;
  ClearModel();
  if (OnLoadDone) OnLoadDone(*this);
}

void TZavroClientAbstractLoader::ClearModel() {
  // The last reply can arrive inside the sending call, while the caller still loops over the
  // model's elements; the clearing is then left to the end of the walk.
  if (FWalking > 0) {
    FClearPending = true;
    return;
  }
  FClearPending = false;
  FModel.New();
}

// ---------------------------------------------------------------- TZavroClientLoader

namespace {

// Marks a walk over the private model, so the end of the batch does not
// free the elements being walked.
struct TWalk {
  int &Count;
  std::function<void()> AtEnd;
  explicit TWalk(int &count, std::function<void()> atEnd) : Count(count), AtEnd(std::move(atEnd)) { ++Count; }
  // Runs on every way out of the load, early returns and exceptions included; only the outermost
  // walk triggers the pending clearing.
  ~TWalk() {
    if (--Count == 0) AtEnd();
  }
};

}  // namespace

TZavroClientLoader::TZavroClientLoader(TZavroClient *session) : TZavroClientAbstractLoader(session), FGenerator(1) {
  FGenerator.SetUniqueNames(true);
}

bool TZavroClientLoader::Refused(const std::string &what) const {
  if (!IsLoading()) return false;
  Dbg().Log("Load of " + what + " ignored: a load is running");
  return true;
}

bool TZavroClientLoader::ReadFile(const std::string &fileName) {
  // Comes before the model is touched, since reading a file replaces what a running batch may
  // still use.
  if (Refused(fileName)) return false;
  std::string error;
  std::error_code ec;
  try {
    if (std::filesystem::is_directory(fileName, ec))  // opens like a file, with a meaningless size
      error = "Cannot read file \"" + fileName + "\" (a folder)";
    else if (!FModel.LoadFromFile(fileName))
      error = FModel.ErrorText();
  } catch (const std::exception &e) {
    // A missing or unreadable file is a refusal like a file that does not parse.
    error = e.what();
  }
  if (!error.empty()) {
    Dbg().Log("Cannot load " + fileName + ": " + error);
    return false;
  }
  FFileName = fileName;
  return true;
}

bool TZavroClientLoader::LoadFile(const std::string &fileName) {
  return ReadFile(fileName) && LoadRoot(FModel.Root());
}

// An empty fault also wipes the text of an earlier refusal, so a load that passes the check starts
// with a clean ErrorText.
bool TZavroClientLoader::RefuseContent(const std::string &fault) {
  FError = fault;
  if (fault.empty()) return false;
  Dbg().Log("Load refused: " + fault);
  return true;
}

bool TZavroClientLoader::LoadRoot(TRootDataObject *root) {
  if (Refused("processes")) return false;
  if (!root) return false;
  // Nothing goes when one process would go broken.
  std::string fault;
  for (pugi::xml_node p = root->Node().child("PROCS").child("PROC"); p && fault.empty(); p = p.next_sibling("PROC"))
    fault = ZQRProcessTextFault(root->Model(), p);
  if (RefuseContent(fault)) return false;
  FResources = false;
  FGenerator.SetRoot(root);
  TWalk walk(FWalking, [this] {
    if (FClearPending) ClearModel();
  });
  const int count = root->ChildCount("PROCS");
  // Must precede the first request, since a reply may come before the sending call returns. With
  // three children of which one is not a process, two requests and one direct step make up the
  // three.
  Begin(count);
  for (int i = 0; i < count; ++i) {
    auto process = As<TZQRProcess>(root->GetChildByIndex("PROCS", i));
    if (process) {
      LoadProcess(process.get());
    } else if (IsLoading()) {
      StepDone();  // not a process: nothing to wait for
    }
  }
  // True means the batch was started, not that the server accepted each process; errors of single
  // requests only reach the log.
  return true;
}

bool TZavroClientLoader::LoadSingleProcess(TZQRProcess *process) {
  if (Refused("a process")) return false;
  if (!process) return false;
  if (RefuseContent(ZQRProcessTextFault(process->Model(), process->Node()))) return false;
  FResources = false;
  TWalk walk(FWalking, [this] {
    if (FClearPending) ClearModel();
  });
  Begin(1);
  LoadProcess(process);
  return true;
}

// Leads to exactly one request or one direct StepDone, which keeps the batch's count right.
void TZavroClientLoader::LoadProcess(TZQRProcess *process) {
  FGenerator.SetLevel(Mode == 1 ? 1 : 2);
  const std::string name = process->GetName();
  Dbg().Log("Loading Process " + name);
  // Has to come before the XML and the code are produced, so that both carry the newly derived
  // conditions.
  if (Mode != 1) ZQRCheckerFacade().UpdateTaskConditions(process);
  Dbg().Log("CFW Activators.");
  const std::string qvl = process->GetXML();
  Dbg().Log("QVL - Process.");
  const std::string processCode = FGenerator.GenerateProcess(process);
  Dbg().Log("ZQR - Process.");
  const std::string programsCode = FGenerator.GenerateProcessPrograms(process);
  Dbg().Log("ZQR - Programs.");
  if (!FGenerator.ErrorText().empty()) {
    // Checked before the batch began; the generator refuses all the same.
    RefuseContent(FGenerator.ErrorText());
    StepDone();
    return;
  }
  if (processCode.empty() && programsCode.empty()) {
    // Nothing to send; its reply would never come.
    Dbg().Log("Nothing to load for process " + name);
    StepDone();
    return;
  }
  FSession->LoadProcessTemplate(processCode, qvl, programsCode);
}

bool TZavroClientLoader::LoadResourcesFile(const std::string &fileName) {
  return ReadFile(fileName) && LoadResources(FModel.Root());
}

bool TZavroClientLoader::LoadResources(TRootDataObject *root) {
  if (Refused("resources")) return false;
  if (!root) return false;
  TWalk walk(FWalking, [this] {
    if (FClearPending) ClearModel();
  });
  FGenerator.SetRoot(root);
  FGenerator.SetSection(3);
  const std::string code = FGenerator.GenerateAll();
  // Put back before the error check, so that a refusal cannot leave the section set for a later
  // process load.
  FGenerator.SetSection(0);
  if (RefuseContent(FGenerator.ErrorText())) return false;
  Begin(1);
  // Set before the empty-code step and before the request, so that OnLoadDone already sees
  // LoadingResources as true.
  FResources = true;
  if (code.empty()) {
    StepDone();
    return true;
  }
  // The batch ends with the reply.
  FSession->LoadResources(code);
  return true;
}
