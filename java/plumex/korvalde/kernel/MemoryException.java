// Failure of a kernel memory operation; the only checked exception Evaluate may throw.
package plumex.korvalde.kernel;

public class MemoryException extends Exception {
  private static final long serialVersionUID = 1L;

  public MemoryException(String message) { super(message); }

  public MemoryException(String message, Throwable cause) { super(message, cause); }
}
