// Runs SetupJob of a compiled program template on a SimpleJob and prints
// what it set up, for trying out generated program classes:
//
//   java -cp vdr.jar:<classes> plumex.korvalde.kernel.ProgramRunner <program class> [NAME=VALUE]...
//
// Prints "Command <sys> <res> [<command>]" per command, "ExpectOutput <bool>",
// "Output name=[value]" per output (sorted; RealTime only as present) and
// "ExitCode <code>" when one was set.
package plumex.korvalde.kernel;

import java.util.HashMap;
import java.util.Map;
import java.util.TreeMap;

public final class ProgramRunner {
  private ProgramRunner() {}

  public static SimpleJob run(Program program, Map<String, String> inputs) {
    SimpleJob job = new SimpleJob(inputs);
    program.SetupJob(job);
    return job;
  }

  public static void main(String[] args) {
    if (args.length < 1) fail("usage: ProgramRunner <program class> [NAME=VALUE]...");
    Map<String, String> inputs = new HashMap<>();
    for (int i = 1; i < args.length; i++) {
      int eq = args[i].indexOf('=');
      if (eq <= 0) fail("bad input " + args[i]);
      inputs.put(args[i].substring(0, eq), args[i].substring(eq + 1));
    }
    Program p = null;
    try {
      p = (Program) Class.forName(args[0]).getDeclaredConstructor().newInstance();
    } catch (ReflectiveOperationException | ClassCastException e) {
      fail("cannot load program " + args[0] + ": " + e);
    }
    SimpleJob job = run(p, inputs);
    for (SimpleJob.Command c : job.getCommands())
      java.lang.System.out.println("Command " + c.sys + " " + c.res + " [" + c.command + "]");
    java.lang.System.out.println("ExpectOutput " + job.getExpectOutput());
    for (Map.Entry<String, String> e : new TreeMap<>(job.getOutput()).entrySet())
      java.lang.System.out.println("Output " + e.getKey() + "=["
          + (e.getKey().equals(Box.RealTime) ? "..." : e.getValue()) + "]");
    if (job.getExitCode() != null) java.lang.System.out.println("ExitCode " + job.getExitCode());
  }

  private static void fail(String message) {
    java.lang.System.err.println(message);
    java.lang.System.exit(3);
  }
}
