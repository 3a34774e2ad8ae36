#pragma once

#include "office/Office.h"

#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace slabwright {

// Knows, for every worker, the file it splits and the office call it is waiting on, so that a
// run in which no piece has finished for a while can say what it waits on.
class StallWatch : public OfficeActivity
{
public:
    using Clock = std::chrono::steady_clock;

    struct Waiting
    {
        QString file;
        QString step;
        Clock::duration waited{};
    };

    // These are called on the worker's own thread.
    void fileStarted(const QString& input);
    void callStarted(const QString& step) override;
    void callEnded() override;

    // The call under way that has waited longest; nothing when no call is under way.
    std::optional<Waiting> longestWait(Clock::time_point now = Clock::now()) const;

private:
    struct Worker
    {
        QString file;
        QString step;
        std::optional<Clock::time_point> since;
    };
    mutable std::mutex m_mutex;
    std::map<std::thread::id, Worker> m_workers;
};

// The progress line's note for a run that waits: "waiting 14 s on Saving "…" for sales.ods".
QString stallNote(const StallWatch::Waiting& waiting);

} // namespace slabwright
