// What the program needs of the Java Development Kit: javac for the generated
// sources, and the java launcher for the WSDL import tool and for the local
// server kernel. Paths come from the VDR section of the settings; every
// command is built both as an argument list (what runs) and as a text (what
// the debug log shows), and the text splits back into the same list.
#pragma once

#include <string>
#include <vector>

class TRunPiped;

struct TJavaSettings {
  std::string JdkDir;      // VDR/JAVAC: the JDK folder (bin/javac, bin/java under it)
  std::string InstallDir;  // VDR/DIR: the local installation (lib/, bin/, temp/)
  std::string ClassPath;   // VDR/CP: the kernel's class path, ';' or ':' separated
  std::string ConfigFile;  // VDR/CFG: the kernel's configuration; empty = InstallDir/config/vindra.config
};

struct TJavaCommand {
  std::vector<std::string> Arguments;  // the program first
  std::string Directory;               // working folder of the run
  std::string Text;                    // the command line as shown to the user
  // Sets up the runner to run this command, without the JVM option variables.
  void ApplyTo(TRunPiped &runner) const;
};

namespace JavaTools {

inline constexpr const char *KernelLibraryName = "vdr.jar";
inline constexpr const char *ImportLibraryName = "wsdl2qvl.jar";
inline constexpr const char *KernelMainClass = "plumex.korvalde.kernel.Zavro";
inline constexpr const char *ImportMainClass = "plumex.vindra.wsdlimport.wsdltools.WSDLtoQVL";

// Folders and files; relative settings are taken from the current folder.
std::string JavacProgram(const TJavaSettings &s);  // <JDK>/bin/javac
std::string JavaProgram(const TJavaSettings &s);   // <JDK>/bin/java
std::string LibDir(const TJavaSettings &s);        // <DIR>/lib
std::string KernelLibrary(const TJavaSettings &s); // <DIR>/lib/vdr.jar
std::string OutputDir(const TJavaSettings &s);     // <DIR>/bin
std::string TempDir(const TJavaSettings &s);       // <DIR>/temp
std::string ImportResultFile(const TJavaSettings &s);  // <DIR>/temp/uddi.qvl
std::string ConfigFile(const TJavaSettings &s);    // VDR/CFG or its default

// A class path in the form java on Linux reads (':' between entries).
std::string RuntimeClassPath(const std::string &classPath);
// The import tool's class path: the first "vdr.jar" (case-sensitive) becomes "wsdl2qvl.jar".
std::string ImportClassPath(const std::string &classPath);

// javac -classpath <DIR>/lib/vdr.jar -d <DIR>/bin <sources...>, run in "/".
// Success is a javac that prints nothing.
TJavaCommand JavacCommand(const TJavaSettings &s, const std::vector<std::string> &sources);
// java -cp <import class path> <import main class> <argument> <result file> <maxId>, run in <DIR>/lib.
TJavaCommand ImportCommand(const TJavaSettings &s, const std::string &argument, const std::string &resultFile,
                           long long maxId);
// java -cp <VDR/CP> plumex.korvalde.kernel.Zavro -c <VDR/CFG>, run (detached) in <DIR>/lib.
TJavaCommand KernelCommand(const TJavaSettings &s);

// JVM variables that make java and javac print a "Picked up ..." line, which
// would read as compiler output; removed from every Java child.
const std::vector<std::string> &JavaEnvironmentToRemove();

// The JDK folder of the javac found on PATH (symlinks resolved); empty when none.
std::string FindJdkDir();

}  // namespace JavaTools
