// Helpers shared by the kernel and templates; templates import this package.
package plumex.korvalde.common;

public final class Common {
  private Common() {}

  public static final String PACKAGE_PREFIX = "plumex.korvalde";
  public static final String TEMPLATE_PACKAGE = "plumex.korvalde.templates";

  public static boolean isEmpty(String s) { return s == null || s.isEmpty(); }
}
