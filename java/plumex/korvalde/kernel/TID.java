// Identity of a running context: a process instance (no parent) or one of
// its tasks. Chunks of an explosive task are tasks named "<task>_<i>".
package plumex.korvalde.kernel;

public final class TID {
  private final TID parent;
  private final String name;
  private final String path;

  public TID(String name) {
    this(null, name);
  }

  public TID(TID parent, String name) {
    if (name == null) throw new IllegalArgumentException("TID without a name");
    this.parent = parent;
    this.name = name;
    this.path = parent == null ? name : parent.path + "/" + name;
  }

  public TID getParent() { return parent; }
  public String getName() { return name; }
  public String getPath() { return path; }
  public boolean isProcess() { return parent == null; }

  // The process instance this context belongs to.
  public TID getProcess() {
    TID t = this;
    while (t.parent != null) t = t.parent;
    return t;
  }

  @Override public boolean equals(Object o) {
    return o instanceof TID && ((TID) o).path.equals(path);
  }

  @Override public int hashCode() { return path.hashCode(); }

  @Override public String toString() { return path; }
}
