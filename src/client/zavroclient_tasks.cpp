/*
 * Walks a server's templates, their instances and its hosts through a session that merges each
 * reply into the task's own model, reporting progress along the way. Both the download and the
 * deletion loops follow one pattern: send a request, find the affected node again from the
 * document root, copy the ids out, then send the requests for those ids. The running total and
 * count are shared by both, and grow as the walk discovers more work. A deletion starts from a
 * newly fetched list, not from an earlier download.
 */
#include "zavroclient_tasks.h"

#include <vector>

#include "model/base/dbg.h"
#include "model/settings/options_data.h"

namespace {

void LogServerError(TJobClient &, int code, const std::string &text) {
  Dbg().Log("Server Error: " + std::to_string(code) + " - " + text);
}

// Values of one attribute of the children of a container, read before the
// requests that replace parts of the document.
std::vector<std::pair<std::string, std::string>> Children(pugi::xml_node container, const char *tag,
                                                          const char *key, const char *label) {
  // Copies strings rather than keeping nodes, since a pugi node or value pointer dangles once a
  // later request replaces that part of the tree.
  std::vector<std::pair<std::string, std::string>> out;
  for (pugi::xml_node n : container.children(tag))
    out.emplace_back(n.attribute(key).value(), n.attribute(label).value());
  return out;
}

// Counts elements of any tag, leaving out text and comments; a null container gives 0.
int CountChildren(pugi::xml_node container) {
  int n = 0;
  for (pugi::xml_node c = container.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) ++n;
  return n;
}

// Searches from the root at each call, so the result is valid after a merge; an unknown id gives a
// null node, whose children read as empty.
pugi::xml_node TemplateNode(TZQRLiveDataModel &model, const std::string &poid) {
  return model.DocumentElement().child("PROCS").find_child_by_attribute("PROCESS", "POID", poid.c_str());
}

}  // namespace

// ---------------------------------------------------------------- TZavroClientWaiter

TZavroClientWaiter::TZavroClientWaiter()
    : FModel(std::make_unique<TZQRLiveDataModel>()), FSession(std::make_unique<TZavroClient>(true)) {
  FSession->LiveModel = FModel.get();
  FSession->OnError = [](TJobClient &, int, const std::string &) {};
}

TZavroClientWaiter::~TZavroClientWaiter() {
  // The session holds a raw pointer to the model, so it goes first.
  FSession.reset();
  FModel.reset();
}

// ---------------------------------------------------------------- TZavroClientDownLoader

TZavroClientDownLoader::TZavroClientDownLoader()
    : LoginUser(KVCDefaultUser), FModel(std::make_unique<TZQRLiveDataModel>()),
      FSession(std::make_unique<TZavroClient>(true)) {
  Dbg().LogTimed("Create");
  FSession->LiveModel = FModel.get();
  FSession->OnError = LogServerError;
}

TZavroClientDownLoader::~TZavroClientDownLoader() {
  Dbg().LogTimed("Destroy");
  FSession.reset();
  FModel.reset();
}

void TZavroClientDownLoader::SetServer(const std::string &host) { FSession->Host = host; }

void TZavroClientDownLoader::SetTotal(int n, const std::string &text) {
  if (n == 0) {
    FTotal = 0;
    FCount = 0;
  } else if (n > 0) {
    FTotal += n;
  }
  // Only the label hears of a new total here; the bar gets it with the next Step.
  if (OnProgressText) OnProgressText(*this, text);
}

void TZavroClientDownLoader::Step() {
  ++FCount;
  if (OnProgress) OnProgress(*this, FCount, FTotal);
}

std::string TZavroClientDownLoader::GetXML() const { return FModel->GetXML(); }

void TZavroClientDownLoader::DownloadAll() {
  FSession->Login(LoginUser, LoginPassword);
  Download();
}

void TZavroClientDownLoader::Download() {
  FModel->New();
  SetTotal(0);
  FSession->GetTemplates("NAME");
  pugi::xml_node procs = FModel->DocumentElement().child("PROCS");
  SetTotal(CountChildren(procs));
  // Each request replaces parts of the document, so the ids are read first.
  for (const auto &[poid, name] : Children(procs, "PROCESS", "POID", "NAME")) {
    FSession->GetQVLTemplate(poid, 15);
    FSession->GetInstanceList(poid, 3);
    pugi::xml_node instances = TemplateNode(*FModel, poid).child("INSTANCES");
    // The total grows during the walk: with 2 templates, the first holding 3 instances, it goes
    // from 2 to 5 before the first Step reports 1 of 5.
    SetTotal(CountChildren(instances), name);
    Step();
    for (const auto &[ioid, unused] : Children(instances, "INSTANCE", "IOID", "TOID")) {
      (void)unused;
      FSession->GetInstanceDump(poid, ioid);
      // Looked up again because the dump just merged may have replaced the instance's node.
      pugi::xml_node inst = TemplateNode(*FModel, poid).child("INSTANCES").find_child_by_attribute("INSTANCE", "IOID",
                                                                                                   ioid.c_str());
      SetTotal(CountChildren(inst.child("TASKS")), poid + "." + inst.attribute("TOID").value() + "." + ioid);
      Step();
    }
  }
  FSession->GetResources("any", "NAME");
  pugi::xml_node resources = FModel->DocumentElement().child("RESOURCES");
  SetTotal(CountChildren(resources));
  for (const auto &[oid, name] : Children(resources, "HOST", "OID", "NAME")) {
    FSession->GetResourceLog(oid);
    // The hosts were all added to the total above, so this changes the label only.
    SetTotal(-1, name);
    Step();
  }
}

// ---------------------------------------------------------------- TZavroClientDeleter

void TZavroClientDeleter::DeleteInstances(const std::string &poid) {
  FModel->New();
  SetTotal(0);
  FSession->GetTemplates("NAME");
  FSession->GetInstanceList(poid, 3);
  pugi::xml_node tmpl = TemplateNode(*FModel, poid);
  if (!tmpl) return;
  pugi::xml_node instances = tmpl.child("INSTANCES");
  SetTotal(CountChildren(instances), "Deleting instances of " + std::string(tmpl.attribute("NAME").value()));
  for (const auto &[ioid, unused] : Children(instances, "INSTANCE", "IOID", "TOID")) {
    (void)unused;
    // Counted before the check below, so skipped instances move the bar too.
    Step();
    SetTotal(-1, poid + "." + ioid);
    // Tests the result left by earlier requests, for the first instance the listing above. A
    // skipped pass sends no request from this loop.
    if (FSession->LastResult != 0) {
      Dbg().Log("[ZavroClientDeleter] Skipped " + poid + "." + ioid);
      continue;
    }
    FSession->DeleteInstance(poid, ioid);
  }
}
