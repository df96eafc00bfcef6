// In-process kernel memory. Loaded values are interned, so code that compares
// a loaded value with a literal by reference behaves as the kernel's did.
package plumex.korvalde.kernel;

import java.util.HashMap;
import java.util.Map;
import java.util.TreeMap;

public class SimpleMemory implements IMemory {
  private final Map<MemoryAddress, String> values = new HashMap<>();
  private final Map<TID, State> states = new HashMap<>();

  private static void check(Object o, String what) throws MemoryException {
    if (o == null) throw new MemoryException("null " + what);
  }

  public synchronized String Load(MemoryAddress address) throws MemoryException {
    check(address, "address");
    String v = values.get(address);
    return v == null ? null : v.intern();
  }

  public synchronized void Store(MemoryAddress address, String value) throws MemoryException {
    check(address, "address");
    if (value == null) values.remove(address);
    else values.put(address, value);
  }

  public synchronized void Copy(MemoryAddress from, MemoryAddress to) throws MemoryException {
    Store(to, Load(from));
  }

  public synchronized State getState(TID context) throws MemoryException {
    check(context, "context");
    State s = states.get(context);
    return s == null ? State.INITIAL : s;
  }

  public synchronized void setState(TID context, State state) throws MemoryException {
    check(context, "context");
    check(state, "state");
    State old = states.put(context, state);
    if (old == null) old = State.INITIAL;
    if (old != state) stateChanged(context, old, state);
  }

  // Called after a context's state changed; a kernel re-evaluates on it.
  protected void stateChanged(TID context, State from, State to) {}

  // The fields of one box of a context, sorted by name.
  public synchronized Map<String, String> fields(TID context, String box) {
    Map<String, String> result = new TreeMap<>();
    for (Map.Entry<MemoryAddress, String> e : values.entrySet()) {
      MemoryAddress a = e.getKey();
      if (a.getContext().equals(context) && a.getBox().equals(box)) result.put(a.getField(), e.getValue());
    }
    return result;
  }
}
