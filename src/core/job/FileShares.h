#pragma once

#include "splitting/SplitObserver.h"

#include <QList>
#include <QSet>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace slabwright {

// The shares of the files of a run that several offices split together, by group (see filesByOutputName) and
// place in the group. Every share of a file walks the whole file and makes only its own pieces,
// so what the shares tell has to be joined before the user sees it, as if one office had split
// the file: stored pieces are listed in the order of their numbers, and the files of a group in
// list order; a problem every share runs into (a broken source or sheet reads alike from every
// office) is said once per file; and once the last share of a file is done, the pieces none of
// them made are said. Thread-safe: the shares tell it from their workers' threads.
class FileShares
{
public:
    explicit FileShares(qsizetype groups) : m_groups(std::size_t(groups)) {}

    // The files of a group are split in shares of count; a group already shared is left as it is.
    void share(qsizetype group, qsizetype files, int count);

    // A share's split of a file has ended with outcome; its stored pieces that are next in line
    // are passed to observer. Returns every share's outcome (at the share's index) when it was
    // the file's last share to end, nothing otherwise.
    std::optional<QList<SplitOutcome>> shareEnded(qsizetype group, qsizetype file, int share,
                                                  const SplitOutcome& outcome, SplitObserver& observer);

    // Every worker has ended: the stored pieces still held back are listed, those of files whose
    // shares did not all begin (a stopped run) included.
    void runEnded(SplitObserver& observer);

    // What one share of a file is told, passed on to the real observer as one office would tell
    // it: a problem another share of the file has said is dropped, stored pieces wait their turn.
    class ShareObserver : public SplitObserver
    {
    public:
        ShareObserver(FileShares& files, SplitObserver& real, qsizetype group, qsizetype file, int share);
        QString outputFolder() override { return m_real.outputFolder(); }
        void problem(const QString& input, const ErrorReport& report) override;
        void progress(qint64 nextPiece) override;
        void yield() override { m_real.yield(); }
        void pieceStored(const PieceInfo& piece) override;
        void piecePlanned(const PieceInfo& piece) override { m_real.piecePlanned(piece); }
        void fileStarted(const QString& input) override { m_real.fileStarted(input); }
        void piecesExpected(qint64 count) override { m_real.piecesExpected(count); }

        // The problems passed on.
        int failures = 0;

    private:
        FileShares& m_files;
        SplitObserver& m_real;
        qsizetype m_group;
        qsizetype m_file;
        int m_share;
    };

private:
    // What the shares of one file have told so far.
    struct File
    {
        int sharesLeft = 0;
        QList<SplitOutcome> outcomes;
        QSet<QString> said;
        // Stored pieces wait here until every piece before them is stored or given up.
        std::map<qint64, PieceInfo> waiting;
        // For each share, the number its walk has come to: its pieces below it are finished.
        QList<qint64> reached;
        qint64 nextListed = 1;
        // The files before this one in its group are all listed.
        bool listing = false;
    };

    // Passes on the stored pieces of a group's files that are next in line. Called with the lock
    // held.
    static void listInOrder(std::vector<File>& group, SplitObserver& observer);

    std::mutex m_mutex;
    std::vector<std::vector<File>> m_groups;
};

// What a file split in shares is missing once every share has ended, as one report, or nothing
// when every piece was made: the pieces no share made (not listed once the run is stopped), with
// the reason a share left to the run to say (an output folder that takes no more pieces).
std::optional<ErrorReport> sharedFileReport(const QString& file, const QList<SplitOutcome>& outcomes,
                                            bool stopped);

} // namespace slabwright
