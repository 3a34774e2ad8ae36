#include "job/SplitJob.h"

#include "office/OutputNames.h"
#include "splitting/Splitters.h"

#include <barrier>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace slabwright {

SplitJob::Running::Running(SplitJob& job) : m_job(job)
{
    m_job.m_stop = std::stop_source();
    m_job.m_running = true;
}

SplitJob::Running::~Running()
{
    m_job.m_running = false;
}

int SplitJob::splitFile(const QString& path, const SplitSettings& settings, const OfficeFactory& office,
                        SplitObserver& observer)
{
    return slabwright::splitFile(SplitEnvironment{observer, office, m_stop.get_token(), false, &m_inputs},
                                 path, settings);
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

} // namespace

JobResult SplitJob::run(const SplitRequest& request, const OfficeHostFactory& offices,
                        SplitObserver& observer)
{
    const Running running(*this);
    takeInputs(request.files);
    const QList<QStringList> groups = filesByOutputName(request.files);
    const int workers = std::max(1, std::min<int>(request.workers, int(groups.size())));

    // The passes run through the same workers and offices: the count (when asked for), then the
    // split or the plan.
    struct Pass
    {
        bool planOnly;
        bool counting;
    };
    std::vector<Pass> passes;
    if (request.countFirst && !request.planOnly)
        passes.push_back({true, true});
    passes.push_back({request.planOnly, false});

    JobResult result;
    qint64 counted = 0;
    std::mutex resultMutex;
    const auto nextGroup = std::make_unique<std::atomic<qsizetype>[]>(passes.size());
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
            const SplitEnvironment environment{target,   connections, m_stop.get_token(), passes[p].planOnly,
                                               &m_inputs, request.office.format};
            int failures = 0;
            for (qsizetype group = nextGroup[p]++; group < groups.size() && !stopRequested();
                 group = nextGroup[p]++)
                for (const QString& file : groups[group])
                    if (!stopRequested())
                    {
                        target.fileStarted(file);
                        failures += slabwright::splitFile(environment, file, request.settings);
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
    return result;
}

} // namespace slabwright
