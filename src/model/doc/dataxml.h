// XML documents with whole-document undo snapshots.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "undotext.h"

// The header every loaded or saved document text starts with.
extern const char *const XMLHeader;

class EDataXMLError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A text that is not well-formed XML.
class EDataXMLParseError : public EDataXMLError {
public:
  using EDataXMLError::EDataXMLError;
};

// Ring of whole-document text snapshots, kept as shared pieces (TUndoText).
class TUndoXML {
public:
  explicit TUndoXML(int capacity = 128);

  void SetCapacity(int capacity);
  int Capacity() const { return static_cast<int>(FSlots.size()); }
  int WrapIndex(int index) const;

  void Push(std::string_view text);
  // Stores the present text (for redo) and returns the previous snapshot.
  std::string Undo(std::string_view present);
  std::string Redo();
  bool CanUndo() const { return FUndoCount > 0; }
  bool CanRedo() const { return FRedoCount > 0; }
  void Reset();
  // Forgets the steps redo could take.
  void DropRedo();
  // Takes back the last Push when nothing else happened to the ring since:
  // the ring is as it was before it. The pushed text goes to text when given.
  bool DropLast(std::string *text = nullptr);
  // Whether the text is the one the last Undo or Redo returned (what the
  // document held right after it).
  bool IsRestoredText(std::string_view text) const;
  // Whether the text is the one the last Push kept (DropLast still possible).
  bool IsLastPushed(std::string_view text) const;

  int LastStored() const { return FLastStored; }
  int Current() const { return FCurrent; }
  int Oldest() const { return FOldest; }
  // Bytes the kept texts take: every shared piece counted once.
  size_t MemoryUsage() const;

private:
  void Keep(int slot, std::string_view text);

  int FLastStored = 0;
  int FCurrent = 0;
  int FOldest = 0;
  // Exact counts of the steps undo and redo can take; the ring indices alone
  // cannot tell a single stored snapshot from none.
  int FUndoCount = 0;
  int FRedoCount = 0;
  std::vector<TUndoText> FSlots;
  TUndoPiecePool FPool;
  // What the last Push changed, so that DropLast can put it back.
  struct TBeforePush {
    bool Valid = false;
    int LastStored = 0, Current = 0, Oldest = 0, UndoCount = 0, RedoCount = 0;
    TUndoText Slot;
  } FBeforePush;
};

class TDataXML {
public:
  TDataXML();
  virtual ~TDataXML();
  TDataXML(const TDataXML &) = delete;
  TDataXML &operator=(const TDataXML &) = delete;

  // Virtual operations.
  virtual std::string GetDefaultXML();
  virtual void DoNew() {}
  virtual void DoRefresh() {}
  virtual void DoChange();
  virtual std::string GetZQRCode() { return {}; }
  virtual std::string GetProgramsZQRCode() { return {}; }
  virtual std::string GetProcessesZQRCode() { return {}; }
  virtual std::string GetResourcesZQRCode() { return {}; }
  // Writes the document to its file name; keeps the previous file as name + "~".
  // At every moment the file is the old or the new complete document.
  virtual void Save();

  void Close();
  void ClearParseError();
  std::string GetXML() const;
  // Loads a complete XML text; on a parse failure the flag and error text are
  // set and the present content stays. Returns whether it parsed.
  bool SetXML(const std::string &text);
  bool SetXMLText(const std::string &body);
  void New();
  // Reads the whole file first: an unreadable file throws EDataXMLError and a
  // text that does not parse returns false; either way the present document,
  // its file name and its undo ring stay as they were.
  bool LoadFromFile(const std::string &fileName);
  void SaveAs(const std::string &fileName);
  void Snapshot();
  // Undo and redo do nothing while an undo step is open. Redo never replaces
  // a document that changed since the undo or redo before it: such a change
  // drops the redo steps instead.
  bool Undo();
  bool Redo();
  bool CanUndo() const { return FUndo.CanUndo(); }
  bool CanRedo();
  void Refresh() { DoRefresh(); }
  bool GetModified() const;
  void SetModified(bool modified);
  // Advances with every change of the content, on any thread and notified or
  // not (an attribute written, an element added or removed, another document
  // loaded): a view compares it with what it last showed, an undo step with
  // what it began with. Derived writes (TDerivedWrites) leave it as it is.
  uint64_t ChangeCount() const { return FChangeCount.load(std::memory_order_relaxed); }

  bool ParseFailed() const { return FParseFailed; }
  const std::string &ErrorText() const { return FErrorText; }
  const std::string &FileName() const { return FFileName; }
  void SetFileName(const std::string &name) { FFileName = name; }
  TUndoXML &UndoRing() { return FUndo; }

  // Expires when the document is destroyed: a listener or step that may
  // outlive it checks it before touching it.
  std::weak_ptr<void> LifeToken() const { return FLife; }
  // Nesting depth of the open undo steps (TUndoStep).
  int StepDepth() const { return FStepDepth; }
  // The next keyed step starts a step of its own even with the same key.
  void EndStepMerging() { FMergeKey.clear(); }

  bool HasDocument() const { return FHasDoc; }
  pugi::xml_document &Doc() { return *FDoc; }
  const pugi::xml_document &Doc() const { return *FDoc; }
  pugi::xml_node DocumentElement() const { return FDoc->document_element(); }

  // Moves a removed element out of the tree into a hidden holding node, so
  // handles to it stay valid until the held nodes are released.
  void ParkNode(pugi::xml_node node);
  void ReleaseParkedNodes();

  std::function<void(TDataXML *sender)> OnChange;

  // Marks the document owning the node as modified (any thread).
  static void MarkModified(pugi::xml_node node);
  // Advances whenever a NAME attribute is written or elements appear or go
  // other than one by one through the model (a load, a paste, freed removed
  // elements), so that a cache of names can tell when to look again.
  static uint64_t NameEpoch();
  static void BumpNameEpoch();

  // While one lives on a thread, writes made on that thread are derived
  // data (box sizes fitted to their labels when a view is drawn): they are
  // saved with the document but are no change of it, neither one another
  // view must catch up with nor one that ends the redo steps.
  class TDerivedWrites {
  public:
    TDerivedWrites();
    ~TDerivedWrites();
    TDerivedWrites(const TDerivedWrites &) = delete;
    TDerivedWrites &operator=(const TDerivedWrites &) = delete;
  };

protected:
  // The file is readable by its owner only (it may hold a password).
  void SetPrivateFile(bool on) { FPrivateFile = on; }
  // Replaces the content with an already parsed document.
  void AdoptDocument(std::unique_ptr<pugi::xml_document> doc);

private:
  friend class TUndoStep;
  bool SetXMLParsed(const std::string &text, unsigned parseFlags);
  void RegisterDoc();
  void UnregisterDoc();
  void Changed() { FChangeCount.fetch_add(1, std::memory_order_relaxed); }

  std::shared_ptr<int> FLife = std::make_shared<int>(0);
  TUndoXML FUndo;
  std::atomic<uint64_t> FChangeCount{0};
  // The change count at which the redo steps were last known to be valid.
  uint64_t FRedoCheckedAt = 0;
  // Derived writes were made since the last undo or redo.
  std::atomic<bool> FDerivedSinceRestore{false};
  int FStepDepth = 0;
  // Counts the steps begun and the whole-document changes, so a keyed step
  // knows whether anything came between it and the step it would extend.
  uint64_t FStepSerial = 0;
  std::string FMergeKey;
  uint64_t FMergeSerial = 0;
  std::unique_ptr<pugi::xml_document> FDoc;
  bool FHasDoc = false;
  bool FParseFailed = false;
  std::string FErrorText;
  std::string FFileName;
  std::atomic<bool> FModified{false};
  // Length of the last serialised text: the next one gets its room at once
  // instead of growing a whole document step by step.
  mutable std::atomic<size_t> FLastXMLSize{0};
  pugi::xml_node FParking;
  bool FPrivateFile = false;
};

// One user gesture or command as one undo step: the outermost step of a
// document takes a snapshot before the gesture changes anything, nested steps
// take none, and a step that changed nothing leaves no undo step behind.
// Steps with the same key (an edit field typed into, the element it edits)
// that follow each other with no other step, undo or load between them make
// one undo step, so typing is undone as a whole, never a key at a time.
// Programmatic changes (loading, derived data, merged replies) take no step.
//
//   void TFrameX::DeleteClicked() {
//     TUndoStep step(Model());
//     ...change the model...
//   }
class TUndoStep {
public:
  enum TOption { Plain, Revertible, Kept };
  // Revertible: Rollback can put the document back as it was at the start
  // (dialogs cancelled), even inside an enclosing step. Kept: the step stays
  // in the ring even when it changed nothing (commands such as layouts that
  // have always been an undo step of their own).
  explicit TUndoStep(TDataXML *document, TOption option = Plain);
  TUndoStep(TDataXML *document, std::string key);
  ~TUndoStep();
  TUndoStep(const TUndoStep &) = delete;
  TUndoStep &operator=(const TUndoStep &) = delete;

  // Puts the document back as it was when the step began; an outermost step
  // then leaves no trace in the undo ring. Only for Revertible steps.
  void Rollback();
  // Whether this step took the snapshot (the outermost one that began a new
  // undo step).
  bool TookSnapshot() const { return FSnapshot; }

private:
  void Begin(TOption option);

  TDataXML *FDocument = nullptr;
  // A modal dialog inside the step may outlive the document.
  std::weak_ptr<void> FLife;
  std::string FKey;
  TOption FOption = Plain;
  bool FOutermost = false;
  bool FSnapshot = false;
  bool FRolledBack = false;
  uint64_t FBeginCount = 0;
  // The text at the start, for a Revertible step that took no snapshot.
  std::string FBeginText;
  bool FHasBeginText = false;
};

// Parses a complete text into a new document; throws EDataXMLParseError on failure.
std::unique_ptr<pugi::xml_document> ParseXMLText(const std::string &text);
std::string GetNodeXML(pugi::xml_node node);
// The same text given to writer as it is printed.
void PrintNodeXML(pugi::xml_node node, pugi::xml_writer &writer);
// Appends what is written to a text.
struct TXMLStringWriter : pugi::xml_writer {
  std::string &Out;
  explicit TXMLStringWriter(std::string &out) : Out(out) {}
  void write(const void *data, size_t size) override { Out.append(static_cast<const char *>(data), size); }
};
// Appends the element and the elements below it, children before their
// parents (without recursion, so deep documents cannot exhaust the stack).
void AppendElementsPostOrder(pugi::xml_node node, std::vector<pugi::xml_node> &out);
// Parses header + body and appends its document element as the last child of parent.
pugi::xml_node AppendXMLFragment(pugi::xml_node parent, const std::string &body);
std::string PrettyPrintXML(const std::string &text);
// Reads a whole file; throws EDataXMLError when it cannot.
std::string ReadFileText(const std::string &fileName);
// Text with every line feed written as CR LF (the stored files' line ends).
std::string ToCRLF(const std::string &text);

// Writes what pugixml prints to a file as ToCRLF would turn it (every CR, LF
// or CR LF as CR LF; a last line without one ends with CR LF), in large
// blocks, without holding the whole text.
class TCRLFFileWriter : public pugi::xml_writer {
public:
  explicit TCRLFFileWriter(std::FILE *file);
  void write(const void *data, size_t size) override;
  void Write(const std::string &text) { write(text.data(), text.size()); }
  // Ends the last line and writes what is buffered; false when any write failed.
  bool Finish();

private:
  void Put(const char *data, size_t size);
  void PutBreak();
  void Flush();

  std::FILE *FFile;
  std::vector<char> FBuffer;
  size_t FUsed = 0;
  bool FPendingCR = false;  // a CR whose LF may come with the next block
  bool FEndsWithBreak = false;
  bool FEmpty = true;
  bool FFailed = false;
};
