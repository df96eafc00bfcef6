// Explosive tasks in ZQR code at level 0: the PARALLEL definition of a task
// that runs once per element of a list-valued input. It declares the task's
// inputs and outputs (list-valued where the bound value is a list), wraps the
// program call or the inlined called process in an execution unit, and loops
// over the exploded input with FOREACH.
#pragma once

#include <string>

#include "zqrgenerator.h"

class TZQRGeneratorExplosive : public TZQRGenerator {
public:
  explicit TZQRGeneratorExplosive(int level);

  // Takes over what the generator that needs the definition uses: its
  // program naming (so the inlined tasks call the PROGRAM blocks by the names
  // they are written under), the place its remote interfaces go, and its
  // data-flow generator when that is set to the task's process.
  void WorkFor(bool uniqueNames, const std::string &uniqueSuffix, TZQRGenerator *interfaceSink,
               TZQRGeneratorDFW *ownerFlow);

  // The PARALLEL definition; empty when the task is neither an activity nor
  // a sub-process task, or its program, called process or own process is
  // missing.
  std::string GenExplosiveTask(TDataObject *task);
  std::string GenExplosiveTask(TDataModel *model, pugi::xml_node task);

private:
  // The data-flow generator over the task's own process.
  TZQRGeneratorDFW *FOwnerFlow = nullptr;
  // Accumulators of one definition.
  std::string FInputDecls;
  std::string FOutputDecls;
  std::string FForEachInputs;
  std::string FForEachStores;
  std::string FInnerInputs;
  std::string FInnerStores;
};
