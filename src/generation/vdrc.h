// The build driver: writes the Java classes of a document's processes and
// programs into the temporary folder of the local installation, compiles
// them with javac against the kernel library, and renames the produced class
// files to ".classo", the form the server kernel loads. Runs on the compile
// worker thread and reports through three callbacks.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "javatools.h"
#include "model/doc/datamodel.h"

class TRunPiped;
class TOptionsDataObject;

// The JDK and installation folders of the settings (VDR/JAVAC, VDR/DIR,
// VDR/CP, VDR/CFG).
TJavaSettings JavaSettingsFromOptions(TOptionsDataObject *options);

// The Java source text with every non-ASCII character (UTF-8) written as a
// \uXXXX escape.
std::string JavaSourceASCII(const std::string &text);

class TVDRC {
public:
  TVDRC();
  ~TVDRC();
  TVDRC(const TVDRC &) = delete;
  TVDRC &operator=(const TVDRC &) = delete;

  // JdkDir (VDR/JAVAC) and InstallDir (VDR/DIR) are used.
  TJavaSettings Settings;
  // The document and optionally the one process (a PROC element) to build.
  void SetRoot(TDataObject *root) { FRoot = root; }
  void SetProcess(pugi::xml_node process) { FProcess = process; }
  // CompileDate of the classes; empty takes the local time.
  void SetCompileDate(const std::string &date) { FCompileDate = date; }

  std::function<void(int position, int maximum)> OnRange;
  std::function<void(int count)> OnStep;
  std::function<void(const std::string &text)> OnMessage;

  // The whole build; ErrorText is empty when it succeeded.
  void Compile();
  // javac over the written sources, then the renaming of the classes.
  void RunJavac();
  // Kills a running javac; the build then fails. Any thread.
  void Terminate();

  const std::string &ErrorText() const { return FError; }
  // What javac printed, lines joined by "\n".
  const std::string &CompilerOutput() const { return FOutput; }
  const std::vector<std::string> &Files() const { return FFiles; }
  const std::vector<std::string> &CreatedFolders() const { return FFolders; }
  std::string TempFolder() const { return JavaTools::TempDir(Settings); }
  std::string OutputFolder() const { return JavaTools::OutputDir(Settings); }
  // The class file a source compiles into, once renamed ("...Template.classo").
  std::string RenamedClassFile(const std::string &source) const;

private:
  void Message(const std::string &text);
  void WriteSource(const std::string &file, const std::string &text);
  std::string ClassFile(const std::string &source) const;

  TDataObject *FRoot = nullptr;
  pugi::xml_node FProcess;
  std::string FCompileDate;
  std::string FError;
  std::string FOutput;
  std::string FRenameErrors;
  std::vector<std::string> FFiles;
  std::vector<std::string> FFolders;

  std::mutex FLock;
  TRunPiped *FRunner = nullptr; // while javac runs
  bool FTerminated = false;
};
