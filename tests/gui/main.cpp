// GUI tests run in one offscreen application object shared by all tests.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "qt/vdrapplication.h"

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  TVdrApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
