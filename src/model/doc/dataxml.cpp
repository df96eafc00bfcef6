/*
 * Keeps an XML document as a pugixml tree, loads and saves it, and gives it undo by whole-document
 * text snapshots. New content is parsed first, then AdoptDocument swaps the tree, registers its
 * root and advances the change count. An outermost TUndoStep pushes the printed text into the
 * TUndoXML ring before an edit; Undo and Redo parse a ring text into a fresh tree, so node handles
 * taken earlier die with the old one. Steps and redo checks compare the change count to see
 * whether content moved, and writes on bare nodes reach it through MarkModified.
 */
#include "dataxml.h"

#include "model/base/safefile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

const char *const XMLHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

namespace {

// Which TDataXML owns which DOM, so attribute setters on bare nodes can mark
// their document modified.
std::shared_mutex gDocsLock;
std::unordered_map<const void *, TDataXML *> gDocs;

// The holder is appended as a second top-level node after the document element, so
// document_element() still finds the real root. GetXML and Save print that root alone, which keeps
// parked elements out of the text.
const char *const ParkingTag = "__parked__";

constexpr unsigned ParseFlags = pugi::parse_default;
// Snapshots are our own serialised texts: read back as written, so a line
// break stored as CR LF inside a text survives undo and redo.
constexpr unsigned SnapshotParseFlags = pugi::parse_default & ~pugi::parse_eol;
constexpr unsigned PrintFlags = pugi::format_raw | pugi::format_no_declaration;

} // namespace

// ---------------------------------------------------------------- TUndoXML

TUndoXML::TUndoXML(int capacity) { FSlots.resize(capacity > 10 ? capacity : 128); }

// A capacity of 10 or less keeps the present ring size, but the stored steps are dropped either
// way. Old indices could otherwise point past the end of a smaller ring.
void TUndoXML::SetCapacity(int capacity) {
  if (capacity > 10) {
    FSlots.clear();
    FSlots.resize(static_cast<size_t>(capacity));
  }
  Reset();
}

// Handles an index one step outside the ring, not a general modulo: with 128 slots, -1 becomes 127
// and 128 becomes 0.
int TUndoXML::WrapIndex(int index) const {
  if (index < 0) return Capacity() - 1;
  if (index >= Capacity()) return 0;
  return index;
}

void TUndoXML::Keep(int slot, std::string_view text) { FSlots[slot].Assign(text, FPool); }

// Stores the text in the current slot and moves on, so FCurrent names the slot the next text will
// take. The indices, the counts and the overwritten slot go to FBeforePush first, which lets
// DropLast bring back redo steps as well as undo steps.
void TUndoXML::Push(std::string_view text) {
  FBeforePush.Valid = true;
  FBeforePush.LastStored = FLastStored;
  FBeforePush.Current = FCurrent;
  FBeforePush.Oldest = FOldest;
  FBeforePush.UndoCount = FUndoCount;
  FBeforePush.RedoCount = FRedoCount;
  FBeforePush.Slot = std::move(FSlots[FCurrent]);
  FLastStored = FCurrent;
  Keep(FCurrent, text);
  FCurrent = WrapIndex(FCurrent + 1);
  if (FCurrent == FOldest) FOldest = WrapIndex(FCurrent + 1);
  // One slot stays free for the present text that Undo stores. With 128 slots, the 128th push
  // fills slot 127, wraps FCurrent to 0 and moves FOldest to 1, leaving slots 1 to 127, so 127
  // steps.
  FUndoCount = std::min(FUndoCount + 1, Capacity() - 1);
  FRedoCount = 0;
}

// Works once per Push: Valid goes false here, and Undo, Redo, DropRedo and Reset clear the saved
// state too.
bool TUndoXML::DropLast(std::string *text) {
  if (!FBeforePush.Valid) return false;
  FBeforePush.Valid = false;
  // The pushed text has to be read before the next line puts the slot's earlier content back over
  // it.
  if (text) *text = FSlots[FBeforePush.Current].Text();
  FSlots[FBeforePush.Current] = std::move(FBeforePush.Slot);
  FBeforePush.Slot.Clear();
  FLastStored = FBeforePush.LastStored;
  FCurrent = FBeforePush.Current;
  FOldest = FBeforePush.Oldest;
  FUndoCount = FBeforePush.UndoCount;
  FRedoCount = FBeforePush.RedoCount;
  return true;
}

// The caller checks CanUndo first. Example: Push(A) fills slot 0 and sets FCurrent to 1; Undo(B)
// keeps B in slot 1, steps back to 0 and returns A, with one redo step that leads to B.
std::string TUndoXML::Undo(std::string_view present) {
  FBeforePush = TBeforePush();
  Keep(FCurrent, present);
  FCurrent = WrapIndex(FCurrent - 1);
  if (FUndoCount > 0) --FUndoCount;
  ++FRedoCount;
  return FSlots[FCurrent].Text();
}

// Needs no present text: the slot being left already holds what the last Undo or Redo returned,
// and TDataXML::Redo checks the document against it beforehand. The caller checks CanRedo first.
std::string TUndoXML::Redo() {
  FBeforePush = TBeforePush();
  FCurrent = WrapIndex(FCurrent + 1);
  if (FRedoCount > 0) --FRedoCount;
  ++FUndoCount;
  return FSlots[FCurrent].Text();
}

// The current slot holds the restored text just until the next Push, which moves FCurrent on but
// also zeroes the redo count. Ask CanRedo before relying on the answer.
bool TUndoXML::IsRestoredText(std::string_view text) const { return FSlots[FCurrent].Equals(text); }

bool TUndoXML::IsLastPushed(std::string_view text) const {
  return FBeforePush.Valid && FSlots[FBeforePush.Current].Equals(text);
}

void TUndoXML::DropRedo() {
  FBeforePush = TBeforePush();
  FRedoCount = 0;
}

// The slots must be cleared before the sweep, because their texts still hold the shared pieces
// until then.
void TUndoXML::Reset() {
  FBeforePush = TBeforePush();
  FLastStored = FCurrent = FOldest = 0;
  FUndoCount = FRedoCount = 0;
  // Texts no step can reach any more give their room back.
  for (TUndoText &slot : FSlots) slot.Clear();
  FPool.Sweep();
}

// An estimate: pieces are told apart by address, so one shared by several snapshots adds its
// characters once. The slot saved for DropLast counts too, since it keeps its pieces alive.
size_t TUndoXML::MemoryUsage() const {
  size_t bytes = FSlots.capacity() * sizeof(TUndoText);
  std::unordered_set<const std::string *> counted;
  auto count = [&](const TUndoText &text) {
    bytes += text.Pieces().capacity() * sizeof(TUndoText::TPiece);
    for (const TUndoText::TPiece &piece : text.Pieces())
      if (counted.insert(piece.Text.get()).second)
        // The string and its shared count live in one block beside the characters.
        bytes += piece.Text->capacity() + 1 + sizeof(std::string) + 2 * sizeof(long);
  };
  for (const TUndoText &slot : FSlots) count(slot);
  count(FBeforePush.Slot);
  bytes += FPool.Count() * (sizeof(uint64_t) + sizeof(std::weak_ptr<const std::string>) + 2 * sizeof(void *));
  return bytes;
}

// ---------------------------------------------------------------- TDataXML

TDataXML::TDataXML() : FDoc(std::make_unique<pugi::xml_document>()) { RegisterDoc(); }

// Runs before the members are destroyed, so FDoc can still supply the map key. The exclusive lock
// also waits for a MarkModified on another thread that has already found this object.
TDataXML::~TDataXML() { UnregisterDoc(); }

void TDataXML::RegisterDoc() {
  std::unique_lock<std::shared_mutex> guard(gDocsLock);
  gDocs[FDoc->internal_object()] = this;
}

void TDataXML::UnregisterDoc() {
  BumpNameEpoch();
  std::unique_lock<std::shared_mutex> guard(gDocsLock);
  gDocs.erase(FDoc->internal_object());
}

namespace {
// One counter for the whole process, not one per document: a cache sees it advance when some other
// document is loaded or destroyed as well.
std::atomic<uint64_t> gNameEpoch{0};
} // namespace

uint64_t TDataXML::NameEpoch() { return gNameEpoch.load(std::memory_order_relaxed); }

void TDataXML::BumpNameEpoch() { gNameEpoch.fetch_add(1, std::memory_order_relaxed); }

namespace {
// A counter rather than a flag, so nested TDerivedWrites objects work: writes count as real again
// when the outermost one ends.
thread_local int gDerivedWrites = 0;
} // namespace

TDataXML::TDerivedWrites::TDerivedWrites() { ++gDerivedWrites; }
TDataXML::TDerivedWrites::~TDerivedWrites() { --gDerivedWrites; }

// Finds the owner by the root pointer of the node's tree; nodes of an unregistered tree, such as a
// temporary one, are ignored. The shared lock is held through the writes to the owner, so it
// cannot be destroyed in between. OnChange is not called from here.
void TDataXML::MarkModified(pugi::xml_node node) {
  if (!node) return;
  const void *root = node.root().internal_object();
  std::shared_lock<std::shared_mutex> guard(gDocsLock);
  auto it = gDocs.find(root);
  if (it == gDocs.end()) return;
  TDataXML *doc = it->second;
  doc->FModified.store(true, std::memory_order_relaxed);
  // A derived write still sets FModified, so it asks to be saved, but it leaves the change count
  // alone. The separate flag tells Redo that the text may differ for this reason.
  if (gDerivedWrites == 0)
    doc->Changed();
  else
    doc->FDerivedSinceRestore.store(true, std::memory_order_relaxed);
}

std::string TDataXML::GetDefaultXML() { return "<ZQR></ZQR>"; }

void TDataXML::DoChange() {
  if (OnChange) OnChange(this);
}

void TDataXML::Close() {
  ClearParseError();
  // The content stays until a new one replaces it: wrappers may still hold nodes.
  FHasDoc = false;
}

void TDataXML::ClearParseError() {
  FParseFailed = false;
  FErrorText.clear();
}

std::string TDataXML::GetXML() const {
  std::string out;
  size_t hint = FLastXMLSize.load(std::memory_order_relaxed);
  // Leaves about 6 percent of growth room: after a text of 1,600,000 bytes the next one reserves
  // 1,700,064.
  out.reserve(hint + hint / 16 + 64);
  out = XMLHeader;
  pugi::xml_node root = FDoc->document_element();
  if (root) {
    TXMLStringWriter writer(out);
    root.print(writer, "", PrintFlags);
  }
  FLastXMLSize.store(out.size(), std::memory_order_relaxed);
  return out;
}

namespace {
std::unique_ptr<pugi::xml_document> ParseXMLTextWith(const std::string &text, unsigned flags) {
  auto doc = std::make_unique<pugi::xml_document>();
  pugi::xml_parse_result result = doc->load_buffer(text.data(), text.size(), flags);
  if (!result) {
    throw EDataXMLParseError(std::string(result.description()) + " at offset " + std::to_string(result.offset));
  }
  if (!doc->document_element()) throw EDataXMLParseError("No document element");
  return doc;
}
} // namespace

std::unique_ptr<pugi::xml_document> ParseXMLText(const std::string &text) {
  return ParseXMLTextWith(text, ParseFlags);
}

// The order matters: the old root must leave the map while FDoc still points to it, and the new
// one is registered after the swap. The parking handle is reset because its node died with the old
// tree.
void TDataXML::AdoptDocument(std::unique_ptr<pugi::xml_document> doc) {
  UnregisterDoc();
  FDoc = std::move(doc);
  FParking = pugi::xml_node();
  FHasDoc = true;
  RegisterDoc();
  Changed();
  FDerivedSinceRestore = false;
  // A whole new content: typing goes on in a step of its own.
  ++FStepSerial;
}

bool TDataXML::SetXML(const std::string &text) { return SetXMLParsed(text, ParseFlags); }

// Parses before touching the document, so a failure sets the error state and returns with the old
// tree, its handles and the change count intact.
bool TDataXML::SetXMLParsed(const std::string &text, unsigned parseFlags) {
  ClearParseError();
  std::unique_ptr<pugi::xml_document> doc;
  try {
    doc = ParseXMLTextWith(text, parseFlags);
  } catch (const EDataXMLError &e) {
    FParseFailed = true;
    FErrorText = e.what();
    return false;
  }
  AdoptDocument(std::move(doc));
  FModified = true;
  DoChange();
  return true;
}

bool TDataXML::SetXMLText(const std::string &body) { return SetXML(XMLHeader + body); }

void TDataXML::New() {
  Close();
  FUndo.Reset();
  FFileName.clear();
  std::string text = XMLHeader + GetDefaultXML();
  AdoptDocument(ParseXMLText(text));
  // Cleared before DoNew runs, so content an override writes there through MarkModified leaves the
  // new document modified.
  FModified = false;
  DoNew();
}

std::string ReadFileText(const std::string &fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EDataXMLError("Cannot open file \"" + fileName + "\"");
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) throw EDataXMLError("Cannot read file \"" + fileName + "\"");
  return buf.str();
}

namespace {
// Reads the file straight into a buffer the parser takes over and parses in
// place, so a large document is held once, not three times, while it loads.
std::unique_ptr<pugi::xml_document> ParseXMLFile(const std::string &fileName) {
  // A folder opens like a file here and reports an endless size.
  std::error_code dirEc;
  if (std::filesystem::is_directory(fileName, dirEc)) throw EDataXMLError("Cannot open file \"" + fileName + "\"");
  FILE *f = std::fopen(fileName.c_str(), "rb");
  if (!f) throw EDataXMLError("Cannot open file \"" + fileName + "\"");
  std::unique_ptr<FILE, int (*)(FILE *)> closer(f, std::fclose);
  // Only a regular file has a size to read: a folder opens, but its size is
  // no byte count (and allocating it fails or exhausts memory).
  struct stat info {};
  if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<unsigned long long>(info.st_size) >= std::numeric_limits<size_t>::max() / 2)
    throw EDataXMLError("Cannot read file \"" + fileName + "\"");
  const long long size = info.st_size;
  // The buffer comes from pugixml's own allocator because load_buffer_inplace_own takes it over
  // and frees it later. An empty file still asks for one byte, as a zero-size allocation may
  // return null and look like a lack of memory.
  void *buffer = pugi::get_memory_allocation_function()(size > 0 ? static_cast<size_t>(size) : 1);
  if (!buffer) throw EDataXMLError("Out of memory reading \"" + fileName + "\"");
  if (std::fread(buffer, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
    pugi::get_memory_deallocation_function()(buffer);
    throw EDataXMLError("Cannot read file \"" + fileName + "\"");
  }
  auto doc = std::make_unique<pugi::xml_document>();
  pugi::xml_parse_result result = doc->load_buffer_inplace_own(buffer, static_cast<size_t>(size), ParseFlags);
  if (!result) throw EDataXMLParseError(std::string(result.description()) + " at offset " + std::to_string(result.offset));
  if (!doc->document_element()) throw EDataXMLParseError("No document element");
  return doc;
}
} // namespace

// Catches the parse error alone; a file that cannot be opened or read passes to the caller as a
// plain EDataXMLError. Both happen before the first member of the present document is replaced.
bool TDataXML::LoadFromFile(const std::string &fileName) {
  std::unique_ptr<pugi::xml_document> doc;
  try {
    doc = ParseXMLFile(fileName);
  } catch (const EDataXMLParseError &e) {
    FParseFailed = true;
    FErrorText = e.what();
    return false;
  }
  ClearParseError();
  FFileName = fileName;
  AdoptDocument(std::move(doc));
  DoChange();
  FUndo.Reset();
  // Comes after DoChange, so marks left by listeners reacting to the load do not make the fresh
  // document modified.
  FModified = false;
  return true;
}

// An empty text stays empty. "a\nb" becomes "a\r\nb\r\n", and an existing CR LF is taken as one
// break, not two.
std::string ToCRLF(const std::string &text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  // A string list ends its last line too.
  if (!out.empty() && !(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)) out += "\r\n";
  return out;
}

TCRLFFileWriter::TCRLFFileWriter(std::FILE *file) : FFile(file), FBuffer(1 << 16) {}

void TCRLFFileWriter::Flush() {
  if (FUsed == 0) return;
  // After a failed write the later blocks are discarded, yet the buffer is still emptied so that
  // Put can go on. Finish reports the failure.
  if (!FFailed && std::fwrite(FBuffer.data(), 1, FUsed, FFile) != FUsed) FFailed = true;
  FUsed = 0;
}

void TCRLFFileWriter::Put(const char *data, size_t size) {
  while (size > 0) {
    if (FUsed == FBuffer.size()) Flush();
    const size_t n = std::min(size, FBuffer.size() - FUsed);
    std::memcpy(FBuffer.data() + FUsed, data, n);
    FUsed += n;
    data += n;
    size -= n;
  }
}

void TCRLFFileWriter::PutBreak() { Put("\r\n", 2); }

// Blocks may be cut anywhere, even between CR and LF. For "a\r" followed by "\nb", the first call
// writes "a" and holds the CR back; the second writes one break, skips the LF and writes "b".
void TCRLFFileWriter::write(const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  const char *end = p + size;
  if (p == end) return;
  FEmpty = false;
  if (FPendingCR) {
    FPendingCR = false;
    PutBreak();
    if (*p == '\n') ++p;
  }
  // Runs between line breaks are copied whole; CR is rare in printed XML.
  const bool anyCR = std::memchr(p, '\r', static_cast<size_t>(end - p)) != nullptr;
  while (p < end) {
    const char *q = anyCR ? std::find_if(p, end, [](char c) { return c == '\r' || c == '\n'; })
                          : static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!q) q = end;
    Put(p, static_cast<size_t>(q - p));
    if (q == end) {
      FEndsWithBreak = false;
      break;
    }
    if (*q == '\r') {
      if (q + 1 == end) {
        FPendingCR = true;
        FEndsWithBreak = true;
        break;
      }
      if (q[1] == '\n') ++q;
    }
    PutBreak();
    FEndsWithBreak = true;
    p = q + 1;
    if (p == end) break;
  }
}

// Call it once after the last write: a held CR and the buffered bytes reach the file here. With no
// input at all, no break is added.
bool TCRLFFileWriter::Finish() {
  if (FPendingCR) {
    FPendingCR = false;
    PutBreak();
  }
  if (!FEmpty && !FEndsWithBreak) PutBreak();
  FEndsWithBreak = true;
  Flush();
  return !FFailed;
}

void TDataXML::Save() {
  if (FFileName.empty()) throw EDataXMLError("No file name");
  // Printed straight into the temporary file: no copy of the text, converted
  // or not, is held.
  try {
    WriteFileAtomically(
        FFileName,
        [this](std::FILE *f) {
          TCRLFFileWriter writer(f);
          writer.Write(XMLHeader);
          if (pugi::xml_node root = FDoc->document_element()) root.print(writer, "", PrintFlags);
          return writer.Finish();
        },
        {.Backup = true, .Private = FPrivateFile});
  } catch (const EFileWriteError &e) {
    throw EDataXMLError(e.what());
  }
  // Reached after a successful write alone; when writing throws, the document stays modified.
  FModified = false;
}

void TDataXML::SaveAs(const std::string &fileName) {
  FFileName = fileName;
  Save();
}

void TDataXML::Snapshot() { FUndo.Push(GetXML()); }

// Refused inside an open step, whose snapshot would otherwise no longer be the ring's last push.
// The count is noted after SetXMLParsed because adopting the tree advances it.
bool TDataXML::Undo() {
  if (FStepDepth > 0 || !FUndo.CanUndo()) return false;
  const bool ok = SetXMLParsed(FUndo.Undo(GetXML()), SnapshotParseFlags);
  FRedoCheckedAt = ChangeCount();
  return ok;
}

// Cheap while the count stands still; otherwise it prints the whole document and compares. A match
// is remembered by the new count, so the next call is cheap again, while a difference drops the
// redo steps for good.
bool TDataXML::CanRedo() {
  if (!FUndo.CanRedo()) return false;
  if (ChangeCount() == FRedoCheckedAt) return true;
  // Something wrote to the document since the undo: redo stays only when
  // the content is still the one the undo left.
  if (!FUndo.IsRestoredText(GetXML())) {
    FUndo.DropRedo();
    return false;
  }
  FRedoCheckedAt = ChangeCount();
  return true;
}

bool TDataXML::Redo() {
  if (FStepDepth > 0 || !FUndo.CanRedo()) return false;
  // Compared whatever the change count says, so that a write that bypassed
  // it is not lost either; only derived writes alone (a view drawn since,
  // its boxes fitted again) leave the text changed and the count as it was.
  const bool onlyDerived = FDerivedSinceRestore && ChangeCount() == FRedoCheckedAt;
  if (!onlyDerived && !FUndo.IsRestoredText(GetXML())) {
    FUndo.DropRedo();
    return false;
  }
  const bool ok = SetXMLParsed(FUndo.Redo(), SnapshotParseFlags);
  FRedoCheckedAt = ChangeCount();
  return ok;
}

// ---------------------------------------------------------------- TUndoStep

TUndoStep::TUndoStep(TDataXML *document, TOption option) : FDocument(document) { Begin(option); }

TUndoStep::TUndoStep(TDataXML *document, std::string key) : FDocument(document), FKey(std::move(key)) {
  Begin(Plain);
}

// Every step raises the depth, but a snapshot is taken just by an outermost step that does not
// continue the previous keyed one.
void TUndoStep::Begin(TOption option) {
  if (!FDocument) return;
  TDataXML &doc = *FDocument;
  FOption = option;
  FLife = doc.LifeToken();
  FOutermost = doc.FStepDepth++ == 0;
  // Example: a step with key K raises the serial from 4 to 5 and its end records 5. The next step
  // with K finds 5 and takes no snapshot; had another step or a load come between, the serial
  // would be 6 and a new undo step would begin.
  const bool merged =
      FOutermost && !FKey.empty() && FKey == doc.FMergeKey && doc.FMergeSerial == doc.FStepSerial;
  if (FOutermost && !merged) {
    doc.Snapshot();
    FSnapshot = true;
    doc.FMergeKey.clear();
    ++doc.FStepSerial;
  }
  // Without a snapshot of its own, the step needs a private copy of the text, as the last push
  // belongs to the enclosing step.
  if (option == Revertible && !FSnapshot) {
    FBeginText = doc.GetXML();
    FHasBeginText = true;
  }
  FBeginCount = doc.ChangeCount();
}

// The depth goes down even after a rollback or in a nested step, or the document would refuse undo
// from then on. It is skipped when the document itself is gone.
TUndoStep::~TUndoStep() {
  if (!FDocument || FLife.expired()) return;
  TDataXML &doc = *FDocument;
  --doc.FStepDepth;
  if (!FOutermost || FRolledBack) return;
  // Written and put back (a refused drop, a dialog cancelled inside the
  // gesture) is no change either.
  const bool changed = doc.ChangeCount() != FBeginCount && !(FSnapshot && doc.FUndo.IsLastPushed(doc.GetXML()));
  if (FSnapshot && !changed && FOption != Kept) {
    // Nothing to undo: the ring is as it was before the step.
    doc.FUndo.DropLast();
    return;
  }
  if (!FKey.empty()) {
    doc.FMergeKey = FKey;
    doc.FMergeSerial = doc.FStepSerial;
  }
}

// Takes effect once. An outermost step gets its text from the ring and removes the push; a nested
// Revertible step uses its own copy and leaves the enclosing snapshot in place.
void TUndoStep::Rollback() {
  if (!FDocument || FLife.expired() || FRolledBack) return;
  TDataXML &doc = *FDocument;
  std::string text;
  if (FSnapshot) {
    if (!doc.FUndo.DropLast(&text)) return;
    FRolledBack = true;
  } else if (FHasBeginText) {
    text = std::move(FBeginText);
    FHasBeginText = false;
  } else {
    return;
  }
  // With an unchanged count the tree is left alone, which spares a parse and keeps existing node
  // handles valid.
  if (doc.ChangeCount() == FBeginCount) return;
  doc.SetXMLParsed(text, SnapshotParseFlags);
}

bool TDataXML::GetModified() const { return FModified.load(std::memory_order_relaxed); }
void TDataXML::SetModified(bool modified) { FModified = modified; }

// Moving within one tree keeps the node object, so handles to it remain usable. A node of another
// document cannot be moved here and is deleted from its own parent, which ends its handles.
void TDataXML::ParkNode(pugi::xml_node node) {
  if (!node || node.parent().type() == pugi::node_null) return;
  if (node.root() != FDoc->root()) {
    node.parent().remove_child(node);
    return;
  }
  if (!FParking) FParking = FDoc->append_child(ParkingTag);
  FParking.append_move(node);
  FModified = true;
  Changed();
}

// Call it when no handle to a parked element is in use any longer. The change count stays as it
// is, because parked elements are not part of the printed text.
void TDataXML::ReleaseParkedNodes() {
  if (FParking) {
    BumpNameEpoch();
    FDoc->remove_child(FParking);
    FParking = pugi::xml_node();
  }
}

// ---------------------------------------------------------------- helpers

std::string GetNodeXML(pugi::xml_node node) {
  std::string out;
  TXMLStringWriter writer(out);
  PrintNodeXML(node, writer);
  return out;
}

void PrintNodeXML(pugi::xml_node node, pugi::xml_writer &writer) {
  if (node) node.print(writer, "", PrintFlags);
}

// Each element is pushed twice: first to expand it, then marked for output below its children. For
// a(b(c), d) the order is c, b, d, a.
void AppendElementsPostOrder(pugi::xml_node node, std::vector<pugi::xml_node> &out) {
  std::vector<std::pair<pugi::xml_node, bool>> stack{{node, false}};
  while (!stack.empty()) {
    auto [n, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      out.push_back(n);
      continue;
    }
    stack.emplace_back(n, true);
    // Children are pushed last to first, so the first child is popped first and document order
    // holds among siblings.
    for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
      if (c.type() == pugi::node_element) stack.emplace_back(c, false);
  }
}

// The body needs an element of its own, and a malformed one throws before the parent is touched.
// The copy belongs to the parent's tree, so it outlives the temporary document. A null parent
// gives a null node without parsing.
pugi::xml_node AppendXMLFragment(pugi::xml_node parent, const std::string &body) {
  if (!parent) return {};
  auto tmp = ParseXMLText(XMLHeader + body);
  pugi::xml_node copy = parent.append_copy(tmp->document_element());
  TDataXML::MarkModified(parent);
  TDataXML::BumpNameEpoch();
  return copy;
}

// Scans for angle brackets without parsing. "<a><b/></a>" becomes three lines with b one tab in:
// an opening tag adds a tab for what follows, and a closing tag removes one before it is written.
std::string PrettyPrintXML(const std::string &text) {
  std::string out;
  std::string indent;
  out.reserve(text.size() + text.size() / 4);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<') {
      if (i + 1 < text.size() && text[i + 1] == '/') {
        if (!indent.empty()) indent.pop_back();
        out += indent;
      } else {
        out += indent;
        indent += '\t';
      }
    }
    out += c;
    if (c == '>') {
      out += "\r\n";
      // A self-closing tag was indented like an opening one, so its extra level is taken back
      // here.
      if (i > 0 && text[i - 1] == '/' && !indent.empty()) indent.pop_back();
    }
  }
  return out;
}
