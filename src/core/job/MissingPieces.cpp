/*
 * Words what a shared split left unmade. missingPiecesStatement takes the highest piece any share
 * reached, and for each share that gave up it collects the numbers its FileShare owns from where
 * that share stopped up to that piece. It passes them, sorted, to pieceNumbersText, which shortens
 * runs at one step into ranges or stepped runs, uses ordinal to name the step, and joins the parts
 * with commas and a final "and".
 */
#include "job/MissingPieces.h"

#include <QStringList>

#include <algorithm>

namespace slabwright {

namespace {

QString ordinal(qint64 n)
{
    static const char* const words[] = {"",      "first",   "second", "third", "fourth", "fifth",
                                        "sixth", "seventh", "eighth", "ninth", "tenth"};
    if (n >= 1 && n <= 10)
        return QString::fromLatin1(words[n]);
    const qint64 lastTwo = n % 100;
    const char* suffix = "th";
    // 11, 12 and 13 always take "th": 112 gives 112th, while 122 gives 122nd.
    if (lastTwo < 11 || lastTwo > 13) {
        if (n % 10 == 1)
            suffix = "st";
        else if (n % 10 == 2)
            suffix = "nd";
        else if (n % 10 == 3)
            suffix = "rd";
    }
    return QString::number(n) + QLatin1String(suffix);
}

// Runs this long read better as their ends than as every number: a range from four numbers on,
// a run at a larger step (written with its first three numbers) from six on.
constexpr qsizetype kShortestRange = 4;
constexpr qsizetype kShortestStepped = 6;

} // namespace

QString pieceNumbersText(const QList<qint64>& numbers)
{
    QStringList parts;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        if (i + 1 < numbers.size()) {
            // The step comes from the first pair and is extended while each following gap matches.
            // For example, 7, 9, 11, 13, 15, 17 is six numbers at step 2 and becomes a stepped
            // run, while 7, 9, 11 is too short.
            const qint64 step = numbers[i + 1] - numbers[i];
            while (j + 1 < numbers.size() && numbers[j + 1] - numbers[j] == step)
                ++j;
            if (j - i + 1 >= (step == 1 ? kShortestRange : kShortestStepped)) {
                if (step == 1)
                    parts << QStringLiteral("%1 to %2").arg(numbers[i]).arg(numbers[j]);
                else
                    parts << QStringLiteral("%1, %2, %3, … %4 (every %5 piece from %1)")
                                 .arg(numbers[i])
                                 .arg(numbers[i + 1])
                                 .arg(numbers[i + 2])
                                 .arg(numbers[j])
                                 .arg(ordinal(step));
                i = j + 1;
                continue;
            }
        }
        // A number that begins no long enough run is written alone, and the scan goes on from the
        // next number, which may begin a run.
        parts << QString::number(numbers[i]);
        ++i;
    }
    // Zero parts or one part takes no "and"; an empty list gives empty text.
    if (parts.size() <= 1)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString missingPiecesStatement(const QString& path, const QList<SplitOutcome>& shares)
{
    const int count = int(shares.size());
    if (std::none_of(shares.begin(), shares.end(), [](const SplitOutcome& s) { return s.gaveUp; }))
        return {};
    // A share that walked the whole file knows its last piece; without one, only the pieces some
    // share has numbered are known to exist.
    qint64 last = 0;
    bool lastKnown = false;
    for (const SplitOutcome& share : shares) {
        // nextPiece − 1 is the last number a share got to, and the largest of these bounds the
        // search.
        last = std::max(last, share.nextPiece - 1);
        // Any share that did not give up walked the whole file, so last is then the file's true
        // last piece.
        lastKnown = lastKnown || !share.gaveUp;
    }
    QList<qint64> missing;
    for (int k = 0; k < count; ++k) {
        if (!shares[k].gaveUp)
            continue;
        const FileShare share{k, count};
        for (qint64 p = shares[k].nextPiece; p <= last; ++p)
            if (share.owns(p))
                missing << p;
    }
    // Shares are walked one after another, so their numbers interleave; sorting gives the
    // ascending order that pieceNumbersText needs.
    std::sort(missing.begin(), missing.end());
    const QString numbers = pieceNumbersText(missing);
    const QString verb = missing.size() == 1 ? QStringLiteral("was") : QStringLiteral("were");
    const QString noun = missing.size() == 1 ? QStringLiteral("Piece") : QStringLiteral("Pieces");
    if (lastKnown) {
        if (missing.isEmpty())
            return {};
        return QStringLiteral("%1 %2 of \"%3\" %4 not made.").arg(noun, numbers, path, verb);
    }
    // With no share finished, pieces past last are unknown, so the text says none after last was
    // made instead of naming them.
    if (missing.isEmpty())
        return last == 0 ? QStringLiteral("No piece of \"%1\" was made.").arg(path)
                         : QStringLiteral("No piece of \"%1\" after number %2 was made.")
                               .arg(path, QString::number(last));
    return QStringLiteral("%1 %2 of \"%3\" %4 not made, nor any piece after number %5.")
        .arg(noun, numbers, path, verb, QString::number(last));
}

} // namespace slabwright
