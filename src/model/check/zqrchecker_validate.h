// Model validation ("Check all", and the check before compiling) and the
// identifier rule for names.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/doc/datamodel.h"
#include "zqrchecker_binding.h"

class TRootDataObject;
class TZQRDataModel;

// The identifier rule, and the keywords of the ZQR language (kept for
// reference; names are not refused for being keywords).
class TZQRNameChecker {
public:
  TZQRNameChecker();
  // Not empty, first character A-Z, a-z or "_", then letters, digits or "_".
  static bool IsValidName(const std::string &text);
  bool IsKeyword(const std::string &text) const;
  size_t KeywordCount() const { return FKeywords.size(); }

private:
  std::unordered_set<std::string> FKeywords; // lower case
};

// The arrows of one view against its boxes: which boxes an arrow touches,
// and which arrows lost a box (each logged once found).
class TViewArrowEnds {
public:
  explicit TViewArrowEnds(pugi::xml_node view);
  bool IsConnected(pugi::xml_node box) const;
  const std::vector<std::string> &Dangling() const { return FDangling; }

private:
  std::unordered_map<std::string, bool> FBoxes;
  std::vector<std::string> FDangling;
};

// ZQR code writes a parameter's VALUE, an access method's RES and CMD, a
// host's IP and a data-flow constant in double quotes or as they stand, and
// its quoted texts have no escape: a double quote or a line break in one of
// them would break the structure of the code. The finding for the first such
// text of the element ("Value holds a double quote or a line break" ...), or
// empty when it has none.
std::string ZQRTextFinding(pugi::xml_node element);
// The first such finding among the texts the ZQR code of the process carries
// (its parameters and constants, and the parameters, access methods and
// constants of the programs and processes its tasks run), as the finding
// followed by the element's description in parentheses; empty when none.
std::string ZQRProcessTextFault(TDataModel *model, pugi::xml_node process);
// The same for a program, and for a host.
std::string ZQRProgramTextFault(TDataModel *model, pugi::xml_node program);
std::string ZQRHostTextFault(TDataModel *model, pugi::xml_node host);

// Receives one finding: the element it is about, the message and a stop flag
// the receiver may set to end the run.
using TQVLEvent = std::function<void(TDataObject *element, const std::string &message, bool &stop)>;

// Walks every process and every program of a document and reports findings.
// Its one repair is the removal of arrows that lost a box; with repair off
// (a private copy checked on a worker thread) such arrows are only logged.
class TQVLChecker {
public:
  void SetDocument(TRootDataObject *root) { FRoot = root; }
  TRootDataObject *GetDocument() const { return FRoot; }
  void SetRepairArrows(bool on) { FRepairArrows = on; }
  bool GetRepairArrows() const { return FRepairArrows; }

  TQVLEvent OnError;
  TQVLEvent OnWarning;

  // Runs when both the document and OnError are set.
  void Check();

  // Removes, in every view of every process, the arrows whose source or
  // target box is gone (logged, delete hooks run). For the GUI thread before
  // a copy of the document is validated elsewhere. Returns how many went.
  static int RemoveDanglingArrows(TRootDataObject *root);

private:
  void Report(bool error, pugi::xml_node element, const std::string &message);
  void CheckNames(pugi::xml_node container, bool clearList = true);
  void CheckProcess(pugi::xml_node process);
  void CheckProgram(pugi::xml_node program);
  void CheckHiddenParameter(pugi::xml_node param);
  void CheckDuplicateOIDs(pugi::xml_node root);
  // Reports the ZQR text findings of the parameters of the owner's INBOX and
  // OUTBOX.
  void CheckParamTexts(pugi::xml_node owner);
  void CheckText(pugi::xml_node element, pugi::xml_node reportOn = pugi::xml_node());
  static std::vector<std::string> DanglingArrows(pugi::xml_node view);
  bool IsModelTag(const char *tag);

  TRootDataObject *FRoot = nullptr;
  TDataModel *FModel = nullptr;
  bool FRepairArrows = true;
  bool FStop = false;
  pugi::xml_node FProcess;
  pugi::xml_node FProgram;
  // Compared without regard to case (kept in lower case).
  std::unordered_set<std::string> FNames;
  std::unordered_set<std::string> FShown;
  TZQRDataFlowBindingChecker FBinder;
  std::vector<std::pair<std::string, bool>> FTagCache;
};

// The check report: one line per finding, the last finding first, each
// "Error: " or "Warning: " + message + " (" + description + ")" + line feed.
class TQVLReport {
public:
  void Reset();
  void AddError(TDataObject *element, const std::string &message);
  void AddWarning(TDataObject *element, const std::string &message);
  // Binds the validator's two events to this report.
  void Attach(TQVLChecker &checker);

  std::string Text() const;
  bool HasErrors() const { return FErrorFlag; }
  int ErrorCount() const { return FErrors; }
  int WarningCount() const { return FWarnings; }
  // "Check found N Warning(s). and M Error(s)."
  std::string GetSummary() const;
  static std::string Summary(int warnings, int errors);

private:
  std::vector<std::string> FLines; // in the order found
  int FErrors = 0;
  int FWarnings = 0;
  bool FErrorFlag = false;
};

// Validates a document in a private copy, as the compile worker does: the
// copy is made by the caller on the GUI thread, then validated on any thread.
struct TQVLResult {
  std::string Report;
  std::string Summary;
  int Errors = 0;
  int Warnings = 0;
  bool HasErrors = false;
};
TQVLResult ValidateDocument(TRootDataObject *root, bool repairArrows);
