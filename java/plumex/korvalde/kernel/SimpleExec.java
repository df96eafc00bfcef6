// Records task starts in order; the callers reuse their input map, so each
// start keeps its own copy.
package plumex.korvalde.kernel;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Deque;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

public class SimpleExec implements IExec {
  public static final class StartedTask {
    public final TID task;
    public final Map<String, String> inputs;

    StartedTask(TID task, Map<String, String> inputs) {
      this.task = task;
      this.inputs = Collections.unmodifiableMap(new LinkedHashMap<>(inputs));
    }
  }

  private final List<StartedTask> started = new ArrayList<>();
  private final Deque<StartedTask> pending = new ArrayDeque<>();

  public synchronized void Start(TID task, Map<String, String> inputs) throws MemoryException {
    if (task == null) throw new MemoryException("start of a null task");
    StartedTask s = new StartedTask(task, inputs == null ? Collections.<String, String>emptyMap() : inputs);
    started.add(s);
    pending.addLast(s);
  }

  // Every start so far, oldest first.
  public synchronized List<StartedTask> getStarted() { return new ArrayList<>(started); }

  // The oldest start not yet taken, or null.
  public synchronized StartedTask poll() { return pending.pollFirst(); }
}
