/*
 * Reads /proc on Linux to find office processes by their parent pid, to record each one's
 * listening Unix sockets and profile folder, to stop a process reliably, and to check what ended
 * offices left behind. OfficeWatch::poll() is called repeatedly while a test runs. In each round,
 * officesOf() lists the children named soffice.bin, traceOf() takes a snapshot of each, and the
 * snapshots are merged into one trace per pid. Once the offices should be gone, leftoversOf()
 * checks those merged traces. testDataHome() and testEnvironment() both switch Qt into test mode
 * before asking for standard paths, so the tests and the programs they start share folders kept
 * apart from the user's.
 */
#include "OfficeTraces.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace slabwright::testing {

QString testDataHome()
{
    // Test mode must be on before writableLocation() is called; otherwise the user's real data
    // folder is returned.
    QStandardPaths::setTestModeEnabled(true);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString testProfileRoot()
{
    return testDataHome() + "/Slabwright/office-profiles";
}

QStringList testEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", testDataHome());
    environment.insert("XDG_CONFIG_HOME",
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // The offscreen platform, with both display variables removed, keeps a started program from
    // opening windows in the user's session.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    return environment.toStringList();
}

bool stopProcess(qint64 pid)
{
    // SIGSTOP cannot be caught or ignored, so kill() fails only when the process is gone or may
    // not be signalled.
    if (::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    // Stopped once every thread of it shows the state T.
    for (int attempt = 0; attempt < 500; ++attempt) {
        bool allStopped = true;
        QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
        while (tasks.hasNext()) {
            QFile stat(tasks.next() + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // The command name in parentheses may itself hold spaces or ')', so the state is read
            // two characters after the last ')'. For "123 (soffice.bin) T 1 ..." that character is
            // T. A task whose stat cannot be opened has already exited and does not block the
            // result.
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || line.mid(close + 2, 1) != "T")
                allStopped = false;
        }
        if (allStopped)
            return true;
        // Polls every 10 ms for at most 500 rounds, roughly five seconds, then reports failure.
        QThread::msleep(10);
    }
    return false;
}

QList<qint64> officesOf(qint64 parent)
{
    QList<qint64> pids;
    QDirIterator proc("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        const QString dir = proc.next();
        QFile stat(dir + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        // Splitting after the state puts the state at index 0 and the parent pid at index 1. For
        // "42 (soffice.bin) S 17 ..." the fields are [S, 17, ...], so 17 is compared with parent.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (line.contains("(soffice.bin)") && fields.size() > 1 && fields[1].toLongLong() == parent)
            pids << QFileInfo(dir).fileName().toLongLong();
    }
    return pids;
}

OfficeTrace traceOf(qint64 pid)
{
    OfficeTrace trace;
    trace.pid = pid;
    QSet<QByteArray> inodes;
    const QString fds = QString("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const QByteArray link = QFile::encodeName(fds + "/" + fd);
        // readlink() does not terminate its output; the zeroed buffer read with size - 1 keeps it
        // terminated. A link reading socket:[12345] keeps 12345, the inode, after
        // mid(8).chopped(1).
        if (::readlink(link.constData(), target, sizeof(target) - 1) > 0 &&
            QByteArray(target).startsWith("socket:["))
            inodes << QByteArray(target).mid(8).chopped(1);
    }
    // The office runs in a network namespace of its own, whose sockets only its own view lists.
    QFile unix(QString("/proc/%1/net/unix").arg(pid));
    if (unix.open(QIODevice::ReadOnly))
        for (const QByteArray& line : unix.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Num RefCount Protocol Flags Type St Inode Path; the flags of a listening socket
            // hold __SO_ACCEPTCON (its accepted connections show its path too).
            if (fields.size() >= 8 && inodes.contains(fields[6]) && fields[7].startsWith('/') &&
                (fields[3].toUInt(nullptr, 16) & 0x10000) != 0)
                trace.sockets << QString::fromLocal8Bit(fields[7]);
        }
    QFile environ(QString("/proc/%1/environ").arg(pid));
    if (environ.open(QIODevice::ReadOnly))
        for (const QByteArray& variable : environ.readAll().split('\0'))
            if (variable.startsWith("UserInstallation="))
                trace.profile = QUrl(QString::fromUtf8(variable.mid(17))).toLocalFile();
    return trace;
}

QStringList leftoversOf(const QList<OfficeTrace>& traces)
{
    QStringList left;
    for (const OfficeTrace& trace : traces) {
        // A zombie whose parent has not reaped it yet runs no more.
        QFile stat(QString("/proc/%1/stat").arg(trace.pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            // A pid counts only while it still names a process called soffice.bin that is not a
            // zombie, so a pid reused by another program is not reported. A missing stat file
            // means the process is gone.
            if (line.contains("(soffice.bin)") && line.mid(line.lastIndexOf(')') + 2, 1) != "Z")
                left << QString("office process %1").arg(trace.pid);
        }
        for (const QString& socket : trace.sockets) {
            // isSymLink() also catches a dangling link, which exists() reports as missing.
            if (QFileInfo::exists(socket) || QFileInfo(socket).isSymLink())
                left << QString("socket %1").arg(socket);
            // A pipe in a folder of its own takes the folder with it.
            const QString folder = QFileInfo(socket).path();
            if (QFileInfo(folder).fileName().startsWith("OSL_PIPE_") && QFileInfo::exists(folder))
                left << QString("pipe folder %1").arg(folder);
        }
        // An empty profile would turn this into "/tmp", so the isEmpty check comes before the
        // folder is examined.
        const QString temporary = trace.profile + "/tmp";
        if (!trace.profile.isEmpty() && QFileInfo(temporary).isDir() &&
            !QDir(temporary).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            left << QString("temporary files in %1").arg(temporary);
    }
    return left;
}

void OfficeWatch::poll()
{
    // A pid seen for the first time adds its whole trace. A known pid only gains sockets not yet
    // listed, and a profile if it had none, so sockets that have since closed stay in the trace
    // for leftoversOf().
    for (const qint64 pid : officesOf(m_parent)) {
        auto known = std::find_if(m_traces.begin(), m_traces.end(),
                                  [&](const OfficeTrace& trace) { return trace.pid == pid; });
        const OfficeTrace now = traceOf(pid);
        if (known == m_traces.end()) {
            m_traces << now;
            continue;
        }
        for (const QString& socket : now.sockets)
            if (!known->sockets.contains(socket))
                known->sockets << socket;
        if (known->profile.isEmpty())
            known->profile = now.profile;
    }
}

} // namespace slabwright::testing
