// The QVL2Java compiler: processes and programs of the design model as Java
// classes for the server kernel's plug-in interface. A process becomes
// "T<name>Template extends Template": its control flow a state machine in
// Evaluate, its data flow memory copies, its image set up in SetupImage. A
// program, or a called process, becomes "T<name>Program extends Program",
// whose SetupJob prepares the job's commands.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/doc/datamodel.h"
#include "zqrcompiler_dataflow.h"
#include "zqrcompiler_explosive.h"
#include "zqrjconditionparser.h"

class TRootDataObject;

// A process the compiler cannot turn into Java (no control-flow view, or a
// task condition that does not translate).
class EZQRJCompileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TZQRJCompiler {
public:
  static constexpr const char *Version = "v1.72 20050106";

  TZQRJCompiler();
  ~TZQRJCompiler();
  TZQRJCompiler(const TZQRJCompiler &) = delete;
  TZQRJCompiler &operator=(const TZQRJCompiler &) = delete;

  // The document and, optionally, the one process to compile (a PROC
  // element of that document; none compiles every process and program).
  void SetRoot(TDataObject *root) { FRoot = root; }
  void SetProcess(pugi::xml_node process) { FSingle = process; }
  // CompileDate of the classes; empty (default) takes the local time.
  void SetCompileDate(const std::string &date) { FFixedDate = date; }

  // Every class text: the templates, then the program classes, each of
  // those after a line feed. Nothing without a root. Throws
  // EZQRJCompileError for a process without control-flow view or with a
  // task condition that does not translate.
  std::string Compile();

  // (process name, class text) of each template class.
  std::function<void(const std::string &process, const std::string &code)> OnClassGenerated;
  // (process name, program name, class text) of each program class; the
  // process name is empty for the programs of a whole-document compile.
  std::function<void(const std::string &process, const std::string &program, const std::string &code)>
      OnProgramGenerated;

  // "public String get<property>()" returning the value.
  static std::string Getter(const std::string &property, const std::string &value);
  static void AppendGetter(std::string &out, std::string_view property, std::string_view value);
  // The getter of the process text, written straight from the document.
  void AppendQVLGetter(std::string &out, pugi::xml_node process);

  // The class of one process and the classes of its programs.
  std::string CompileProcess(pugi::xml_node process);
  // A program class (package "progs_" + process name, or "progs").
  std::string CompileProgram(pugi::xml_node program, const std::string &package);
  // The class of a process called by a sub-process task.
  std::string CompileSubProcess(pugi::xml_node process, const std::string &package);

private:
  struct TArrowEnd {
    std::string Task; // name of the task at the other end
    int Type = 0;
  };

  void IndexView(pugi::xml_node view);
  void CompileTask(pugi::xml_node task);
  // Appends the Evaluate method (or its parts) to the class text.
  void Evaluate(pugi::xml_node process, std::string &out);
  std::string ProgramHead(pugi::xml_node element, const std::string &xml, const std::string &package);
  std::string UserCode(pugi::xml_node program, const std::string &code);
  std::string CommandBlock(pugi::xml_node method);
  std::string CompileDate() const;
  std::string ProcessXML(pugi::xml_node process);
  TDataModel *Model() const;

  TDataObject *FRoot = nullptr;
  pugi::xml_node FSingle;
  std::string FFixedDate;
  std::string FDate;

  std::unique_ptr<TZQRJConditionParser> FConditions;
  std::unique_ptr<TZQRJDataflowCompiler> FDataFlow;
  std::unique_ptr<TZQRCompiler_Explosive> FExplosive;
  std::unique_ptr<TZQRCompiler_Setup> FSetup;

  // The process being compiled.
  pugi::xml_node FProcess;
  std::string FProcessName;
  // Incoming and outgoing control-flow arrows per task OID, in document order.
  std::unordered_map<std::string, std::vector<TArrowEnd>> FIncoming;
  std::unordered_map<std::string, std::vector<TArrowEnd>> FOutgoing;
  // Names of the tasks that get code (their program or process exists).
  std::unordered_set<std::string> FCompiled;

  // The code of one task in Evaluate and SetupImage.
  struct TTaskCode {
    std::string Name;
    std::string Initial;   // start code of a task without incoming arrows
    std::string Logic;     // guard, chunk bookkeeping and finish
    std::string EndItem;   // its part of the end condition
    std::string FailItem;  // its part of the failure condition, or empty
    std::string Explosive; // its explosive mark at the end of SetupImage, or empty
  };
  struct TTaskSetup {
    std::string Name;
    std::string Setup; // its part of SetupImage, context declaration first
  };
  // The methods as one each, or in parts when one would be too large for javac.
  // Each appends to the class text.
  void SetupImage(const std::string &head, std::string &out);
  void SplitEvaluate(std::string &out);
  void SplitSetupImage(const std::string &head, std::string &out);

  std::vector<std::string> FProcessSetup; // set-up of the process's parameters
  std::vector<std::string> FResultCopy;   // "Results.clear();" and a put per process output
  std::string FProcessStores;
  std::vector<TTaskCode> FTaskCode;
  std::vector<TTaskSetup> FTaskSetup;
  std::string FProgramText;
};
