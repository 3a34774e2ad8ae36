#include "job/SplitJob.h"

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

SplitJob::Running::Running(SplitJob& job) : m_job(job)
{
    m_job.m_stop = std::stop_source();
    m_job.m_claims = std::make_unique<PieceNameClaims>();
    m_job.m_running = true;
}

SplitJob::Running::~Running()
{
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

// The counting pass: pieces are counted, nothing is said.
class CountingObserver : public SplitObserver
{
public:
    explicit CountingObserver(SplitObserver& real) : m_real(real) {}
    QString outputFolder() override { return m_real.outputFolder(); }
    void problem(const QString&, const ErrorReport&) override {}
    void piecePlanned(const PieceInfo&) override { ++planned; }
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
    // The text is the number the share's next piece carries: its pieces before it are finished.
    void progress(const QString& text) override
    {
        bool ok = false;
        const qint64 next = text.toLongLong(&ok);
        if (ok)
            reached(next);
        m_real.progress(text);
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
    takeInputs(request.files);
    const QList<QStringList> groups = filesByOutputName(request.files);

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
        passes.push_back({true, true, workItems(groups, 1, request.settings.kind)});
    passes.push_back({request.planOnly, false,
                      workItems(groups, request.planOnly ? 1 : request.workers, request.settings.kind)});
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
                    target.fileStarted(file);
                    if (item.share.count <= 1) {
                        SplitEnvironment environment{
                            target,    connections,          m_stop.get_token(), passes[p].planOnly,
                            &m_inputs, request.office.format};
                        environment.claims = passes[p].counting ? nullptr : storing;
                        failures += slabwright::splitFile(environment, file, request.settings);
                        if (!passes[p].counting)
                            claims.finished(file);
                        continue;
                    }
                    SharedFile& sharedFile = shared[item.group][f];
                    ShareObserver share(target, sharedMutex, shared[item.group], f, item.share.index);
                    SplitOutcome outcome;
                    slabwright::splitFile(SplitEnvironment{share, connections, m_stop.get_token(), false,
                                                           &m_inputs, request.office.format, item.share,
                                                           &outcome, storing},
                                          file, request.settings);
                    failures += share.failures;
                    // The last share of a file to finish says what none of them made.
                    QString missing;
                    {
                        const std::lock_guard lock(sharedMutex);
                        sharedFile.outcomes[item.share.index] = outcome;
                        sharedFile.reached[item.share.index] = std::numeric_limits<qint64>::max();
                        if (--sharedFile.sharesLeft == 0) {
                            claims.finished(file);
                            if (!stopRequested())
                                missing = missingPiecesStatement(file, sharedFile.outcomes);
                        }
                        listInOrder(shared[item.group], target);
                    }
                    if (!missing.isEmpty()) {
                        const SplitOutcome& ended =
                            *std::find_if(sharedFile.outcomes.cbegin(), sharedFile.outcomes.cend(),
                                          [](const SplitOutcome& o) { return o.gaveUp; });
                        target.problem(file, ErrorReport{missing, ended.location, ended.line});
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
