// ZQR code of one large process at every language level, and the deploy
// loader's pair of calls (process, then its programs).
//
// The process has n tasks: a chain of activities over ten programs, with a
// fan-in every tenth task, constants, an explosive activity every fiftieth
// task, and every hundredth task an explosive sub-process call (plus a remote
// one) of a small process.
#include <benchmark/benchmark.h>

#include <string>

#include "generation/zqrgenerator.h"
#include "model/base/dbg.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"

namespace {

std::string Num(int i) { return std::to_string(i); }

// Values are joined in without XML escaping, so callers must pass text free of quotes, ampersands
// and angle brackets.
std::string Param(const std::string &oid, const std::string &name, const std::string &type) {
  return "<PARAM OID=\"" + oid + "\" NAME=\"" + name + "\" TYPE=\"" + type + "\"/>";
}

// Tasks and binds grow in two separate strings within one loop, because TASKS and DATAFLOW are
// separate sections of the process. n must be at least 1, since the closing bind names task n - 1.
std::string BuildDocument(int n) {
  std::string programs;
  for (int p = 0; p < 10; ++p) {
    std::string id = Num(p);
    // The digit ties a program to its parameters: PROGRAM3 owns PIN1_3, PIN2_3 and POUT_3. Tasks
    // rely on this when they derive parameter OIDs from i % 10. Program 0 alone has an array
    // output.
    programs += "<PROGRAM OID=\"PROGRAM" + id + "\" NAME=\"Prog" + id + "\" RESTART=\"2\" DESC=\"Program " + id +
                "\"><INBOX>" + Param("PIN1_" + id, "in1", "String") + Param("PIN2_" + id, "in2", "String") +
                "</INBOX><OUTBOX>" + Param("POUT_" + id, "out", p == 0 ? "String[]" : "String") +
                "</OUTBOX><ACCESS><METHOD OID=\"METHOD" + id + "\" SYS=\"UNIX\" CMD=\"run%" + id +
                " %in1% %in2%\" RES=\"Farm\"/></ACCESS></PROGRAM>";
  }

  // One inner task runs program 1: SIN1 feeds its first input and its output becomes SOUT. SIN2 is
  // declared because the calling tasks bind to it, though no bind inside uses it.
  std::string small = "<PROC OID=\"PROCS\" NAME=\"Small\"><INBOX>" + Param("SIN1", "in1", "String") +
                      Param("SIN2", "in2", "String") + "</INBOX><OUTBOX>" + Param("SOUT", "out", "String") +
                      "</OUTBOX><TASKS><ACTIVITY OID=\"SACT\" NAME=\"inner\" PROGRAM=\"Prog1\" PROGRAMID=\"PROGRAM1\" "
                      "ACT=\"initial(STARTUP)\" COND=\"TRUE\"/></TASKS><DATAFLOW>"
                      "<BIND OID=\"SB1\" SRCTID=\"PROCS\" SRCPID=\"SIN1\" DESTTID=\"SACT\" DESTPID=\"PIN1_1\"/>"
                      "<BIND OID=\"SB2\" SRCTID=\"SACT\" SRCPID=\"POUT_1\" DESTTID=\"PROCS\" DESTPID=\"SOUT\"/>"
                      "</DATAFLOW></PROC>";

  std::string tasks, binds;
  int bindId = 0;
  // All binds go through here so that one counter numbers them, from BIND1 upwards, and no OID
  // repeats.
  auto bind = [&](const std::string &srcT, const std::string &srcP, const std::string &destT,
                  const std::string &destP, int action = 0) {
    binds += "<BIND OID=\"BIND" + Num(++bindId) + "\" SRCTID=\"" + srcT + "\" SRCPID=\"" + srcP + "\" DESTTID=\"" +
             destT + "\" DESTPID=\"" + destP + "\" ACTION=\"" + Num(action) + "\"/>";
  };
  auto taskOID = [](int i) { return "T" + Num(i); };
  // Output parameter OID of task i, and its input OIDs.
  auto isSub = [](int i) { return i % 100 == 50 || i % 100 == 75; };
  // Parameter OIDs belong to the program or process called, not to the task. Tasks 3 and 13 both
  // give POUT_3, and only the task OID in the bind tells them apart.
  auto outOf = [&](int i) { return isSub(i) ? std::string("SOUT") : "POUT_" + Num(i % 10); };
  auto in1Of = [&](int i) { return isSub(i) ? std::string("SIN1") : "PIN1_" + Num(i % 10); };
  auto in2Of = [&](int i) { return isSub(i) ? std::string("SIN2") : "PIN2_" + Num(i % 10); };

  for (int i = 0; i < n; ++i) {
    // The condition refers to the predecessor by its NAME, not its OID: task 7 gets finished(t6),
    // while binds call the same task T6. Both spellings must stay in step with the attributes
    // written below.
    std::string act = i == 0 ? "initial(STARTUP)" : "finished(t" + Num(i - 1) + ")";
    if (isSub(i)) {
      // Of each hundred tasks, 50 and 75 land here, and only 75 gets the remote attributes. The
      // group it names is the Farm defined under RESOURCES.
      tasks += "<SUBPROC OID=\"" + taskOID(i) + "\" NAME=\"t" + Num(i) +
               "\" PROCESS=\"Small\" PROCESSID=\"PROCS\" ACT=\"" + act + "\" COND=\"TRUE\"" +
               (i % 100 == 75 ? " REMOTE=\"true\" RGROUP=\"Farm\"" : "") + "/>";
    } else {
      tasks += "<ACTIVITY OID=\"" + taskOID(i) + "\" NAME=\"t" + Num(i) + "\" PROGRAM=\"Prog" + Num(i % 10) +
               "\" PROGRAMID=\"PROGRAM" + Num(i % 10) + "\" ACT=\"" + act + "\" COND=\"TRUE\"/>";
    }
    if (i == 0) {
      bind("PBIG", "BIN", taskOID(i), in1Of(i));
    } else {
      // The explosive sub-process's output is merged into the next task.
      bind(taskOID(i - 1), outOf(i - 1), taskOID(i), in1Of(i), i % 100 == 51 ? 2 : 0);
      // The fan-in is a second source for the same input: T20 takes PIN1_0 from both T19 and T18,
      // and T50 takes SIN1 from both T49 and T48.
      if (i % 10 == 0 && i >= 2) bind(taskOID(i - 2), outOf(i - 2), taskOID(i), in1Of(i));
      // Action 1 hits tasks 25, 50 and 75 of each hundred, whose second input gets the same output
      // as the first. It wins over the constant below: 175 is divisible by 7 but 175 % 50 is 25,
      // so it gets no constant.
      if (i % 50 == 25 || i % 100 == 50) bind(taskOID(i - 1), outOf(i - 1), taskOID(i), in2Of(i), 1);
      else if (i % 7 == 0) bind("_CONST_", "CONST1", taskOID(i), in2Of(i));
    }
  }
  bind(taskOID(n - 1), outOf(n - 1), "PBIG", "BOUT");

  return "<ZQR VER=\"1.0\" MAXID=\"1\"><PROCS><PROC OID=\"PBIG\" NAME=\"Big\" DESC=\"A large process\"><INBOX>" +
         Param("BIN", "p", "String") + "</INBOX><OUTBOX>" + Param("BOUT", "r", "String") + "</OUTBOX><TASKS>" +
         tasks + "</TASKS><DATAFLOW><CONST OID=\"CONST1\" NAME=\"42\"/>" + binds + "</DATAFLOW></PROC>" + small +
         "</PROCS><PROGRAMS>" + programs +
         "</PROGRAMS><RESOURCES><HOST OID=\"H1\" NAME=\"h1\" IP=\"10.0.0.1\" PERF=\"1\"/><GROUP OID=\"G1\" "
         "NAME=\"Farm\"><RESITEMS><RES OID=\"R1\" REF=\"H1\"/></RESITEMS></GROUP></RESOURCES></ZQR>";
}

// The constructor throws when the document is refused, so a benchmark cannot go on to time an
// empty model.
struct TDocument {
  explicit TDocument(int n) {
    RegisterDataClasses();
    if (!Model.SetXMLText(BuildDocument(n))) throw std::runtime_error(Model.ErrorText());
  }
  TZQRDataModel Model;
};

// GenerateAll at levels 0, 1 and 2.
void BM_GenerateAllLevels(benchmark::State &state) {
  // Building and loading the document happens before the timed loop, so neither counts in the
  // result.
  TDocument doc(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    // One iteration covers all three levels, so the reported time is their sum.
    for (int level = 0; level <= 2; ++level) {
      std::string text = GenerateZQRCodeWith(doc.Model.Root(), 0, true, level, true);
      bytes += text.size();
      benchmark::DoNotOptimize(text);
    }
    // The debug log is emptied off the clock after each iteration, so nothing gathered there
    // carries over into the next one.
    state.PauseTiming();
    Dbg().Clear();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  // The library expects the total over all iterations here, which is why bytes is never reset
  // inside the loop.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
// The argument order does not matter to the linear fit. A large RMS error in its result hints that
// the time does not grow in proportion to the number of tasks.
BENCHMARK(BM_GenerateAllLevels)->Arg(1000)->Arg(10000)->Arg(2000)->Arg(4000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The deploy loader: GenerateProcess, then GenerateProcessPrograms, at
// levels 1 and 2.
void BM_DeployProcess(benchmark::State &state) {
  TDocument doc(static_cast<int>(state.range(0)));
  // The generator gets a bare pointer, so this variable must hold the wrapper until the loop ends.
  auto process = As<TZQRProcess>(doc.Model.Root()->FindChildByName("PROCS", "PROC", "Big"));
  TZQRGenerator generator(2);
  generator.SetUniqueNames(true);
  for (auto _ : state) {
    for (int level = 1; level <= 2; ++level) {
      // The level is set before the pair of calls, so both texts are made at the same one.
      generator.SetLevel(level);
      std::string text = generator.GenerateProcess(process.get());
      text += generator.GenerateProcessPrograms(process.get());
      benchmark::DoNotOptimize(text);
    }
    state.PauseTiming();
    Dbg().Clear();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DeployProcess)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
