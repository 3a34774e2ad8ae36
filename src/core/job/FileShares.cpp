/*
 * Joins what the shares of a file report into what one office would have reported. share lays out
 * one File record per file of a group. Each share's ShareObserver records its progress and its
 * stored pieces under m_mutex. listInOrder then releases the pieces in number order, and moves to
 * the next file only once the current file has no shares left and nothing waiting. shareEnded
 * hands every outcome to the last share to end, and runEnded flushes whatever is still held back.
 */
#include "job/FileShares.h"

#include "job/MissingPieces.h"

#include <algorithm>
#include <limits>

namespace slabwright {

void FileShares::share(qsizetype group, qsizetype files, int count)
{
    const std::lock_guard lock(m_mutex);
    std::vector<File>& shared = m_groups[std::size_t(group)];
    // A second call would reset sharesLeft and reached while shares may already be reporting, so
    // the first layout stands.
    if (!shared.empty())
        return;
    shared.resize(std::size_t(files));
    for (File& file : shared) {
        file.sharesLeft = count;
        file.outcomes.resize(count);
        // reached starts at 1 for every share, so no piece yet counts as finished.
        file.reached.fill(1, count);
    }
    // Only the first file lists from the start; listInOrder switches on each later file in turn.
    shared.front().listing = true;
}

std::optional<QList<SplitOutcome>> FileShares::shareEnded(qsizetype group, qsizetype file, int share,
                                                          const SplitOutcome& outcome,
                                                          SplitObserver& observer)
{
    const std::lock_guard lock(m_mutex);
    std::vector<File>& shared = m_groups[std::size_t(group)];
    File& ended = shared[std::size_t(file)];
    ended.outcomes[share] = outcome;
    // An ended share has no more pieces to come, so its reached is moved past every possible
    // number.
    ended.reached[share] = std::numeric_limits<qint64>::max();
    const bool last = --ended.sharesLeft == 0;
    listInOrder(shared, observer);
    return last ? std::optional(ended.outcomes) : std::nullopt;
}

void FileShares::runEnded(SplitObserver& observer)
{
    const std::lock_guard lock(m_mutex);
    for (std::vector<File>& group : m_groups) {
        for (File& file : group) {
            file.sharesLeft = 0;
            // Marking every share as past every piece lets listInOrder drain all waiting pieces,
            // even of files whose shares never began.
            file.reached.fill(std::numeric_limits<qint64>::max());
        }
        listInOrder(group, observer);
    }
}

void FileShares::listInOrder(std::vector<File>& group, SplitObserver& observer)
{
    for (std::size_t f = 0; f < group.size() && group[f].listing; ++f) {
        File& file = group[f];
        const int count = int(file.reached.size());
        while (!file.waiting.empty()) {
            if (const auto next = file.waiting.find(file.nextListed); next != file.waiting.end()) {
                observer.pieceStored(next->second);
                file.waiting.erase(next);
            } else if (file.reached[(file.nextListed - 1) % count] <= file.nextListed) {
                break;
            }
            ++file.nextListed;
        }
        // A file still running, or still holding pieces, blocks every file after it in the group.
        if (file.sharesLeft > 0 || !file.waiting.empty())
            return;
        if (f + 1 < group.size())
            group[f + 1].listing = true;
    }
}

FileShares::ShareObserver::ShareObserver(FileShares& files, SplitObserver& real, qsizetype group,
                                         qsizetype file, int share)
    : m_files(files), m_real(real), m_group(group), m_file(file), m_share(share)
{
}

void FileShares::ShareObserver::problem(const QString& input, const ErrorReport& report)
{
    {
        const std::lock_guard lock(m_files.m_mutex);
        // Problems are matched by their text across all shares of the file: only the first share
        // to report a given text passes it on.
        QSet<QString>& said = m_files.m_groups[std::size_t(m_group)][std::size_t(m_file)].said;
        if (said.contains(report.text()))
            return;
        said.insert(report.text());
    }
    ++failures;
    m_real.problem(input, report);
}

void FileShares::ShareObserver::progress(qint64 nextPiece)
{
    {
        const std::lock_guard lock(m_files.m_mutex);
        std::vector<File>& group = m_files.m_groups[std::size_t(m_group)];
        group[std::size_t(m_file)].reached[m_share] = nextPiece;
        // New progress can release pieces that were waiting on this share.
        listInOrder(group, m_real);
    }
    m_real.progress(nextPiece);
}

void FileShares::ShareObserver::pieceStored(const PieceInfo& piece)
{
    const std::lock_guard lock(m_files.m_mutex);
    std::vector<File>& group = m_files.m_groups[std::size_t(m_group)];
    group[std::size_t(m_file)].waiting.emplace(piece.number, piece);
    listInOrder(group, m_real);
}

std::optional<ErrorReport> sharedFileReport(const QString& file, const QList<SplitOutcome>& outcomes,
                                            bool stopped)
{
    // A stopped run does not list the missing pieces.
    QString missing = stopped ? QString() : missingPiecesStatement(file, outcomes);
    const SplitOutcome* ended = nullptr;
    if (!missing.isEmpty())
        ended = &*std::find_if(outcomes.cbegin(), outcomes.cend(),
                               [](const SplitOutcome& o) { return o.gaveUp; });
    const auto why = std::find_if(outcomes.cbegin(), outcomes.cend(),
                                  [](const SplitOutcome& o) { return !o.reason.isEmpty(); });
    if (why != outcomes.cend()) {
        // A stopped run does not list what is missing, but the file still ran into the folder.
        missing = missing.isEmpty()
                      ? QStringLiteral("%1 Not every piece of \"%2\" was stored.").arg(why->reason, file)
                      : why->reason + QLatin1Char(' ') + missing;
        // The location and line then come from the share that gave the reason.
        ended = &*why;
    }
    if (!ended)
        return std::nullopt;
    return ErrorReport{missing, ended->location, ended->line};
}

} // namespace slabwright
