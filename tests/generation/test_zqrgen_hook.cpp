// The design model's ZQR texts come from the generator once it is
// registered, with the ZQRGEN settings.
#include <filesystem>
#include <random>

#include "model/settings/options_data.h"
#include "test_zqrgen_support.h"

namespace {

namespace fs = std::filesystem;

class ZQRGenHook : public ZQRGenTest {
protected:
  void SetUp() override {
    std::random_device rd;
    FDir = fs::temp_directory_path() / ("vdr_zqrgen_" + std::to_string(rd()));
    fs::create_directories(FDir);
    FreeOptions();
    SetOptionsFileName((FDir / "vdr.ini").string());
    RegisterZQRGenerator();
  }
  void TearDown() override {
    FreeOptions();
    SetOptionsFileName(std::string());
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  fs::path FDir;
};

TEST_F(ZQRGenHook, FirstRunSettings) {
  LoadExample("orders.qvl");
  // No settings file: level 2, description comments and unique names on.
  EXPECT_EQ(model.GetZQRCode(), All(2, true, true));
  EXPECT_NE(model.GetZQRCode().find("PROGRAM \"_FetchOrders\""), std::string::npos);
}

TEST_F(ZQRGenHook, SettingsAndSections) {
  LoadExample("orders.qvl");
  TOptionsDataObject *options = GetOptions();
  options->SetZQRGenLevel(0);
  options->SetZQRGenDescComments(false);
  options->SetZQRGenUniqueProgNames(false);
  EXPECT_EQ(model.GetZQRCode(), All(0));
  EXPECT_EQ(model.GetProgramsZQRCode(), All(0, false, false, 1));
  EXPECT_EQ(model.GetProcessesZQRCode(), All(0, false, false, 2));
  EXPECT_EQ(model.GetResourcesZQRCode(), All(0, false, false, 3));
  EXPECT_NE(model.GetProcessesZQRCode().find("EXPLOSIVE \n\tPARALLEL Price"), std::string::npos);
  options->SetZQRGenLevel(1);
  EXPECT_EQ(model.GetZQRCode(), All(1));
  // Registering again changes nothing.
  RegisterZQRGenerator();
  EXPECT_EQ(model.GetZQRCode(), All(1));
}

} // namespace
