#include "office/OutputNames.h"

namespace slabwright {

QString zeroPad(qint64 number, int width)
{
    return QString::number(number).rightJustified(width, QLatin1Char('0'));
}

QString outputFileName(const QString& sourcePath, qint64 pieceNumber)
{
    const QString name = fileNameOf(sourcePath);
    return folderOf(sourcePath) + baseNameOf(name) + QLatin1Char('-') + zeroPad(pieceNumber, 4) +
           QLatin1Char('.') + extensionOf(name);
}

QString outputPath(const QString& outputFolder, const QString& sourcePath, qint64 pieceNumber)
{
    const QString name = folderOf(sourcePath) + fileNameOf(outputFileName(sourcePath, pieceNumber));
    return collapseSeparators(collapseSeparators(outputFolder + kSeparator + fileNameOf(name)));
}

} // namespace slabwright
