// XML documents with whole-document undo snapshots.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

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

// Ring of whole-document text snapshots.
class TUndoXML {
public:
  explicit TUndoXML(int capacity = 128);

  void SetCapacity(int capacity);
  int Capacity() const { return static_cast<int>(FSlots.size()); }
  int WrapIndex(int index) const;

  // Texts are taken by value: a whole document is moved into its slot, not copied.
  void Push(std::string text);
  // Stores the present text (for redo) and returns the previous snapshot.
  std::string Undo(std::string present);
  std::string Redo();
  bool CanUndo() const { return FUndoCount > 0; }
  bool CanRedo() const { return FRedoCount > 0; }
  void Reset();

  int LastStored() const { return FLastStored; }
  int Current() const { return FCurrent; }
  int Oldest() const { return FOldest; }

private:
  int FLastStored = 0;
  int FCurrent = 0;
  int FOldest = 0;
  // Exact counts of the steps undo and redo can take; the ring indices alone
  // cannot tell a single stored snapshot from none.
  int FUndoCount = 0;
  int FRedoCount = 0;
  std::vector<std::string> FSlots;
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
  bool Undo();
  bool Redo();
  bool CanUndo() const { return FUndo.CanUndo(); }
  bool CanRedo() const { return FUndo.CanRedo(); }
  void Refresh() { DoRefresh(); }
  bool GetModified() const;
  void SetModified(bool modified);

  bool ParseFailed() const { return FParseFailed; }
  const std::string &ErrorText() const { return FErrorText; }
  const std::string &FileName() const { return FFileName; }
  void SetFileName(const std::string &name) { FFileName = name; }
  TUndoXML &UndoRing() { return FUndo; }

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

protected:
  // The file is readable by its owner only (it may hold a password).
  void SetPrivateFile(bool on) { FPrivateFile = on; }
  // Replaces the content with an already parsed document.
  void AdoptDocument(std::unique_ptr<pugi::xml_document> doc);

private:
  bool SetXMLParsed(const std::string &text, unsigned parseFlags);
  void RegisterDoc();
  void UnregisterDoc();

  TUndoXML FUndo;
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

// Parses a complete text into a new document; throws EDataXMLParseError on failure.
std::unique_ptr<pugi::xml_document> ParseXMLText(const std::string &text);
std::string GetNodeXML(pugi::xml_node node);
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
