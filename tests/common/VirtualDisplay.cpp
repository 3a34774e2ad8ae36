/*
 * Runs an Xvfb server and a window manager as child processes to give tests a display. The
 * constructor looks up both executables and starts Xvfb with -displayfd, so the server reports its
 * chosen display number through a pipe. It turns that number into a name such as ":5" and starts
 * the manager with DISPLAY set to it; a failure leaves a reason in m_unavailable instead.
 * waitForWindowManager polls xprop until the manager announces itself. stop, also run by the
 * destructor, ends the manager before the server.
 */
#include "VirtualDisplay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment that environmentWith copies from.
extern char** environ;

namespace slabwright::testing {

namespace {

// Starts program with the environment given; its output goes nowhere, the descriptor keep stays
// open in it, and it dies with the test program if that is killed.
pid_t spawn(const QString& program, const QStringList& arguments, const std::vector<std::string>& environment,
            int keep = -1)
{
    // argv and envp are built before fork, so that the child only needs to make async-signal-safe
    // calls before execve.
    std::vector<std::string> args{program.toStdString()};
    for (const QString& argument : arguments)
        args.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checks the parent after prctl: a parent that died between fork and prctl would never trigger
    // the death signal.
    if (::getppid() != parent)
        ::_exit(127);
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
    }
    // keep was opened with O_CLOEXEC; clearing that flag in the child lets this one descriptor
    // survive execve.
    if (keep >= 0)
        ::fcntl(keep, F_SETFD, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Drops any inherited DISPLAY entry and appends one for display. An empty display yields
// "DISPLAY=", which is what Xvfb itself is started with.
std::vector<std::string> environmentWith(const QString& display)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("DISPLAY=", 0) != 0)
            environment.emplace_back(*entry);
    environment.push_back("DISPLAY=" + display.toStdString());
    return environment;
}

// Ends a child: asked first, killed when it does not go. True once it is reaped.
bool end(pid_t& pid)
{
    // A pid of zero or below means nothing to end, so calling this again after success does
    // nothing.
    if (pid <= 0)
        return true;
    ::kill(pid, SIGTERM);
    // Waits up to 100 polls 50 ms apart, about five seconds, before sending SIGKILL.
    for (int waited = 0; waited < 100; ++waited) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return true;
        }
        ::usleep(50 * 1000);
    }
    ::kill(pid, SIGKILL);
    const bool reaped = ::waitpid(pid, nullptr, 0) == pid;
    // pid is cleared even when waitpid fails, so a later call cannot signal a process that reused
    // the number.
    pid = 0;
    return reaped;
}

} // namespace

VirtualDisplay::VirtualDisplay(QString windowManager, QSize size)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString manager = QStandardPaths::findExecutable(windowManager);
    // The reason names Xvfb when it is missing, and otherwise the window manager.
    if (server.isEmpty() || manager.isEmpty()) {
        m_unavailable =
            (server.isEmpty() ? QStringLiteral("Xvfb") : windowManager) + QStringLiteral(" is not installed");
        return;
    }

    // The server picks a free display number itself and writes it to the pipe.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        m_unavailable = QStringLiteral("no pipe for Xvfb");
        return;
    }
    // The pipe's write end goes to Xvfb as keep so it survives exec. The parent then closes its
    // own copy, so a read sees end of file if the server exits without writing.
    m_server = spawn(server,
                     {QStringLiteral("-displayfd"), QString::number(pipeEnds[1]), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                     environmentWith(QString()), pipeEnds[1]);
    ::close(pipeEnds[1]);
    QByteArray number;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    // Reads until a newline arrives, the pipe ends, a read fails, or 30 s pass with no data.
    while (!number.endsWith('\n') && ::poll(&readable, 1, 30000) > 0) {
        char buffer[16];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
    }
    ::close(pipeEnds[0]);
    if (number.trimmed().isEmpty()) {
        end(m_server);
        m_unavailable = QStringLiteral("Xvfb did not start");
        return;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // The manager's start is not checked here; waitForWindowManager tells whether it came up.
    m_manager = spawn(manager, {}, environmentWith(m_name));
}

VirtualDisplay::~VirtualDisplay()
{
    stop();
}

bool VirtualDisplay::waitForWindowManager(int milliseconds)
{
    if (!isRunning())
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        // Succeeds once xprop prints a window id for the root's _NET_SUPPORTING_WM_CHECK, checked
        // every 100 ms until milliseconds have passed.
        if (runTool(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id")))
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool VirtualDisplay::stop()
{
    // Both children are ended even when the first fails, the manager before its server.
    const bool managerGone = end(m_manager);
    const bool serverGone = end(m_server);
    return managerGone && serverGone;
}

// Gives program 10 s and kills it after that. Its standard output is returned only when it exited
// normally with code 0, otherwise an empty string; ok, when given, reports which of the two
// happened.
QString runTool(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess tool;
    tool.start(program, arguments);
    const bool finished = tool.waitForFinished(10000);
    if (!finished) {
        tool.kill();
        tool.waitForFinished();
    }
    const bool succeeded = finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (ok)
        *ok = succeeded;
    return succeeded ? QString::fromLocal8Bit(tool.readAllStandardOutput()) : QString();
}

} // namespace slabwright::testing
