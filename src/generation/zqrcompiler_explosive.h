// Java of a task's data that the template compiler needs besides the data
// flow: the set-up of a task's system box and parameters (for the process
// image and for the chunks of an explosive task), and the code of an
// explosive task, which splits its inputs into chunks, starts one task
// instance per chunk, counts finished and failed chunks and merges their
// outputs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/doc/datamodel.h"

class TZQRGeneratorDFW;

class TZQRCompiler_Setup {
public:
  // The data-flow generator set to the task's process: constants bound to an
  // input are found through its binding index.
  explicit TZQRCompiler_Setup(TZQRGeneratorDFW *dataFlow) : FDataFlow(dataFlow) {}

  // Chunk form (explosive chunks): suffixes, chunk id and parent expressions.
  std::string ContextSuffix;                 // "" or "_i"
  std::string NameSuffix;                    // "" or " + \"_\" + i"
  std::string ChunkIdExpression = "\"\"";    // or "String.valueOf(i)"
  std::string ParentExpression = "\"\"";     // or the task name in quotes
  std::string ProgramExpression;             // empty: the program's name
  // The value expression of an input, when it has one of its own.
  std::function<std::optional<std::string>(const std::string &name)> InputValue;

  // System box and parameter set-up of the task.
  std::string SetupTask(TDataModel *model, pugi::xml_node task);
  // "InputParams.clear();\n" and one put per input of box (a program or process).
  static std::string SetupInputs(const std::string &addressPrefix, pugi::xml_node box);

private:
  std::string BoundConstant(TDataModel *model, pugi::xml_node task, pugi::xml_node param);
  TZQRGeneratorDFW *FDataFlow;
};

class TZQRCompiler_Explosive {
public:
  explicit TZQRCompiler_Explosive(TZQRGeneratorDFW *dataFlow) : FDataFlow(dataFlow) {}

  // Finds the task's exploded inputs and merged outputs.
  void Prepare(TDataModel *model, pugi::xml_node task);
  bool IsExplosive() const { return FAction; }
  // Fills the start and the running code; resultStores are the task's
  // result-store lines.
  void Compile(const std::string &resultStores);

  const std::string &StartCode() const { return FStartCode; }
  const std::string &RunningCode() const { return FRunningCode; }

  struct TInput {
    std::string Name;     // destination parameter ("SYS.Program" possible)
    std::string Split;    // separator (sep, constant) or element name (xml)
    std::string Constant; // the constant's value when the binding reads one
    bool HasConstant = false;
    bool Xml = false;
  };
  const std::vector<TInput> &Inputs() const { return FInputs; }
  const std::vector<std::string> &MergedOutputs() const { return FMerged; }

private:
  std::string ChunkDeclaration() const;
  std::string Counter(const char *local, const char *box, const char *op) const;
  std::string MergeCode() const;

  TZQRGeneratorDFW *FDataFlow;
  TDataModel *FModel = nullptr;
  pugi::xml_node FTask;
  pugi::xml_node FReference;
  std::string FName;
  bool FAction = false;
  std::vector<TInput> FInputs;
  std::vector<std::string> FMerged;
  std::string FStartCode;
  std::string FRunningCode;
};

// A parameter name as part of a Java identifier ("SYS.Program" -> "SYS_Program").
std::string JavaIdentPart(const std::string &name);
