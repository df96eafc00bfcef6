// Views derived from a selection in a data-flow view: a new data-flow view of
// the same process showing only the data-flow neighbourhood of the selected
// elements (the tasks feeding them, the tasks they feed, or both; one step
// away or transitively), built from the process's bindings.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

class TDataModel;
class TZQRView;
class TZQRProcess;
class TRefBoxObject;

enum : int {
  nsFanIn = 0,            // fan in, recursive
  nsFanOut = 1,           // fan out, recursive
  nsFanInOut = 2,         // both, recursive
  nsFanInDirect = 3,
  nsFanOutDirect = 4,
  nsFanInOutDirect = 5,
  nsModeCount = 6
};

class TNeighbourSelectionManager {
public:
  // The view is the one whose selection is followed (not owned).
  TNeighbourSelectionManager(int mode, TZQRView *view);
  ~TNeighbourSelectionManager();
  TNeighbourSelectionManager(const TNeighbourSelectionManager &) = delete;
  TNeighbourSelectionManager &operator=(const TNeighbourSelectionManager &) = delete;

  // Builds the new view ("DataFlow/%d") from the model's current selection,
  // with the model's notifications held back until it stands. Tasks and
  // constants met on the way join the selection. None without a view of a
  // process or with a mode outside the table.
  std::unique_ptr<TZQRView> BuildView();

  int Mode() const { return FMode; }

private:
  void HandleElement(pugi::xml_node element, bool fanOut, bool follow);
  void HandleBox(pugi::xml_node box, bool fanOut);
  void Follow(bool fanOut);
  void HandleBinding(pugi::xml_node binding, bool fanOut);
  // The box of that kind standing for ref in the new view, made (and placed
  // beside the others) when the view has none for ref yet; none for no ref.
  pugi::xml_node NewBox(const std::string &ref, int kind);
  // The task's box in the new view.
  pugi::xml_node TaskBox(pugi::xml_node task);
  pugi::xml_node ProcessBox(int kind);
  pugi::xml_node ParamBox(pugi::xml_node holderBox, const std::string &paramOID, bool input, bool system);
  pugi::xml_node TaskOf(const std::string &oid) const;
  bool IsSelected(pugi::xml_node node) const;
  void Select(pugi::xml_node node);
  using TBindingIndex = std::unordered_map<std::string, std::vector<pugi::xml_node>>;
  // Handles the bindings listed under key whose attr is value (any, when
  // attr is null); true when there was one.
  bool MatchBindings(const TBindingIndex &index, const std::string &key, const char *attr, const std::string &value,
                     bool fanOut);

  int FMode;
  TDataModel *FModel = nullptr;
  std::string FSourceViewOID;
  std::unique_ptr<TZQRProcess> FProcess;
  std::unique_ptr<TZQRView> FNewView;
  // REF of each box made in the new view, with the box.
  std::unordered_map<std::string, pugi::xml_node> FCreated;
  // Ends ("from\nto") of the arrows made in the new view.
  std::unordered_set<std::string> FArrows;
  std::vector<pugi::xml_node> FSources;  // tasks still to follow upstream
  std::vector<pugi::xml_node> FTargets;  // tasks still to follow downstream
  // The process's bindings, in document order, by destination task, by
  // source task and by the constant they read.
  TBindingIndex FByDest;
  TBindingIndex FBySource;
  TBindingIndex FByConst;
  int FBoxCount = 0;
};
