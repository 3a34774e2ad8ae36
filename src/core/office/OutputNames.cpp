#include "office/OutputNames.h"

namespace slabwright {

QString zeroPad(qint64 number, int width)
{
    return QString::number(number).rightJustified(width, QLatin1Char('0'));
}

QString formatName(PieceFormat format)
{
    switch (format) {
    case PieceFormat::Ods:
        return QStringLiteral("ods");
    case PieceFormat::Xlsx:
        return QStringLiteral("xlsx");
    case PieceFormat::Csv:
        return QStringLiteral("csv");
    }
    return QStringLiteral("ods");
}

std::optional<PieceFormat> pieceFormatFromName(const QString& name)
{
    for (const PieceFormat format : {PieceFormat::Ods, PieceFormat::Xlsx, PieceFormat::Csv})
        if (name.trimmed().compare(formatName(format), Qt::CaseInsensitive) == 0)
            return format;
    return std::nullopt;
}

QString outputFileName(const QString& sourcePath, qint64 pieceNumber, const QString& extension)
{
    // A piece is a document of the format it is stored in: sales.xlsx gives sales-0001.ods.
    return folderOf(sourcePath) + baseNameOf(fileNameOf(sourcePath)) + QLatin1Char('-') +
           zeroPad(pieceNumber, 4) + QLatin1Char('.') + extension;
}

QString outputPath(const QString& outputFolder, const QString& sourcePath, qint64 pieceNumber,
                   const QString& extension)
{
    const QString name =
        folderOf(sourcePath) + fileNameOf(outputFileName(sourcePath, pieceNumber, extension));
    return collapseSeparators(collapseSeparators(outputFolder + kSeparator + fileNameOf(name)));
}

QString fileNamePart(const QString& text)
{
    QString part;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // '/' separates folders and NUL ends the name; control characters break listings.
        part += code == '/' || code < 32 || (code >= 127 && code <= 159) ? QChar(u'_') : c;
    }
    if (part.isEmpty())
        return QStringLiteral("_");
    // File names hold at most 255 bytes; the source's name, the number and the extension need
    // their share.
    while (part.toUtf8().size() > 160)
        part.chop(1);
    return part;
}

QString NamedPieces::take(const QStringList& parts)
{
    QString stem = baseNameOf(fileNameOf(m_source));
    for (const QString& part : parts)
        stem += QLatin1Char('-') + fileNamePart(part);
    QString name = stem;
    for (int n = 2; m_taken.contains(name.toCaseFolded()); ++n)
        name = stem + QLatin1Char('-') + QString::number(n);
    m_taken.insert(name.toCaseFolded());
    return name + QLatin1Char('.') + m_extension;
}

} // namespace slabwright
