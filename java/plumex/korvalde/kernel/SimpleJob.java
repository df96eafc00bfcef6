// A job that records what a program template set up.
package plumex.korvalde.kernel;

import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

public class SimpleJob implements IJob {
  public static final class Command {
    public final String sys, res, command;

    Command(String sys, String res, String command) {
      this.sys = sys;
      this.res = res;
      this.command = command;
    }
  }

  private final Map<String, String> input;
  private final Map<String, String> output = new HashMap<>();
  private final List<Command> commands = new ArrayList<>();
  private boolean expectOutput;
  private Integer exitCode;

  public SimpleJob() { this(Collections.<String, String>emptyMap()); }

  public SimpleJob(Map<String, String> input) { this.input = new HashMap<>(input); }

  public Map<String, String> getInput() { return input; }
  public Map<String, String> getOutput() { return output; }

  public void setCommand(String sys, String res, String command) { commands.add(new Command(sys, res, command)); }
  public void setExpectOutput(boolean expect) { expectOutput = expect; }
  public void setExitCode(int code) { exitCode = code; }

  public List<Command> getCommands() { return Collections.unmodifiableList(commands); }
  public boolean getExpectOutput() { return expectOutput; }
  // null while no exit code was set.
  public Integer getExitCode() { return exitCode; }
}
