// Life-cycle states of processes and tasks; generated code compares them with ==.
package plumex.korvalde.kernel;

public enum State {
  INITIAL, RUNNING, FINISHING, FINISHED, FAILED, ABORTED, UNREACHABLE;

  // True for the states a context does not leave by itself.
  public boolean isFinal() {
    return this == FINISHED || this == FAILED || this == ABORTED || this == UNREACHABLE;
  }
}
