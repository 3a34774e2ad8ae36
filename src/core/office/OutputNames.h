#pragma once

#include "base/PathRules.h"
#include "office/Office.h"

#include <QSet>
#include <QString>

#include <optional>

// Naming and placing of output pieces.
namespace slabwright {

// The name the command line knows a format by ("ods", "xlsx", "csv"), which is also the pieces'
// extension.
QString formatName(PieceFormat format);
std::optional<PieceFormat> pieceFormatFromName(const QString& name);

// number in decimal, with leading zeros up to width; never shortened.
QString zeroPad(qint64 number, int width);
// The source's folder, base name, "-", the piece number padded to four digits, "." and the
// extension of the format the piece is stored in, whatever the source's own.
QString outputFileName(const QString& sourcePath, qint64 pieceNumber,
                       const QString& extension = QStringLiteral("ods"));
// Where a piece is stored: the output folder, a separator and the piece's file name, with
// doubled separators collapsed.
QString outputPath(const QString& outputFolder, const QString& sourcePath, qint64 pieceNumber,
                   const QString& extension = QStringLiteral("ods"));

// A text made fit for a file name: every '/', control character and character the file system
// refuses becomes '_'; an empty text becomes "_"; a text too long for a file name is cut.
QString fileNamePart(const QString& text);

// Piece names that carry a sheet's name or a key's value instead of a number: "NAME-PART.ext",
// where NAME is the source's base name. Names that would clash, also when they differ only by
// letter case, get "-2", "-3", ... in order of first appearance.
class NamedPieces
{
public:
    NamedPieces(QString sourcePath, QString extension)
        : m_source(std::move(sourcePath)), m_extension(std::move(extension))
    {
    }

    // The file name for parts, joined by "-" (each made fit for a file name first).
    QString take(const QStringList& parts);

private:
    QString m_source;
    QString m_extension;
    QSet<QString> m_taken; // case-folded names given so far
};

} // namespace slabwright
