/*
 * Builds the command lines for javac, the import tool and the kernel from the settings, and finds
 * a JDK through PATH. The folder settings are made absolute first, because the commands run in
 * other working folders than the program's. Each command is put together twice, as Arguments and
 * as Text, so a change to one must be made to the other; ApplyTo then copies both into the runner.
 */
#include "javatools.h"

#include "runpiped.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An absolute, normalised folder without a trailing separator.
std::string Folder(const std::string &dir) {
  std::error_code ec;
  // With the error code this overload reports failure without throwing, and the folder is then
  // used as given. From /home/u, "jdk/../jdk17/" becomes "/home/u/jdk17".
  fs::path p = fs::absolute(dir.empty() ? fs::path(".") : fs::path(dir), ec);
  if (ec) p = fs::path(dir);
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string Join(const std::string &folder, std::string_view name) {
  std::string out = folder;
  // Folder keeps the slash of the root folder, so "/" and "lib" give "/lib" and not "//lib".
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace

void TJavaCommand::ApplyTo(TRunPiped &runner) const {
  runner.CommandLine = Text;
  runner.Arguments = Arguments;
  runner.Directory = Directory;
  // Appended, so names the runner already had in its list stay there.
  for (const auto &v : JavaTools::JavaEnvironmentToRemove()) runner.RemoveEnvironment.push_back(v);
}

namespace JavaTools {

std::string JavacProgram(const TJavaSettings &s) { return Join(Folder(s.JdkDir), "bin/javac"); }
std::string JavaProgram(const TJavaSettings &s) { return Join(Folder(s.JdkDir), "bin/java"); }
std::string LibDir(const TJavaSettings &s) { return Join(Folder(s.InstallDir), "lib"); }
std::string KernelLibrary(const TJavaSettings &s) { return Join(LibDir(s), KernelLibraryName); }
std::string OutputDir(const TJavaSettings &s) { return Join(Folder(s.InstallDir), "bin"); }
std::string TempDir(const TJavaSettings &s) { return Join(Folder(s.InstallDir), "temp"); }
std::string ImportResultFile(const TJavaSettings &s) { return Join(TempDir(s), "uddi.qvl"); }

std::string ConfigFile(const TJavaSettings &s) {
  if (!s.ConfigFile.empty()) return s.ConfigFile;
  return Join(Folder(s.InstallDir), "config/vindra.config");
}

std::string RuntimeClassPath(const std::string &classPath) {
  std::string out = classPath;
  for (char &c : out)
    if (c == ';') c = ':';
  return out;
}

std::string ImportClassPath(const std::string &classPath) {
  std::string out = classPath;
  // Without a match only the separators change: "a.jar;vdr.jar" becomes "a.jar:wsdl2qvl.jar",
  // while "a.jar;b.jar" becomes "a.jar:b.jar".
  size_t at = out.find(KernelLibraryName);
  if (at != std::string::npos) out.replace(at, std::string_view(KernelLibraryName).size(), ImportLibraryName);
  return RuntimeClassPath(out);
}

TJavaCommand JavacCommand(const TJavaSettings &s, const std::vector<std::string> &sources) {
  TJavaCommand c;
  std::string javac = JavacProgram(s), lib = KernelLibrary(s), out = OutputDir(s);
  c.Arguments = {javac, "-classpath", lib, "-d", out};
  c.Text = DoubleQuoteArgument(javac) + " -classpath " + DoubleQuoteArgument(lib) + " -d " + DoubleQuoteArgument(out) + " ";
  // Sources are passed as given; since javac runs in "/", a relative path would be looked up from
  // there.
  for (const auto &f : sources) {
    c.Arguments.push_back(f);
    c.Text += DoubleQuoteArgument(f) + " ";
  }
  c.Directory = std::string(1, '/');  // the root folder (a literal here trips a GCC 12 -Wrestrict false positive)
  return c;
}

TJavaCommand ImportCommand(const TJavaSettings &s, const std::string &argument, const std::string &resultFile,
                           long long maxId) {
  TJavaCommand c;
  std::string java = JavaProgram(s), cp = ImportClassPath(s.ClassPath);
  // A long long takes at most 20 characters with its sign, so the conversion fits. to_chars writes
  // no terminating null, which is why the string is built from the end pointer.
  char buf[24];
  std::string id(buf, std::to_chars(buf, buf + sizeof buf, maxId).ptr);
  c.Arguments = {java, "-cp", cp, ImportMainClass, argument, resultFile, id};
  c.Text = DoubleQuoteArgument(java) + " -cp " + QuoteArgument(cp) + " " + ImportMainClass + " " +
           DoubleQuoteArgument(argument) + " " + DoubleQuoteArgument(resultFile) + " " + id;
  c.Directory = LibDir(s);
  return c;
}

TJavaCommand KernelCommand(const TJavaSettings &s) {
  TJavaCommand c;
  std::string java = JavaProgram(s), cp = RuntimeClassPath(s.ClassPath), cfg = ConfigFile(s);
  // "-c" stands after the main class, so it goes to the kernel and not to the JVM.
  c.Arguments = {java, "-cp", cp, KernelMainClass, "-c", cfg};
  c.Text = DoubleQuoteArgument(java) + " -cp " + DoubleQuoteArgument(cp) + " " + KernelMainClass + " -c " +
           DoubleQuoteArgument(cfg);
  c.Directory = LibDir(s);
  return c;
}

const std::vector<std::string> &JavaEnvironmentToRemove() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> vars = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"};
  return vars;
}

std::string FindJdkDir() {
  const char *pathEnv = std::getenv("PATH");
  std::string_view path = pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    fs::path dir(std::string(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    std::error_code ec;
    // canonical fails for a missing file, which moves the search to the next entry. A link
    // /usr/bin/javac to /usr/lib/jvm/x/bin/javac gives /usr/lib/jvm/x, while a javac whose real
    // folder is not named "bin" is passed over.
    fs::path javac = fs::canonical(dir / "javac", ec);
    if (!ec && javac.parent_path().filename() == "bin") return javac.parent_path().parent_path().string();
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

}  // namespace JavaTools
