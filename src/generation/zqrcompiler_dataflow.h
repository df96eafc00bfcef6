// The data flow of a process as Java: the data-flow decisions of
// TZQRGeneratorDFW written as Memory.Copy / Memory.Store statements of the
// generated template. Every statement ends with its own line feed, so the
// lists have no separator; the whiteboard is the kernel's memory itself and
// gives no text.
#pragma once

#include <string>

#include "zqrgeneratordfw.h"

// The program (ACTIVITY) or called process (SUBPROC) element of a task, or
// none when the task refers to nothing that exists.
pugi::xml_node JavaTaskReference(TDataModel *model, pugi::xml_node task);

class TZQRJDataflowCompiler : public TZQRGeneratorDFW {
public:
  TZQRJDataflowCompiler();

  std::string ConstInput(TZQRBinding *binding, const std::string &destParam) override;
  std::string TaskInput(TZQRBinding *binding, const std::string &destTask, const std::string &a, const std::string &b,
                        const std::string &c) override;
  std::string WhiteboardInput(TZQRBinding *binding, const std::string &destTask, const std::string &destParam) override;
  std::string Store(TZQRBinding *binding, const std::string &srcTask, const std::string &a, const std::string &b,
                    const std::string &c) override;
  std::string WhiteboardStore(TZQRBinding *binding, const std::string &srcTask, const std::string &srcParam,
                              const std::string &destTask, const std::string &destParam) override;
  std::string QuoteName(const std::string &name) override;
  std::string ProcessStore(TZQRBinding *binding, const std::string &srcParam, const std::string &destParam) override;

  // Address of a task output as a source ("Box.Output,\"x\"", for a system
  // parameter SYS.x "Box.System,\"x\"").
  static std::string SourceAddress(const std::string &box, const std::string &param);
  // Address of a task input as a destination ("Box.Input,\"x\"", for SYS.x
  // "Box.System,\"x\"", for SYS.Program "Box.System,Box.Prog").
  static std::string DestAddress(const std::string &param);
};
