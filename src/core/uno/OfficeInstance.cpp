#include "uno/OfficeInstance.h"

#include "base/UserUmask.h"
#include "office/Office.h"
#include "uno/OfficeProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>

using namespace css;
using namespace std::chrono_literals;

namespace slabwright {

QString toQString(const rtl::OUString& text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getStr()), text.getLength());
}

rtl::OUString toOUString(const QString& text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}

namespace {

QString officeProgramFolder()
{
    const QString office = OfficeInstance::findOffice();
    return office.isEmpty() ? QStringLiteral("/usr/lib/libreoffice/program")
                            : QFileInfo(office).absolutePath();
}

rtl::OUString connectionUrl(const QString& pipeName)
{
    return toOUString(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName));
}

// Prepared before the fork: what the child writes to become itself inside a new user namespace.
struct NetworkCutOff
{
    bool wanted = true;
    std::string uidMap;
    std::string gidMap;
};

bool writeWhole(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

constexpr int kIsolated = 0;
constexpr int kIdentityLost = -1;

// Runs in the office's child process, so only async-signal-safe calls. A network namespace of
// its own has no interface but a loopback that is down: nothing the office does can reach the
// network or this machine's own services. The UNO pipe is a Unix socket with a path, which works
// across namespaces. Without the privilege for a network namespace alone, a user namespace around
// it gives that privilege, with this user mapped onto itself so that files and the pipe keep
// their owner. Returns kIsolated, kIdentityLost, or the errno why no namespace could be made.
int cutOffFromNetwork(const NetworkCutOff& plan)
{
    if (::unshare(CLONE_NEWNET) == 0)
        return kIsolated;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return errno;
    if (writeWhole("/proc/self/setgroups", "deny") && writeWhole("/proc/self/uid_map", plan.uidMap) &&
        writeWhole("/proc/self/gid_map", plan.gidMap))
        return kIsolated;
    return kIdentityLost;
}

// A display reached over the network would be cut off too.
bool displayIsLocal()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? QString() : display.left(colon);
    return host.isEmpty() || host == QLatin1String("unix") || host.startsWith(QLatin1Char('/'));
}

void noteOnce(const QString& text)
{
    static std::once_flag noted;
    std::call_once(noted, [&] { std::fprintf(stderr, "slabwright: note: %s\n", qPrintable(text)); });
}

// The socket inodes a process holds open; nothing when its files cannot be seen.
std::optional<QSet<QByteArray>> socketsHeldBy(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList open = QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    if (open.isEmpty())
        return std::nullopt;
    for (const QString& fd : open) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(fds + QLatin1Char('/') + fd);
        if (::readlink(link.constData(), target, sizeof(target) - 1) > 0 &&
            QByteArray(target).startsWith("socket:["))
            inodes << QByteArray(target).mid(8).chopped(1);
    }
    return inodes;
}

// A process that has ended but is not yet reaped holds nothing any more.
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line[end + 2] != 'Z' && line[end + 2] != 'X';
}

// Whether the Unix socket bound at path is one that process pid holds; nothing when the system
// does not show it. Sockets are listed by network namespace, so the list is the one the process
// itself sees: an office with a network of its own has its sockets there, and only there.
std::optional<bool> socketHeldBy(const QString& path, qint64 pid)
{
    const auto held = socketsHeldBy(pid);
    QFile list(QStringLiteral("/proc/%1/net/unix").arg(pid));
    if (!held || !list.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray wanted = QFile::encodeName(path);
    // Num RefCount Protocol Flags Type St Inode Path
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields[7] == wanted && held->contains(fields[6]))
            return true;
    }
    return false;
}

// Why the socket file at path is not the pipe of the office with process id pid; empty when it
// is, or when it is not there (yet). The name of the pipe is known to this program and the
// office alone, but should it become known, a socket someone else made under it must not get
// this program's calls.
QString pipeRefusal(const QString& path, qint64 pid)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    if (!S_ISSOCK(info.st_mode))
        return QStringLiteral("is not a socket");
    if (info.st_uid != ::getuid())
        return QStringLiteral("belongs to another user (user id %1)").arg(info.st_uid);
    struct stat folder;
    if (::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || folder.st_uid != ::getuid() || (folder.st_mode & 077) != 0)
        return QStringLiteral("lies in a folder that is not this user's alone");
    // Where the system hides which process holds the socket, the checks above still keep every
    // other user out: nobody else can make anything in the pipe's folder.
    if (pid != 0 && socketHeldBy(path, pid) == false && isAlive(pid))
        return QStringLiteral("is held by a process other than this program's office");
    return {};
}

constexpr int kRestartRequested = 81;
constexpr int kRestartAfterProfileSetup = 79;

} // namespace

uno::Reference<uno::XComponentContext> localComponentContext()
{
    static uno::Reference<uno::XComponentContext> context = [] {
        // An office that dies leaves its end of the pipe closed; writing to it must fail as an
        // error on the bridge, not end this program with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        // The local context must know the office's types before the first remote call.
        const QString rc =
            QStringLiteral("vnd.sun.star.pathname:%1/fundamentalrc").arg(officeProgramFolder());
        setenv("URE_BOOTSTRAP", rc.toLocal8Bit().constData(), 1);
        return cppu::defaultBootstrap_InitialComponentContext();
    }();
    return context;
}

OfficeInstance::OfficeInstance(Options options)
    : m_options(std::move(options)), m_profile(std::make_unique<OfficeProfile>(m_options.profileRoot))
{
}

namespace {
int traceFile()
{
    static const int fd = [] {
        const QByteArray path = qgetenv("SLABWRIGHT_TRACE");
        return path.isEmpty() ? -1
                              : ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }();
    return fd;
}
} // namespace

void OfficeInstance::trace(const char* event, const QString& what) const
{
    const int fd = traceFile();
    if (fd < 0)
        return;
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // One write per line: lines of several threads and processes never interleave.
    const QByteArray line = QStringLiteral("%1 tid=%2 office=%3 %4 %5\n")
                                .arg(now, 0, 'f', 3)
                                .arg(long(::syscall(SYS_gettid)))
                                .arg(m_pid.load())
                                .arg(QLatin1String(event), what)
                                .toUtf8();
    [[maybe_unused]] const auto written = ::write(fd, line.constData(), size_t(line.size()));
}

OfficeInstance::~OfficeInstance()
{
    {
        std::lock_guard lock(m_monitorMutex);
        m_monitorStop = true;
    }
    m_monitorWake.notify_all();
    if (m_monitor.joinable())
        m_monitor.join();
    kill();
}

OfficeInstance::CallDeadline::CallDeadline(OfficeInstance& office, std::chrono::milliseconds limit)
    : m_office(office)
{
    std::call_once(office.m_monitorStarted,
                   [&office] { office.m_monitor = std::thread([&office] { office.watchCalls(); }); });
    const auto until = std::chrono::steady_clock::now() + limit;
    // Under the watchdog's lock: a call that ends just as its deadline passes either ends before
    // the watchdog looks, or sees passed() once the office is gone; never a half of each.
    std::lock_guard lock(office.m_monitorMutex);
    m_previous = office.m_callDeadline.load();
    m_passedBefore = office.m_deadlinesPassed.load();
    office.m_callDeadline =
        std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
}

OfficeInstance::CallDeadline::~CallDeadline()
{
    std::lock_guard lock(m_office.m_monitorMutex);
    m_office.m_callDeadline = m_previous;
}

bool OfficeInstance::CallDeadline::passed() const
{
    std::lock_guard lock(m_office.m_monitorMutex);
    return m_office.m_deadlinesPassed.load() != m_passedBefore;
}

void OfficeInstance::watchCalls()
{
    std::unique_lock lock(m_monitorMutex);
    while (!m_monitorWake.wait_for(lock, 250ms, [this] { return m_monitorStop; })) {
        const qint64 deadline = m_callDeadline.load();
        const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        if (deadline != 0 && now > deadline) {
            m_callDeadline = 0;
            trace("deadline-passed");
            traceOfficeStacks();
            kill();
            ++m_deadlinesPassed;
        }
    }
}

void OfficeInstance::traceOfficeStacks()
{
    // A stuck office is rare and its state is lost with the kill: when tracing, its threads'
    // stacks go into the trace first, if a debugger is at hand.
    const int fd = traceFile();
    const qint64 pid = m_pid.load();
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (fd < 0 || pid == 0 || gdb.isEmpty())
        return;
    std::vector<std::string> args = {gdb.toStdString(), "-p",  std::to_string(pid),
                                     "-batch",          "-ex", "thread apply all bt"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t debugger = ::fork();
    if (debugger == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (debugger < 0)
        return;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (::waitpid(debugger, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(debugger, SIGKILL);
            ::waitpid(debugger, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
}

QString OfficeInstance::findOffice()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (found.isEmpty() && QFileInfo(QStringLiteral("/usr/lib/libreoffice/program/soffice")).isExecutable())
        found = QStringLiteral("/usr/lib/libreoffice/program/soffice");
    if (found.isEmpty()) {
        const auto candidates =
            QDir(QStringLiteral("/opt")).entryList({QStringLiteral("libreoffice*")}, QDir::Dirs, QDir::Name);
        for (const QString& dir : candidates) {
            const QString path = QStringLiteral("/opt/%1/program/soffice").arg(dir);
            if (QFileInfo(path).isExecutable()) {
                found = path;
                break;
            }
        }
    }
    if (found.isEmpty())
        return {};
    // Run the office binary itself rather than its launcher script, so that the process we
    // start is the office and ends with us (see start()).
    const QFileInfo script(QFileInfo(found).canonicalFilePath());
    const QString binary = script.absolutePath() + QStringLiteral("/soffice.bin");
    return QFileInfo(binary).isExecutable() ? binary : script.absoluteFilePath();
}

QString OfficeInstance::profileDirectory() const
{
    return m_profile->folder();
}

QString OfficeInstance::profileUrl() const
{
    return m_profile->url();
}

QString OfficeInstance::temporaryFolder() const
{
    return m_profile->temporaryFolder();
}

namespace {

std::vector<std::string> officeArguments(const QString& program, bool headless)
{
    std::vector<std::string> args = {program.toStdString(), "--norestore", "--nologo", "--nodefault",
                                     "--nolockcheck"};
    if (headless)
        args.push_back("--headless");
    return args;
}

// The strings as the null-ended list that execve() takes; they must outlive it.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

NetworkCutOff networkCutOffPlan(bool wanted)
{
    NetworkCutOff cutOff;
    cutOff.wanted = wanted;
    cutOff.uidMap = std::to_string(::geteuid()) + ' ' + std::to_string(::geteuid()) + " 1\n";
    cutOff.gidMap = std::to_string(::getegid()) + ' ' + std::to_string(::getegid()) + " 1\n";
    return cutOff;
}

// The forked child's way to the office: it tells the parent through reportFd whether it has a
// network of its own, then becomes the office.
[[noreturn]] void becomeOffice(char* const* argv, char* const* envp, const NetworkCutOff& cutOff,
                               pid_t parent, mode_t officeUmask, int unusedFd, int reportFd)
{
    // Only async-signal-safe calls from here on. The office gets its own process group
    // (so that it can be ended with everything it started) and dies with this program.
    ::close(unusedFd);
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    ::umask(officeUmask);
    const int isolation = cutOff.wanted ? cutOffFromNetwork(cutOff) : ENOTSUP;
    [[maybe_unused]] const auto told = ::write(reportFd, &isolation, sizeof isolation);
    if (isolation == kIdentityLost)
        ::_exit(127);
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
    }
    // Nothing else of this program's is the office's: not its files, pipes or sockets.
    ::close_range(3, ~0U, 0);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

} // namespace

std::vector<std::string> OfficeInstance::officeEnvironment() const
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("UserInstallation=") && !variable.starts_with("TMPDIR="))
            environment.emplace_back(variable);
    }
    environment.push_back("UserInstallation=" + m_profile->url().toStdString());
    // The office's temporary files (copies of the documents it opens among them) stay in the
    // profile, where they are cleared when the office ends.
    environment.push_back("TMPDIR=" + QFile::encodeName(m_profile->temporaryFolder()).toStdString());
    return environment;
}

void OfficeInstance::start()
{
    const QString program = m_options.program.isEmpty() ? findOffice() : m_options.program;
    if (program.isEmpty())
        throw OfficeError(QStringLiteral("The office suite (soffice) was not found."));
    // The pipe's socket goes into a folder of its own (see OfficeProfile::pipeSocketPath()).
    m_pipeName = QStringLiteral("slabwright-%1-%2/pipe")
                     .arg(::getpid())
                     .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    // The pipe and the profile reach the office through the profile and the environment, which
    // only this user can read; the command line is visible to everyone.
    m_profile->prepareStart(m_pipeName);
    m_profileConfigured = false;

    // All the child needs is made before the fork, where it may still allocate.
    std::vector<std::string> args = officeArguments(program, m_options.headless);
    const std::vector<char*> argv = pointersTo(args);
    std::vector<std::string> environment = officeEnvironment();
    const std::vector<char*> envp = pointersTo(environment);
    const NetworkCutOff cutOff =
        networkCutOffPlan(!m_networkCutOffFailed && (m_options.headless || displayIsLocal()));
    // What the office makes outside its profile is shared with others as the system means it to
    // be: the cache of extensions for all users under /var/spool, say, which a first office
    // started by root makes, and which every other user's office must be able to read. So the
    // office gets the user's umask, loosened to at most 022. Its own things stay private by
    // their folders: the profile with its temporary folder, and the pipe in a folder of its own.
    const mode_t officeUmask = userUmask() & 022;
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw OfficeError(QStringLiteral("Could not start the office: %1").arg(qt_error_string(errno)));

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw OfficeError(QStringLiteral("Could not start the office: %1").arg(qt_error_string(error)));
    }
    if (pid == 0)
        becomeOffice(argv.data(), envp.data(), cutOff, parent, officeUmask, report[0], report[1]);
    ::setpgid(pid, pid);
    ::close(report[1]);
    if (!heedIsolationReport(pid, report[0], cutOff.wanted)) {
        // A user namespace without this user in it: start again without one.
        start();
        return;
    }
    m_pid = pid;
    trace("started", m_pipeName);
}

bool OfficeInstance::heedIsolationReport(pid_t pid, int reportFd, bool cutOffWanted)
{
    int isolation = kIdentityLost;
    const bool told = ::read(reportFd, &isolation, sizeof isolation) == sizeof isolation;
    ::close(reportFd);
    if (told && isolation == kIdentityLost) {
        ::waitpid(pid, nullptr, 0);
        m_networkCutOffFailed = true;
        noteOnce(QStringLiteral("the office could not be given a network of its own on this system; "
                                "it runs with the network of this program."));
        return false;
    }
    m_networkIsolated = told && isolation == kIsolated;
    if (!m_networkIsolated)
        noteOnce(cutOffWanted ? QStringLiteral("the office could not be given a network of its own on this "
                                               "system (%1); it runs with the network of this program.")
                                    .arg(qt_error_string(told ? isolation : EIO))
                              : QStringLiteral("the office shows its windows on a display reached over the "
                                               "network, so it runs with the network of this program."));
    return true;
}

bool OfficeInstance::isRunning()
{
    std::lock_guard lock(m_mutex);
    reap();
    return m_pid != 0;
}

void OfficeInstance::reap()
{
    if (m_pid == 0)
        return;
    int status = 0;
    if (::waitpid(static_cast<pid_t>(m_pid.load()), &status, WNOHANG) == m_pid.load()) {
        // Anything the office started goes with it.
        ::kill(-static_cast<pid_t>(m_pid.load()), SIGKILL);
        trace("exited", QString::number(status));
        m_pid = 0;
        m_profile->officeEnded();
    }
}

uno::Reference<uno::XComponentContext> OfficeInstance::connect()
{
    return connect(m_options.startDeadline);
}

uno::Reference<uno::XComponentContext> OfficeInstance::connect(std::chrono::milliseconds deadline)
{
    std::lock_guard lock(m_mutex);
    trace("connect");
    const auto until = std::chrono::steady_clock::now() + deadline;
    const auto local = localComponentContext();
    const auto resolver = bridge::UnoUrlResolver::create(local);
    reap();
    // Offices grow slowly with every document they open; one that has grown large is replaced
    // while nothing of ours is open in it.
    if (m_pid != 0 && m_options.recycleAboveMiB > 0 && residentMiB() > m_options.recycleAboveMiB)
        stopProcess();
    // Whether the office process now running was started by this call: one that was already
    // there may be on its way out (its bridge broke a moment ago) and is simply replaced.
    bool startedHere = false;
    if (m_pid == 0) {
        start();
        startedHere = true;
    }

    const CallDeadline watchdog(*this, deadline + 2s);
    for (;;) {
        const QString pipe = OfficeProfile::pipeSocketPath(m_pipeName);
        m_profile->makeSingleInstancePipePrivate();
        try {
            // Nothing is said over a pipe that is not our office's own: not even a greeting.
            const QString refusal = pipeRefusal(pipe, m_pid);
            if (!refusal.isEmpty()) {
                trace("pipe-refused", refusal);
                kill();
                throw OfficeError(
                    QStringLiteral("The office's pipe \"%1\" %2; this program does not connect to it.")
                        .arg(pipe, refusal));
            }
            if (!QFileInfo::exists(pipe))
                throw connection::NoConnectException();
            uno::Reference<uno::XComponentContext> context(resolver->resolve(connectionUrl(m_pipeName)),
                                                           uno::UNO_QUERY_THROW);
            trace("connected");
            if (!m_profileConfigured) {
                configureProfile(context);
                m_profileConfigured = true;
                trace("configured");
            }
            return context;
        } catch (const connection::NoConnectException&) {
            // Not listening yet.
        } catch (const uno::RuntimeException&) {
            // The bridge broke while the office was starting or stopping.
        }
        int status = 0;
        if (m_pid != 0 && ::waitpid(static_cast<pid_t>(m_pid.load()), &status, WNOHANG) == m_pid.load()) {
            ::kill(-static_cast<pid_t>(m_pid.load()), SIGKILL);
            trace("exited-while-connecting", QString::number(status));
            m_pid = 0;
            m_profile->officeEnded();
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (!startedHere && std::chrono::steady_clock::now() < until) {
                start();
                startedHere = true;
                continue;
            }
            if (!WIFEXITED(status))
                throw OfficeError(
                    QStringLiteral("The office was ended (signal %1) while starting.").arg(WTERMSIG(status)));
            if ((code == kRestartRequested || code == kRestartAfterProfileSetup) &&
                std::chrono::steady_clock::now() < until) {
                start();
                continue;
            }
            throw OfficeError(QStringLiteral("The office ended while starting (exit status %1).").arg(code));
        }
        if (std::chrono::steady_clock::now() >= until) {
            kill();
            throw OfficeError(QStringLiteral("The office did not answer within %1 seconds.")
                                  .arg(std::chrono::duration_cast<std::chrono::seconds>(deadline).count()));
        }
        std::this_thread::sleep_for(100ms);
    }
}

bool OfficeInstance::isAvailable(std::chrono::milliseconds deadline)
{
    try {
        connect(deadline);
        return true;
    } catch (const OfficeError&) {
    } catch (const uno::Exception&) {
    } catch (const std::exception&) {
    }
    return false;
}

void OfficeInstance::configureProfile(const uno::Reference<uno::XComponentContext>& context)
{
    // This only touches the program's own profile.
    const auto provider = configuration::theDefaultProvider::get(context);
    const auto set = [&](const char* node, std::initializer_list<std::pair<const char*, uno::Any>> values) {
        beans::NamedValue path;
        path.Name = "nodepath";
        path.Value <<= rtl::OUString::createFromAscii(node);
        uno::Sequence<uno::Any> args(1);
        args.getArray()[0] <<= path;
        const auto access = provider->createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationUpdateAccess", args);
        const uno::Reference<beans::XPropertySet> properties(access, uno::UNO_QUERY_THROW);
        for (const auto& [name, value] : values)
            properties->setPropertyValue(rtl::OUString::createFromAscii(name), value);
        uno::Reference<util::XChangesBatch>(access, uno::UNO_QUERY_THROW)->commitChanges();
    };
    // Pieces are never opened for their preview, and writing one costs about half of a save.
    set("/org.openoffice.Office.Common/Save/Document", {{"GenerateThumbnail", uno::Any(false)}});
    // Sources are only read: no lock file beside them, so that a second run or the user's own
    // office can open them at the same time, and no question about someone else's lock.
    set("/org.openoffice.Office.Common/Misc",
        {{"UseLocking", uno::Any(false)}, {"ShowTipOfTheDay", uno::Any(false)}});
    // Nothing in a document reaches out: links are never updated (1 = never), formulas show
    // the values stored with them instead of being computed again at load (1 = never), and
    // links to other places carry no hint of where they were found.
    set("/org.openoffice.Office.Calc/Content/Update", {{"Link", uno::Any(sal_Int32(1))}});
    set("/org.openoffice.Office.Calc/Formula/Load",
        {{"OOXMLRecalcMode", uno::Any(sal_Int32(1))}, {"ODFRecalcMode", uno::Any(sal_Int32(1))}});
    set("/org.openoffice.Office.Common/Security/Scripting", {{"BlockUntrustedRefererLinks", uno::Any(true)}});
}

qint64 OfficeInstance::residentMiB()
{
    const qint64 pid = m_pid.load();
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid == 0 || !status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return 0;
}

void OfficeInstance::shutdown()
{
    std::lock_guard lock(m_mutex);
    stopProcess();
    m_profile->release();
}

void OfficeInstance::stopProcess()
{
    std::lock_guard lock(m_mutex);
    reap();
    if (m_pid != 0) {
        trace("terminate");
        try {
            const CallDeadline watchdog(*this, 10s);
            const QString pipe = OfficeProfile::pipeSocketPath(m_pipeName);
            if (!QFileInfo::exists(pipe) || !pipeRefusal(pipe, m_pid).isEmpty())
                throw connection::NoConnectException();
            const auto resolver = bridge::UnoUrlResolver::create(localComponentContext());
            uno::Reference<uno::XComponentContext> context(resolver->resolve(connectionUrl(m_pipeName)),
                                                           uno::UNO_QUERY_THROW);
            frame::Desktop::create(context)->terminate();
        } catch (const uno::Exception&) {
            // It is going or gone; the wait below settles it.
        }
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (m_pid != 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(50ms);
            reap();
        }
    }
    kill();
}

void OfficeInstance::kill()
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    // The watchdog may fire while connect() holds the lock; a kill needs no bookkeeping then.
    const pid_t pid = static_cast<pid_t>(m_pid.load());
    if (pid == 0)
        return;
    trace("kill");
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    if (lock.owns_lock()) {
        ::waitpid(pid, nullptr, 0);
        m_pid = 0;
        m_profile->officeEnded();
    }
}

} // namespace slabwright
