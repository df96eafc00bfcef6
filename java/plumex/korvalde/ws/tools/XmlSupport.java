// Quiet, entity-free XML parsing shared by the helpers of this package.
package plumex.korvalde.ws.tools;

import java.io.StringReader;
import java.util.ArrayList;
import java.util.List;
import javax.xml.XMLConstants;
import javax.xml.parsers.DocumentBuilder;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.parsers.ParserConfigurationException;
import org.xml.sax.ErrorHandler;
import org.xml.sax.InputSource;
import org.xml.sax.SAXException;
import org.xml.sax.SAXParseException;

final class XmlSupport {
  private XmlSupport() {}

  // Parse errors become exceptions instead of lines on stderr.
  private static final ErrorHandler QUIET = new ErrorHandler() {
    public void warning(SAXParseException e) {}
    public void error(SAXParseException e) throws SAXException { throw e; }
    public void fatalError(SAXParseException e) throws SAXException { throw e; }
  };

  static org.w3c.dom.Element parseRoot(String xml) throws OpException {
    if (xml == null) throw new OpException("no XML data");
    try {
      DocumentBuilderFactory f = DocumentBuilderFactory.newInstance();
      f.setNamespaceAware(true);
      f.setExpandEntityReferences(false);
      f.setFeature(XMLConstants.FEATURE_SECURE_PROCESSING, true);
      f.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
      DocumentBuilder b = f.newDocumentBuilder();
      b.setErrorHandler(QUIET);
      return b.parse(new InputSource(new StringReader(xml))).getDocumentElement();
    } catch (SAXException e) {
      throw new OpException("invalid XML: " + e.getMessage(), e);
    } catch (ParserConfigurationException | java.io.IOException e) {
      throw new OpException(e.getMessage(), e);
    }
  }

  // The element children of an element, in document order.
  static List<org.w3c.dom.Element> children(org.w3c.dom.Element parent) {
    List<org.w3c.dom.Element> result = new ArrayList<>();
    for (org.w3c.dom.Node n = parent.getFirstChild(); n != null; n = n.getNextSibling())
      if (n.getNodeType() == org.w3c.dom.Node.ELEMENT_NODE) result.add((org.w3c.dom.Element) n);
    return result;
  }

  static String nameOf(org.w3c.dom.Element e) {
    return e.getLocalName() != null ? e.getLocalName() : e.getNodeName();
  }
}
