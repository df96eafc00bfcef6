// One value cell of the kernel memory: a context, one of its boxes
// (Box.Input, Box.Output, Box.System) and a field of that box.
package plumex.korvalde.kernel;

public final class MemoryAddress {
  private final TID context;
  private final String box;
  private final String field;

  public MemoryAddress(TID context, String box, String field) {
    if (context == null || box == null || field == null)
      throw new IllegalArgumentException("incomplete memory address");
    this.context = context;
    this.box = box;
    this.field = field;
  }

  public TID getContext() { return context; }
  public String getBox() { return box; }
  public String getField() { return field; }

  @Override public boolean equals(Object o) {
    if (!(o instanceof MemoryAddress)) return false;
    MemoryAddress a = (MemoryAddress) o;
    return a.context.equals(context) && a.box.equals(box) && a.field.equals(field);
  }

  @Override public int hashCode() {
    return (context.hashCode() * 31 + box.hashCode()) * 31 + field.hashCode();
  }

  @Override public String toString() { return context + ":" + box + "." + field; }
}
