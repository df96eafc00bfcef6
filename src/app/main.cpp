#include <QApplication>

#include "generation/zqrgenerator.h"
#include "model/zqrmodel.h"

int main(int argc, char **argv) {
  // The element classes and the document's ZQR code come from the libraries;
  // both are in place before any document exists.
  RegisterDataClasses();
  RegisterZQRGenerator();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vindra");
  return 0;
}
