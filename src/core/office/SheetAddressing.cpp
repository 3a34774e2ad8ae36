#include "office/SheetAddressing.h"

#include <algorithm>

namespace slabwright {

QString columnLetters(int columnNumber)
{
    QString letters;
    for (int n = columnNumber; n > 0; n = (n - 1) / 26)
        letters.append(QChar(u'A' + (n - 1) % 26));
    std::reverse(letters.begin(), letters.end());
    return letters;
}

QString rangeName(int firstColumn, int firstRow, int lastColumn, int lastRow)
{
    return columnLetters(firstColumn) + QString::number(firstRow) + QLatin1Char(':') +
           columnLetters(lastColumn) + QString::number(lastRow);
}

} // namespace slabwright
