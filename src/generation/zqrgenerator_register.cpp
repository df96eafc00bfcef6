// The model's ZQR-code operation, answered by this library with the ZQRGEN
// settings.
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "zqrgenerator.h"

void RegisterZQRGenerator() {
  SetZQRCodeGenerator([](TRootDataObject *root, int section) {
    TOptionsDataObject *options = GetOptions();
    return GenerateZQRCodeWith(root, section, options->GetZQRGenDescComments(), options->GetZQRGenLevel(),
                               options->GetZQRGenUniqueProgNames());
  });
}
