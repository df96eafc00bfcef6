// Drag-and-drop payloads of the views and lists: elements travel as their
// model and OIDs and are looked up again where they are dropped, so a drop
// never meets a wrapper or node the document has freed meanwhile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QMimeData>

#include <pugixml.hpp>

class TDataModel;
class TDataObject;

// One task (an activity or a sub-process).
class TDataObjectDragger : public QMimeData {
  Q_OBJECT
public:
  explicit TDataObjectDragger(TDataObject *object);

  TDataModel *Model() const { return FModel; }
  const std::string &OID() const { return FOID; }
  // The element again, or none when it is gone.
  std::unique_ptr<TDataObject> Object() const;

  static const char *const MimeType;

private:
  TDataModel *FModel = nullptr;
  std::string FOID;
};

// The selection of a list: one entry per item, its text and its element.
class TListSelectionDragger : public QMimeData {
  Q_OBJECT
public:
  struct TItem {
    std::string Text;
    std::string OID;
  };

  TListSelectionDragger(TDataModel *model, const std::vector<std::pair<std::string, pugi::xml_node>> &items);

  TDataModel *Model() const { return FModel; }
  const std::vector<TItem> &Items() const { return FItems; }
  // The elements still in the document, in list order.
  std::vector<pugi::xml_node> Nodes() const;

  static const char *const MimeType;

private:
  TDataModel *FModel = nullptr;
  std::vector<TItem> FItems;
};
