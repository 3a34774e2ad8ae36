#pragma once

#include <QString>

// Naming and placing of output pieces, and the small path operations the program shares.
// Paths are local paths with '/' as the only separator these operations recognise.
namespace slabwright {

inline constexpr QChar kSeparator = QLatin1Char('/');

// The path up to and including its last separator; empty when it has none.
QString folderOf(const QString& path);
// The part after the last separator; the whole path when it has none.
QString fileNameOf(const QString& path);
// The name before its last '.', unless that dot is the first character (or there is none).
QString baseNameOf(const QString& name);
// The part after the last '.'; the whole name when it has none.
QString extensionOf(const QString& name);
// number in decimal, with leading zeros up to width; never shortened.
QString zeroPad(qint64 number, int width);
// The source's folder, base name, "-", the piece number padded to four digits and ".ods", the
// extension of the format every piece is stored in.
QString outputFileName(const QString& sourcePath, qint64 pieceNumber);
// Where a piece is stored: the output folder, a separator and the piece's file name, with
// doubled separators collapsed.
QString outputPath(const QString& outputFolder, const QString& sourcePath, qint64 pieceNumber);
// Collapses every doubled separator into one; a leading run of two or more separators
// becomes exactly two. One pass shortens a run of three to two, so callers that need single separators apply
// it twice.
QString normalizeBackslashes(const QString& path);
// Removes a file standing at path, if any; never fails and never removes a folder.
void deleteFileIfPresent(const QString& path);
// The folder path ending in exactly the one separator it already has, or one added.
QString withTrailingSeparator(const QString& folder);
// True only when path names an existing folder (following links); never throws.
bool folderExists(const QString& path);

} // namespace slabwright
