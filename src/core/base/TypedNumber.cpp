/*
 * Reads a number from the leading part of text: blanks are dropped anywhere, "&H" and "&O" select
 * hexadecimal or octal, and parsing stops at the first character that cannot continue the number.
 * Text with no digits gives 0. wholeCount builds a positive int count on this reader, while
 * exactWholeNumber accepts only plain decimal digits.
 */
#include "base/TypedNumber.h"

#include <cmath>
#include <limits>

namespace slabwright {

namespace {
bool skipped(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

double radixNumber(const QString& digits, int radix)
{
    // Hexadecimal and octal entries are whole numbers of 16 bits, or 32 bits when longer,
    // read as signed (so &HFFFF is -1).
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = QString(c).toInt(nullptr, radix);
        if (digit < 0)
            break;
        value = value * radix + digit;
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    // For example, &HFFFF is 65535, which fits 16 bits and casts through qint16 to -1. &H10000
    // takes the 32-bit branch and stays 65536, and &HFFFFFFFF gives -1.
    if (value <= 0xFFFF)
        return static_cast<qint16>(value);
    return static_cast<qint32>(value);
}
} // namespace

double leadingNumber(const QString& text)
{
    // Spaces, tabs and newlines are removed everywhere, so "1 2" reads as 12 and "- 5" as -5.
    QString compact;
    for (const QChar c : text)
        if (!skipped(c))
            compact.append(c);

    // A lone "&" falls through to the decimal reading, which finds no digit and gives 0.
    if (compact.startsWith(QLatin1Char('&')) && compact.size() > 1) {
        const QChar kind = compact[1].toUpper();
        const int radix = kind == QLatin1Char('H') ? 16 : kind == QLatin1Char('O') ? 8 : 0;
        if (radix == 0)
            return 0;
        QString digits;
        for (const QChar c : compact.mid(2)) {
            bool ok = false;
            QString(c).toInt(&ok, radix);
            if (!ok)
                break;
            digits.append(c);
        }
        return radixNumber(digits, radix);
    }

    qsizetype i = 0;
    QString number;
    if (i < compact.size() && (compact[i] == QLatin1Char('+') || compact[i] == QLatin1Char('-')))
        number.append(compact[i++]);
    bool digits = false;
    bool point = false;
    for (; i < compact.size(); ++i) {
        const QChar c = compact[i];
        if (c.isDigit() && c.unicode() < 128) {
            number.append(c);
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            number.append(c);
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    if (i < compact.size() &&
        (compact[i].toUpper() == QLatin1Char('E') || compact[i].toUpper() == QLatin1Char('D'))) {
        QString exponent = QStringLiteral("e");
        qsizetype j = i + 1;
        if (j < compact.size() && (compact[j] == QLatin1Char('+') || compact[j] == QLatin1Char('-')))
            exponent.append(compact[j++]);
        bool exponentDigits = false;
        for (; j < compact.size() && compact[j].isDigit() && compact[j].unicode() < 128; ++j) {
            exponent.append(compact[j]);
            exponentDigits = true;
        }
        if (exponentDigits)
            number.append(exponent);
    }
    return number.toDouble();
}

double roundHalfEven(double value)
{
    // Under the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value); // the default rounding mode goes to the even neighbour
}

std::optional<int> wholeCount(const QString& text)
{
    const double value = leadingNumber(text);
    if (!(value > 0) || !std::isfinite(value))
        return std::nullopt;
    const double rounded = roundHalfEven(value);
    // Half-even rounding means 0.5 rounds to 0 and is refused, while 1.5 gives 2.
    if (rounded < 1 || rounded > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(rounded);
}

std::optional<int> exactWholeNumber(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Checked after each digit, so the qint64 never overflows and anything past INT_MAX is
        // refused.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace slabwright
