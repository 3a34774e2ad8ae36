#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What office processes leave behind. Offices are known by the process ids the tests see them
// run under, and their sockets by what those processes listen on; nothing is ever looked for by a
// name pattern, so the offices and pipes of a user's own programs never count.
namespace slabwright::testing {

// The profile root of the tests' own offices, apart from the user's: Qt's test-mode data
// folder (~/.qttest/share). In-process offices are given it as their profile root; the programs
// the tests start find it through XDG_DATA_HOME (see testEnvironment()).
QString testDataHome();
QString testProfileRoot();

// The environment for a program a test starts: its data (office profiles) and settings under the
// tests' own folders, and no display.
QStringList testEnvironment();

// One office process as seen while it ran.
struct OfficeTrace
{
    qint64 pid = 0;
    QStringList sockets; // the paths of the Unix sockets it listened on
    QString profile;     // its profile folder
};

// The office processes whose parent is the process parent.
QList<qint64> officesOf(qint64 parent);
// The trace of a running office: its listening sockets and its profile.
OfficeTrace traceOf(qint64 pid);

// Stops a process with SIGSTOP and returns once it has stopped: the signal alone lets a
// process that is running on another core go on for a moment, long enough to answer a call.
bool stopProcess(qint64 pid);

// What ended offices left: a process still alive, a socket file still there, or temporary files
// in the profile. Empty when they left nothing.
QStringList leftoversOf(const QList<OfficeTrace>& traces);

// Collects the traces of the offices that a process starts while it runs.
class OfficeWatch
{
public:
    explicit OfficeWatch(qint64 parent) : m_parent(parent) {}
    // Looks for new offices and for sockets of known ones; call it now and then.
    void poll();
    const QList<OfficeTrace>& traces() const { return m_traces; }

private:
    qint64 m_parent;
    QList<OfficeTrace> m_traces;
};

} // namespace slabwright::testing
