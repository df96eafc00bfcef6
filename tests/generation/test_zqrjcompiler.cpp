// The QVL2Java compiler and the build driver: the texts its edge
// cases fix, then the Java of every sample document and of a table of
// processes (each condition form, data-flow form, explosive form, command
// block and sub-process) compiled by the real javac against vdr.jar, a
// generated explosive process run on the stand-in kernel, and the failures
// the build driver must report.
#include "generation/javatools.h"
#include "generation/runpiped.h"
#include "generation/vdrc.h"
#include "generation/zqrjcompiler.h"
#include "test_zqrgen_support.h"
#include "test_zqrjava_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace zqrjava;

namespace {

const char *const Date = "2005-01-06 12:00:00.000";

size_t CountOf(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string ReadAll(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string CalcProgram =
    Program("Calc",
            {{"n", "int"}, {"c", "char"}, {"f", "boolean"}, {"s", "String"}, {"t", "Float"}, {"d", "double"}},
            {{"r", "String"}}, {{"UNIX", "calc %n% %s% 100%% \"q\" \\ %d%"}}, 2);

// Every kind of command block, and JAVASCRIPT parameters of every type.
std::vector<std::string> Programs() {
  return {CalcProgram,
          Program("Soap", {{"xs"}, {"ys"}}, {{"out"}},
                  {{"SOAP", "<WSDLLOCATION>http://h/s?wsdl</WSDLLOCATION><SERVICE>S</SERVICE><OPERATION>op"
                            "</OPERATION><a>%xs@count%</a><b>%ys@upper%</b><c>%ys%</c>",
                    "http://h/s"},
                   {"UNIX", "echo %xs%"}}),
          Program("Script",
                  {{"n", "int", "5"},
                   {"c", "char", "z"},
                   {"f", "boolean"},
                   {"s", "String", "dflt \"q\""},
                   {"d", "double"},
                   {"b", "byte"},
                   {"sh", "short"},
                   {"l", "long", "7"},
                   {"fl", "float"},
                   {"q", "Integer"},
                   {"u", ""}},
                  {{"r", "String", "none"}, {"k", "int"}, {"ch", "char", "a"}, {"z", "Integer", "Integer.valueOf(3)"},
                   {"w", "", "x"}},
                  {{"JAVASCRIPT", "r = s + n + c + f + d + b + sh + l + fl + q + u;\nk = n * 2;\nch = c;\nz = k;"}}),
          Program("Empty", {}, {}, {{"UNIX", "true"}}),
          Program("Lister", {{"items"}, {"codes"}, {"tag"}}, {{"res"}}, {{"UNIX", "list %items% %codes% %tag%"}})};
}

std::string Out(const std::string &program, const std::string &name) {
  return ParamOID("PROGRAM_" + program, "OUTBOX", name);
}
std::string In(const std::string &program, const std::string &name) {
  return ParamOID("PROGRAM_" + program, "INBOX", name);
}

// Conditions of every form; two start tasks read the same parameter; arrows
// of every TYPE and every MERGE.
TProcess Conds() {
  TProcess p;
  p.Name = "Conds";
  p.In = {{"mode"}, {"limit", "double"}, {"flag", "boolean"}, {"ch", "char"}};
  p.Out = {{"res"}};
  p.Tasks = {{"A", "Calc", "", "PROC.mode = 'fast' and PROC.limit >= 1.5"},
             {"B", "Calc", "", "PROC.mode # 'slow' or (PROC.flag = true xor PROC.ch = 'x')"},
             {"C", "Calc", "", "n > 3 and c = 'q' and f = false and s <> 'x' and t = 2 and d <= 2.5 and A.r = 'ok' and PROC.ch < 'm'"},
             {"D", "Soap", "", "true", 1},
             {"E", "Script", "", "xs = 1", 2},
             {"F", "Empty"},
             {"G", "", "", "TRUE"},
             {"H", "Calc", "", "", 0}};
  p.Arrows = {{"A", "C", 0}, {"A", "D", 3}, {"B", "D", 4}, {"C", "E", 5}, {"D", "E", 6},
              {"E", "F", 7}, {"C", "F", 1}, {"G", "F", 0}, {"F", "H", 0}, {"H", "A", 0}};
  p.Binds = {{TaskOID("Conds", "C"), Out("Calc", "r"), ProcOID("Conds"), ParamOID(ProcOID("Conds"), "OUTBOX", "res")}};
  return p;
}

// Task inputs, fan-in through the whiteboard, fan-in with a process input,
// constants (one into SYS.Program), a system output as source, process
// stores and stores into the process.
TProcess Flows() {
  TProcess p;
  p.Name = "Flows";
  p.In = {{"p"}, {"q"}};
  p.Out = {{"r"}, {"r2"}};
  p.Tasks = {{"ta", "Calc"}, {"tb", "Calc"}, {"tc", "Calc"}, {"td", "Calc"}};
  p.Arrows = {{"ta", "tc", 0}, {"tb", "tc", 0}, {"tc", "td", 0}};
  const std::string po = ProcOID("Flows");
  auto t = [](const char *n) { return TaskOID("Flows", n); };
  p.ExtraDataFlow = "<CONST OID=\"CONST_F1\" NAME=\"7\"/><CONST OID=\"CONST_F2\" NAME=\"Prog&quot;X\"/>";
  p.Binds = {{po, ParamOID(po, "INBOX", "p"), t("ta"), In("Calc", "s")},
             {po, ParamOID(po, "INBOX", "q"), t("tb"), In("Calc", "s")},
             {t("ta"), Out("Calc", "r"), t("tc"), In("Calc", "s")},
             {t("tb"), Out("Calc", "r"), t("tc"), In("Calc", "s")},
             {po, ParamOID(po, "INBOX", "p"), t("td"), In("Calc", "s")},
             {t("ta"), Out("Calc", "r"), t("td"), In("Calc", "s")},
             {"_CONST_", "CONST_F1", t("tc"), In("Calc", "n")},
             {"_CONST_", "CONST_F2", t("tc"), ParamOID("SYS_Flows", "INBOX", "Program"), 0, "", 0, 1},
             {t("ta"), ParamOID("SYS_Flows", "OUTBOX", "retval"), t("td"), In("Calc", "d"), 0, "", 1, 0},
             {po, ParamOID(po, "INBOX", "p"), po, ParamOID(po, "OUTBOX", "r2")},
             {t("tc"), Out("Calc", "r"), po, ParamOID(po, "OUTBOX", "r")}};
  return p;
}

// Explosive tasks: split by separator, by XML and from a constant, the
// program exploded, a merged output, a sub-process exploded, and two start
// tasks exploding inputs of the same name.
TProcess Explode() {
  TProcess p;
  p.Name = "Explode";
  p.In = {{"items"}, {"codes"}};
  p.Out = {{"all"}};
  p.Tasks = {{"X", "Lister"}, {"Y", "Lister"}, {"Z", "Lister"}, {"W", "", "Flows"}};
  p.Arrows = {{"X", "Y", 0}};
  const std::string po = ProcOID("Explode");
  auto t = [](const char *n) { return TaskOID("Explode", n); };
  p.ExtraDataFlow = "<CONST OID=\"CONST_E1\" NAME=\"a,b&quot;c,d\\\"/><CONST OID=\"CONST_E2\" NAME=\"P1 P2\"/>"
                    "<BINDACTION OID=\"BA_sep\" SPLIT=\" \"/><BINDACTION OID=\"BA_xml\" SPLIT=\"i\" XMLSPLIT=\"true\"/>"
                    "<BINDACTION OID=\"BA_comma\" SPLIT=\",\"/><BINDACTION OID=\"BA_none\" SPLIT=\"\"/>";
  p.Binds = {{po, ParamOID(po, "INBOX", "items"), t("X"), In("Lister", "items"), 1, "BA_sep"},
             {po, ParamOID(po, "INBOX", "codes"), t("X"), In("Lister", "codes"), 1, "BA_xml"},
             {"_CONST_", "CONST_E1", t("X"), In("Lister", "tag"), 1, "BA_comma"},
             {t("X"), Out("Lister", "res"), t("Y"), In("Lister", "items"), 2},
             {t("Y"), Out("Lister", "res"), po, ParamOID(po, "OUTBOX", "all")},
             {po, ParamOID(po, "INBOX", "items"), t("Z"), In("Lister", "items"), 1, "BA_none"},
             {"_CONST_", "CONST_E2", t("Z"), ParamOID("SYS_Explode", "INBOX", "Program"), 1, "BA_sep", 0, 1},
             {po, ParamOID(po, "INBOX", "items"), t("W"), ParamOID(ProcOID("Flows"), "INBOX", "p"), 1, "BA_sep"},
             {t("W"), ParamOID(ProcOID("Flows"), "OUTBOX", "r"), po, ParamOID(po, "OUTBOX", "all"), 2}};
  return p;
}

std::vector<TProcess> TableProcesses() {
  TProcess subs;
  subs.Name = "Subs";
  subs.In = {{"x"}};
  subs.Tasks = {{"S1", "", "Flows"}, {"S2", "", "Conds"}, {"S3", "", "Flows"}};
  subs.Arrows = {{"S1", "S2", 0}};
  subs.Binds = {{ProcOID("Subs"), ParamOID(ProcOID("Subs"), "INBOX", "x"), TaskOID("Subs", "S1"),
                 ParamOID(ProcOID("Flows"), "INBOX", "p")}};
  TProcess none;
  none.Name = "NoTasks";
  TProcess handled;
  handled.Name = "Handled";
  handled.Tasks = {{"T", "Calc"}, {"U", "Calc"}};
  handled.Arrows = {{"T", "U", 3}, {"U", "T", 5}};
  return {Conds(), Flows(), Explode(), subs, none, handled};
}

// An installation folder (lib/vdr.jar) per test program, and the JDK.
class JavaBuild : public ZQRGenTest {
protected:
  static void SetUpTestSuite() {
    Jdk = new std::string(JavaTools::FindJdkDir());
    std::string tmpl = (fs::temp_directory_path() / "vdr_jbuild_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    Dir = new fs::path(tmpl);
    fs::create_directories(*Dir / "lib");
    std::error_code ec;
    fs::copy_file(fs::path(VDR_BINARY_DIR) / "vdr.jar", *Dir / "lib/vdr.jar", ec);
    JarCopied = !ec;
  }
  static void TearDownTestSuite() {
    if (Dir) {
      std::error_code ec;
      fs::remove_all(*Dir, ec);
    }
    delete Dir;
    delete Jdk;
    Dir = nullptr;
    Jdk = nullptr;
  }
  void SetUp() override {
    if (Jdk->empty()) GTEST_SKIP() << "no javac on PATH";
    ASSERT_TRUE(Dir && JarCopied) << "vdr.jar missing at " << VDR_BINARY_DIR;
  }

  // A driver over a fresh installation folder under the suite's folder.
  void Prepare(TVDRC &driver, const std::string &name) {
    fs::path dir = *Dir / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "lib");
    fs::copy_file(*Dir / "lib/vdr.jar", dir / "lib/vdr.jar", ec);
    driver.Settings.JdkDir = *Jdk;
    driver.Settings.InstallDir = dir.string();
    driver.SetRoot(Root());
    driver.SetCompileDate(Date);
    driver.OnMessage = [this](const std::string &m) { Messages.push_back(m); };
  }

  // Builds the loaded document; expects javac to be silent and every class renamed.
  void ExpectCleanBuild(const std::string &name, size_t files) {
    TVDRC driver;
    Prepare(driver, name);
    driver.Compile();
    EXPECT_EQ(driver.ErrorText(), "") << name;
    EXPECT_EQ(driver.CompilerOutput(), "") << name;
    EXPECT_EQ(driver.Files().size(), files) << name;
    for (const std::string &f : driver.Files()) {
      EXPECT_TRUE(fs::exists(driver.RenamedClassFile(f))) << f;
      EXPECT_FALSE(fs::exists(driver.RenamedClassFile(f).substr(0, driver.RenamedClassFile(f).size() - 1))) << f;
    }
  }

  std::vector<std::string> Messages;
  static inline std::string *Jdk = nullptr;
  static inline fs::path *Dir = nullptr;
  static inline bool JarCopied = false;
};

class ZQRJCompilerText : public ZQRGenTest {
protected:
  std::string Compile(pugi::xml_node process = pugi::xml_node()) {
    TZQRJCompiler c;
    c.SetRoot(Root());
    c.SetProcess(process);
    c.SetCompileDate(Date);
    Templates.clear();
    ProgramClasses.clear();
    c.OnClassGenerated = [this](const std::string &p, const std::string &code) { Templates.emplace_back(p, code); };
    c.OnProgramGenerated = [this](const std::string &p, const std::string &prog, const std::string &code) {
      ProgramClasses.push_back({p, prog, code});
    };
    return c.Compile();
  }
  struct TProgramClass {
    std::string Process, Program, Code;
  };
  std::vector<std::pair<std::string, std::string>> Templates;
  std::vector<TProgramClass> ProgramClasses;
};

} // namespace

// ---------------------------------------------------------------- texts

TEST_F(ZQRJCompilerText, HelloTemplateAndProgram) {
  LoadExample("hello.qvl");
  std::string all = Compile(model.FindNodeByOID("PROC5"));
  ASSERT_EQ(Templates.size(), 1u);
  ASSERT_EQ(ProgramClasses.size(), 1u);
  EXPECT_EQ(all, Templates[0].second + "\n" + ProgramClasses[0].Code);
  const std::string &t = Templates[0].second;
  EXPECT_EQ(Templates[0].first, "Hello");
  EXPECT_EQ(t.rfind("\n//Vindra Process Template Plugin\n//QVL2Java Compiler Version v1.72 20050106\n\n"
                    "package plumex.korvalde.templates;\n\n",
                    0),
            0u);
  EXPECT_NE(t.find("public class THelloTemplate extends Template\n{\n\n//THelloTemplate()\n//{\n//}\n\n"
                   "public String getQVL()\n{\n  return \"<PROC OID=\\\"PROC5\\\" NAME=\\\"Hello\\\">"),
            std::string::npos);
  EXPECT_NE(t.find("public String getCompileDate()\n{\n  return \"2005-01-06 12:00:00.000\";\n}\n\n\n"
                   "public void Evaluate(TID Context)\n"),
            std::string::npos);
  // The task without incoming arrows starts with the process, in a block of its own.
  EXPECT_NE(t.find("    TimeStamp(Context_PROC, Box.StartTime);\n{\n"
                   "  Memory.Copy(MakeAddress(Context_PROC,Box.Input,\"text\"),MakeAddress(Context_TASK_Say,Box.Input,\"text\"));\n"
                   "\nInputParams.clear();\n"
                   "  InputParams.put(\"text\", Memory.Load(MakeAddress(Context_TASK_Say, Box.Input, \"text\")));\n"
                   "\nTimeStamp(Context_TASK_Say,Box.StartTime);\n    Exec.Start(Context_TASK_Say,InputParams);\n}\n"
                   "    Memory.setState(Context_PROC, State.RUNNING);\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("  if ((State_Say == State.FINISHING)) {\n"
                   "  Memory.Store(MakeAddress(Context_TASK_Say, Box.Output, \"stdout\"), (String)Results.get(\"stdout\"));\n"
                   " \n   Memory.setState(Context_TASK_Say,State.FINISHED);\n   State_Say = State.FINISHED;\n  }\n"
                   "   if (((State_Say == State.FINISHED) || (State_Say == State.UNREACHABLE))) {\n"),
            std::string::npos);
  EXPECT_NE(t.find("   if ((State_Say == State.FAILED)){\n"), std::string::npos);
  EXPECT_EQ(t.substr(t.find("public void SetupImage")),
            "public void SetupImage(TID Context, Map Params)\n{\n  SetupSystemBox(PROC(Context));\n"
            "  SetupParam(PROC(Context),Box.Input,\"text\",Params.get(\"text\"));\n"
            "  TID Context_TASK_Say = TASK(Context,\"Say\");\n  SetupSystemBox(Context_TASK_Say);\n"
            "  SetupParam(Context_TASK_Say,Box.System,Box.Name,\"Say\");\n"
            "  SetupParam(Context_TASK_Say,Box.System,Box.Type,Box.Activity);\n"
            "  SetupParam(Context_TASK_Say,Box.System,Box.Prog,\"Echo\");\n"
            "  SetupParam(Context_TASK_Say,Box.System,Box.MaxRestart,\"0\");\n"
            "  SetupParam(Context_TASK_Say,Box.Input,\"text\",\"\");\n"
            "  SetupParam(Context_TASK_Say,Box.Output,\"stdout\",\"\");\n\n}\n\n}");
  // No condition check for COND TRUE.
  EXPECT_EQ(t.find("\n if ("), std::string::npos);

  const TProgramClass &p = ProgramClasses[0];
  EXPECT_EQ(p.Process, "Hello");
  EXPECT_EQ(p.Program, "Echo");
  EXPECT_EQ(p.Code.substr(p.Code.find("public void SetupJob")),
            "public void SetupJob(IJob Job)\n{\n  Map Input = Job.getInput();\n\n//setup the commands\n  String command;\n"
            "  command = \"\"\n\n  +\"echo \"\n  +Input.get(\"text\");\n  Job.setCommand(\"UNIX\",\"localhost\",command);\n"
            "\nJob.setExpectOutput(true);\n\n}\n}");
  EXPECT_NE(p.Code.find("package plumex.korvalde.templates.progs_Hello;\n\nimport plumex.korvalde.kernel.*;\n"
                        "import plumex.korvalde.ws.tools.*;\nimport java.util.*;\n\n\npublic class TEchoProgram extends Program\n"),
            std::string::npos);
  // Taking the text left no derived attributes behind and changed nothing.
  EXPECT_FALSE(model.GetModified());
  EXPECT_EQ(GetNodeXML(model.DocumentElement()).find("REFNAME"), std::string::npos);
}

TEST_F(ZQRJCompilerText, ProgramsCommandsAndSpecialCases) {
  TProcess p;
  p.Name = "P";
  p.Tasks = {{"a", "Run"}, {"b", "Run", "", "true"}, {"c", "Empty"}};
  Load(Document({p}, {Program("Run", {{"x"}}, {{"y"}}, {{"UNIX", "run %x% now"}}),
                      Program("Empty", {}, {}, {{"UNIX", "true"}})}));
  Compile();
  // Two activities of one program: one class per process, then every program in "progs".
  ASSERT_EQ(ProgramClasses.size(), 4u);
  EXPECT_EQ(ProgramClasses[0].Program, "Run");
  EXPECT_EQ(ProgramClasses[1].Program, "Empty");
  EXPECT_EQ(ProgramClasses[2].Process, "");
  EXPECT_NE(ProgramClasses[2].Code.find("package plumex.korvalde.templates.progs;"), std::string::npos);
  EXPECT_NE(ProgramClasses[0].Code.find("  command = \"\"\n\n  +\"run \"\n  +Input.get(\"x\")\n  +\" now\";\n"),
            std::string::npos);
  EXPECT_NE(ProgramClasses[1].Code.find("Job.setExpectOutput(false);"), std::string::npos);
  EXPECT_EQ(Templates[0].second.find("\n if ("), std::string::npos);
  // No arrows into any task: every task starts with the process.
  EXPECT_EQ(CountOf(Templates[0].second, "    Exec.Start("), 3u);

  // The missing control-flow view is an error with its text.
  p.ControlFlow = false;
  Load(Document({p}, {Program("Run", {{"x"}}, {{"y"}}, {{"UNIX", "run %x% now"}})}));
  try {
    Compile();
    FAIL() << "no error";
  } catch (const EZQRJCompileError &e) {
    EXPECT_STREQ(e.what(), "Cannot find control flow view for process P");
  }
}

TEST_F(ZQRJCompilerText, ArrowsConditionsAndExplosiveTasks) {
  Load(Document(TableProcesses(), Programs()));
  Compile();
  auto find = [&](const std::string &name) {
    for (auto &t : Templates)
      if (t.first == name) return t.second;
    return std::string();
  };
  const std::string conds = find("Conds");
  // MERGE 1 joins activations with ||, deactivations with &&; TYPE 1 arrows start nothing.
  EXPECT_NE(conds.find("  if (State_D == State.INITIAL) {\n  if ((State_A == State.FAILED)\n || "
                       "((State_B == State.FINISHED) || (State_B == State.FAILED))) {\n"),
            std::string::npos);
  EXPECT_NE(conds.find("  else if ((((State_A == State.FINISHED) || (State_A == State.ABORTED) || (State_A == "
                       "State.UNREACHABLE)) )\n && (((State_B == State.ABORTED) || (State_B == State.UNREACHABLE)) )) {\n"),
            std::string::npos);
  EXPECT_NE(conds.find("  if ((State_C == State.ABORTED)\n ^ (State_D == State.UNREACHABLE)) {\n"), std::string::npos);
  EXPECT_NE(conds.find("  if (State_F == State.INITIAL) {\n  if ((State_E == State.RUNNING)) {\n"), std::string::npos);
  // G has no program: left out, and so are its arrows.
  EXPECT_EQ(conds.find("State_G"), std::string::npos);
  EXPECT_NE(conds.find("  TID Context_TASK_G = TASK(Context,\"G\");\n"), std::string::npos);
  // Conditions: declarations, then the check.
  EXPECT_NE(conds.find("String p_PROC_mode = (String)Memory.Load(MakeAddress(Context_PROC,Box.Input,\"mode\"));\n\n"
                       " if ( p_PROC_mode.equals(\"fast\")  &&  p_PROC_limit>=1.5 )  { TimeStamp(Context_TASK_A,"),
            std::string::npos);
  EXPECT_NE(conds.find("\nelse { \n     Memory.setState(Context_TASK_B,State.UNREACHABLE);\n//  State_B = State.UNREACHABLE;  \n}"),
            std::string::npos);
  // H has an empty condition: no check. Its arrow back to A restarts A.
  EXPECT_NE(conds.find("    if (State_A == State.FINISHED) { \n       MemoryAddress cadrs = MakeAddress(Context_TASK_A,"),
            std::string::npos);

  const std::string handled = find("Handled");
  EXPECT_NE(handled.find("   if (false){\n"), std::string::npos);
  EXPECT_NE(handled.find("|| (State_T == State.FAILED))\n  && ((State_U"), std::string::npos);
  EXPECT_NE(find("NoTasks").find("   if (true) {\n"), std::string::npos);

  const std::string ex = find("Explode");
  EXPECT_NE(ex.find("  String[] st_tag = { \"a\",\"b\\\"c\",\"d\\\\\"};\n  int nc_tag = st_tag.length;  if (nc == -1)"),
            std::string::npos);
  EXPECT_NE(ex.find("  StringTokenizer st_items = new StringTokenizer(Memory.Load(MakeAddress(Context_TASK_X,Box.Input,"
                    "\"items\")),\" \");\n  int nc_items = st_items.countTokens();\n"),
            std::string::npos);
  EXPECT_NE(ex.find("st_codes = DOMUtils.decodeSOAPArray(d_codes,\"i\");"), std::string::npos);
  EXPECT_NE(ex.find("  String[] st_SYS_Program = { \"P1\",\"P2\"};"), std::string::npos);
  EXPECT_NE(ex.find("  SetupParam(Context_TASK_Z_i,Box.System,Box.Prog,st_SYS_Program[i]);\n"), std::string::npos);
  EXPECT_NE(ex.find("if ((id.length() > 0) && (\"X\".equals(parentid))) {\n"), std::string::npos);
  EXPECT_EQ(ex.find("parentid =="), std::string::npos);
  EXPECT_NE(ex.find("Results.put(\"res\",Merge_res.toString());\n"), std::string::npos);
  EXPECT_NE(ex.find("  SetupParam(Context_TASK_X,Box.System,Box.isExplosive,\"true\");\n"
                    "  SetupParam(Context_TASK_Z,Box.System,Box.isExplosive,\"true\");\n"
                    "  SetupParam(Context_TASK_W,Box.System,Box.isExplosive,\"true\");\n\n}\n\n}"),
            std::string::npos);

  const std::string flows = find("Flows");
  EXPECT_NE(flows.find("  Memory.Store(MakeAddress(Context_TASK_tc,Box.System,Box.Prog),\"Prog\\\"X\");\n"),
            std::string::npos);
  EXPECT_NE(flows.find("  SetupParam(Context_TASK_tc,Box.Input,\"n\",\"7\");\n"), std::string::npos);
  // Fan-in: both sources copy into tc's input when they finish.
  EXPECT_NE(flows.find("  Memory.Copy(MakeAddress(Context_TASK_tb,Box.Output,\"r\"),MakeAddress(Context_TASK_tc,Box.Input,\"s\"));\n"),
            std::string::npos);
  // Fan-in with a process input: the input is copied at the start, ta's output when ta finishes.
  EXPECT_NE(flows.find("    TimeStamp(Context_PROC, Box.StartTime);\n"
                       "  Memory.Copy(MakeAddress(Context_PROC,Box.Input,\"p\"),MakeAddress(Context_TASK_td,Box.Input,\"s\"));\n"
                       "  Memory.Copy(MakeAddress(Context_PROC,Box.Input,\"p\"),MakeAddress(Context_PROC,Box.Output,\"r2\"));\n"),
            std::string::npos);
  EXPECT_NE(flows.find("  Memory.Copy(MakeAddress(Context_TASK_ta,Box.Output,\"r\"),MakeAddress(Context_TASK_td,Box.Input,\"s\"));\n"),
            std::string::npos);
  EXPECT_NE(flows.find("  Memory.Copy(MakeAddress(Context_TASK_ta,Box.System,\"retval\"),MakeAddress(Context_TASK_td,Box.Input,\"d\"));\n"),
            std::string::npos);
}

// ---------------------------------------------------------------- javac

TEST_F(JavaBuild, EverySampleCompiles) {
  struct Case {
    const char *File;
    size_t Files;
  };
  // hello: a template, its program, the program again in progs; orders: two
  // templates, six program classes of the processes, five in progs.
  for (const Case &c : {Case{"hello.qvl", 3}, Case{"orders.qvl", 13}}) {
    LoadExample(c.File);
    ExpectCleanBuild(std::string("sample_") + c.File, c.Files);
  }
}

TEST_F(JavaBuild, TableCasesCompile) {
  Load(Document(TableProcesses(), Programs()));
  ExpectCleanBuild("table", 6 + 10 + 5);
  EXPECT_EQ(Messages.back(), "Done.");
  EXPECT_NE(std::find(Messages.begin(), Messages.end(), "Compiling Java Bytecode"), Messages.end());
}

TEST_F(JavaBuild, OneProcessAndRebuild) {
  Load(Document(TableProcesses(), Programs()));
  TVDRC driver;
  Prepare(driver, "single");
  driver.SetProcess(model.FindNodeByOID(ProcOID("Explode")));
  std::vector<std::pair<int, int>> ranges;
  int steps = 0;
  driver.OnRange = [&](int pos, int max) { ranges.emplace_back(pos, max); };
  driver.OnStep = [&](int n) { steps += n; };
  driver.Compile();
  EXPECT_EQ(driver.ErrorText(), "");
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(steps, 2);
  // The template, Lister and Flows in the process's program folder.
  ASSERT_EQ(driver.Files().size(), 3u);
  EXPECT_EQ(driver.Files()[0], driver.TempFolder() + "/TExplodeTemplate.java");
  EXPECT_EQ(driver.Files()[1], driver.TempFolder() + "/progs_Explode/TListerProgram.java");
  EXPECT_EQ(driver.CreatedFolders(), std::vector<std::string>{driver.TempFolder() + "/progs_Explode"});
  const std::string classo = driver.RenamedClassFile(driver.Files()[0]);
  EXPECT_EQ(classo, driver.OutputFolder() + "/plumex/korvalde/templates/TExplodeTemplate.classo");
  ASSERT_TRUE(fs::exists(classo));

  // A second build replaces the renamed classes of the first.
  std::ofstream(classo, std::ios::binary | std::ios::trunc) << "old";
  driver.Compile();
  EXPECT_EQ(driver.ErrorText(), "");
  EXPECT_NE(ReadAll(classo), "old");
  EXPECT_EQ(ReadAll(classo).substr(0, 4), "\xCA\xFE\xBA\xBE");
}

TEST_F(JavaBuild, GeneratedExplosiveProcessRunsOnTheKernel) {
  LoadExample("orders.qvl");
  TVDRC driver;
  Prepare(driver, "run");
  driver.Compile();
  ASSERT_EQ(driver.ErrorText(), "");
  // The kernel loads class files: give it a copy under the usual names.
  fs::path classes = *Dir / "run" / "classes";
  for (const auto &e : fs::recursive_directory_iterator(driver.OutputFolder()))
    if (e.path().extension() == ".classo") {
      fs::path rel = fs::relative(e.path(), driver.OutputFolder());
      fs::create_directories((classes / rel).parent_path());
      fs::copy_file(e.path(), (classes / rel).replace_extension(".class"));
    }
  struct Case {
    std::vector<std::string> Args;
    std::string Output;
  };
  const Case cases[] = {
      {{"--out", "Fetch.orders=a b c", "--out", "Price.price=$order", "--out", "Sum.total=42", "--out",
        "Bill.invoice=INV", "source=shop"},
       "Start P1/Fetch\nStart P1/Price_0\nStart P1/Price_1\nStart P1/Price_2\nStart P1/Sum\nStart P1/Bill\n"
       "State FINISHED\nResult invoice=[INV]\n"},
      // No orders: the explosive task finishes at once.
      {{"--out", "Fetch.orders=", "--out", "Bill.invoice=none", "source=shop"},
       "Start P1/Fetch\nStart P1/Sum\nStart P1/Bill\nState FINISHED\nResult invoice=[none]\n"},
      // A failing chunk fails the explosive task and the process.
      {{"--out", "Fetch.orders=a b", "--fail", "Price", "source=shop"},
       "Start P1/Fetch\nStart P1/Price_0\nStart P1/Price_1\nState FAILED\nResult invoice=[]\n"},
  };
  for (const Case &c : cases) {
    TJavaCommand run;
    run.Arguments = {JavaTools::JavaProgram(driver.Settings), "-cp",
                     (*Dir / "run/lib/vdr.jar").string() + ":" + classes.string(),
                     "plumex.korvalde.kernel.LocalKernel", "plumex.korvalde.templates.TOrdersTemplate"};
    run.Arguments.insert(run.Arguments.end(), c.Args.begin(), c.Args.end());
    run.Text = JoinCommandLine(run.Arguments);
    TRunPiped r;
    run.ApplyTo(r);
    std::string out;
    r.OnOutput = [&](TRunPiped &, const std::string &text) { out += text; };
    r.Run();
    EXPECT_EQ(out, c.Output) << run.Text;
  }
}

TEST_F(JavaBuild, FailuresAreReported) {
  // A broken program body: javac's text comes back and nothing is renamed.
  TProcess p;
  p.Name = "Broken";
  p.Tasks = {{"a", "Bad"}};
  Load(Document({p}, {Program("Bad", {{"x"}}, {{"y"}}, {{"JAVASCRIPT", "y = x +;\n"}})}));
  {
    TVDRC driver;
    Prepare(driver, "broken");
    driver.Compile();
    EXPECT_EQ(driver.ErrorText().rfind("Java Compiler Error ", 0), 0u) << driver.ErrorText();
    EXPECT_NE(driver.ErrorText().find("TBadProgram.java"), std::string::npos) << driver.ErrorText();
    EXPECT_NE(driver.ErrorText().find("error: illegal start of expression"), std::string::npos) << driver.ErrorText();
    for (const std::string &f : driver.Files()) EXPECT_FALSE(fs::exists(driver.RenamedClassFile(f))) << f;
    EXPECT_EQ(Messages.back(), "Done.");
  }

  // A process without control-flow view: its text is the error; no javac run.
  p.ControlFlow = false;
  Load(Document({p}, {Program("Bad", {{"x"}}, {{"y"}}, {{"UNIX", "ok"}})}));
  {
    Messages.clear();
    TVDRC driver;
    Prepare(driver, "noview");
    driver.Compile();
    EXPECT_EQ(driver.ErrorText(), "Cannot find control flow view for process Broken");
    EXPECT_EQ(std::find(Messages.begin(), Messages.end(), "Compiling Java Bytecode"), Messages.end());
    EXPECT_EQ(Messages.back(), "Done.");
  }

  // A condition that does not translate: the build fails naming the task and
  // the fault, instead of building with a clause left out; no javac run.
  for (const char *cond : {"(x = 1", "x = 1) or x = 2", "x ! 1", "x ="}) {
    TProcess q;
    q.Name = "Guarded";
    q.Tasks = {{"first", "Ok"}, {"second", "Ok", "", cond}};
    Load(Document({q}, {Program("Ok", {{"x"}}, {{"y"}}, {{"UNIX", "ok"}})}));
    Messages.clear();
    TVDRC driver;
    Prepare(driver, "badcond");
    driver.Compile();
    EXPECT_EQ(driver.ErrorText().rfind("Cannot translate the condition of task second of process Guarded: ", 0), 0u)
        << cond << ": " << driver.ErrorText();
    EXPECT_EQ(std::find(Messages.begin(), Messages.end(), "Compiling Java Bytecode"), Messages.end()) << cond;
    for (const std::string &f : driver.Files()) EXPECT_FALSE(fs::exists(driver.RenamedClassFile(f))) << f;
  }

  // A temporary folder that cannot be made.
  p.ControlFlow = true;
  Load(Document({p}, {Program("Bad", {{"x"}}, {{"y"}}, {{"UNIX", "ok"}})}));
  {
    Messages.clear();
    TVDRC driver;
    Prepare(driver, "nofolder");
    std::ofstream(fs::path(driver.Settings.InstallDir) / "temp") << "a file";
    driver.Compile();
    EXPECT_EQ(driver.ErrorText().rfind("Error: Cannot create " + driver.TempFolder() + "\n", 0), 0u)
        << driver.ErrorText();
    EXPECT_EQ(Messages, std::vector<std::string>{driver.ErrorText()});
  }

  // No compiler where the settings say: reported, not taken for success.
  {
    TVDRC driver;
    Prepare(driver, "nojavac");
    driver.Settings.JdkDir = (*Dir / "nojdk").string();
    driver.Compile();
    EXPECT_EQ(driver.ErrorText().rfind("Java Compiler Error CreateProcess Failed", 0), 0u) << driver.ErrorText();
  }
}

TEST_F(JavaBuild, RenameFailureAndCancel) {
  Load(Document(TableProcesses(), Programs()));
  {
    // A renamed class that cannot be replaced is reported.
    TVDRC driver;
    Prepare(driver, "blocked");
    driver.SetProcess(model.FindNodeByOID(ProcOID("Handled")));
    fs::path blocked = fs::path(driver.OutputFolder()) / "plumex/korvalde/templates/THandledTemplate.classo";
    fs::create_directories(blocked / "inside");
    driver.Compile();
    EXPECT_EQ(driver.CompilerOutput(), "");
    EXPECT_EQ(driver.ErrorText().rfind("Error: Cannot rename " + driver.OutputFolder() +
                                           "/plumex/korvalde/templates/THandledTemplate.class to ",
                                       0),
              0u)
        << driver.ErrorText();
    // The other class was renamed all the same.
    EXPECT_TRUE(fs::exists(driver.RenamedClassFile(driver.Files()[1])));
  }
  {
    // Cancelling while javac runs fails the build.
    TVDRC driver;
    Prepare(driver, "cancel");
    std::atomic<bool> compiling{false};
    driver.OnMessage = [&](const std::string &m) {
      if (m == "Compiling Java Bytecode") compiling = true;
    };
    std::thread worker([&] { driver.Compile(); });
    while (!compiling) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    driver.Terminate();
    worker.join();
    EXPECT_EQ(driver.ErrorText(), "Java Compiler Error Compilation cancelled");
    for (const std::string &f : driver.Files()) EXPECT_FALSE(fs::exists(driver.RenamedClassFile(f))) << f;
  }
}

TEST(JavaSourceText, NonASCIIBecomesUnicodeEscapes) {
  EXPECT_EQ(JavaSourceASCII("a\"b\\\n"), "a\"b\\\n");
  EXPECT_EQ(JavaSourceASCII("B\xC3\xBC" "cher \xE2\x82\xAC \xF0\x9F\x98\x80"), "B\\u00fccher \\u20ac \\ud83d\\ude00");
  // Bytes that are no UTF-8 stay characters of their own value.
  EXPECT_EQ(JavaSourceASCII("x\xFFy\xC3"), "x\\u00ffy\\u00c3");
}

TEST_F(JavaBuild, NonASCIITextCompilesInAnyLocale) {
  TProcess p;
  p.Name = "Intl";
  p.Desc = "B\xC3\xBC" "cher f\xC3\xBCr \xE2\x82\xAC";
  p.In = {{"mode", "String", "sch\xC3\xB6n"}};
  p.Tasks = {{"a", "Say", "", "PROC.mode = 'gr\xC3\xBC\xC3\x9F'"}};
  Load(Document({p}, {Program("Say", {{"x", "String", "\xC3\xA9t\xC3\xA9"}}, {{"y"}},
                              {{"JAVASCRIPT", "y = x + \"\xE2\x82\xAC\"; // pr\xC3\xAAt\n"}, {"UNIX", "say \xC3\xA9 %x%"}})}));
  // javac reads sources in the locale's encoding: plain ASCII here.
  const char *old = std::getenv("LC_ALL");
  std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  ExpectCleanBuild("intl", 3);
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// ---------------------------------------------------------------- large processes

namespace {

// n tasks of one program in a chain: the previous task's output feeds each
// input; every seventh task also waits for the task before the previous one,
// every eleventh starts on its predecessor finishing or the one before
// failing; every tenth has a condition on its input and the process, every
// hundredth explodes the process's items and merges its chunks' outputs into
// the next task, and the last task's merged output is the process result.
TProcess LargeProcess(int n) {
  TProcess p;
  p.Name = "Large";
  p.In = {{"x"}, {"items"}, {"n", "int"}};
  p.Out = {{"y"}};
  const std::string po = ProcOID("Large");
  auto name = [](int i) { return "t" + std::to_string(i); };
  auto oid = [&](int i) { return TaskOID("Large", name(i)); };
  p.ExtraDataFlow = "<BINDACTION OID=\"BA_L\" SPLIT=\" \"/><CONST OID=\"CONST_L\" NAME=\"k&quot;1\"/>";
  for (int i = 0; i < n; ++i) {
    std::string cond = i % 10 == 5 ? "v <> 'stop' and PROC.x # 'stop' and PROC.n >= 1" : "TRUE";
    p.Tasks.push_back({name(i), "Step", "", cond, i % 11 == 0 ? 1 : 0});
    const bool explosive = i % 100 == 99;
    if (i > 0) p.Arrows.push_back({name(i - 1), name(i), 0});
    if (i >= 2 && i % 7 == 0) p.Arrows.push_back({name(i - 2), name(i), 4});
    if (i >= 2 && i % 11 == 0) p.Arrows.push_back({name(i - 2), name(i), 3});
    if (explosive)
      p.Binds.push_back({po, ParamOID(po, "INBOX", "items"), oid(i), In("Step", "v"), 1, "BA_L"});
    else if (i == 0)
      p.Binds.push_back({po, ParamOID(po, "INBOX", "x"), oid(i), In("Step", "v")});
    else
      p.Binds.push_back({oid(i - 1), Out("Step", "w"), oid(i), In("Step", "v"), i % 100 == 0 ? 2 : 0});
    if (i % 50 == 3) p.Binds.push_back({"_CONST_", "CONST_L", oid(i), In("Step", "k")});
  }
  p.Binds.push_back({oid(n - 1), Out("Step", "w"), po, ParamOID(po, "OUTBOX", "y"), 2});
  return p;
}

const std::string StepProgram = Program("Step", {{"v"}, {"k", "String", "0"}}, {{"w"}}, {{"UNIX", "step %v% %k%"}});

} // namespace

// A method holds at most 64 KB of bytecode: Evaluate and SetupImage of a
// large process come in parts that javac accepts, and run as one method did.
TEST_F(JavaBuild, ThousandTasksCompileAndRun) {
  const int n = 1000;
  Load(Document({LargeProcess(n)}, {StepProgram}));
  TVDRC driver;
  Prepare(driver, "large");
  driver.Compile();
  ASSERT_EQ(driver.ErrorText(), "");
  EXPECT_EQ(driver.CompilerOutput(), "");
  ASSERT_EQ(driver.Files().size(), 3u);
  const std::string code = ReadAll(driver.Files()[0]);
  EXPECT_EQ(CountOf(code, "private void Evaluate_Tasks_"), CountOf(code, "  Evaluate_Tasks_"));
  EXPECT_GT(CountOf(code, "private void Evaluate_Tasks_"), 10u);
  EXPECT_GT(CountOf(code, "private void SetupImage_Tasks_"), 1u);
  EXPECT_EQ(CountOf(code, "private void SetupImage_Explosive_0(TID Context)"), 1u);
  EXPECT_EQ(CountOf(code, "private State State_t"), size_t(n));
  // Each task's start (of its chunks, when explosive) and finish stand once.
  EXPECT_EQ(CountOf(code, "Exec.Start(Context_TASK_t"), size_t(n));
  EXPECT_EQ(CountOf(code, "State.FINISHED;\n  }\n"), size_t(n));

  fs::path classes = *Dir / "large" / "classes";
  for (const auto &e : fs::recursive_directory_iterator(driver.OutputFolder()))
    if (e.path().extension() == ".classo") {
      fs::path rel = fs::relative(e.path(), driver.OutputFolder());
      fs::create_directories((classes / rel).parent_path());
      fs::copy_file(e.path(), (classes / rel).replace_extension(".class"));
    }
  auto run = [&](const std::vector<std::string> &args) {
    TJavaCommand command;
    command.Arguments = {JavaTools::JavaProgram(driver.Settings), "-cp",
                         (*Dir / "large/lib/vdr.jar").string() + ":" + classes.string(),
                         "plumex.korvalde.kernel.LocalKernel", "plumex.korvalde.templates.TLargeTemplate"};
    command.Arguments.insert(command.Arguments.end(), args.begin(), args.end());
    // Each job returns its input.
    for (int i = 0; i < n; ++i)
      command.Arguments.insert(command.Arguments.end(), {"--out", "t" + std::to_string(i) + ".w=$v"});
    command.Text = JoinCommandLine(command.Arguments);
    TRunPiped r;
    command.ApplyTo(r);
    std::string out;
    r.OnOutput = [&](TRunPiped &, const std::string &text) { out += text; };
    r.Run();
    return out;
  };

  // Every task starts once, the explosive ones as three chunks each, in the
  // order of the chain.
  std::string expected;
  for (int i = 0; i < n; ++i) {
    const std::string t = "Start P1/t" + std::to_string(i);
    expected += i % 100 == 99 ? t + "_0\n" + t + "_1\n" + t + "_2\n" : t + "\n";
  }
  EXPECT_EQ(run({"x=go", "items=a b c", "n=2"}), expected + "State FINISHED\nResult y=[a b c ]\n");
  // The first condition fails: the rest of the chain is unreachable.
  EXPECT_EQ(run({"x=stop", "items=a b c", "n=2"}),
            "Start P1/t0\nStart P1/t1\nStart P1/t2\nStart P1/t3\nStart P1/t4\nState FINISHED\nResult y=[]\n");
}

// The largest chain whose Evaluate stays one method compiles as it is; one
// task more splits Evaluate while the smaller SetupImage stays whole.
TEST_F(JavaBuild, LargestWholeEvaluateCompiles) {
  auto templateOf = [&](int n) {
    Load(Document({LargeProcess(n)}, {StepProgram}));
    TZQRJCompiler c;
    c.SetRoot(Root());
    c.SetCompileDate(Date);
    std::string code;
    c.OnClassGenerated = [&](const std::string &, const std::string &text) { code = text; };
    c.Compile();
    return code;
  };
  int n = 40;
  while (CountOf(templateOf(n + 1), "private void Evaluate_") == 0) ++n;
  const std::string split = templateOf(n + 1);
  EXPECT_EQ(CountOf(split, "   TID Context_TASK_t"), 0u);
  EXPECT_EQ(CountOf(split, "private void SetupImage_"), 0u);
  EXPECT_EQ(CountOf(split, "  TID Context_TASK_t"), size_t(n + 1));

  const std::string whole = templateOf(n);
  EXPECT_EQ(CountOf(whole, "   TID Context_TASK_t"), size_t(n));
  EXPECT_EQ(CountOf(whole, "private "), 0u);
  ExpectCleanBuild("whole", 3);
}

// Process parameters grow SetupImage and the result copy of Evaluate too.
TEST_F(JavaBuild, ThousandsOfProcessParametersCompile) {
  TProcess p;
  p.Name = "Wide";
  for (int i = 0; i < 2000; ++i) {
    p.In.push_back({"in" + std::to_string(i)});
    p.Out.push_back({"out" + std::to_string(i), "String", "v" + std::to_string(i)});
  }
  p.Tasks = {{"a", "Step"}, {"b", "Step"}};
  p.Arrows = {{"a", "b", 0}};
  Load(Document({p}, {StepProgram}));
  TVDRC driver;
  Prepare(driver, "wide");
  driver.Compile();
  ASSERT_EQ(driver.ErrorText(), "");
  EXPECT_EQ(driver.CompilerOutput(), "");
  const std::string code = ReadAll(driver.Files()[0]);
  EXPECT_GT(CountOf(code, "private void SetupImage_Process_"), 1u);
  EXPECT_EQ(CountOf(code, "private void Evaluate_Results_0(TID Context)"), 1u);
}
