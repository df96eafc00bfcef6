// ZQR code: the textual form of the process model that the server kernel
// reads. PROGRAM blocks for programs, PROCESS blocks for processes with their
// tasks and data-flow mappings, HOST and GROUP blocks for resources, at one of
// three language levels:
//   0 Zavro: typed parameter lists, compensation lines, an EXPLOSIVE section
//     with PARALLEL definitions of the explosive tasks, no META;
//   1 Korvalde: named parameters with default values, activities before
//     sub-processes, explosive bindings ignored, META section;
//   2 Korvalde with explosive data flow: as 1, tasks in document order, an
//     explosive sub-process becomes generator / sub-process / merge tasks.
//
// The generator reads the model and never changes it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "model/doc/datamodel.h"
#include "zqrgeneratordfw.h"

class TRootDataObject;

// Makes this library the model's ZQR-code generator (GenerateZQRCode): the
// document's ZQR page, the ".zqr" export and the model's section texts then
// come from TZQRGenerator with the ZQRGEN settings. Call it once at start-up
// (the application and the tests do); calling it again does no harm.
void RegisterZQRGenerator();

// The model's ZQR-code operation with the settings passed in: a generator at
// level 2, then the description-comments flag, the level and the
// unique-names flag, then GenerateAll of the section.
std::string GenerateZQRCodeWith(TDataObject *root, int section, bool descComments, int level, bool uniqueNames);

class TZQRGenerator {
public:
  explicit TZQRGenerator(int level = 2);
  virtual ~TZQRGenerator();
  TZQRGenerator(const TZQRGenerator &) = delete;
  TZQRGenerator &operator=(const TZQRGenerator &) = delete;

  // The text in double quotes; nothing inside is escaped (the server reads
  // names as they stand, and the name rules keep '"' out of names; values
  // that would need an escape are refused before any code is written).
  static std::string Quote(const std::string &text);

  // Stores the level (0..2; another value is logged as unsupported), sets the
  // compensation lines, forgets the wrapper programs and interfaces.
  void SetLevel(int level);
  int GetLevel() const { return FLevel; }

  // Document used by GenerateAll (not owned); none gives a warning text.
  void SetRoot(TDataObject *root) { FRoot = root; }
  TDataObject *GetRoot() const { return FRoot; }
  // What GenerateAll writes: 0 all, 1 programs, 2 processes, 3 resources.
  void SetSection(int section) { FSection = section; }
  int GetSection() const { return FSection; }
  void SetDescComments(bool on) { FDescComments = on; }
  bool GetDescComments() const { return FDescComments; }
  void SetUniqueNames(bool on) { FUniqueNames = on; }
  bool GetUniqueNames() const { return FUniqueNames; }

  // The ZQR code of the chosen section(s) of the root's document, in the
  // order programs, explosive wrapper programs, remote interfaces,
  // processes, hosts, groups. Refused when a text it would carry breaks the
  // code (see ZQRTextFinding): the result is then "Error: " + ErrorText().
  std::string GenerateAll();
  // One PROCESS block; with unique names its programs are called
  // "<process>_<program>". Turns description comments off. Refused (empty,
  // with ErrorText) when a text it or its programs would carry breaks the
  // code.
  std::string GenerateProcess(TDataObject *process);
  // The PROGRAM blocks the process needs (each once), then the explosive
  // wrapper programs of the GenerateProcess call just made for the same
  // process, then its remote sub-process interfaces. Turns description
  // comments off. Refused as GenerateProcess is.
  std::string GenerateProcessPrograms(TDataObject *process);
  // Why the last Generate... call was refused: the check's finding and the
  // element it is about; empty when it was not.
  const std::string &ErrorText() const { return FError; }

  TZQRGeneratorDFW &DataFlow() { return *FDFW; }

protected:
  // ---- model reads
  // Program / process element of the document with that OID, or none.
  pugi::xml_node FindProgram(const std::string &oid);
  pugi::xml_node FindProcess(const std::string &oid);
  // The name of the program an activity runs (its reference's name, else
  // the PROGRAM attribute); of the process a sub-process task starts.
  std::string ActivityProgramName(pugi::xml_node task);
  std::string SubProcProcessName(pugi::xml_node task);
  // Program or process element the task runs, or none.
  pugi::xml_node TaskReference(pugi::xml_node task);
  // Index (in the data-flow generator) of the task's explosive binding, or
  // -1; only a task whose program or process exists has one.
  long ExplosiveBinding(pugi::xml_node task);
  void BindDocument(TDataModel *model);

  // ---- pieces
  // Parameter lists of a box: names (level 0: typed) and header values.
  void GenParams(pugi::xml_node owner, const char *box, std::string &names, std::string &values);
  std::string ParamValues(pugi::xml_node owner, const char *box);
  std::string DescComments(pugi::xml_node element, bool withAuthor);
  std::string ProgramName(const std::string &name) const;
  std::string InterfaceName(const std::string &processName) const;
  static std::string TaskBody(const std::string &inputs, const std::string &stores, const std::string &act,
                              const std::string &cond);
  std::string TaskBody(pugi::xml_node task);

  std::string GenProgram(pugi::xml_node program);
  std::string GenProcess(pugi::xml_node process);
  std::string GenTask(pugi::xml_node task);
  std::string GenActivity(pugi::xml_node task);
  std::string GenSubProc(pugi::xml_node task);
  void GenInterface(pugi::xml_node task);
  std::string GenHost(pugi::xml_node host);
  std::string GenGroup(pugi::xml_node group);

  // ---- explosive tasks
  // Level 0: the PARALLEL definition of the task for the EXPLOSIVE section.
  std::string GenExplosiveDefinition(pugi::xml_node task);
  // Level 0: the task line of an explosive task.
  std::string GenParallelTask(pugi::xml_node task);
  // Level 2: generator, sub-process and merge tasks of an explosive
  // sub-process; the wrapper programs go to the wrapper-program text.
  std::string GenExplosiveSubProc(pugi::xml_node task);

  TDataObject *FRoot = nullptr;
  TDataModel *FModel = nullptr;
  int FSection = 0;
  std::unique_ptr<TZQRGeneratorDFW> FDFW;
  std::string FCompensationText;
  std::string FUniqueSuffix;
  bool FDescComments = false;
  int FLevel = 2;
  bool FUniqueNames = false;
  std::string FWrapperPrograms;
  // The process whose GenerateProcess made the wrapper programs.
  pugi::xml_node FWrapperOwner;
  std::unordered_set<std::string> FUsedInterfaces;
  std::string FInterfaces;
  // Where remote interfaces go: this generator, or the one an explosive
  // generator works for.
  TZQRGenerator *FInterfaceSink = this;

private:
  // Sets the error text (logged) when the fault is not empty.
  bool Refuse(const std::string &fault);
  // The first text of the chosen sections that would break the code.
  std::string SectionTextFault(pugi::xml_node doc);
  std::string FError;

  void IndexReferences();
  bool FRefsIndexed = false;
  std::unordered_map<std::string, pugi::xml_node> FPrograms;
  std::unordered_map<std::string, pugi::xml_node> FProcesses;
};
