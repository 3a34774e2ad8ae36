/*
 * Turns signals into calls on an ordinary thread: the handler only writes one byte into a pipe,
 * and the thread started by the constructor reads it and calls stop or abandon. The pipe and the
 * saved handlers are file-level statics, so only one watch can work at a time. A byte of 0 ends
 * the thread, 255 is stopRun, and any other byte is a signal number.
 */
#include "cli/InterruptWatch.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace slabwright {

namespace {

constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};
// Written into the pipe by stopRun(); no signal has this number.
constexpr unsigned char kStopRun = 255;
// The pipe from the handler to the watch's thread; one watch at a time.
int s_pipe[2] = {-1, -1};
// The handlers replaced, index by index with kSignals, for the destructor to put back.
struct sigaction s_previous[kSignals.size()];

extern "C" void onSignal(int signal)
{
    // write may change errno, and the code the signal interrupted may be about to read it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void(int)> stop, std::function<void()> abandon,
                               std::chrono::milliseconds grace)
    : m_stop(std::move(stop)), m_abandon(std::move(abandon)), m_grace(grace)
{
    // If the pipe cannot be made, no handler is installed and no thread is started.
    if (::pipe2(s_pipe, O_CLOEXEC) != 0)
        return;
    ::fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted in other threads resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &s_previous[i]);
    m_thread = std::thread([this] { watch(); });
}

InterruptWatch::~InterruptWatch()
{
    if (s_pipe[0] < 0)
        return;
    // Handlers go back before the end byte is written, so no later signal writes into a pipe being
    // closed.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &s_previous[i], nullptr);
    // Zero is no signal: it only tells the thread to end.
    const unsigned char end = 0;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &end, 1);
    if (m_thread.joinable())
        m_thread.join();
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void InterruptWatch::stopRun()
{
    if (s_pipe[1] < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &kStopRun, 1);
}

void InterruptWatch::watch()
{
    bool stopping = false;
    bool abandoned = false;
    for (;;) {
        pollfd ready{s_pipe[0], POLLIN, 0};
        // Before the first stop there is nothing to time; after it, the grace runs.
        const int timeout = !stopping || abandoned ? -1 : int(m_grace.count());
        const int polled = ::poll(&ready, 1, timeout);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0) {
            abandoned = true;
            m_abandon();
            continue;
        }
        unsigned char number = 0;
        if (::read(s_pipe[0], &number, 1) != 1 || number == 0)
            return;
        if (number == kStopRun) {
            // A stopRun after a stop has begun changes nothing.
            if (!std::exchange(stopping, true))
                m_stop(0);
            continue;
        }
        // Only the first real signal is kept; stopRun's byte returns before this point.
        if (m_signal == 0)
            m_signal = number;
        if (!stopping) {
            stopping = true;
            m_stop(number);
        } else if (!abandoned) {
            abandoned = true;
            m_abandon();
        }
    }
}

} // namespace slabwright
