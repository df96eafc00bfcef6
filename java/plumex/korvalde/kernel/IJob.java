// The job a program template prepares: input values, the command(s) to run,
// and the outputs and exit code the job reports.
package plumex.korvalde.kernel;

import java.util.Map;

public interface IJob {
  Map<String, String> getInput();
  Map<String, String> getOutput();

  // sys: the access system ("UNIX", "SOAP", "ZAVRO", ...); res: the resource;
  // command may be null (sub-process jobs).
  void setCommand(String sys, String res, String command);

  void setExpectOutput(boolean expect);
  void setExitCode(int code);
}
