// Creates model elements with generated names and their required companions.
//
// The New... forms hand the caller a wrapper to free; the Add... forms free it
// themselves. A name given by the caller is kept as it is; a generated name
// skips names already taken in its scope (the document for processes,
// programs, hosts and groups; the process for tasks and views).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/base/utils.h"
#include "zqrmodel.h"

class TZQRProcess;
class TZQRProgram;
class TZQRActivity;
class TZQRSubProcess;
class TZQRBinding;
class TZQRBindingAction;
class TZQRView;
class TRefBoxObject;
class TArrowObject;
class TZQRHost;
class TZQRGroup;

class TZQRDataFactory {
public:
  TZQRDataFactory() = default;
  TZQRDataFactory(const TZQRDataFactory &) = delete;
  TZQRDataFactory &operator=(const TZQRDataFactory &) = delete;

  // ---- document level (root is the document element)
  std::unique_ptr<TZQRProcess> NewProcess(TDataObject *root, const std::string &name = std::string());
  std::unique_ptr<TZQRProgram> NewProgram(TDataObject *root, const std::string &name = std::string());
  std::unique_ptr<TZQRHost> NewHost(TDataObject *root, const std::string &name = std::string());
  std::unique_ptr<TZQRGroup> NewGroup(TDataObject *root, const std::string &name = std::string());

  // ---- tasks
  std::unique_ptr<TZQRActivity> NewActivity(TZQRProcess *process, const std::string &name = std::string(),
                                            const std::string &program = std::string());
  std::unique_ptr<TZQRActivity> NewActivityAt(TZQRProcess *process, const std::string &name, const TRPoint &point,
                                              const std::string &program = std::string());
  std::unique_ptr<TZQRActivity> CreateActivity(TZQRProcess *process, const std::string &name = std::string(),
                                               const std::string &program = std::string()) {
    return NewActivity(process, name, program);
  }
  void AddActivity(TZQRProcess *process, const std::string &name = std::string(),
                   const std::string &program = std::string());
  void AddActivityAt(TZQRProcess *process, const std::string &name, const TRPoint &point,
                     const std::string &program = std::string());

  std::unique_ptr<TZQRSubProcess> NewSubProcess(TZQRProcess *process, const std::string &name = std::string(),
                                                const std::string &processName = std::string());
  std::unique_ptr<TZQRSubProcess> NewSubProcessAt(TZQRProcess *process, const std::string &name,
                                                  const TRPoint &point,
                                                  const std::string &processName = std::string());
  std::unique_ptr<TZQRSubProcess> CreateSubProcess(TZQRProcess *process, const std::string &name = std::string(),
                                                   const std::string &processName = std::string()) {
    return NewSubProcess(process, name, processName);
  }
  void AddSubProcess(TZQRProcess *process, const std::string &name = std::string(),
                     const std::string &processName = std::string());
  void AddSubProcessAt(TZQRProcess *process, const std::string &name, const TRPoint &point,
                       const std::string &processName = std::string());

  // ---- views, boxes, arrows
  // None when the view refuses an arrow between the two boxes.
  std::unique_ptr<TArrowObject> NewArrow(TZQRView *view, const std::string &id1, const std::string &id2);
  void AddArrow(TZQRView *view, const std::string &id1, const std::string &id2);
  // An arrow standing for an existing binding of the view's process, from the
  // box of the binding's source to the box of its destination parameter, for
  // a view built from the bindings: the view's arrow rules and the search for
  // the binding are left out, so the caller gives boxes of the right kinds
  // and makes each pair of ends once.
  std::unique_ptr<TArrowObject> NewBindingArrow(TZQRView *view, const std::string &id1, const std::string &id2,
                                                pugi::xml_node binding);
  std::unique_ptr<TRefBoxObject> NewRefBox(TZQRView *view, const std::string &ref, int type);
  // The process's view of that name, found or created; no name gives "DataFlow/%d".
  std::unique_ptr<TZQRView> NewView(TZQRProcess *process, const std::string &name = std::string());
  void AddView(TZQRProcess *process, const std::string &name = std::string());

  // ---- data flow
  std::unique_ptr<TZQRConst> NewConst(TZQRProcess *process, const std::string &value);
  std::unique_ptr<TZQRBindingAction> NewBindingAction(TZQRProcess *process);
  // A binding between two ends as the data-flow view checker makes them.
  std::unique_ptr<TZQRBinding> NewBinding(TZQRProcess *process, const std::string &srcTID,
                                          const std::string &srcPID, const std::string &destTID,
                                          const std::string &destPID, int action = 0, int srcTyp = 0,
                                          int destTyp = 0);

  // ---- parameters and system interfaces
  // The parameter of that name in the owner's box ("INBOX"/"OUTBOX"), created
  // when missing; then TYPE and VALUE are written.
  std::unique_ptr<TZQRParameter> AddParam(TDataObject *owner, const std::string &box, const std::string &name,
                                          const std::string &type, const std::string &value);
  std::unique_ptr<TZQRParameter> AddSystemParam(TDataObject *owner, const std::string &box,
                                                const std::string &name) {
    return AddParam(owner, box, name, std::string(), std::string());
  }
  // The process's system interface with that OID, created when missing.
  std::unique_ptr<TZQRSystemInterface> GetSystemInterface(TZQRProcess *process, const std::string &oid);
  // "_P_", "_SP_" and "_A_" with their parameters.
  void CreateSystemInterfaces(TZQRProcess *process);

  // The counters' next values (for tests and diagnostics).
  int NextHost() const { return FHosts; }
  int NextGroup() const { return FGroups; }
  int NextProgram() const { return FPrograms; }
  int NextProcess() const { return FProcesses; }
  int NextActivity() const { return FActivities; }
  int NextSubProcess() const { return FSubProcesses; }
  int NextView() const { return FViews; }

private:
  std::unique_ptr<TZQRActivity> MakeActivity(TZQRProcess *process, const std::string &name,
                                             const std::string &program);
  std::unique_ptr<TZQRSubProcess> MakeSubProcess(TZQRProcess *process, const std::string &name,
                                                 const std::string &processName);

  // The names of one scope as last read, with what tells whether they still
  // hold: the scope's first and last element and the name epoch of the
  // document layer. Generated names then cost no scan of the scope.
  // Hashes of the names, in one open-addressed array. Two names with one
  // hash only make a free name look taken, and a taken name is skipped: a
  // generated name is never a duplicate.
  class THashSet {
  public:
    void Clear(size_t expected);
    void Insert(std::string_view name);
    bool Contains(std::string_view name) const;

  private:
    static uint64_t HashOf(std::string_view name);
    void Grow();
    std::vector<uint64_t> FSlots; // 0: free
    size_t FCount = 0;
  };
  struct TScopeNames {
    const void *First = nullptr;
    const void *Last = nullptr;
    uint64_t Epoch = 0;
    THashSet Names;
  };
  std::string FreeName(pugi::xml_node scope, int &counter, const std::function<std::string(int)> &pattern);
  // The factory put one element named name at the end of the scope.
  void NoteAppended(pugi::xml_node scope, const std::string &name, bool wasCurrent);
  bool ScopeCurrent(pugi::xml_node scope) const;
  // A document-level element of class T, tag in root's container, named name
  // or, for an empty name, stem and the first free number from counter.
  template <class T>
  std::unique_ptr<T> NewTopLevel(TDataObject *root, const std::string &name, const char *container, const char *tag,
                                 const char *stem, int &counter);
  std::unordered_map<const void *, TScopeNames> FScopes;

  int FHosts = 1;
  int FGroups = 1;
  int FPrograms = 1;
  int FProcesses = 1;
  int FActivities = 1;
  int FSubProcesses = 1;
  int FViews = 1;
};

// The program's factory.
TZQRDataFactory &ZQRDataFactory();
