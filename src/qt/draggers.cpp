/*
 * Packs dragged elements as a model pointer plus OIDs, and resolves them through the model only
 * when the drop target asks. The mime data itself carries just the OID or the item texts.
 */
#include "qt/draggers.h"

#include "model/doc/datamodel.h"

const char *const TDataObjectDragger::MimeType = "application/x-vindra-element";
const char *const TListSelectionDragger::MimeType = "application/x-vindra-elements";

// A null or invalid object leaves the model null and the OID empty, so Object() later returns
// none.
TDataObjectDragger::TDataObjectDragger(TDataObject *object) {
  if (object && object->Valid()) {
    FModel = object->Model();
    FOID = object->GetOID();
  }
  setData(QString::fromLatin1(MimeType), QByteArray::fromStdString(FOID));
}

std::unique_ptr<TDataObject> TDataObjectDragger::Object() const {
  if (!FModel || FOID.empty()) return nullptr;
  pugi::xml_node node = FModel->FindNodeByOID(FOID);
  return node ? FModel->ObjectForNode(node) : nullptr;
}

TListSelectionDragger::TListSelectionDragger(TDataModel *model,
                                             const std::vector<std::pair<std::string, pugi::xml_node>> &items)
    : FModel(model) {
  QStringList texts;
  for (const auto &[text, node] : items) {
    FItems.push_back(TItem{text, GetStrAttr(node, "OID")});
    texts << QString::fromStdString(text);
  }
  setText(texts.join(QLatin1Char('\n')));
  setData(QString::fromLatin1(MimeType), text().toUtf8());
}

// Items with an empty or vanished OID are skipped, so positions here need not match those in
// Items().
std::vector<pugi::xml_node> TListSelectionDragger::Nodes() const {
  std::vector<pugi::xml_node> out;
  if (!FModel) return out;
  for (const TItem &item : FItems)
    if (pugi::xml_node node = item.OID.empty() ? pugi::xml_node() : FModel->FindNodeByOID(item.OID)) out.push_back(node);
  return out;
}
