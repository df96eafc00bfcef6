// Elements dropped on a view: which ones the view takes, and how the
// reference box the drop made is completed. Tasks and processes come from
// the view's own document; programs may come from another one (the program
// library window) and are copied in.
#pragma once

#include <memory>
#include <string>

class TDataModel;
class TDataObject;
class TZQRView;
class TRefBoxObject;

class TViewDropTarget {
public:
  // Whether the view takes the element; a taken element is remembered as the
  // dragged one, a refused one forgets it. A program is always taken; a
  // process on the control-flow view, or on a data-flow view without a box
  // for it; a task of the view's process without a box in the view.
  bool Accept(TZQRView *view, TDataObject *element);
  bool HasDragged() const;
  void Forget();
  // The remembered element again, or none when it (or its document) is gone.
  std::unique_ptr<TDataObject> Dragged() const;

  // Makes the new box stand for the remembered element: a task as it is, a
  // process through a new sub-process running it, a program through a new
  // activity (the program is copied into the document first unless a program
  // with its OID and NAME is there; the copy gets fresh OIDs when its own are
  // taken). In a data-flow view the new task box shows its parameters. The
  // element is forgotten; false when nothing was completed.
  bool Complete(TRefBoxObject *box);

private:
  TDataModel *FModel = nullptr;
  std::weak_ptr<void> FLife;
  std::string FOID;
};
