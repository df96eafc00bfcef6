// Wrapper of a "char" parameter, converted from its text form like the other
// wrapper types (valueOf(String) and charValue()).
package plumex.korvalde.kernel;

public final class Char implements Comparable<Char> {
  private final char value;

  private Char(char value) { this.value = value; }

  public static Char valueOf(char c) { return new Char(c); }

  // The first character of the text; an empty or missing text is an error,
  // as an empty text is for Integer.valueOf.
  public static Char valueOf(String s) {
    if (s == null || s.isEmpty()) throw new IllegalArgumentException("empty char value");
    return new Char(s.charAt(0));
  }

  public char charValue() { return value; }

  public int compareTo(Char other) { return Character.compare(value, other.value); }

  @Override public boolean equals(Object o) { return o instanceof Char && ((Char) o).value == value; }

  @Override public int hashCode() { return value; }

  @Override public String toString() { return String.valueOf(value); }
}
