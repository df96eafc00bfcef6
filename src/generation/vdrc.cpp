/*
 * Turns a document into Java class files in one pass. Compile lets the generator hand over each
 * class as text, WriteSource puts it on disk and records it in FFiles, and RunJavac then compiles
 * all the recorded files with a single command and renames the results. A failure to create a
 * folder or write a file is thrown and caught in Compile, while compiler text gathers in FOutput
 * and rename failures in FRenameErrors; Compile condenses these into FError. FRunner and
 * FTerminated are shared with Terminate, which may run on another thread, so both are touched only
 * under FLock.
 */
#include "vdrc.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "model/base/dbg.h"
#include "model/base/utils.h"
#include "model/settings/options_data.h"
#include "runpiped.h"
#include "zqrjcompiler.h"

namespace fs = std::filesystem;

namespace {

class EWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

void AppendUnicodeEscape(std::string &out, unsigned code) {
  static const char hex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 0xF];
}

} // namespace

// Non-ASCII characters as \uXXXX escapes, which Java reads anywhere in a
// source: the file then compiles whatever encoding javac assumes.
std::string JavaSourceASCII(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    unsigned code = c;
    // The lead byte announces the sequence length. Comparing it with the text size keeps the
    // continuation loop inside the string when a sequence is cut off at the end.
    size_t len = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bool valid = len > 1 && i + len <= text.size();
    if (valid) {
      // The mask strips the length marker from the lead byte. For C3 A9 it is 0x1F, which leaves
      // 3; the next byte adds 0x29, giving 0xE9.
      code = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) {
        unsigned char t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        code = (code << 6) | (t & 0x3F);
      }
    }
    if (!valid) {
      // A stray byte: taken as the Latin-1 character of that value.
      code = c;
      // Only this one byte is consumed, so decoding resumes at the very next byte and a valid
      // character after it is kept.
      len = 1;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      AppendUnicodeEscape(out, 0xD800 + (code >> 10));
      AppendUnicodeEscape(out, 0xDC00 + (code & 0x3FF));
    } else {
      AppendUnicodeEscape(out, code);
    }
    i += len;
  }
  return out;
}

TJavaSettings JavaSettingsFromOptions(TOptionsDataObject *options) {
  TJavaSettings s;
  if (!options) return s;
  s.JdkDir = options->GetJavacPath();
  s.InstallDir = options->GetVDRDir();
  s.ClassPath = options->GetVDRClassPath();
  s.ConfigFile = options->GetVDRConfigFile();
  return s;
}

TVDRC::TVDRC() = default;
TVDRC::~TVDRC() = default;

void TVDRC::Message(const std::string &text) {
  if (OnMessage) OnMessage(text);
}

void TVDRC::WriteSource(const std::string &file, const std::string &text) {
  // Written as generated (single line feeds), in ASCII.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << JavaSourceASCII(text);
  out.close();
  // Tested after close, so that a failure while flushing the last buffer counts too. The file
  // joins FFiles only past this check, which keeps incomplete sources away from javac.
  if (!out) throw EWriteError("Error: Cannot write " + file + "\n" + std::error_code(errno, std::generic_category()).message());
  FFiles.push_back(file);
}

void TVDRC::Compile() {
  const std::string temp = TempFolder();
  FFiles.clear();
  FFolders.clear();
  FError.clear();
  FOutput.clear();
  FRenameErrors.clear();
  {
    // Cancellation counts from here on: a Terminate that arrives while sources are still being
    // generated is noticed by RunJavac before it starts javac.
    std::lock_guard<std::mutex> lock(FLock);
    FTerminated = false;
  }
  std::error_code ec;
  if (!fs::is_directory(temp, ec)) {
    fs::create_directories(temp, ec);
    if (ec) {
      FError = "Error: Cannot create " + temp + "\n" + ec.message();
      Message(FError);
      Dbg().Log(FError);
      return;
    }
  }

  TZQRJCompiler compiler;
  compiler.SetRoot(FRoot);
  compiler.SetProcess(FProcess);
  compiler.SetCompileDate(FCompileDate);
  compiler.OnClassGenerated = [&](const std::string &process, const std::string &code) {
    Message("Compiling Process " + process);
    WriteSource(temp + "/T" + process + "Template.java", code);
    if (OnStep) OnStep(1);
  };
  compiler.OnProgramGenerated = [&](const std::string &process, const std::string &program, const std::string &code) {
    Message("Compiling Program " + program);
    // Programs without a process share "progs"; the others get a folder per process, so equal
    // program names in two processes don't overwrite each other.
    std::string folder = process.empty() ? temp + "/progs" : temp + "/progs_" + process;
    std::error_code dirError;
    if (!fs::is_directory(folder, dirError)) {
      fs::create_directories(folder, dirError);
      if (dirError) throw EWriteError("Error: Cannot create " + folder + "\n" + dirError.message());
      FFolders.push_back(folder);
    }
    WriteSource(folder + "/T" + program + "Program.java", code);
  };

  // The range is one step per process plus a last one for javac, so three PROC elements give a
  // maximum of 4. With a single process selected, n stays 1.
  int n = 1;
  if (!FProcess && FRoot && FRoot->Valid()) {
    n = 0;
    for (pugi::xml_node p = FRoot->Node().child("PROCS").child("PROC"); p; p = p.next_sibling("PROC")) ++n;
  }
  if (OnRange) OnRange(0, n + 1);

  try {
    compiler.Compile();
    RunJavac();
    // Any compiler text makes the build fail and takes precedence. Rename errors can only exist
    // when FOutput is empty, and if both are empty FError stays empty, which means success.
    if (!FOutput.empty())
      FError = "Java Compiler Error " + FOutput;
    else
      FError = FRenameErrors;
  } catch (const std::exception &e) {
    // Reaches the user as the build's error text.
    FError = e.what();
    Message(FError);
    Dbg().Log("[VDRC] " + FError);
  }
  if (OnStep) OnStep(1);
  Message("Done.");
}

// With the temporary folder /t, the source /t/progs/TAProgram.java maps to
// /plumex/korvalde/templates/progs/TAProgram.class below the output folder. The test for a slash
// after the prefix rejects a sibling such as /t2/x.java. An empty result means the name isn't a
// source of this build.
std::string TVDRC::ClassFile(const std::string &source) const {
  // Only the file's own suffix and the leading temporary folder change.
  const std::string temp = TempFolder();
  std::string rel = source;
  if (rel.compare(0, temp.size(), temp) == 0 && (rel.size() == temp.size() || rel[temp.size()] == '/'))
    rel = rel.substr(temp.size());
  else
    return {};
  const std::string suffix = ".java";
  if (rel.size() >= suffix.size() && rel.compare(rel.size() - suffix.size(), suffix.size(), suffix) == 0)
    rel.replace(rel.size() - suffix.size(), suffix.size(), ".class");
  else
    return {};
  return OutputFolder() + "/plumex/korvalde/templates" + rel;
}

std::string TVDRC::RenamedClassFile(const std::string &source) const {
  std::string c = ClassFile(source);
  return c.empty() ? c : c + "o";
}

void TVDRC::RunJavac() {
  Message("Compiling Java Bytecode");
  FOutput.clear();
  FRenameErrors.clear();
  if (FFiles.empty()) return; // nothing to compile: javac would only print its usage

  std::error_code ec;
  const std::string out = OutputFolder();
  if (!fs::is_directory(out, ec)) fs::create_directories(out, ec);

  TJavaCommand command = JavaTools::JavacCommand(Settings, FFiles);
  Dbg().Log("Exec: " + command.Text);
  TRunPiped runner;
  command.ApplyTo(runner);
  runner.ReportErrors = true;
  TRunPipedLines lines;
  auto addLine = [&](const std::string &line) {
    Dbg().Log("JAVAC Error:" + line);
    if (!FOutput.empty()) FOutput += "\n";
    FOutput += line;
  };
  runner.OnOutput = [&](TRunPiped &, const std::string &text) { lines.Feed(text, addLine); };
  runner.OnError = [&](TRunPiped &, const std::string &text) { addLine(text); };
  {
    // Testing the flag and publishing the runner under one lock leaves no gap: Terminate either
    // finds the runner or has set the flag in time to be seen here.
    std::lock_guard<std::mutex> lock(FLock);
    if (FTerminated) {
      addLine("Compilation cancelled");
      return;
    }
    FRunner = &runner;
  }
  runner.Run();
  {
    // The runner is a local object, so the shared pointer must be cleared before this method
    // returns.
    std::lock_guard<std::mutex> lock(FLock);
    FRunner = nullptr;
  }
  lines.Flush(addLine);
  // A compiler that failed silently (killed, or an exit status without a
  // word) is no success either.
  if (FOutput.empty() && runner.Created() && runner.ExitCode() != 0) {
    // Cancellation is asked first, because a javac killed by Terminate would otherwise be reported
    // by its signal.
    if (runner.Terminated())
      addLine("Compilation cancelled");
    else if (runner.ExitSignal() != 0)
      addLine("javac ended by signal " + std::to_string(runner.ExitSignal()));
    else
      addLine("javac ended with exit code " + std::to_string(runner.ExitCode()));
  }
  if (!FOutput.empty()) return;

  // Reached only when javac gave no text. A failed rename is noted and the loop goes on, so one
  // build reports all of them.
  for (const std::string &source : FFiles) {
    const std::string cls = ClassFile(source);
    if (cls.empty()) continue;
    const std::string renamed = RenamedClassFile(source);
    std::error_code renameError;
    // rename replaces a class file of an earlier build.
    fs::rename(cls, renamed, renameError);
    if (renameError) {
      std::string text = "Error: Cannot rename " + cls + " to " + renamed + "\n" + renameError.message();
      Dbg().Log(text);
      if (!FRenameErrors.empty()) FRenameErrors += "\n";
      FRenameErrors += text;
    }
  }
}

// The lock is held during the call on the runner, so RunJavac can't clear the pointer and destroy
// the runner in the meantime.
void TVDRC::Terminate() {
  std::lock_guard<std::mutex> lock(FLock);
  FTerminated = true;
  if (FRunner) FRunner->Terminate();
}
