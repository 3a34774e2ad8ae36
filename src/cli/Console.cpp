/*
 * Serializes the output of many workers behind one mutex: listing lines and JSON objects go to the
 * out stream, reports and the summary to the err stream, and a one-line progress bar is redrawn on
 * err after a carriage return. Methods that write to err erase the bar, write, then redraw it, so
 * a report never lands inside the bar. Until setExpected gives the count, the bar line names the
 * file being counted; after that it shows pieces done out of pieces expected. The first failed
 * write to out is recorded, and the handler set by onOutputFailure is taken out and called once,
 * outside the lock.
 */
#include "cli/Console.h"

#include "base/NativePath.h"
#include "base/PathRules.h"

#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>

namespace slabwright {

void Console::report(const QString& title, const QString& text)
{
    std::lock_guard lock(m_mutex);
    clearBar();
    // A name's bytes that are not UTF-8 are written out as "\xe9" rather than lost.
    std::fprintf(m_err, "%s: %s\n\n", qPrintable(title), qPrintable(escapedBytesShown(text)));
    std::fflush(m_err);
    drawBar(true);
}

void Console::line(const QString& text)
{
    std::unique_lock lock(m_mutex);
    // With m_listPieces false the line is dropped and nothing is written. std::exchange empties
    // the handler, so only the first failure calls it, and the lock is released first so the
    // handler may call back into the console without deadlock.
    if (m_listPieces && !writeOut(text.toLocal8Bit() + '\n'))
        if (const auto failed = std::exchange(m_outputFailure, nullptr)) {
            lock.unlock();
            failed();
        }
}

void Console::json(const QJsonObject& object)
{
    std::unique_lock lock(m_mutex);
    if (!writeOut(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'))
        if (const auto failed = std::exchange(m_outputFailure, nullptr)) {
            lock.unlock();
            failed();
        }
}

void Console::onOutputFailure(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    // A handler given after a write has already failed is discarded rather than stored, so a later
    // line or json call cannot fire it.
    m_outputFailure = m_outputError == 0 ? std::move(handler) : nullptr;
}

int Console::outputError() const
{
    std::lock_guard lock(m_mutex);
    return m_outputError;
}

bool Console::writeOut(const QByteArray& text)
{
    if (m_outputError != 0)
        return false;
    // A bar on the terminal that is also standard output would share its line.
    const bool sharedTerminal = m_out != m_err && m_progressBar && m_expected > 0 &&
                                ::isatty(::fileno(m_out)) && ::isatty(::fileno(m_err));
    if (sharedTerminal)
        clearBar();
    // Cleared so that a failure which sets no errno is reported as EIO rather than with a stale
    // value.
    errno = 0;
    const bool written =
        std::fwrite(text.constData(), 1, std::size_t(text.size()), m_out) == std::size_t(text.size()) &&
        std::fflush(m_out) == 0;
    if (sharedTerminal)
        drawBar(true);
    if (written)
        return true;
    m_outputError = errno != 0 ? errno : EIO;
    // What was buffered cannot go either; dropping it keeps the end of the run from trying again.
    std::clearerr(m_out);
    clearBar();
    std::fprintf(
        m_err,
        "Output Error: Standard output cannot be written to (%s): stopping after the pieces being made.\n\n",
        std::strerror(m_outputError));
    std::fflush(m_err);
    drawBar(true);
    return false;
}

void Console::pieceDone()
{
    std::lock_guard lock(m_mutex);
    // A piece clears any stall note; the shorter line must be erased and redrawn at once, while an
    // unchanged note leaves drawBar(false) to redraw at most every 100 ms.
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

void Console::fileStarted(const QString& input)
{
    std::lock_guard lock(m_mutex);
    // After setExpected has run, m_counted stays true, so a worker starting later cannot bring the
    // counting message back.
    if (!m_progressBar || m_counted)
        return;
    clearBar();
    m_counting = escapedBytesShown(fileNameOf(input));
    drawBar(true);
}

void Console::setExpected(qint64 pieces)
{
    std::lock_guard lock(m_mutex);
    clearBar();
    m_counting.clear();
    m_counted = true;
    m_expected = pieces;
    drawBar(true);
}

void Console::finish(const QString& summary)
{
    std::lock_guard lock(m_mutex);
    drawBar(true);
    // finish drew the bar unthrottled just above, and this newline leaves it on its own line, so
    // the summary starts on a fresh one.
    if (m_progressBar)
        std::fputc('\n', m_err);
    std::fprintf(m_err, "%s\n", qPrintable(summary));
    std::fflush(m_err);
}

void Console::clearBar()
{
    // "\r\033[K" returns to the start of the line and erases it; it is only written when a bar or
    // counting message may be on screen.
    if (m_progressBar && (m_expected > 0 || !m_counting.isEmpty()))
        std::fprintf(m_err, "\r\033[K");
}

void Console::drawBar(bool now)
{
    if (m_progressBar && m_expected <= 0 && !m_counting.isEmpty()) {
        // Counting a big file takes a while: say so rather than show nothing.
        std::fprintf(m_err, "\rCounting the pieces of %s...%s%s", qPrintable(m_counting),
                     m_note.isEmpty() ? "" : ", ", qPrintable(m_note));
        std::fflush(m_err);
        return;
    }
    if (!m_progressBar || m_expected <= 0)
        return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - m_lastDraw < std::chrono::milliseconds(100))
        return;
    m_lastDraw = time;
    const int width = 40;
    // Pieces done are capped at the expected count, so the bar never runs past its width: 3 of 8
    // pieces gives 3 * 40 / 8 = 15 '#' and 25 '.'.
    const int filled = int(std::min<qint64>(m_piecesDone, m_expected) * width / m_expected);
    std::fprintf(m_err, "\r[%s%s] %lld/%lld pieces%s%s", std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), static_cast<long long>(m_piecesDone),
                 static_cast<long long>(m_expected), m_note.isEmpty() ? "" : ", ", qPrintable(m_note));
    std::fflush(m_err);
}

} // namespace slabwright
