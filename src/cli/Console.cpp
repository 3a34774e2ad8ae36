#include "cli/Console.h"

#include <QJsonDocument>

#include <algorithm>
#include <string>

namespace slabwright {

namespace {
QString plainLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

void Console::report(const QString& title, const QString& text)
{
    std::lock_guard lock(m_mutex);
    clearBar();
    std::fprintf(m_err, "%s: %s\n\n", qPrintable(title), qPrintable(plainLines(text)));
    std::fflush(m_err);
    drawBar(true);
}

void Console::line(const QString& text)
{
    std::lock_guard lock(m_mutex);
    if (m_listPieces) {
        std::fprintf(m_out, "%s\n", qPrintable(text));
        std::fflush(m_out);
    }
}

void Console::json(const QJsonObject& object)
{
    std::lock_guard lock(m_mutex);
    std::fprintf(m_out, "%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(m_out);
}

void Console::pieceDone()
{
    std::lock_guard lock(m_mutex);
    ++m_piecesDone;
    m_lastPiece = std::chrono::steady_clock::now();
    if (!m_note.isEmpty()) {
        m_note.clear();
        clearBar();
        drawBar(true);
        return;
    }
    drawBar(false);
}

void Console::setNote(const QString& note)
{
    std::lock_guard lock(m_mutex);
    if (note == m_note)
        return;
    m_note = note;
    clearBar();
    drawBar(true);
}

std::chrono::steady_clock::time_point Console::lastPieceTime() const
{
    std::lock_guard lock(m_mutex);
    return m_lastPiece;
}

void Console::setExpected(qint64 pieces)
{
    std::lock_guard lock(m_mutex);
    m_expected = pieces;
    drawBar(true);
}

void Console::finish(const QString& summary)
{
    std::lock_guard lock(m_mutex);
    drawBar(true);
    if (m_progressBar)
        std::fputc('\n', m_err);
    std::fprintf(m_err, "%s\n", qPrintable(summary));
    std::fflush(m_err);
}

void Console::clearBar()
{
    if (m_progressBar && m_expected > 0)
        std::fprintf(m_err, "\r\033[K");
}

void Console::drawBar(bool now)
{
    if (!m_progressBar || m_expected <= 0)
        return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - m_lastDraw < std::chrono::milliseconds(100))
        return;
    m_lastDraw = time;
    const int width = 40;
    const int filled = int(std::min<qint64>(m_piecesDone, m_expected) * width / m_expected);
    std::fprintf(m_err, "\r[%s%s] %lld/%lld pieces%s%s", std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), static_cast<long long>(m_piecesDone),
                 static_cast<long long>(m_expected), m_note.isEmpty() ? "" : ", ", qPrintable(m_note));
    std::fflush(m_err);
}

} // namespace slabwright
