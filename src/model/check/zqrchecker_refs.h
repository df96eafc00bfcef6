// Reference upkeep (renamed or deleted programs, parameters and resources are
// carried into every reference), the resource editor's lists, the import of
// programs from another document and the test process around a program.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/doc/datamodel.h"

class TRootDataObject;
class TZQRProgram;
class TZQRParameter;
class TZQRResource;
class TZQRProcess;
class TZQRView;
class TRefBoxObject;

// Failure of a checker request that the caller shows to the user.
class EZQRChecker : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A list entry with the element it names.
using TZQRNodeList = std::vector<std::pair<std::string, pugi::xml_node>>;

class TZQRProgramChecker {
public:
  // Rebuilds the input placeholders of every access command of the program.
  void UpdateCommandParams(TZQRProgram *program, bool replace);
  // "%old%" becomes "%new%" in every access command of the program.
  void ParameterNameChanged(TZQRProgram *program, TZQRParameter *parameter, const std::string &oldName,
                            const std::string &newName);
  // Activities that run the program lose their program reference.
  void ProgramDeleting(TZQRProgram *program);

  // " %a% %b%" for the inputs a and b.
  static std::string PlaceholderList(pugi::xml_node program);
  // The command after UpdateCommandParams.
  static std::string RebuildCommand(const std::string &command, const std::string &placeholders, bool replace);
};

class TZQRParamChecker {
public:
  // The parameter's boxes leave the data-flow views.
  void ParameterDeleting(TZQRParameter *parameter);
};

class TZQRResourceChecker {
public:
  // Group entries that name the resource are deleted.
  void ResourceDeleting(TZQRResource *resource);
  // Groups that may join the group (not itself, not present members, none
  // that holds it directly or through others); every group when none is given.
  void GetAddableGroups(TRootDataObject *root, TZQRNodeList &list, TDataObject *group);
  void GetAddableHosts(TRootDataObject *root, TZQRNodeList &list, TDataObject *group);
  // Hosts whose STATE is exactly "UP", and all hosts.
  void CountHostsUp(TRootDataObject *root, int &up, int &total);
};

class TZQRImportProgramChecker {
public:
  // Copies every PROGRAM of the file into the document. Imported elements
  // whose OIDs are already in use get fresh ones. A file that cannot be read
  // or parsed is logged and leaves the document unchanged. Returns the
  // number of programs imported.
  int ImportPrograms(TRootDataObject *root, const std::string &fileName);
};

// View services of the checker that the test-process builder uses.
struct TZQRTestViewServices {
  std::function<void(TRefBoxObject *box)> ShowAllParamBoxes;
  std::function<void(TZQRView *view)> SyncViewIfDirty;
};

class TZQRTestProgramChecker {
public:
  void SetViewServices(TZQRTestViewServices services) { FServices = std::move(services); }

  // Builds the process "Test_<program>" (or the given name, replacing a
  // process of that name) with one activity running the program, wired in a
  // new "DataFlow" view to the process's inputs and outputs of the same
  // names. An empty name that is taken raises EZQRChecker. The name used is
  // written back.
  void MakeTestProcess(TZQRProgram *program, std::string &processName);

private:
  TZQRTestViewServices FServices;
};
