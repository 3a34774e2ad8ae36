#include "job/SplitJob.h"

#include "base/StagingFolder.h"
#include "job/MissingPieces.h"
#include "office/OutputNames.h"
#include "splitting/Splitters.h"

#include <QSet>

#include <algorithm>
#include <barrier>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace slabwright {

SplitJob::Running::Running(SplitJob& job) : m_job(job), m_outer(!job.m_running.exchange(true))
{
    if (m_outer) {
        m_job.m_stop = std::stop_source();
        m_job.m_claims = std::make_unique<PieceNameClaims>();
    }
}

SplitJob::Running::~Running()
{
    if (m_outer)
        m_job.m_running = false;
}

int SplitJob::splitFile(const QString& path, const SplitSettings& settings, const OfficeFactory& office,
                        SplitObserver& observer)
{
    SplitEnvironment environment{observer, office, m_stop.get_token(), false, &m_inputs};
    environment.claims = m_claims.get();
    return slabwright::splitFile(environment, path, settings);
}

void SplitJob::abandon()
{
    requestStop();
    const std::lock_guard lock(m_hostsMutex);
    for (OfficeHost* host : m_hosts)
        host->abandon();
}

QList<QStringList> filesByOutputName(const QStringList& files)
{
    QList<QStringList> groups;
    std::map<QString, qsizetype> groupOf;
    for (const QString& file : files) {
        const auto [it, added] = groupOf.try_emplace(fileNameOf(outputFileName(file, 1)), groups.size());
        if (added)
            groups.append(QStringList());
        groups[it->second] << file;
    }
    return groups;
}

namespace {

// The counting pass: pieces are counted, and only the file being counted is told.
class CountingObserver : public SplitObserver
{
public:
    explicit CountingObserver(SplitObserver& real) : m_real(real) {}
    QString outputFolder() override { return m_real.outputFolder(); }
    void problem(const QString&, const ErrorReport&) override {}
    void piecePlanned(const PieceInfo&) override { ++planned; }
    // What is being counted can still be shown, and named when the count stalls.
    void fileStarted(const QString& input) override { m_real.fileStarted(input); }
    qint64 planned = 0;

private:
    SplitObserver& m_real;
};

// What the shares of one file have told so far.
struct SharedFile
{
    int sharesLeft = 0;
    QList<SplitOutcome> outcomes;
    QSet<QString> said;
    // Stored pieces wait here until every piece before them is stored or given up, so they are
    // listed in the order one office stores them.
    std::map<qint64, PieceInfo> waiting;
    // For each share, the number its walk has come to: its pieces below it are finished.
    QList<qint64> reached;
    qint64 nextListed = 1;
    // The files before this one in its group are all listed.
    bool listing = false;
};

// Passes on the stored pieces of a group's shared files that are next in line. Called with the
// lock of the shared files held.
void listInOrder(std::vector<SharedFile>& files, SplitObserver& real)
{
    for (std::size_t f = 0; f < files.size() && files[f].listing; ++f) {
        SharedFile& file = files[f];
        const int count = int(file.reached.size());
        while (!file.waiting.empty()) {
            if (const auto next = file.waiting.find(file.nextListed); next != file.waiting.end()) {
                real.pieceStored(next->second);
                file.waiting.erase(next);
            } else if (file.reached[(file.nextListed - 1) % count] <= file.nextListed) {
                break;
            }
            ++file.nextListed;
        }
        if (file.sharesLeft > 0 || !file.waiting.empty())
            return;
        if (f + 1 < files.size())
            files[f + 1].listing = true;
    }
}

// One share of a file passes on what it is told, except what another share of the file has
// already said (a broken source or sheet reads alike from every office), and its stored pieces
// in the order of their numbers.
class ShareObserver : public SplitObserver
{
public:
    ShareObserver(SplitObserver& real, std::mutex& mutex, std::vector<SharedFile>& group, qsizetype file,
                  int share)
        : m_real(real), m_mutex(mutex), m_group(group), m_file(group[file]), m_share(share)
    {
    }
    QString outputFolder() override { return m_real.outputFolder(); }
    void problem(const QString& input, const ErrorReport& report) override
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_file.said.contains(report.text()))
                return;
            m_file.said.insert(report.text());
        }
        ++failures;
        m_real.problem(input, report);
    }
    void progress(qint64 nextPiece) override
    {
        reached(nextPiece);
        m_real.progress(nextPiece);
    }
    void yield() override { m_real.yield(); }
    void pieceStored(const PieceInfo& piece) override
    {
        const std::lock_guard lock(m_mutex);
        m_file.waiting.emplace(piece.number, piece);
        listInOrder(m_group, m_real);
    }
    void piecePlanned(const PieceInfo& piece) override { m_real.piecePlanned(piece); }
    void fileStarted(const QString& input) override { m_real.fileStarted(input); }
    void piecesExpected(qint64 count) override { m_real.piecesExpected(count); }

    // The share's walk has come to next; once it is done, nothing more of it is to wait for.
    void reached(qint64 next)
    {
        const std::lock_guard lock(m_mutex);
        m_file.reached[m_share] = next;
        listInOrder(m_group, m_real);
    }

    int failures = 0;

private:
    SplitObserver& m_real;
    std::mutex& m_mutex;
    std::vector<SharedFile>& m_group;
    SharedFile& m_file;
    int m_share;
};

} // namespace

namespace {
// Piece names of these modes come from the source's contents, so one name can carry different
// numbers in two files of a group, made by different shares: only one office may split such a
// group, or the earlier file could win.
bool namesPiecesByContent(SplitKind kind)
{
    return kind == SplitKind::Sheets || kind == SplitKind::ByValue;
}
} // namespace

namespace {
// The list positions of the files of each group of filesByOutputName, in the same order.
QList<QList<qsizetype>> fileIndexesByOutputName(const QStringList& files)
{
    QList<QList<qsizetype>> groups;
    std::map<QString, qsizetype> groupOf;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto [it, added] = groupOf.try_emplace(fileNameOf(outputFileName(files[i], 1)), groups.size());
        if (added)
            groups.append(QList<qsizetype>());
        groups[it->second] << i;
    }
    return groups;
}

// Settings that give a file the same pieces, so that its count still holds.
bool sameCount(const SplitSettings& a, const SplitSettings& b)
{
    return a.kind == b.kind && a.rows == b.rows && a.columns == b.columns && a.headerRows == b.headerRows &&
           a.headerColumns == b.headerColumns && a.keyColumn == b.keyColumn;
}
} // namespace

QList<WorkItem> workItems(const QList<QStringList>& groups, int workers, SplitKind kind)
{
    QList<WorkItem> items;
    const qsizetype groupCount = groups.size();
    const int shares =
        groupCount > 0 && groupCount < workers ? int((workers + groupCount - 1) / groupCount) : 1;
    for (qsizetype g = 0; g < groupCount; ++g) {
        const int count = groups[g].size() == 1 || !namesPiecesByContent(kind) ? shares : 1;
        for (int k = 0; k < count; ++k)
            items.append(WorkItem{g, FileShare{k, count}});
    }
    return items;
}

JobResult SplitJob::run(const SplitRequest& request, const OfficeHostFactory& offices,
                        SplitObserver& observer)
{
    const Running running(*this);
    takeInputs(request.files + request.otherInputs);
    // A run that was killed, or a machine that went down, leaves the folder of the piece it was
    // storing: the next run into the folder takes it away.
    if (!request.planOnly && !request.outputFolder.isEmpty())
        removeAbandonedStagingFolders(request.outputFolder);
    const QList<QStringList> groups = filesByOutputName(request.files);
    const QList<QList<qsizetype>> indexes = fileIndexesByOutputName(request.files);
    // Each file's settings as settled now; beforeFile may settle them anew before the split.
    std::vector<SplitSettings> settled(request.files.size(), request.settings);
    bool byContent = false;
    for (qsizetype i = 0; i < request.fileSettings.size() && i < request.files.size(); ++i) {
        settled[i] = request.fileSettings[i];
        byContent = byContent || namesPiecesByContent(settled[i].kind);
    }
    // A file's settings may still change before its split: a group of several files is then
    // never shared, as if its pieces were named after their contents.
    const SplitKind shareKind = request.beforeFile || byContent ? SplitKind::Sheets : request.settings.kind;
    std::vector<qint64> countOf(request.files.size(), 0);
    std::vector<char> passedOver(request.files.size(), 0);
    const auto settledOnce = std::make_unique<std::once_flag[]>(std::size_t(request.files.size()));

    // The passes run through the same workers and offices: the count (when asked for), then the
    // split or the plan. Counting and planning walk every file once; only the split is shared.
    struct Pass
    {
        bool planOnly;
        bool counting;
        QList<WorkItem> items;
    };
    std::vector<Pass> passes;
    if (request.countFirst && !request.planOnly)
        passes.push_back({true, true, workItems(groups, 1, shareKind)});
    passes.push_back(
        {request.planOnly, false, workItems(groups, request.planOnly ? 1 : request.workers, shareKind)});
    const int workers = std::max(1, std::min<int>(request.workers, int(passes.back().items.size())));
    // Pieces of two files can meet under one name: the file split first in this order keeps it.
    QStringList splitOrder;
    for (const QStringList& group : groups)
        splitOrder += group;
    PieceNameClaims claims(splitOrder);
    PieceNameClaims* const storing = request.planOnly ? nullptr : &claims;

    // The shared files of the split, by group and place in the group.
    std::mutex sharedMutex;
    std::vector<std::vector<SharedFile>> shared(groups.size());
    for (const WorkItem& item : passes.back().items)
        if (item.share.count > 1 && shared[item.group].empty()) {
            shared[item.group].resize(groups[item.group].size());
            for (SharedFile& file : shared[item.group]) {
                file.sharesLeft = item.share.count;
                file.outcomes.resize(item.share.count);
                file.reached.fill(1, item.share.count);
            }
            shared[item.group].front().listing = true;
        }

    JobResult result;
    qint64 counted = 0;
    std::mutex resultMutex;
    const auto nextItem = std::make_unique<std::atomic<qsizetype>[]>(passes.size());
    std::barrier sync(workers, [&]() noexcept { observer.piecesExpected(counted); });

    // Asks once for a file's settings just before its split starts; false when it is passed over.
    const auto settleBeforeSplit = [&](qsizetype index, const OfficeFactory& connections) {
        if (!request.beforeFile)
            return true;
        std::call_once(settledOnce[index], [&] {
            const std::optional<SplitSettings> now = request.beforeFile(index, settled[index]);
            qint64 count = countOf[index];
            if (!now) {
                passedOver[index] = 1;
                count = 0;
            } else {
                const bool recount = request.countFirst && !sameCount(*now, settled[index]);
                settled[index] = *now;
                if (recount && !stopRequested()) {
                    CountingObserver counter(observer);
                    slabwright::splitFile(SplitEnvironment{counter, connections, m_stop.get_token(), true,
                                                           &m_inputs, request.office.format},
                                          request.files[index], *now);
                    count = counter.planned;
                }
            }
            if (request.countFirst && count != countOf[index]) {
                const std::lock_guard lock(resultMutex);
                counted += count - countOf[index];
                countOf[index] = count;
                observer.piecesExpected(counted);
            }
        });
        return !passedOver[index];
    };

    const auto work = [&] {
        // The office is started from this thread and ends with it.
        const std::unique_ptr<OfficeHost> host = offices(request.office);
        {
            const std::lock_guard lock(m_hostsMutex);
            m_hosts.push_back(host.get());
        }
        const OfficeFactory connections = host->connections();
        for (std::size_t p = 0; p < passes.size(); ++p) {
            CountingObserver counter(observer);
            SplitObserver& target = passes[p].counting ? counter : observer;
            const QList<WorkItem>& items = passes[p].items;
            int failures = 0;
            for (qsizetype i = nextItem[p]++; i < items.size() && !stopRequested(); i = nextItem[p]++) {
                const WorkItem& item = items[i];
                const QStringList& files = groups[item.group];
                for (qsizetype f = 0; f < files.size() && !stopRequested(); ++f) {
                    const QString& file = files[f];
                    const qsizetype index = indexes[item.group][f];
                    const bool splitting = !passes[p].counting && !passes[p].planOnly;
                    const bool wanted = !splitting || settleBeforeSplit(index, connections);
                    if (wanted)
                        target.fileStarted(file);
                    if (item.share.count <= 1) {
                        if (!wanted) {
                            // A file passed over must not hold up the files that wait for its names.
                            claims.finished(file);
                            continue;
                        }
                        const qint64 before = counter.planned;
                        SplitEnvironment environment{
                            target,    connections,          m_stop.get_token(), passes[p].planOnly,
                            &m_inputs, request.office.format};
                        environment.claims = passes[p].counting ? nullptr : storing;
                        failures += slabwright::splitFile(environment, file, settled[index]);
                        if (passes[p].counting)
                            countOf[index] = counter.planned - before;
                        else
                            claims.finished(file);
                        continue;
                    }
                    SharedFile& sharedFile = shared[item.group][f];
                    ShareObserver share(target, sharedMutex, shared[item.group], f, item.share.index);
                    SplitOutcome outcome;
                    if (wanted)
                        slabwright::splitFile(SplitEnvironment{share, connections, m_stop.get_token(), false,
                                                               &m_inputs, request.office.format, item.share,
                                                               &outcome, storing},
                                              file, settled[index]);
                    failures += share.failures;
                    // The last share of a file to finish says what none of them made, and why when
                    // the shares left that to it.
                    QString missing;
                    const SplitOutcome* ended = nullptr;
                    {
                        const std::lock_guard lock(sharedMutex);
                        sharedFile.outcomes[item.share.index] = outcome;
                        sharedFile.reached[item.share.index] = std::numeric_limits<qint64>::max();
                        if (--sharedFile.sharesLeft == 0) {
                            claims.finished(file);
                            const auto& outcomes = sharedFile.outcomes;
                            const auto why =
                                std::find_if(outcomes.cbegin(), outcomes.cend(),
                                             [](const SplitOutcome& o) { return !o.reason.isEmpty(); });
                            if (!stopRequested())
                                missing = missingPiecesStatement(file, outcomes);
                            if (!missing.isEmpty())
                                ended = &*std::find_if(outcomes.cbegin(), outcomes.cend(),
                                                       [](const SplitOutcome& o) { return o.gaveUp; });
                            if (why != outcomes.cend()) {
                                // A stopped run does not list what is missing, but the file still
                                // ran into the folder.
                                missing = missing.isEmpty()
                                              ? QStringLiteral("%1 Not every piece of \"%2\" was stored.")
                                                    .arg(why->reason, file)
                                              : why->reason + QLatin1Char(' ') + missing;
                                ended = &*why;
                            }
                        }
                        listInOrder(shared[item.group], target);
                    }
                    if (!missing.isEmpty()) {
                        target.problem(file, ErrorReport{missing, ended->location, ended->line});
                        ++failures;
                    }
                }
            }
            {
                const std::lock_guard lock(resultMutex);
                counted += counter.planned;
                result.failures += passes[p].counting ? 0 : failures;
            }
            if (p + 1 < passes.size())
                sync.arrive_and_wait();
        }
        {
            const std::lock_guard lock(m_hostsMutex);
            std::erase(m_hosts, host.get());
        }
        host->shutdown();
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(work);
    for (auto& thread : threads)
        thread.join();
    // A run stopped before every share of a file began still lists what the others stored.
    for (std::vector<SharedFile>& group : shared) {
        for (SharedFile& file : group) {
            file.sharesLeft = 0;
            file.reached.fill(std::numeric_limits<qint64>::max());
        }
        listInOrder(group, observer);
    }
    return result;
}

} // namespace slabwright
