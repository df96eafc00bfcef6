// Shared pieces of the ZQR code generator tests: a design document loaded
// from XML text or an example file, with the program's own checker.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "generation/zqrgenerator.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"

class ZQRGenTest : public ::testing::Test {
protected:
  ZQRGenTest() { RegisterDataClasses(); }

  // Replaces the document; the text is a ZQR element.
  void Load(const std::string &xml) {
    ASSERT_TRUE(model.SetXMLText(xml)) << model.ErrorText();
  }
  void LoadExample(const std::string &name) {
    ASSERT_TRUE(model.LoadFromFile(std::string(VDR_SOURCE_DIR) + "/examples/" + name)) << model.ErrorText();
  }

  TRootDataObject *Root() { return model.Root(); }

  // The process of that name, wrapped.
  std::unique_ptr<TZQRProcess> Process(const std::string &name) {
    return As<TZQRProcess>(Root()->FindChildByName("PROCS", "PROC", name));
  }

  // GenerateAll of the whole document.
  std::string All(int level, bool descComments = false, bool uniqueNames = false, int section = 0) {
    return GenerateZQRCodeWith(Root(), section, descComments, level, uniqueNames);
  }

  TZQRDataModel model;
};
