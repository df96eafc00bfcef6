// Base of every generated process template "T<name>Template". The kernel
// sets up a process image with SetupImage and calls Evaluate whenever the
// process or one of its tasks changes state.
package plumex.korvalde.kernel;

import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;

public abstract class Template {
  protected IMemory Memory;
  protected IExec Exec;
  // Outputs of the job that just ended; after completion the process results.
  protected Map<String, String> Results = new HashMap<>();
  // Inputs of the next task start.
  protected Map<String, String> InputParams = new HashMap<>();

  private final Set<TID> completed = new HashSet<>();

  public Template() {
    this(new SimpleMemory(), new SimpleExec());
  }

  protected Template(IMemory memory, IExec exec) {
    attach(memory, exec);
  }

  public final void attach(IMemory memory, IExec exec) {
    if (memory == null || exec == null) throw new IllegalArgumentException("template without memory or exec");
    Memory = memory;
    Exec = exec;
  }

  public IMemory getMemory() { return Memory; }
  public IExec getExec() { return Exec; }
  public Map<String, String> getResults() { return Results; }

  // True once Completed was called for that process instance.
  public boolean isCompleted(TID process) { return completed.contains(process); }

  public abstract void Evaluate(TID Context) throws MemoryException;
  // Params stays a raw Map: generated templates override it in that form.
  @SuppressWarnings("rawtypes")
  public abstract void SetupImage(TID Context, Map Params);

  public abstract String getQVL();
  public abstract String getQVLInterface();
  public abstract String getName();
  public abstract String getAuthor();
  public abstract String getDescription();
  public abstract String getCompileDate();

  protected TID PROC(TID ctx) { return ctx.getProcess(); }

  // Task contexts hang off the process, whichever context the caller holds.
  protected TID TASK(TID ctx, String name) { return new TID(PROC(ctx), name); }

  protected MemoryAddress MakeAddress(TID ctx, String box, String field) {
    return new MemoryAddress(ctx, box, field);
  }

  // Stores the current time (milliseconds) in a system-box field.
  protected void TimeStamp(TID ctx, String field) throws MemoryException {
    Memory.Store(MakeAddress(ctx, Box.System, field), Long.toString(java.lang.System.currentTimeMillis()));
  }

  // The process has ended: its run time is recorded and it counts as completed.
  protected void Completed(TID proc) throws MemoryException {
    Memory.Store(MakeAddress(proc, Box.System, Box.RealTime), Float.toString(elapsedSeconds(proc)));
    completed.add(proc);
  }

  // A task (or chunk) has ended: its run time is recorded and, with a parent,
  // added to the parent's run time.
  protected void TaskCompleted(TID ctx, TID parent) throws MemoryException {
    float own = elapsedSeconds(ctx);
    Memory.Store(MakeAddress(ctx, Box.System, Box.RealTime), Float.toString(own));
    if (parent != null) {
      MemoryAddress p = MakeAddress(parent, Box.System, Box.RealTime);
      Memory.Store(p, Float.toString(parseFloat(Memory.Load(p)) + own));
    }
  }

  // Fresh system box: not restarted yet, state INITIAL.
  protected void SetupSystemBox(TID ctx) {
    try {
      Memory.Store(MakeAddress(ctx, Box.System, Box.Restart), "0");
      Memory.setState(ctx, State.INITIAL);
    } catch (MemoryException e) {
      throw new IllegalStateException(e.getMessage(), e);
    }
  }

  // Sets one parameter; value may come from a raw map, hence Object. null empties it.
  protected void SetupParam(TID ctx, String box, String field, Object value) {
    try {
      Memory.Store(MakeAddress(ctx, box, field), value == null ? null : value.toString());
    } catch (MemoryException e) {
      throw new IllegalStateException(e.getMessage(), e);
    }
  }

  private float elapsedSeconds(TID ctx) throws MemoryException {
    String start = Memory.Load(MakeAddress(ctx, Box.System, Box.StartTime));
    if (start == null) return 0f;
    try {
      long ms = java.lang.System.currentTimeMillis() - Long.parseLong(start);
      return ms < 0 ? 0f : ms / 1000f;
    } catch (NumberFormatException e) {
      return 0f;
    }
  }

  private static float parseFloat(String s) {
    if (s == null) return 0f;
    try {
      return Float.parseFloat(s);
    } catch (NumberFormatException e) {
      return 0f;
    }
  }
}
