#include "job/SplitJob.h"

#include "base/StagingFolder.h"
#include "job/FileShares.h"
#include "office/OutputNames.h"
#include "splitting/Splitters.h"

#include <algorithm>
#include <barrier>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace slabwright {

SplitJob::Running::Running(SplitJob& job) : m_job(job), m_outer(!job.m_running.exchange(true))
{
    if (m_outer)
        m_job.m_stop = std::stop_source();
}

SplitJob::Running::~Running()
{
    if (m_outer)
        m_job.m_running = false;
}

void SplitJob::abandon()
{
    requestStop();
    const std::lock_guard lock(m_hostsMutex);
    for (OfficeHost* host : m_hosts)
        host->abandon();
}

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
} // namespace

QList<QStringList> filesByOutputName(const QStringList& files)
{
    QList<QStringList> groups;
    for (const QList<qsizetype>& indexes : fileIndexesByOutputName(files)) {
        QStringList group;
        for (const qsizetype i : indexes)
            group << files[i];
        groups << group;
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

namespace {
// Each file's settings as settled when the run starts.
std::vector<SplitSettings> settingsAtStart(const SplitRequest& request)
{
    std::vector<SplitSettings> settled(request.files.size(), request.settings);
    for (qsizetype i = 0; i < request.fileSettings.size() && i < request.files.size(); ++i)
        settled[i] = request.fileSettings[i];
    return settled;
}

// The kind of split that decides how the groups are shared.
SplitKind shareKind(const SplitRequest& request)
{
    bool byContent = false;
    for (qsizetype i = 0; i < request.fileSettings.size() && i < request.files.size(); ++i)
        byContent = byContent || namesPiecesByContent(request.fileSettings[i].kind);
    // A file's settings may still change before its split: a group of several files is then
    // never shared, as if its pieces were named after their contents.
    return request.beforeFile || byContent ? SplitKind::Sheets : request.settings.kind;
}

// The order the run splits its files in. Pieces of two files can meet under one name: the file
// split first in this order keeps it.
QStringList splitOrder(const QList<QStringList>& groups)
{
    QStringList order;
    for (const QStringList& group : groups)
        order += group;
    return order;
}
} // namespace

// One call of run(): the passes its workers make over the files, the settings each file is split
// with, and what the workers share. The passes run through the same workers and offices: the
// count (when asked for), then the split or the plan.
class SplitJob::Run
{
public:
    Run(SplitJob& job, const SplitRequest& request, SplitObserver& observer);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // No more workers than the split has work items.
    int workers() const { return m_workers; }
    // One worker, on a thread of its own.
    void work(const OfficeHostFactory& offices);
    // Every worker has ended.
    JobResult finish();

private:
    // Counting and planning walk every file once; only the split is shared.
    struct Pass
    {
        bool planOnly;
        bool counting;
        QList<WorkItem> items;
    };
    // The count is told once every worker has ended the counting pass.
    struct TellCount
    {
        Run* run;
        void operator()() const noexcept { run->m_observer.piecesExpected(run->m_counted); }
    };

    static std::vector<Pass> passes(const SplitRequest& request, const QList<QStringList>& groups);
    void runPass(std::size_t p, const OfficeFactory& connections);
    int splitFileOf(const Pass& pass, const WorkItem& item, qsizetype f, const OfficeFactory& connections,
                    CountingObserver& counter);
    int splitShare(const WorkItem& item, qsizetype f, bool wanted, const OfficeFactory& connections,
                   SplitObserver& target);
    bool settleBeforeSplit(qsizetype index, const OfficeFactory& connections);
    void settleAnew(qsizetype index, const OfficeFactory& connections);
    qint64 countPieces(const QString& file, const SplitSettings& settings, const OfficeFactory& connections);

    SplitJob& m_job;
    const SplitRequest& m_request;
    SplitObserver& m_observer;
    const QList<QStringList> m_groups;
    // The list positions of the files of each group, in the same order.
    const QList<QList<qsizetype>> m_indexes;
    // Each file's settings as settled now; beforeFile may settle them anew before the split.
    std::vector<SplitSettings> m_settled;
    std::vector<qint64> m_countOf;
    std::vector<char> m_passedOver;
    const std::unique_ptr<std::once_flag[]> m_settledOnce;
    const std::vector<Pass> m_passes;
    // The next work item of each pass that no worker has taken.
    const std::unique_ptr<std::atomic<qsizetype>[]> m_nextItem;
    const int m_workers;
    PieceNameClaims m_claims;
    PieceNameClaims* const m_storing;
    FileShares m_shared;
    std::mutex m_resultMutex;
    qint64 m_counted = 0;
    JobResult m_result;
    std::barrier<TellCount> m_sync;
};

SplitJob::Run::Run(SplitJob& job, const SplitRequest& request, SplitObserver& observer)
    : m_job(job), m_request(request), m_observer(observer), m_groups(filesByOutputName(request.files)),
      m_indexes(fileIndexesByOutputName(request.files)), m_settled(settingsAtStart(request)),
      m_countOf(request.files.size(), 0), m_passedOver(request.files.size(), 0),
      m_settledOnce(std::make_unique<std::once_flag[]>(std::size_t(request.files.size()))),
      m_passes(passes(request, m_groups)),
      m_nextItem(std::make_unique<std::atomic<qsizetype>[]>(m_passes.size())),
      m_workers(std::max(1, std::min<int>(request.workers, int(m_passes.back().items.size())))),
      m_claims(splitOrder(m_groups)), m_storing(request.planOnly ? nullptr : &m_claims),
      m_shared(m_groups.size()), m_sync(m_workers, TellCount{this})
{
    for (const WorkItem& item : m_passes.back().items)
        if (item.share.count > 1)
            m_shared.share(item.group, m_groups[item.group].size(), item.share.count);
}

std::vector<SplitJob::Run::Pass> SplitJob::Run::passes(const SplitRequest& request,
                                                       const QList<QStringList>& groups)
{
    std::vector<Pass> passes;
    if (request.countFirst && !request.planOnly)
        passes.push_back({true, true, workItems(groups, 1, shareKind(request))});
    passes.push_back({request.planOnly, false,
                      workItems(groups, request.planOnly ? 1 : request.workers, shareKind(request))});
    return passes;
}

void SplitJob::Run::work(const OfficeHostFactory& offices)
{
    // The office is started from this thread and ends with it; abandon() may end it sooner.
    const std::unique_ptr<OfficeHost> host = offices(m_request.office);
    {
        const std::lock_guard lock(m_job.m_hostsMutex);
        m_job.m_hosts.push_back(host.get());
    }
    const OfficeFactory connections = host->connections();
    for (std::size_t p = 0; p < m_passes.size(); ++p) {
        runPass(p, connections);
        if (p + 1 < m_passes.size())
            m_sync.arrive_and_wait();
    }
    {
        const std::lock_guard lock(m_job.m_hostsMutex);
        std::erase(m_job.m_hosts, host.get());
    }
    host->shutdown();
}

// The worker's part of a pass: the work items no other worker took, until none is left or the
// run stops.
void SplitJob::Run::runPass(std::size_t p, const OfficeFactory& connections)
{
    const Pass& pass = m_passes[p];
    CountingObserver counter(m_observer);
    int failures = 0;
    for (qsizetype i = m_nextItem[p]++; i < pass.items.size() && !m_job.stopRequested();
         i = m_nextItem[p]++) {
        const WorkItem& item = pass.items[i];
        for (qsizetype f = 0; f < m_groups[item.group].size() && !m_job.stopRequested(); ++f)
            failures += splitFileOf(pass, item, f, connections, counter);
    }
    const std::lock_guard lock(m_resultMutex);
    m_counted += counter.planned;
    m_result.failures += pass.counting ? 0 : failures;
}

// The item's file at place f of its group, whole or the item's share of it. Returns the
// failures reported.
int SplitJob::Run::splitFileOf(const Pass& pass, const WorkItem& item, qsizetype f,
                               const OfficeFactory& connections, CountingObserver& counter)
{
    SplitObserver& target = pass.counting ? static_cast<SplitObserver&>(counter) : m_observer;
    const QString& file = m_groups[item.group][f];
    const qsizetype index = m_indexes[item.group][f];
    const bool splitting = !pass.counting && !pass.planOnly;
    const bool wanted = !splitting || settleBeforeSplit(index, connections);
    if (wanted)
        target.fileStarted(file);
    if (item.share.count > 1)
        return splitShare(item, f, wanted, connections, target);
    if (!wanted) {
        // A file passed over must not hold up the files that wait for its names.
        m_claims.finished(file);
        return 0;
    }
    const qint64 before = counter.planned;
    SplitEnvironment environment{target,        connections,     m_job.m_stop.get_token(),
                                 pass.planOnly, &m_job.m_inputs, m_request.office.format};
    environment.claims = pass.counting ? nullptr : m_storing;
    const int failures = slabwright::splitFile(environment, file, m_settled[index]);
    if (pass.counting)
        m_countOf[index] = counter.planned - before;
    else
        m_claims.finished(file);
    return failures;
}

// One share of a file of the split. The last share of a file to end says what none of them made,
// and why when the shares left that to it.
int SplitJob::Run::splitShare(const WorkItem& item, qsizetype f, bool wanted,
                              const OfficeFactory& connections, SplitObserver& target)
{
    const QString& file = m_groups[item.group][f];
    FileShares::ShareObserver share(m_shared, target, item.group, f, item.share.index);
    SplitOutcome outcome;
    if (wanted)
        slabwright::splitFile(SplitEnvironment{share, connections, m_job.m_stop.get_token(), false,
                                               &m_job.m_inputs, m_request.office.format, item.share, &outcome,
                                               m_storing},
                              file, m_settled[m_indexes[item.group][f]]);
    int failures = share.failures;
    const std::optional<QList<SplitOutcome>> outcomes =
        m_shared.shareEnded(item.group, f, item.share.index, outcome, target);
    if (!outcomes)
        return failures;
    m_claims.finished(file);
    if (const std::optional<ErrorReport> report = sharedFileReport(file, *outcomes, m_job.stopRequested())) {
        target.problem(file, *report);
        ++failures;
    }
    return failures;
}

// Asks once for a file's settings just before its split starts; false when it is passed over.
bool SplitJob::Run::settleBeforeSplit(qsizetype index, const OfficeFactory& connections)
{
    if (!m_request.beforeFile)
        return true;
    std::call_once(m_settledOnce[index], [&] { settleAnew(index, connections); });
    return !m_passedOver[index];
}

// Takes the settings beforeFile gives a file, and counts its pieces again when they change them.
void SplitJob::Run::settleAnew(qsizetype index, const OfficeFactory& connections)
{
    const std::optional<SplitSettings> now = m_request.beforeFile(index, m_settled[index]);
    qint64 count = m_countOf[index];
    if (!now) {
        m_passedOver[index] = 1;
        count = 0;
    } else {
        const bool recount = m_request.countFirst && *now != m_settled[index];
        m_settled[index] = *now;
        if (recount && !m_job.stopRequested())
            count = countPieces(m_request.files[index], *now, connections);
    }
    if (m_request.countFirst && count != m_countOf[index]) {
        const std::lock_guard lock(m_resultMutex);
        m_counted += count - m_countOf[index];
        m_countOf[index] = count;
        m_observer.piecesExpected(m_counted);
    }
}

qint64 SplitJob::Run::countPieces(const QString& file, const SplitSettings& settings,
                                  const OfficeFactory& connections)
{
    CountingObserver counter(m_observer);
    slabwright::splitFile(SplitEnvironment{counter, connections, m_job.m_stop.get_token(), true,
                                           &m_job.m_inputs, m_request.office.format},
                          file, settings);
    return counter.planned;
}

JobResult SplitJob::Run::finish()
{
    // A run stopped before every share of a file began still lists what the others stored.
    m_shared.runEnded(m_observer);
    return m_result;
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
    Run run(*this, request, observer);
    std::vector<std::thread> threads;
    for (int i = 0; i < run.workers(); ++i)
        threads.emplace_back([&] { run.work(offices); });
    for (auto& thread : threads)
        thread.join();
    return run.finish();
}

} // namespace slabwright
