// Data-flow mappings of a process: which value each task input receives,
// where each task output is stored and which variables the process keeps on
// its whiteboard.
//
// When several bindings feed the same input of the same task (fan-in), every
// source stores its value into a whiteboard variable and the target reads it
// from there; every other binding is read from its source task directly.
//
// The texts go through eight virtual hooks. This class writes ZQR code; the
// Java data-flow compiler and the partner exporter write their languages from
// the same decisions by overriding the hooks.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/check/zqrchecker.h"
#include "model/doc/datamodel.h"

class TZQRBinding;

// The one order of every sorted name list of the generators: ASCII letter
// case ignored, ties broken by the exact bytes (so only equal texts are
// equivalent).
bool ZQRNameLess(const std::string &a, const std::string &b);

// Sorts the texts in that order and drops repeats.
void SortNamesUnique(std::vector<std::string> &names);

class TZQRGeneratorDFW {
public:
  TZQRGeneratorDFW();
  virtual ~TZQRGeneratorDFW();
  TZQRGeneratorDFW(const TZQRGeneratorDFW &) = delete;
  TZQRGeneratorDFW &operator=(const TZQRGeneratorDFW &) = delete;

  // Remembers the process (any wrapper of a PROC element) and its OID; none
  // forgets it. The wrapper is not kept: only its element.
  void SetProcess(TDataObject *process);
  // The same for a PROC element of the model; an empty node forgets it.
  void SetProcessNode(TDataModel *model, pugi::xml_node process);
  bool HasProcess() const { return static_cast<bool>(FProcess); }
  pugi::xml_node ProcessNode() const { return FProcess; }
  const std::string &ProcessOID() const { return FProcessOID; }
  TDataModel *Model() const { return FModel; }

  // Finds the fan-in groups of the process and returns its WHITEBOARD list.
  // Runs before the task lists of the same process.
  std::string GenWhiteboard();
  // The input mapping list of the task.
  std::string GenTaskInputs(TDataObject *task);
  std::string GenTaskInputs(pugi::xml_node task);
  // The STORE list of the task.
  std::string GenTaskStores(TDataObject *task);
  std::string GenTaskStores(pugi::xml_node task);
  // Mappings from the process's inputs straight to its outputs.
  std::string GenProcessStores();

  // List separator, ", " unless a subclass sets another.
  const std::string &Separator() const { return FSeparator; }
  void SetSeparator(const std::string &separator) { FSeparator = separator; }

  // When on, a binding's SRC and DEST are written from its resolution (as
  // TZQRBinding.UpdateEnds would) and left for the owner to clear. Off by
  // default: writing them marks the document as changed, and the ZQR code
  // does not need them.
  void SetFillEnds(bool on) { FFillEnds = on; }
  bool GetFillEnds() const { return FFillEnds; }

  // ---- queries over the bindings of the set process, for the generators

  // One BIND of the process's DATAFLOW, in document order.
  struct TBindInfo {
    pugi::xml_node Node;
    std::string OID;
    std::string SrcTID;
    std::string SrcPID;
    std::string DestTID;
    std::string DestPID;
    int Action = 0;
  };
  size_t BindingCount();
  const TBindInfo &Binding(size_t index);
  // Indices of the bindings into / out of the task with that OID, in
  // document order.
  const std::vector<size_t> &BindingsInto(const std::string &taskOID);
  const std::vector<size_t> &BindingsFrom(const std::string &taskOID);
  // Both ends of the binding as text (resolved once per process); false when
  // they do not resolve.
  bool Resolve(size_t index, TZQRBindingEnds &ends);
  // Index of the first binding into the task with ACTION 1, or -1. The
  // caller checks that the task's program or process exists.
  long FirstExplosiveInto(const std::string &taskOID);
  // The binding element wrapped for a hook (one reused wrapper).
  TZQRBinding *BindingObject(size_t index);

  // ---- text hooks, in slot order
  // Key of a binding's target: "task_parameter".
  virtual std::string KeyName(TZQRBinding *binding, const std::string &destTask, const std::string &destParam);
  // parameter = "constant"
  virtual std::string ConstInput(TZQRBinding *binding, const std::string &destParam);
  // a = b.c: the target parameter a reads c of task b (or of "WB").
  virtual std::string TaskInput(TZQRBinding *binding, const std::string &destTask, const std::string &a,
                                const std::string &b, const std::string &c);
  // parameter = WB.<the group's whiteboard variable>
  virtual std::string WhiteboardInput(TZQRBinding *binding, const std::string &destTask,
                                      const std::string &destParam);
  // a > c: source parameter a is stored into c (b is the target task or "WB").
  virtual std::string Store(TZQRBinding *binding, const std::string &srcTask, const std::string &a,
                            const std::string &b, const std::string &c);
  // source > <the group's whiteboard variable>
  virtual std::string WhiteboardStore(TZQRBinding *binding, const std::string &srcTask, const std::string &srcParam,
                                      const std::string &destTask, const std::string &destParam);
  virtual std::string QuoteName(const std::string &name);
  // source > destination, both of the process itself.
  virtual std::string ProcessStore(TZQRBinding *binding, const std::string &srcParam, const std::string &destParam);

protected:
  // The task whose lists are being built, and its OID.
  pugi::xml_node FTask;
  std::string FTaskOID;
  // The whiteboard variable of the binding a whiteboard hook is called for:
  // its fan-in group's, unique in the process (usually "task_parameter").
  const std::string &WhiteboardName() const { return FWBName; }

  // Result list of the last whiteboard or input list.
  std::vector<std::string> FNames;
  std::string FStoreText;
  bool FFirst = true;

private:
  std::string FWBName;
  struct TBindEntry {
    TBindInfo Info;
    bool Solved = false;
    bool Ok = false;
    TZQRBindingEnds Ends;
    bool Fanin = false; // member of a fan-in group
    std::string WBName; // its group's whiteboard variable (none when a process input feeds it)
  };

  void Invalidate();
  void EnsureIndex();
  TBindEntry &Entry(size_t index);
  bool ResolveEntry(size_t index);
  static std::string TargetTriple(const TZQRBindingEnds &ends);
  // The first process-input source recorded for the target triple, or null.
  const std::string *ProcFedSource(const std::string &triple) const;
  void AddStore(const std::string &item);
  std::string JoinNames();

  TDataModel *FModel = nullptr;
  pugi::xml_node FProcess;
  std::string FProcessOID;
  std::string FSeparator = ", ";
  bool FFillEnds = false;

  bool FIndexed = false;
  std::vector<TBindEntry> FBinds;
  std::unordered_map<std::string, std::vector<size_t>> FInto;
  std::unordered_map<std::string, std::vector<size_t>> FFrom;
  const std::vector<size_t> FNone{};

  // Whiteboard analysis of the last GenWhiteboard.
  std::unordered_map<std::string, std::string> FProcFedTargets; // triple -> source parameter

  std::unique_ptr<TZQRBinding> FHookBinding;
  std::unique_ptr<TZQRBinding> FSolveBinding;
};
