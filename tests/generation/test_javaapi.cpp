// The stand-in kernel API (vdr.jar) against Java shaped like the generated
// templates and programs, compiled by the real javac and run by the real JVM,
// with the commands built as the program builds them.
#include "generation/javatools.h"
#include "generation/runpiped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifndef VDR_BINARY_DIR
#error "VDR_BINARY_DIR is needed to find vdr.jar"
#endif
#ifndef VDR_SOURCE_DIR
#error "VDR_SOURCE_DIR is needed to find the Java fixtures"
#endif

namespace fs = std::filesystem;

namespace {

// Compiles Java fixtures once with the real javac, runs the classes on the real JVM, and compares
// the collected text and exit codes with literal expectations. SetUpTestSuite prepares a temporary
// installation folder, copies vdr.jar into it and compiles; SetUp then skips or fails a test
// according to how far that got. External commands go through RunCommand, which gathers output and
// exit code in a TResult. The tests that run templates and programs load their classes from the
// shared output folder, so they depend on that one compile.
struct TResult {
  bool Created = false;
  int Exit = -1;
  std::string Output;
};

// The callback appends each piece of output to the local result by reference, so the pieces may
// arrive in any sizes. ExitCode is read only after Run has returned. A command that could not be
// started is told apart by Created.
TResult RunCommand(const TJavaCommand &command) {
  TRunPiped r;
  command.ApplyTo(r);
  TResult res;
  r.OnOutput = [&](TRunPiped &, const std::string &text) { res.Output += text; };
  res.Created = r.Run();
  res.Exit = r.ExitCode();
  return res;
}

// Creates missing parent folders first, as an ofstream does not. Binary mode keeps line ends as
// given, and the stream closes on return, so javac finds a complete file.
void WriteFile(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// One installation folder D (lib/vdr.jar, bin/) per test program, compiled once.
class JavaApi : public ::testing::Test {
protected:
  // Runs once before the first test. It returns at the first step that fails and leaves the later
  // pointers null, which is how SetUp finds out what went wrong.
  static void SetUpTestSuite() {
    // The JVM would announce these on stderr; the runner must keep them away.
    setenv("JAVA_TOOL_OPTIONS", "-Dvindra.test=1", 1);
    // The java launcher reads this variable and the JVM the one above. A notice about either in
    // the collected output would break the exact comparisons, beginning with the empty output
    // expected from javac.
    setenv("JDK_JAVA_OPTIONS", "-Dvindra.test=2", 1);
    // Allocated before any return, because SetUp reads JdkDir without testing the pointer.
    Settings = new TJavaSettings;
    Settings->JdkDir = JavaTools::FindJdkDir();
    if (Settings->JdkDir.empty()) return;
    std::string tmpl = (fs::temp_directory_path() / "vdr_javaapi_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl must be writable and holds the real
    // folder name afterwards.
    if (!mkdtemp(tmpl.data())) return;
    // Set only once the folder exists, since TearDownTestSuite removes whatever Root names with
    // all its contents.
    Root = new fs::path(tmpl);
    Settings->InstallDir = tmpl;
    fs::create_directories(JavaTools::LibDir(*Settings));
    fs::create_directories(JavaTools::OutputDir(*Settings));
    std::error_code ec;
    // With an error_code a missing jar does not throw; it is recorded in JarCopied and reported by
    // SetUp.
    fs::copy_file(fs::path(VDR_BINARY_DIR) / "vdr.jar", JavaTools::KernelLibrary(*Settings), ec);
    JarCopied = !ec;

    // The sources as the build driver lays them out: templates, then their programs.
    fs::path fixtures = fs::path(VDR_SOURCE_DIR) / "tests/generation/java";
    Sources = new std::vector<std::string>;
    for (const auto &e : fs::recursive_directory_iterator(fixtures))
      if (e.path().extension() == ".java") Sources->push_back(e.path().string());
    // Directory iteration has no fixed order, so the sources are sorted by depth, then by path. A
    // template directly in templates/ has one slash fewer than a program in templates/progs_Order/
    // and so comes first.
    std::sort(Sources->begin(), Sources->end(), [](const std::string &a, const std::string &b) {
      return std::count(a.begin(), a.end(), '/') != std::count(b.begin(), b.end(), '/')
                 ? std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/')
                 : a < b;
    });
    // Stays null without the jar. A failed compile is still stored here, and
    // GeneratedShapesCompileSilently is the test that judges it.
    if (JarCopied) Compiled = new TResult(RunCommand(JavaTools::JavacCommand(*Settings, *Sources)));
  }

  // Also works after an early return: deleting a null pointer does nothing, and the folder is
  // removed only if it was made. Clearing the pointers matters when the suite is repeated in one
  // process, where a setup that stops early must again be seen as such.
  static void TearDownTestSuite() {
    if (Root) {
      std::error_code ec;
      fs::remove_all(*Root, ec);
    }
    delete Root;
    delete Settings;
    delete Sources;
    delete Compiled;
    Root = nullptr;
    Settings = nullptr;
    Sources = nullptr;
    Compiled = nullptr;
  }

  // Checks the steps in the order SetUpTestSuite takes them, so the message names the first one
  // that failed. A machine without a JDK skips, the other cases fail. Either way the test body
  // does not run, so the bodies may use the pointers untested.
  void SetUp() override {
    if (Settings->JdkDir.empty()) GTEST_SKIP() << "no javac on PATH";
    ASSERT_TRUE(Root) << "cannot create a temporary folder";
    ASSERT_TRUE(JarCopied) << "vdr.jar missing at " << VDR_BINARY_DIR << "/vdr.jar";
    ASSERT_TRUE(Compiled);
  }

  // These are owned by the suite: allocated in SetUpTestSuite, freed in TearDownTestSuite and
  // shared by the tests in between. Null means that the step was not reached.
  static inline TJavaSettings *Settings = nullptr;
  static inline fs::path *Root = nullptr;
  static inline std::vector<std::string> *Sources = nullptr;
  static inline TResult *Compiled = nullptr;
  static inline bool JarCopied = false;
};

}  // namespace

TEST_F(JavaApi, GeneratedShapesCompileSilently) {
  EXPECT_TRUE(Compiled->Created);
  // Empty output rules out warnings and notes as well as errors.
  EXPECT_EQ(Compiled->Output, "");
  EXPECT_EQ(Compiled->Exit, 0);
  const fs::path bin = JavaTools::OutputDir(*Settings);
  // The paths follow the Java packages, because javac -d lays out class files that way.
  for (const char *cls : {"plumex/korvalde/templates/TOrderTemplate.class",
                          "plumex/korvalde/templates/progs_Order/TCheckProgProgram.class",
                          "plumex/korvalde/templates/progs_Order/TShipProgProgram.class",
                          "plumex/korvalde/templates/progs_Order/TSplitProgProgram.class",
                          "plumex/korvalde/templates/progs_Order/TNotifyProgProgram.class",
                          "plumex/korvalde/templates/progs/TAuditProgram.class"})
    EXPECT_TRUE(fs::exists(bin / cls)) << cls;
}

TEST_F(JavaApi, CommandsAreBuiltFromTheSettings) {
  TJavaSettings s;
  // The folder has both a space and a trailing slash: the commands must quote the path and must
  // not double the slash.
  s.JdkDir = "/opt/jdk 17/";
  s.InstallDir = "/opt/vdr";
  s.ClassPath = "vdr.jar;log4j.jar;myvdr.jar";
  TJavaCommand javac = JavaTools::JavacCommand(s, {"/opt/vdr/temp/TPTemplate.java", "/opt/vdr/temp/progs_P/TBProgram.java"});
  // The compile uses only the kernel library from the installation folder, not the ClassPath
  // setting. The trailing space belongs to the expected text.
  EXPECT_EQ(javac.Text,
            "\"/opt/jdk 17/bin/javac\" -classpath \"/opt/vdr/lib/vdr.jar\" -d \"/opt/vdr/bin\" "
            "\"/opt/vdr/temp/TPTemplate.java\" \"/opt/vdr/temp/progs_P/TBProgram.java\" ");
  EXPECT_EQ(javac.Directory, "/");

  TJavaCommand import = JavaTools::ImportCommand(s, "http://h/x?wsdl", JavaTools::ImportResultFile(s), 42);
  // The semicolons of the setting become colons, and vdr.jar gives up its place to wsdl2qvl.jar.
  EXPECT_EQ(import.Text,
            "\"/opt/jdk 17/bin/java\" -cp wsdl2qvl.jar:log4j.jar:myvdr.jar "
            "plumex.vindra.wsdlimport.wsdltools.WSDLtoQVL \"http://h/x?wsdl\" \"/opt/vdr/temp/uddi.qvl\" 42");
  EXPECT_EQ(import.Directory, "/opt/vdr/lib");

  TJavaCommand kernel = JavaTools::KernelCommand(s);
  // Here the three jars stay as set. Their names are relative, so they resolve only because the
  // command runs in the lib folder.
  EXPECT_EQ(kernel.Text,
            "\"/opt/jdk 17/bin/java\" -cp \"vdr.jar:log4j.jar:myvdr.jar\" plumex.korvalde.kernel.Zavro "
            "-c \"/opt/vdr/config/vindra.config\"");
  EXPECT_EQ(kernel.Directory, "/opt/vdr/lib");
  // A ConfigFile that is set replaces the path derived from InstallDir.
  s.ConfigFile = "/etc/vindra.config";
  EXPECT_EQ(JavaTools::KernelCommand(s).Arguments.back(), "/etc/vindra.config");

  // What is shown is what runs.
  for (const TJavaCommand *c : {&javac, &import, &kernel}) EXPECT_EQ(SplitCommandLine(c->Text), c->Arguments);
  // Only the first vdr.jar is replaced, and the match minds upper and lower case, so VDR.JAR below
  // stays as it is.
  EXPECT_EQ(JavaTools::ImportClassPath("a.jar:vdr.jar:vdr.jar"), "a.jar:wsdl2qvl.jar:vdr.jar");
  EXPECT_EQ(JavaTools::ImportClassPath("VDR.JAR"), "VDR.JAR");
}

// Sources javac must refuse: the compile failure has to come back as output.
TEST_F(JavaApi, CompileErrorsComeBackAsOutput) {
  struct Case {
    const char *Name;
    const char *Body;
    const char *Expected;
  };
  // The first body calls equals on a primitive char. The second calls Memory.Store in a SetupImage
  // without a throws clause, so the checked exception has nowhere to go.
  const Case cases[] = {
      {"TCharTemplate",
       "public void Evaluate(TID Context) throws MemoryException {\n"
       "  TID Context_PROC = PROC(Context);\n"
       "  char p_PROC_c = Char.valueOf((String)Memory.Load(MakeAddress(Context_PROC,Box.Input,\"c\"))).charValue();\n"
       "  if ( p_PROC_c.equals(\"x\") ) Completed(Context_PROC);\n}\n"
       "public void SetupImage(TID Context, Map Params) {}\n",
       "char cannot be dereferenced"},
      {"TThrowTemplate",
       "public void Evaluate(TID Context) throws MemoryException {}\n"
       "public void SetupImage(TID Context, Map Params) {\n"
       "  Memory.Store(MakeAddress(PROC(Context),Box.Input,\"x\"),\"1\");\n}\n",
       "unreported exception"},
  };
  // Common to both cases, so that a body spells out only Evaluate and SetupImage.
  const std::string getters =
      "public String getQVL() { return \"\"; }\npublic String getQVLInterface() { return \"\"; }\n"
      "public String getName() { return \"\"; }\npublic String getAuthor() { return \"\"; }\n"
      "public String getDescription() { return \"\"; }\npublic String getCompileDate() { return \"\"; }\n";
  for (const auto &k : cases) {
    // Java wants a public class in a file of the same name, so Name serves for both.
    fs::path src = *Root / "bad" / (std::string(k.Name) + ".java");
    WriteFile(src, std::string("package plumex.korvalde.templates;\n\nimport plumex.korvalde.kernel.*;\n\n"
                               "import plumex.korvalde.ws.tools.*;\n\nimport plumex.korvalde.common.*;\n\n"
                               "import java.util.*;\n\npublic class ") +
                       k.Name + " extends Template\n{\n" + getters + k.Body + "}\n");
    TResult res = RunCommand(JavaTools::JavacCommand(*Settings, {src.string()}));
    EXPECT_TRUE(res.Created);
    EXPECT_NE(res.Exit, 0) << k.Name;
    // javac reports errors on stderr, so finding the text here also shows that RunCommand collects
    // that stream.
    EXPECT_NE(res.Output.find(k.Expected), std::string::npos) << k.Name << ":\n" << res.Output;
    // The output folder is shared with the tests that run classes, so a refused source must leave
    // nothing in it.
    EXPECT_FALSE(fs::exists(fs::path(JavaTools::OutputDir(*Settings)) / "plumex/korvalde/templates" /
                            (std::string(k.Name) + ".class")));
  }
}

// The compiled template runs on the stand-in kernel: conditions on int,
// String, char and double inputs, a fault arrow, and an explosive task split
// by separator, by XML and by constant with its merged output.
TEST_F(JavaApi, TemplateRunsOnTheLocalKernel) {
  struct Case {
    std::vector<std::string> Args;
    std::string Output;
    // 0 goes with State FINISHED and 1 with State FAILED. A failed Ship whose fault arrow leads on
    // to Notify still ends with 0.
    int Exit;
  };
  // items and codes must split into equally many chunks: a, b, c against the three i elements,
  // with j not counted.
  const std::vector<std::string> inputs = {"amount=150", "mode=fast", "limit=2.0", "items=a b c",
                                           "codes=<l><i>1</i><i>2</i><j/><i>3</i></l>"};
  // Puts the options behind the name=value inputs. The inputs are taken by value, so the shared
  // list stays unchanged from case to case.
  auto with = [&](std::vector<std::string> extra, std::vector<std::string> in) {
    in.insert(in.end(), extra.begin(), extra.end());
    return in;
  };
  // In the first case --fail Ship makes Notify run, and $items lets each chunk return its own
  // item. The merged total is "a b c " because a space follows each chunk, the last one included.
  const Case cases[] = {
      {with({"--out", "Check.grade=A", "--out", "Split.res=$items", "--fail", "Ship"}, inputs),
       "Start P1/Check\nStart P1/Ship\nStart P1/Split_0\nStart P1/Split_1\nStart P1/Split_2\n"
       "Start P1/Notify\nState FINISHED\nResult grade=[A]\nResult total=[a b c ]\n",
       0},
      // A low amount makes Check unreachable, and everything after it.
      {with({}, {"amount=50", "mode=fast", "limit=2.0", "items=a", "codes=<l/>"}),
       "State FINISHED\nResult grade=[]\nResult total=[]\n", 0},
      // Ship succeeds, so its fault handler is skipped; chunk outputs come from their inputs.
      {with({"--out", "Check.grade=A", "--out", "Split.res=$codes"}, inputs),
       "Start P1/Check\nStart P1/Ship\nStart P1/Split_0\nStart P1/Split_1\nStart P1/Split_2\n"
       "State FINISHED\nResult grade=[A]\nResult total=[1 2 3 ]\n",
       0},
      // Two chunks by separator against three by XML: the explosive task fails.
      {with({"--out", "Check.grade=B"}, {"amount=150", "mode=fast", "limit=2.0", "items=a b",
                                         "codes=<l><i>1</i><i>2</i><i>3</i></l>"}),
       "Start P1/Check\nState FAILED\nResult grade=[B]\nResult total=[]\n", 1},
      // Unreadable XML fails the split.
      {with({"--out", "Check.grade=A"}, {"amount=150", "mode=slow", "limit=2.0", "items=a", "codes=<l"}),
       "Start P1/Check\nState FAILED\nResult grade=[A]\nResult total=[]\n", 1},
  };
  const std::string classPath = JavaTools::KernelLibrary(*Settings) + ":" + JavaTools::OutputDir(*Settings);
  // Each case starts a JVM of its own, so nothing carries over from the case before.
  for (const auto &k : cases) {
    TJavaCommand run;
    run.Arguments = {JavaTools::JavaProgram(*Settings), "-cp", classPath, "plumex.korvalde.kernel.LocalKernel",
                     "plumex.korvalde.templates.TOrderTemplate"};
    run.Arguments.insert(run.Arguments.end(), k.Args.begin(), k.Args.end());
    run.Text = JoinCommandLine(run.Arguments);
    TResult res = RunCommand(run);
    EXPECT_EQ(res.Output, k.Output) << run.Text;
    EXPECT_EQ(res.Exit, k.Exit) << run.Text;
  }
}

// The compiled program templates set up their jobs: JAVASCRIPT user code
// with int/String/char/double/boolean inputs, UNIX and SOAP command texts,
// a sub-process job.
TEST_F(JavaApi, ProgramsSetUpTheirJobs) {
  // There is no exit code field, as the runner itself is expected to end with 0 throughout; the
  // job's own code is part of the printed text.
  struct Case {
    std::vector<std::string> Args;
    std::string Output;
  };
  const std::string progs = "plumex.korvalde.templates.progs_Order.";
  // RealTime is expected literally as [...], so the exact comparison does not depend on how long a
  // job took. Bad input to the Check program, such as amount=abc or an empty flag, ends as
  // ExitCode -3 with the reason in StdError. For the Split program, unreadable XML in codes gives
  // a count of 0 and the commands are still set up.
  const Case cases[] = {
      {{progs + "TCheckProgProgram", "amount=150", "flag=y", "rate=3.0", "urgent=false"},
       "ExpectOutput true\nOutput RealTime=[...]\nOutput grade=[A]\nOutput memo=[slow order]\nExitCode 0\n"},
      {{progs + "TCheckProgProgram", "amount=150", "flag=x", "rate=1", "urgent=true", "mode=fast"},
       "ExpectOutput true\nOutput RealTime=[...]\nOutput grade=[B]\nOutput memo=[fast order]\nExitCode 0\n"},
      {{progs + "TCheckProgProgram", "amount=abc", "flag=y", "rate=1", "urgent=true"},
       "ExpectOutput true\nOutput RealTime=[...]\nOutput StdError=[For input string: \"abc\"]\nExitCode -3\n"},
      {{progs + "TCheckProgProgram", "amount=1", "flag=", "rate=1", "urgent=true"},
       "ExpectOutput true\nOutput RealTime=[...]\nOutput StdError=[empty char value]\nExitCode -3\n"},
      {{progs + "TShipProgProgram", "mode=fast"}, "Command UNIX any [ship fast now \"quoted\"\\]\nExpectOutput true\n"},
      {{progs + "TSplitProgProgram", "codes=<i/><i>x</i>", "items=q", "tag=t"},
       "Command SOAP http://localhost/split [<count>2</count><x>q</x>]\nCommand UNIX any [echo t]\nExpectOutput true\n"},
      {{progs + "TSplitProgProgram", "codes=<oops", "items=q", "tag=t"},
       "Command SOAP http://localhost/split [<count>0</count><x>q</x>]\nCommand UNIX any [echo t]\nExpectOutput true\n"},
      {{progs + "TNotifyProgProgram"}, "Command UNIX any [notify]\nExpectOutput false\n"},
      {{"plumex.korvalde.templates.progs.TAuditProgram"}, "Command ZAVRO any [null]\nExpectOutput false\n"},
  };
  const std::string classPath = JavaTools::KernelLibrary(*Settings) + ":" + JavaTools::OutputDir(*Settings);
  for (const auto &k : cases) {
    TJavaCommand run;
    run.Arguments = {JavaTools::JavaProgram(*Settings), "-cp", classPath, "plumex.korvalde.kernel.ProgramRunner"};
    run.Arguments.insert(run.Arguments.end(), k.Args.begin(), k.Args.end());
    run.Text = JoinCommandLine(run.Arguments);
    TResult res = RunCommand(run);
    EXPECT_EQ(res.Output, k.Output) << run.Text;
    // Holds for the cases that print ExitCode -3 too: a failed job is a result to report, not a
    // failure of the runner.
    EXPECT_EQ(res.Exit, 0) << run.Text;
  }
}
