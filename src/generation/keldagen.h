// The partner export for Kelda: per process a WSDL description of its
// interface, followed by a process definition that lists its tasks as
// web-service calls (SOAP activities) or sub-process calls, with their
// control dependencies (control-flow arrows) and data dependencies (the
// data-flow decisions of TZQRGeneratorDFW).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/doc/datamodel.h"
#include "zqrgeneratordfw.h"

// Namespace URIs of the partner documents: this base, the process name, ".wsdl".
inline constexpr const char *KeldaNamespaceBase = "http://kelda.plumex.org/processes/";

// The data-flow decisions as partner data dependencies.
class TKeldaGenDataFlow : public TZQRGeneratorDFW {
public:
  TKeldaGenDataFlow();
  std::string ConstInput(TZQRBinding *binding, const std::string &destParam) override;
  std::string TaskInput(TZQRBinding *binding, const std::string &destTask, const std::string &a, const std::string &b,
                        const std::string &c) override;
  std::string WhiteboardInput(TZQRBinding *binding, const std::string &destTask, const std::string &destParam) override;
  std::string Store(TZQRBinding *binding, const std::string &srcTask, const std::string &a, const std::string &b,
                    const std::string &c) override;
  std::string WhiteboardStore(TZQRBinding *binding, const std::string &srcTask, const std::string &srcParam,
                              const std::string &destTask, const std::string &destParam) override;
  std::string QuoteName(const std::string &name) override;
};

class TKeldaGenerator {
public:
  explicit TKeldaGenerator(TDataObject *root) : FRoot(root) {}

  // The export of every process, in document order (not indented).
  std::string Generate();
  // The export of each process, in document order, after Generate.
  const std::vector<std::string> &ProcessTexts() const { return FTexts; }

  // Text for an attribute value in double quotes.
  static std::string AttrEscape(const std::string &text);
  // The text between "<name>" and the first "</name>" after it; empty when missing.
  static std::string TagText(const std::string &text, const std::string &name);

private:
  std::string GenProcess(pugi::xml_node process);
  std::string TaskDefinition(pugi::xml_node task);
  std::string InputDependencies(pugi::xml_node task);
  void IndexArrows();

  TDataObject *FRoot;
  TKeldaGenDataFlow FDataFlow;
  std::vector<std::string> FTexts;
  // Per process.
  pugi::xml_node FProcess;
  pugi::xml_node FView;
  // Control-flow arrows into each task (by OID): source task name and TYPE.
  std::unordered_map<std::string, std::vector<std::pair<std::string, int>>> FIncoming;
  std::string FNamespaces;
  // Namespace prefixes declared on the process definition, and per program OID.
  std::vector<std::string> FDeclared;
  std::unordered_map<std::string, std::string> FPrefixes;
  std::string FImports;
  std::string FOutputDependencies;
};

// The partner export of the document, indented.
std::string ExportKeldaProcesses(TDataObject *root);
