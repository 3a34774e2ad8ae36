#include "cli/CommandLineObserver.h"

#include <QJsonObject>

namespace slabwright {

namespace {
bool isControl(QChar c)
{
    return c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() <= 159);
}
} // namespace

QString printablePath(const QString& path)
{
    if (std::none_of(path.begin(), path.end(), isControl))
        return path;
    QString quoted;
    bool inQuotes = false;
    for (const QChar c : path) {
        if (isControl(c)) {
            if (inQuotes)
                quoted += QLatin1Char('\'');
            inQuotes = false;
            switch (c.unicode()) {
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
                quoted += QStringLiteral("$'\\%1'").arg(c.unicode(), 3, 8, QLatin1Char('0'));
            }
            continue;
        }
        if (!inQuotes)
            quoted += QLatin1Char('\'');
        inQuotes = true;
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
    ++m_failures;
    m_console.report(QString::fromLatin1(ErrorReport::kTitle), report.text());
    if (m_listing == Listing::Json)
        m_console.json({{"input", input}, {"message", report.text()}});
}

namespace {
QJsonObject pieceObject(const PieceInfo& piece, const char* status)
{
    return {{"input", piece.input}, {"sheet", piece.sheet + 1}, {"range", piece.range},
            {"piece", piece.number}, {"path", piece.path},      {"status", status}};
}
} // namespace

void CommandLineObserver::pieceStored(const PieceInfo& piece)
{
    {
        const std::lock_guard lock(m_storedMutex);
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
    ++m_planned;
    if (m_listing == Listing::Json)
        m_console.json(pieceObject(piece, "planned"));
    else if (m_listing == Listing::Plan)
        m_console.line(
            QStringLiteral("%1\t%2\t%3").arg(piece.sheet + 1).arg(piece.range, printablePath(piece.path)));
}

} // namespace slabwright
