#pragma once

#include "cli/Console.h"
#include "cli/StallWatch.h"
#include "splitting/SplitObserver.h"

#include <QSet>

#include <atomic>
#include <mutex>

namespace slabwright {

// Turns what a run reports into console output: lines for people, or JSON Lines for scripts.
// Called from every worker.
class CommandLineObserver : public SplitObserver
{
public:
    enum class Listing
    {
        Paths, // one stored piece per line
        Plan,  // sheet, range and path of every planned piece
        Json,  // one JSON object per piece and per problem
    };

    CommandLineObserver(QString folder, Console& console, Listing listing, StallWatch* stalls = nullptr)
        : m_folder(std::move(folder)), m_console(console), m_listing(listing), m_stalls(stalls)
    {
    }

    QString outputFolder() override { return m_folder; }
    void problem(const QString& input, const ErrorReport& report) override;
    void pieceStored(const PieceInfo& piece) override;
    void piecePlanned(const PieceInfo& piece) override;
    void piecesExpected(qint64 count) override { m_console.setExpected(count); }
    void fileStarted(const QString& input) override
    {
        if (m_stalls)
            m_stalls->fileStarted(input);
        m_console.fileStarted(input);
    }

    qint64 planned() const { return m_planned; }
    qint64 failures() const { return m_failures; }
    // Pieces stored over a piece this run stored before (files of one name: the later one wins).
    qint64 replaced() const { return m_replaced; }

private:
    QString m_folder;
    Console& m_console;
    Listing m_listing;
    StallWatch* m_stalls;
    std::atomic<qint64> m_planned{0};
    std::atomic<qint64> m_failures{0};
    std::atomic<qint64> m_replaced{0};
    std::mutex m_storedMutex;
    QSet<QString> m_stored;
};

// A path as one line of output: unchanged, or quoted the way the shell reads it back
// ('a'$'\n''b') when it holds control characters or bytes that are not UTF-8 ('caf'$'\351''.ods'),
// so that one line is always one piece and the shell reads back the very name.
QString printablePath(const QString& path);

} // namespace slabwright
