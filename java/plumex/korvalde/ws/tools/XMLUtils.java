// Small XML queries that program templates use inside command texts.
package plumex.korvalde.ws.tools;

public final class XMLUtils {
  private XMLUtils() {}

  public static final class Element {
    private Element() {}

    // Number of element children of the document element; 0 for text that is not XML.
    public static int countChildren(String xml) {
      try {
        return XmlSupport.children(XmlSupport.parseRoot(xml)).size();
      } catch (OpException e) {
        return 0;
      }
    }
  }
}
