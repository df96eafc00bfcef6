// Base of every generated program template "T<name>Program": it turns a
// program (or a called sub-process) into a job.
package plumex.korvalde.kernel;

public abstract class Program {
  public Program() {}

  public abstract void SetupJob(IJob Job);

  public abstract String getQVL();
  public abstract String getName();
  public abstract String getCompileDate();
}
