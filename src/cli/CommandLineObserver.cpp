/*
 * Renders a run's reports for the console. printablePath keeps each piece path on one line in a
 * form the shell reads back. CommandLineObserver counts failures, planned pieces and pieces stored
 * over earlier ones, and writes each as a text line or, in Json listing, as one JSON object.
 */
#include "cli/CommandLineObserver.h"

#include "base/NativePath.h"

#include <QJsonObject>

namespace slabwright {

namespace {
// Covers the C0 controls below 32, plus DEL and the C1 range, 127 to 159.
bool isControl(QChar c)
{
    return c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() <= 159);
}
} // namespace

QString printablePath(const QString& path)
{
    // A byte that is not UTF-8 is quoted as a control character is, so that the shell reads back
    // the very name.
    const auto needsQuoting = [&](qsizetype i) {
        return isControl(path[i]) || escapedByteAt(path, i) >= 0;
    };
    // A path with nothing to quote comes back unchanged.
    bool plain = true;
    for (qsizetype i = 0; i < path.size() && plain; ++i)
        plain = !needsQuoting(i);
    if (plain)
        return path;
    QString quoted;
    bool inQuotes = false;
    // Plain characters are gathered into single-quoted runs; each character that needs quoting
    // closes the open run and is written as its own $'...' word, so "a\nb" gives 'a'$'\n''b'.
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (needsQuoting(i)) {
            if (inQuotes)
                quoted += QLatin1Char('\'');
            inQuotes = false;
            const int byte = escapedByteAt(path, i);
            // An escaped byte switches on 0, so it always takes the default branch and is written
            // by its byte value, as 0xE9 gives $'\351'; a control such as 0x01 gives $'\001'.
            switch (byte >= 0 ? 0 : c.unicode()) {
            case '\n':
                quoted += QStringLiteral("$'\\n'");
                break;
            case '\t':
                quoted += QStringLiteral("$'\\t'");
                break;
            case '\r':
                quoted += QStringLiteral("$'\\r'");
                break;
            default:
                quoted +=
                    QStringLiteral("$'\\%1'").arg(byte >= 0 ? byte : c.unicode(), 3, 8, QLatin1Char('0'));
            }
            continue;
        }
        if (!inQuotes)
            quoted += QLatin1Char('\'');
        inQuotes = true;
        // A single quote cannot stand inside single quotes, so it closes the run, adds an escaped
        // quote and reopens: ' becomes '\''.
        if (c == QLatin1Char('\''))
            quoted += QStringLiteral("'\\''");
        else
            quoted += c;
    }
    if (inQuotes)
        quoted += QLatin1Char('\'');
    return quoted;
}

void CommandLineObserver::problem(const QString& input, const ErrorReport& report)
{
    // Every problem counts as a failure and goes to the console in every listing; Json listing
    // also writes an object.
    ++m_failures;
    m_console.report(QString::fromLatin1(ErrorReport::kTitle), report.text());
    // JSON text is UTF-8: a name's bytes that are not are written out as "\xe9".
    if (m_listing == Listing::Json)
        m_console.json(
            {{"input", escapedBytesShown(input)}, {"message", escapedBytesShown(report.text())}});
}

namespace {
QJsonObject pieceObject(const PieceInfo& piece, const char* status)
{
    return {{"input", escapedBytesShown(piece.input)},
            {"sheet", piece.sheet + 1},
            {"range", piece.range},
            {"piece", piece.number},
            {"path", escapedBytesShown(piece.path)},
            {"status", status}};
}
} // namespace

void CommandLineObserver::pieceStored(const PieceInfo& piece)
{
    {
        const std::lock_guard lock(m_storedMutex);
        // A path already stored in this run counts as replaced; all workers share the set, hence
        // the lock.
        if (m_stored.contains(piece.path))
            ++m_replaced;
        else
            m_stored.insert(piece.path);
    }
    if (m_listing == Listing::Json)
        m_console.json(pieceObject(piece, "stored"));
    else
        m_console.line(printablePath(piece.path));
    m_console.pieceDone();
}

void CommandLineObserver::piecePlanned(const PieceInfo& piece)
{
    // Counted in every listing; Paths listing prints nothing for planned pieces.
    ++m_planned;
    if (m_listing == Listing::Json)
        m_console.json(pieceObject(piece, "planned"));
    else if (m_listing == Listing::Plan)
        m_console.line(
            QStringLiteral("%1\t%2\t%3").arg(piece.sheet + 1).arg(piece.range, printablePath(piece.path)));
}

} // namespace slabwright
