#pragma once

#include "base/PathRules.h"

#include <QString>

// Naming and placing of output pieces.
namespace slabwright {

// number in decimal, with leading zeros up to width; never shortened.
QString zeroPad(qint64 number, int width);
// The source's folder, base name, "-", the piece number padded to four digits, ".", extension.
QString outputFileName(const QString& sourcePath, qint64 pieceNumber);
// Where a piece is stored: the output folder, a separator and the piece's file name, with
// doubled separators collapsed.
QString outputPath(const QString& outputFolder, const QString& sourcePath, qint64 pieceNumber);

} // namespace slabwright
