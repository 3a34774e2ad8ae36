#pragma once

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>

namespace slabwright {

// The command line's output, shared by its workers: piece lines on standard output, reports and
// the summary on standard error, and on a terminal a progress bar.
class Console
{
public:
    Console(FILE* out, FILE* err, bool progressBar, bool listPieces)
        : m_out(out), m_err(err), m_progressBar(progressBar), m_listPieces(listPieces)
    {
    }

    // A titled report, such as an "Application Error"; its text is printed as it is, in lines
    // ended by "\n".
    void report(const QString& title, const QString& text);
    // One line of the listing (a stored piece, or a planned one).
    void line(const QString& text);
    // One JSON object on a line of its own, on standard output.
    void json(const QJsonObject& object);
    void pieceDone();
    // A worker starts on input. Before the pieces expected are known, the progress line says
    // which file the count has come to.
    void fileStarted(const QString& input);
    void setExpected(qint64 pieces);
    // A note at the end of the progress line (what a stalled run waits on); empty to clear it.
    void setNote(const QString& note);
    // When the last piece was done (or the console made).
    std::chrono::steady_clock::time_point lastPieceTime() const;
    void finish(const QString& summary);

    qint64 piecesDone() const { return m_piecesDone; }

    // Called once, on the thread whose write failed, when standard output takes no more (its
    // reader is gone, its disk is full); nothing more is written to it then. The failure is
    // said on standard error first.
    void onOutputFailure(std::function<void()> handler);
    // The error of the first failed write to standard output, or 0.
    int outputError() const;

private:
    void clearBar();
    void drawBar(bool now);
    // Writes text to standard output; false once a write to it has failed. Called with the
    // mutex held.
    bool writeOut(const QByteArray& text);

    mutable std::mutex m_mutex;
    FILE* m_out;
    FILE* m_err;
    bool m_progressBar;
    bool m_listPieces;
    qint64 m_piecesDone = 0;
    qint64 m_expected = 0;
    std::chrono::steady_clock::time_point m_lastDraw;
    std::chrono::steady_clock::time_point m_lastPiece = std::chrono::steady_clock::now();
    QString m_note;
    // The file being counted, until the count is known.
    QString m_counting;
    bool m_counted = false;
    int m_outputError = 0;
    std::function<void()> m_outputFailure;
};

} // namespace slabwright
