#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace slabwright {

// Turns SIGINT, SIGTERM and SIGHUP into an orderly end of a run while it lives. The first of
// them asks the run to stop after the piece being made; a second one, or a run that is still
// going when the grace time has passed (an office busy loading a large file, say), has the
// offices ended at once. The handler only writes the signal's number into a pipe; a thread of
// the watch does the rest.
class InterruptWatch
{
public:
    InterruptWatch(std::function<void(int signal)> stop, std::function<void()> abandon,
                   std::chrono::milliseconds grace = std::chrono::seconds(10));
    // Puts the signals' earlier handling back.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The first signal received, or 0.
    int signal() const { return m_signal; }

    // Thread-safe. Stops the run as a first signal does, for a reason of the program's own (its
    // output is gone): stop is called with 0, and the grace runs. A signal after it counts as a
    // second one.
    void stopRun();

private:
    void watch();

    std::function<void(int)> m_stop;
    std::function<void()> m_abandon;
    std::chrono::milliseconds m_grace;
    std::atomic<int> m_signal{0};
    std::thread m_thread;
};

} // namespace slabwright
