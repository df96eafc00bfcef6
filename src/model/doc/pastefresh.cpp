/*
 * Parses the clipboard's text into a document of its own, checks its OIDs against the target's
 * model, then either renumbers the copy or raises the model's MAXID. The result is printed back to
 * text and handed to the target to append. The clipboard itself is only read.
 */
#include "pastefresh.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel.h"

pugi::xml_node PasteWithFreshOIDs(const TClipboardXML &clipboard, TDataObject *target) {
  if (!target || clipboard.IsEmpty() || !target->HasContainerFor(clipboard.Tag())) return {};
  TDataModel *model = target->Model();
  if (!model) return {};
  const std::string &text = clipboard.Text();
  pugi::xml_document copy;
  if (!copy.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return {};
  std::vector<pugi::xml_node> elements;
  for (pugi::xml_node c = copy.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) ForEachElement(c, [&](pugi::xml_node n) { elements.push_back(n); });
  bool taken = false;
  int highest = -1;
  // One clash is enough to renumber the whole copy; the highest number matters only when there is
  // none.
  for (pugi::xml_node n : elements) {
    const char *oid = n.attribute("OID").value();
    if (!*oid) continue;
    if (model->FindNodeByOID(oid)) taken = true;
    int k;
    if (OIDTrailingNumber(oid, k)) highest = std::max(highest, k);
  }
  if (taken) {
    for (pugi::xml_node n : elements)
      if (n.attribute("OID")) SetStrAttr(n, "OID", model->DrawNewOID(n.name()));
  } else if (highest >= 0 && highest >= model->GetMaxID()) {
    // Equality counts too: with a highest number of 40, a MAXID of 40 moves and one of 41 stays.
    model->SetMaxID(NextOIDNumber(highest));
  }
  std::ostringstream body;
  for (pugi::xml_node c = copy.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) c.print(body, "", pugi::format_raw);
  return target->AppendChildXML(clipboard.Tag(), body.str());
}
