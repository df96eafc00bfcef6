// Kernel-wide facts a template may ask for.
package plumex.korvalde.kernel;

public final class Zavro {
  private Zavro() {}

  // Address of the host the kernel runs on, as recorded for explosive tasks.
  public static String getPeerAddress() { return "127.0.0.1"; }
}
