// Starts the job of a task with the given input values.
package plumex.korvalde.kernel;

import java.util.Map;

public interface IExec {
  void Start(TID task, Map<String, String> inputs) throws MemoryException;
}
