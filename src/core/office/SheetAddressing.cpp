/*
 * Converts one-based column numbers to letter names and back, and joins them with row numbers into
 * A1-style range names. columnIndexFromText accepts letters or a number and returns a zero-based
 * index.
 */
#include "office/SheetAddressing.h"

#include <algorithm>

namespace slabwright {

QString columnLetters(int columnNumber)
{
    QString letters;
    // Base 26 with no zero digit, hence the minus one at each step. For 28: 27 % 26 = 1 gives 'B',
    // then n = 1 gives 'A', and reversing makes "AB".
    for (int n = columnNumber; n > 0; n = (n - 1) / 26)
        letters.append(QChar(u'A' + (n - 1) % 26));
    std::reverse(letters.begin(), letters.end());
    return letters;
}

std::optional<int> columnIndexFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const int number = trimmed.toInt(&isNumber);
    if (isNumber)
        return number >= 1 ? std::optional<int>(number - 1) : std::nullopt;
    qint64 column = 0;
    for (const QChar c : trimmed) {
        const QChar upper = c.toUpper();
        if (upper < QLatin1Char('A') || upper > QLatin1Char('Z'))
            return std::nullopt;
        column = column * 26 + (upper.unicode() - u'A' + 1);
        // Rejects any name past 1 << 20 columns. "aa" gives 1 * 26 + 1 = 27, which is returned as
        // index 26.
        if (column > 1 << 20)
            return std::nullopt;
    }
    return int(column - 1);
}

QString rangeName(int firstColumn, int firstRow, int lastColumn, int lastRow)
{
    return columnLetters(firstColumn) + QString::number(firstRow) + QLatin1Char(':') +
           columnLetters(lastColumn) + QString::number(lastRow);
}

} // namespace slabwright
