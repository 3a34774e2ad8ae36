/*
 * Tracks, for each worker thread, the file it splits and the office call under way with its start
 * time. Workers call fileStarted for each file and callStarted and callEnded around each call,
 * while another thread reads longestWait under the same mutex.
 */
#include "cli/StallWatch.h"

#include "base/NativePath.h"
#include "base/PathRules.h"

namespace slabwright {

void StallWatch::fileStarted(const QString& input)
{
    const std::lock_guard lock(m_mutex);
    m_workers[std::this_thread::get_id()] = Worker{input, {}, std::nullopt};
}

void StallWatch::callStarted(const QString& step)
{
    const std::lock_guard lock(m_mutex);
    Worker& worker = m_workers[std::this_thread::get_id()];
    worker.step = step;
    worker.since = Clock::now();
}

void StallWatch::callEnded()
{
    const std::lock_guard lock(m_mutex);
    // Clearing since marks the thread idle but keeps its file and step.
    m_workers[std::this_thread::get_id()].since.reset();
}

std::optional<StallWatch::Waiting> StallWatch::longestWait(Clock::time_point now) const
{
    const std::lock_guard lock(m_mutex);
    std::optional<Waiting> longest;
    for (const auto& [thread, worker] : m_workers)
        if (worker.since && (!longest || now - *worker.since > longest->waited))
            longest = Waiting{worker.file, worker.step, now - *worker.since};
    return longest;
}

QString stallNote(const StallWatch::Waiting& waiting)
{
    // Truncated to whole seconds, so a wait of 14.9 s reads as 14.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waiting.waited).count();
    return escapedBytesShown(
        QStringLiteral("waiting %1 s on %2 for %3").arg(seconds).arg(waiting.step, fileNameOf(waiting.file)));
}

} // namespace slabwright
