#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace slabwright {

class OfficeProfile;

// An office process that this program owns. It is started on first need with a private
// profile and a pipe name unique to this program, stays up between splitter calls, is
// started again when it has died, and is ended by shutdown() or when the program ends. The
// window owns one; each command-line worker owns one. An office started from a thread ends
// when that thread ends.
class OfficeInstance
{
public:
    struct Options
    {
        bool headless = true;
        std::chrono::milliseconds startDeadline{60000};
        // Parent folder of the private profiles; empty for the user's data folder.
        QString profileRoot;
        // The office program to start; empty for the one findOffice() finds.
        QString program;
        // An office whose resident memory has grown past this is started afresh at the next
        // connection (between files, when none of our documents is open).
        qint64 recycleAboveMiB = 1024;
    };

    explicit OfficeInstance(Options options);
    ~OfficeInstance();
    OfficeInstance(const OfficeInstance&) = delete;
    OfficeInstance& operator=(const OfficeInstance&) = delete;

    // A fresh connection to the office's component context, starting the office when none
    // answers. Throws OfficeError when the office cannot be reached before the deadline.
    css::uno::Reference<css::uno::XComponentContext> connect();
    css::uno::Reference<css::uno::XComponentContext> connect(std::chrono::milliseconds deadline);

    // True when the office can be started and answers within the deadline; never throws.
    bool isAvailable(std::chrono::milliseconds deadline);

    // Ends the office process: asks it to terminate, then kills it if it does not go.
    void shutdown();
    // Kills the office at once (used when it stops answering).
    void kill();
    // The office's resident memory in MiB; 0 when it is not running.
    qint64 residentMiB();

    // While one lives, a call into the office is under way; if it has not ended within the
    // limit, the office is killed (it is stuck, for example on a dialog).
    class CallDeadline
    {
    public:
        CallDeadline(OfficeInstance& office, std::chrono::milliseconds limit);
        ~CallDeadline();
        // Whether the office was ended because a deadline passed while this one lived.
        bool passed() const;

    private:
        OfficeInstance& m_office;
        qint64 m_previous;
        quint64 m_passedBefore;
    };

    bool isRunning();
    qint64 processId() const { return m_pid; }

    // With SLABWRIGHT_TRACE naming a file, each office call's start and end is appended to it with
    // the calling thread and this office's process id, so that a run that stands still shows what
    // it waits on. Costs one branch when the variable is not set.
    void trace(const char* event, const QString& what = {}) const;
    QString pipeName() const { return m_pipeName; }
    QString profileDirectory() const;
    // The profile's URL as the office was given it.
    QString profileUrl() const;
    // Where the running office keeps its temporary files (copies of documents among them).
    QString temporaryFolder() const;
    // Whether the running office was started in a network namespace of its own, which has no
    // way out; where the system does not allow that, a note says so once and the office runs anyway.
    bool networkIsolated() const { return m_networkIsolated; }

    // Where soffice lives: on PATH, else the usual install folders. Empty when not found.
    static QString findOffice();

private:
    void start();
    // The office's environment: this program's, with its profile and its temporary folder.
    std::vector<std::string> officeEnvironment() const;
    // Reads from the new office whether it has a network of its own, and says so where it has
    // not. False when it could not become itself that way and must be started again without.
    bool heedIsolationReport(pid_t pid, int reportFd, bool cutOffWanted);
    void stopProcess();
    void reap();
    void configureProfile(const css::uno::Reference<css::uno::XComponentContext>& context);

    Options m_options;
    std::recursive_mutex m_mutex;
    std::atomic<qint64> m_pid{0};
    QString m_pipeName;
    std::unique_ptr<OfficeProfile> m_profile;
    bool m_profileConfigured = false;
    std::atomic<bool> m_networkIsolated{false};
    bool m_networkCutOffFailed = false;

    // The call watchdog: one thread per instance, started with the first call.
    void watchCalls();
    void traceOfficeStacks();
    std::atomic<qint64> m_callDeadline{0}; // steady-clock nanoseconds; 0 when no call is under way
    std::atomic<quint64> m_deadlinesPassed{0};
    std::once_flag m_monitorStarted;
    std::thread m_monitor;
    std::mutex m_monitorMutex;
    std::condition_variable m_monitorWake;
    bool m_monitorStop = false;
};

// Process-wide UNO bootstrap of the local component context.
css::uno::Reference<css::uno::XComponentContext> localComponentContext();

QString toQString(const rtl::OUString& text);
rtl::OUString toOUString(const QString& text);

} // namespace slabwright
