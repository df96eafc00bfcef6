// Where GUI tests leave the pictures they take, for a person to look at.
#pragma once

#include <QDir>
#include <QString>

inline QString ShotPath(const QString &name) {
  QDir dir(QStringLiteral(VDR_BINARY_DIR) + "/screenshots");
  dir.mkpath(".");
  return dir.filePath(name);
}
