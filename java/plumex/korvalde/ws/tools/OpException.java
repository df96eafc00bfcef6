// Failure of a web-service helper operation (for example an unreadable SOAP array).
package plumex.korvalde.ws.tools;

public class OpException extends Exception {
  private static final long serialVersionUID = 1L;

  public OpException(String message) { super(message); }

  public OpException(String message, Throwable cause) { super(message, cause); }
}
