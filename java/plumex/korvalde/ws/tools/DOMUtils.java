// Decoding of SOAP-encoded arrays, used to split the "xml" inputs of explosive tasks.
package plumex.korvalde.ws.tools;

import java.util.ArrayList;
import java.util.List;

public final class DOMUtils {
  private DOMUtils() {}

  // The items of the array held by the document element of data: the text of
  // each child element. When sep is an element name only children of that
  // name are items; any other sep (blank, ",", ...) takes every child.
  public static String[] decodeSOAPArray(String data, String sep) throws OpException {
    org.w3c.dom.Element root = XmlSupport.parseRoot(data);
    boolean byName = sep != null && isName(sep);
    List<String> items = new ArrayList<>();
    for (org.w3c.dom.Element e : XmlSupport.children(root))
      if (!byName || XmlSupport.nameOf(e).equals(sep) || e.getNodeName().equals(sep)) items.add(e.getTextContent());
    return items.toArray(new String[0]);
  }

  private static boolean isName(String s) {
    if (s.isEmpty() || !(Character.isLetter(s.charAt(0)) || s.charAt(0) == '_')) return false;
    for (int i = 1; i < s.length(); i++) {
      char c = s.charAt(i);
      if (!(Character.isLetterOrDigit(c) || c == '_' || c == '-' || c == '.' || c == ':')) return false;
    }
    return true;
  }
}
