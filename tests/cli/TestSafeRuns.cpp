#include "CommandLineRun.h"
#include "OfficeTraces.h"
#include "TestOffice.h"
#include "base/FolderScan.h"
#include "base/NativePath.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace slabwright;
using namespace slabwright::testing;

namespace {

// Everything in folder that is not a complete piece of one of the inputs named: half-written
// or temporary files, lock files, staging folders.
QStringList strangersIn(const QString& folder, const QStringList& inputNames)
{
    QStringList strangers;
    const QRegularExpression piece("^(.*)-\\d{4}\\.ods$");
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const auto match = piece.match(name);
        if (inputNames.contains(name))
            continue;
        if (!match.hasMatch() || !inputNames.contains(match.captured(1) + ".ods") ||
            !QFileInfo(folder + "/" + name).isFile())
            strangers << name;
    }
    return strangers;
}

// The rows a piece of a rows-1 split of taggedRows() holds: one row, "TAG row N" and N.
bool holdsOneTaggedRow(const QString& path)
{
    const auto sheets = readSpreadsheet(testOffice(), path);
    return sheets.size() == 1 && sheets[0].texts.size() == 1 && sheets[0].texts[0].size() == 2 &&
           sheets[0].texts[0][0].endsWith(" row " + sheets[0].texts[0][1]);
}

// Whether the process has ended (a zombie that nobody reaps yet has).
bool hasEnded(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// The staging folders (".slabwright-XXXXXX") in folder.
QStringList stagingFoldersIn(const QString& folder)
{
    return QDir(folder).entryList({".slabwright-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Whether folder holds a staging folder, looked for as fast as can be.
bool holdsStagingFolder(const QString& folder)
{
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(listing))
        found = found || QByteArray(entry->d_name).startsWith(".slabwright-");
    ::closedir(listing);
    return found;
}

// A staging folder as a run leaves it when it dies in the middle of a store, marked with note
// (empty: no note at all).
void makeStagingFolder(const QString& path, const QByteArray& note)
{
    QVERIFY(QDir().mkpath(path));
    QFile piece(path + "/lu12345abcd.tmp");
    QVERIFY(piece.open(QIODevice::WriteOnly));
    piece.write("half a piece");
    if (note.isEmpty())
        return;
    QFile owner(path + "/owner");
    QVERIFY(owner.open(QIODevice::WriteOnly));
    owner.write(note);
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The owner note of a staging folder for this test process: pid, start time, boot id, host and
// process-number space.
QByteArray liveNote()
{
    const QByteArray stat = fileText(QString("/proc/%1/stat").arg(::getpid()));
    const QByteArray start = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    char space[64] = {};
    [[maybe_unused]] const ssize_t length = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
    return QByteArray::number(::getpid()) + ' ' + start + ' ' + fileText("/proc/sys/kernel/random/boot_id") +
           ' ' + QByteArray(host) + ' ' + space + '\n';
}

// The whole content of the file at path (given by its bytes).
QByteArray readBytes(const QByteArray& path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(file), {}));
}

// The names in a folder (given by its bytes) as the file system holds them, sorted, "." and ".."
// left out.
QList<QByteArray> entriesOf(const QByteArray& folder)
{
    QList<QByteArray> names;
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing))
        if (QByteArray name(entry->d_name); name != "." && name != "..")
            names << name;
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// What happens to a file while it is watched, as inotify tells it.
class FileEvents
{
public:
    explicit FileEvents(const QString& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(m_fd < 0
                      ? -1
                      : ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(),
                                            IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                                IN_CLOSE_NOWRITE | IN_OPEN | IN_MOVE_SELF | IN_DELETE_SELF))
    {
    }
    ~FileEvents()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_watch >= 0; }
    // The events since the last call, or-ed together.
    quint32 take()
    {
        quint32 seen = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                seen |= event->mask;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return seen;
    }

private:
    int m_fd;
    int m_watch;
};

// Runs that end early or go wrong leave whole pieces only, and nothing of the offices.
class TestSafeRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_readRuns = 0;

    QString makeSource(const QString& path, int rows)
    {
        QDir().mkpath(QFileInfo(path).path());
        writeSpreadsheet(testOffice(), path, {{"S", taggedRows(QFileInfo(path).baseName(), rows)}});
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // An interrupt stops the run after the pieces being made: the summary is printed, the exit
    // status tells the signal, and what is on disk is whole pieces and nothing else.
    void interruptEndsTheRunCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGINT") << int(SIGINT) << 130 << "SIGINT";
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143 << "SIGTERM";
        QTest::newRow("SIGHUP") << int(SIGHUP) << 129 << "SIGHUP";
    }
    void interruptEndsTheRunCleanly()
    {
        QFETCH(int, signal);
        QFETCH(int, status);
        QFETCH(QString, name);
        const QString folder = m_dir.filePath(QString("interrupt-%1").arg(name));
        const QStringList files{makeSource(folder + "/in/first.ods", 150),
                                makeSource(folder + "/in/second.ods", 150)};
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));

        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM),
                      QStringList{"--mode", "rows-1", "--jobs", "2", "-o", out} + files);
        QVERIFY(process.waitForStarted());
        OfficeWatch offices(process.processId());
        // Interrupt once both offices are at work.
        QTRY_VERIFY_WITH_TIMEOUT((offices.poll(), QDir(out).entryList(QDir::Files).size() >= 10), 120000);
        offices.poll();
        QVERIFY(offices.traces().size() >= 2);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(60000));

        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(
            err.contains(QRegularExpression("2 file\\(s\\), \\d+ piece\\(s\\) written, 0 failure\\(s\\), "
                                            "stopped by " +
                                            name)),
            qPrintable(err));
        QVERIFY2(!err.contains("Application Error"), qPrintable(err));
        // The run did stop: not every piece was made.
        const QStringList stored = QDir(out).entryList(QDir::Files);
        QVERIFY(stored.size() < 300);
        // Every piece printed is there, whole, and nothing else is.
        const QStringList printed =
            QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(printed.size(), stored.size());
        for (const QString& path : printed)
            QVERIFY2(holdsOneTaggedRow(path), qPrintable(path));
        QCOMPARE(strangersIn(out, {"first.ods", "second.ods"}), QStringList());
        QCOMPARE(strangersIn(folder + "/in", {"first.ods", "second.ods"}), QStringList{});
        QCOMPARE(leftoversOf(offices.traces()), QStringList());
    }

    // A source is only ever read: nothing opens it for writing, writes to it or changes its
    // attributes (which file watchers and sync clients would take for a change), in either
    // sequence and whatever its format.
    void sourcesAreOnlyRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("ods, fast path") << "plain.ods"
                                        << "calc8" << QStringList();
        QTest::newRow("ods, window's sequence") << "plain.ods"
                                                << "calc8" << QStringList{"--visible-like"};
        QTest::newRow("xlsx, fast path") << "plain.xlsx"
                                         << "Calc MS Excel 2007 XML" << QStringList();
        QTest::newRow("xls, window's sequence") << "plain.xls"
                                                << "MS Excel 97" << QStringList{"--visible-like"};
        QTest::newRow("csv, fast path") << "plain.csv"
                                        << "Text - txt - csv (StarCalc)" << QStringList();
        QTest::newRow("fods, window's sequence")
            << "plain.fods"
            << "OpenDocument Spreadsheet Flat XML" << QStringList{"--visible-like"};
    }
    void sourcesAreOnlyRead()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QStringList, options);
        const QString folder = m_dir.filePath(QString("read-%1").arg(++m_readRuns));
        QVERIFY(QDir().mkpath(folder + "/out"));
        const QString source = folder + "/" + name;
        writeSpreadsheet(testOffice(), source, {{"S", taggedRows("plain", 4)}}, filter);
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        const QDateTime modified = QFileInfo(source).lastModified();

        FileEvents events(source);
        QVERIFY(events.isValid());
        const CommandLineRun run = runSplitProgram(
            options + QStringList{"--mode", "rows-1", "--jobs", "1", "-o", folder + "/out", source});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QDir(folder + "/out").entryList(QDir::Files).size(), 4);
        const quint32 seen = events.take();
        // The source was read (so the watch works) ...
        QVERIFY2(seen & IN_CLOSE_NOWRITE, qPrintable(QString::number(seen, 16)));
        // ... and never opened for writing, written or touched.
        QVERIFY2(!(seen & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF)),
                 qPrintable(QString::number(seen, 16)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QCOMPARE(QFileInfo(source).lastModified(), modified);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // What the office makes outside its own profile is made for everyone: a first office run by
    // root makes the cache of extensions that all users' offices read, and a strict umask must
    // not keep them out of it. Tried on an empty cache of the run's own in a mount namespace of
    // its own, so the system's cache is never touched.
    void sharedFilesStayOpenToOthers_data()
    {
        QTest::addColumn<QString>("umask");
        QTest::addColumn<int>("folderMode");
        QTest::newRow("umask 077") << "077" << 0755;
        QTest::newRow("umask 002") << "002" << 0775;
    }
    void sharedFilesStayOpenToOthers()
    {
        QFETCH(QString, umask);
        QFETCH(int, folderMode);
        const QString folder = m_dir.filePath("shared-" + umask);
        const QString source = makeSource(folder + "/in/shared.ods", 2);
        const QString out = folder + "/out";
        const QString spool = folder + "/spool";
        // As the package installs it.
        QVERIFY(QDir().mkpath(spool + "/uno_packages/cache"));
        QVERIFY(QDir().mkpath(out));
        const QString script =
            QString("mount --make-rprivate / && mount --bind '%1' /var/spool/libreoffice || exit 77\n"
                    "umask %2\nexec \"$@\"\n")
                .arg(spool, umask);
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start("unshare", QStringList{::geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, "sh",
                                             SLABWRIGHT_SPLIT_PROGRAM, "--mode", "rows-1", "--jobs", "1",
                                             "-o", out, source});
        QVERIFY(process.waitForFinished(300000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() == 77 ||
            err.contains("unshare: "))
            QSKIP(qPrintable("no private mount namespace here: " + err));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 2);
        // The office did make its cache there, and everything in it is open to others.
        const QString cache = spool + "/uno_packages/cache/uno_packages";
        QVERIFY2(QFileInfo(cache).isDir(), qPrintable(cache));
        QStringList closed;
        QDirIterator entries(spool, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            struct stat info;
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &info) == 0);
            const mode_t open =
                S_ISDIR(info.st_mode) ? S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH : S_IRGRP | S_IROTH;
            if (!S_ISLNK(info.st_mode) && (info.st_mode & open) != open)
                closed << QString("%1 %2").arg(path).arg(info.st_mode & 0777, 0, 8);
        }
        QVERIFY2(closed.isEmpty(), qPrintable(closed.join(", ")));
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(cache).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 0777), folderMode);
    }

    // A disk that fills up during the run: each file's remaining pieces are reported once, and
    // the disk holds whole pieces only.
    void fullDiskLeavesWholePiecesOnly()
    {
        const QString folder = m_dir.filePath("full");
        const QStringList files{makeSource(folder + "/in/one.ods", 60),
                                makeSource(folder + "/in/two.ods", 60)};
        const QString out = folder + "/out";
        const QString kept = folder + "/kept";
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(kept));
        // A small disk of its own over the output folder, in a mount namespace of the run's own;
        // what it holds is copied out before the namespace goes.
        const QString script = QString("mount -t tmpfs -o size=160k tmpfs '%1' || exit 77\n"
                                       "\"$@\"\nstatus=$?\ncp -a '%1/.' '%2/'\nexit $status\n")
                                   .arg(out, kept);
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start("unshare", QStringList{"-rm", "sh", "-c", script, "sh", SLABWRIGHT_SPLIT_PROGRAM,
                                             "--mode", "rows-1", "--jobs", "1", "-o", out} +
                                     files);
        QVERIFY(process.waitForFinished(600000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() == 77 ||
            err.contains("unshare: "))
            QSKIP(qPrintable("no private mount namespace here: " + err));
        QCOMPARE(process.exitCode(), 1);
        // Both files ran into the full disk: one report each, none piece by piece.
        QCOMPARE(err.count("Application Error"), 2);
        QCOMPARE(err.count("is full. Pieces of"), 2);
        QVERIFY(err.contains("Pieces of \"" + files[0] + "\" from number"));
        QVERIFY(err.contains("Pieces of \"" + files[1] + "\" from number"));
        const QStringList stored = QDir(kept).entryList(QDir::Files);
        QVERIFY(!stored.isEmpty());
        QVERIFY(stored.size() < 120);
        QCOMPARE(strangersIn(kept, {"one.ods", "two.ods"}), QStringList());
        for (const QString& name : stored)
            QVERIFY2(holdsOneTaggedRow(kept + "/" + name), qPrintable(name));
    }

    // The output folder is moved away (to the trash, say) while a piece is being stored: the
    // run reports it once, and neither the moved folder nor its old place keeps a staging
    // folder or part of a piece.
    void movedOutputFolderKeepsNoStagingFolder()
    {
        const QString folder = m_dir.filePath("moved");
        const QString source = makeSource(folder + "/in/moved.ods", 2000);
        const QString out = folder + "/out";
        const QString trash = folder + "/trash";
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(trash));
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM),
                      {"--mode", "rows-1", "--jobs", "1", "-o", out, source});
        QVERIFY(process.waitForStarted());
        OfficeWatch offices(process.processId());
        QTRY_VERIFY_WITH_TIMEOUT((offices.poll(), QDir(out).entryList(QDir::Files).size() >= 5), 120000);
        // Moved while a piece is in its staging folder, which is there for a moment of each piece.
        QElapsedTimer waited;
        waited.start();
        bool moved = false;
        while (!moved && waited.elapsed() < 60000 && process.state() == QProcess::Running)
            moved = holdsStagingFolder(out) && ::rename(QFile::encodeName(out).constData(),
                                                        QFile::encodeName(trash + "/out").constData()) == 0;
        QVERIFY(moved);
        while (!process.waitForFinished(100))
            offices.poll();
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.count("Application Error") == 1, qPrintable(err));
        QVERIFY2(err.contains("cannot be written to"), qPrintable(err));
        QCOMPARE(strangersIn(trash + "/out", {"moved.ods"}), QStringList());
        QVERIFY(!QFileInfo::exists(out) || strangersIn(out, {"moved.ods"}).isEmpty());
        QCOMPARE(leftoversOf(offices.traces()), QStringList());
    }

    // A run killed while it stores a piece leaves its staging folder behind; the next run into
    // the folder removes it, and every staging folder whose run may still be going, or that it
    // cannot judge, is kept.
    void abandonedStagingFoldersAreRemoved()
    {
        const QString folder = m_dir.filePath("abandoned");
        const QString big = makeSource(folder + "/in/big.ods", 2000);
        const QString small = makeSource(folder + "/in/small.ods", 3);
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));
        // The folder may go between the look and the kill: then the run is killed again.
        for (int attempt = 0; attempt < 5 && stagingFoldersIn(out).isEmpty(); ++attempt) {
            QProcess killed;
            killed.setEnvironment(testEnvironment());
            killed.start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM),
                         {"--mode", "rows-1", "--jobs", "1", "-o", out, big});
            QVERIFY(killed.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(QDir(out).entryList(QDir::Files).size() >= 3 * (attempt + 1), 120000);
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 60000 && !holdsStagingFolder(out)) {
            }
            const QList<qint64> offices = officesOf(killed.processId());
            QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
            QVERIFY(killed.waitForFinished(60000));
            // Its offices end with it; until they have, one may still be storing into (and so
            // making again) a staging folder that the next run is to find abandoned.
            for (const qint64 office : offices)
                QTRY_VERIFY_WITH_TIMEOUT(hasEnded(office), 30000);
        }
        QCOMPARE(stagingFoldersIn(out).size(), 1);

        // Folders of runs that are gone: a process that has ended, and one of an earlier boot.
        QProcess ended;
        ended.start("true", QStringList());
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        const QByteArray live = liveNote();
        // The live note with some of its fields put otherwise.
        const auto note = [&](const QMap<int, QByteArray>& changed) {
            QList<QByteArray> fields = live.trimmed().split(' ');
            for (auto field = changed.cbegin(); field != changed.cend(); ++field)
                fields[field.key()] = field.value();
            return fields.join(' ') + '\n';
        };
        makeStagingFolder(out + "/.slabwright-gone01", note({{0, QByteArray::number(endedPid)}}));
        makeStagingFolder(out + "/.slabwright-boot01", note({{2, "00000000-0000-0000-0000-000000000000"}}));
        // A process of that number that started at another time is another process.
        makeStagingFolder(out + "/.slabwright-reuse1", note({{1, "1"}}));
        // Folders that stay: a live run's, another machine's, another container's, and one without
        // a note.
        makeStagingFolder(out + "/.slabwright-alive1", live);
        makeStagingFolder(out + "/.slabwright-remote", note({{0, QByteArray::number(endedPid)}, {3, "elsewhere"}}));
        makeStagingFolder(out + "/.slabwright-boxed1", note({{0, QByteArray::number(endedPid)}, {4, "pid:[1]"}}));
        makeStagingFolder(out + "/.slabwright-nonote", QByteArray());
        const CommandLineRun run = runSplitProgram({"--mode", "rows-1", "--jobs", "1", "-o", out, small});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(stagingFoldersIn(out),
                 (QStringList{".slabwright-alive1", ".slabwright-boxed1", ".slabwright-nonote",
                              ".slabwright-remote"}));
        QVERIFY(QFileInfo::exists(out + "/.slabwright-alive1/lu12345abcd.tmp"));
        QVERIFY(QFileInfo::exists(out + "/small-0003.ods"));
    }

    // Standard output that takes no more stops the run as an interrupt does: the failure is
    // said on standard error, the exit status tells it, only whole pieces are left, and the
    // offices are ended.
    void outputFailureStopsTheRun_data()
    {
        QTest::addColumn<QString>("redirection");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("closed pipe, JSON")
            << "| head -n 1 >/dev/null" << QStringList{"--json"} << 141 << "Broken pipe";
        QTest::newRow("closed pipe, paths")
            << "| head -n 1 >/dev/null" << QStringList{} << 141 << "Broken pipe";
        QTest::newRow("full disk") << ">/dev/full" << QStringList{} << 74 << "No space left on device";
    }
    void outputFailureStopsTheRun()
    {
        QFETCH(QString, redirection);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, error);
        if (redirection.contains("/dev/full") && !QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full here");
        const QString folder =
            m_dir.filePath("output-" + QString(QTest::currentDataTag()).replace(' ', '-').remove(','));
        const QString source = makeSource(folder + "/in/long.ods", 300);
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start("bash",
                      QStringList{"-c", "\"$@\" " + redirection + "; exit ${PIPESTATUS[0]}", "bash",
                                  SLABWRIGHT_SPLIT_PROGRAM, "--mode", "rows-1", "--jobs", "1", "-o", out} +
                          options + QStringList{source});
        QVERIFY(process.waitForStarted());
        OfficeWatch offices(process.processId());
        while (!process.waitForFinished(100))
            offices.poll();
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitCode(), status);
        QVERIFY2(err.contains("Standard output cannot be written to (" + error + ")"), qPrintable(err));
        QVERIFY2(err.contains("stopped: standard output cannot be written to"), qPrintable(err));
        // The run stopped: far from every piece was made.
        const QStringList stored = QDir(out).entryList(QDir::Files);
        QVERIFY2(stored.size() < 100, qPrintable(QString::number(stored.size())));
        for (const QString& name : stored)
            QVERIFY2(holdsOneTaggedRow(out + "/" + name), qPrintable(name));
        QCOMPARE(strangersIn(out, {"long.ods"}), QStringList());
        QCOMPARE(leftoversOf(offices.traces()), QStringList());
    }

    // One file listed three ways (as given, by a relative path, through a link) is split once,
    // with a note; files of one name that are different files are both split, the later one
    // winning, and the summary counts the pieces as they are on disk.
    void fileListedTwiceIsSplitOnce()
    {
        const QString folder = m_dir.filePath("twice");
        const QString source = makeSource(folder + "/in/same.ods", 3);
        const QString other = folder + "/other/same.ods";
        QVERIFY(QDir().mkpath(folder + "/other"));
        writeSpreadsheet(testOffice(), other, {{"S", taggedRows("other", 2)}});
        QVERIFY(QFile::link(source, folder + "/in/link.ods"));
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));
        const QString relative = QDir::current().relativeFilePath(source);
        const CommandLineRun run = runSplitProgram({"--mode", "rows-1", "--jobs", "2", "--json", "-o", out,
                                                    source, relative, folder + "/in/link.ods"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err.count("is listed more than once"), 2);
        QVERIFY2(run.err.contains("\"" + folder + "/in/link.ods\" is listed more than once (as \"" + source +
                                  "\" before); it is split once."),
                 qPrintable(run.err));
        QCOMPARE(QDir(out).entryList(QDir::Files),
                 (QStringList{"same-0001.ods", "same-0002.ods", "same-0003.ods"}));
        QVERIFY2(run.err.contains("1 file(s), 3 piece(s) written, 0 failure(s)\n"), qPrintable(run.err));
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(QJsonDocument::fromJson(lines.last().toUtf8()).object(),
                 (QJsonObject{{"files", 1}, {"pieces", 3}, {"failures", 0}, {"replaced", 0}}));

        // Another file of the same name: the later file's two pieces replace the first two.
        const CommandLineRun both = runSplitProgram(
            {"--mode", "rows-1", "--jobs", "2", "--json", "-o", out, source, other, folder + "/in/link.ods"});
        QCOMPARE(both.exitCode, 0);
        QVERIFY2(both.err.contains("2 file(s), 3 piece(s) written, 0 failure(s), 2 piece(s) replaced a piece "
                                   "of an earlier file of the same name\n"),
                 qPrintable(both.err));
        QCOMPARE(QJsonDocument::fromJson(both.out.split('\n', Qt::SkipEmptyParts).last().toUtf8()).object(),
                 (QJsonObject{{"files", 2}, {"pieces", 3}, {"failures", 0}, {"replaced", 2}}));
        QCOMPARE(readSpreadsheet(testOffice(), out + "/same-0002.ods")[0].texts,
                 (QList<QStringList>{{"other row 2", "2"}}));
        QCOMPARE(readSpreadsheet(testOffice(), out + "/same-0003.ods")[0].texts,
                 (QList<QStringList>{{"same row 3", "3"}}));
    }

    // Offices sharing one file that cannot store into the output folder: the file is reported
    // once, by name, with the pieces it lost, and counts as one failure.
    void sharedFileFailureIsReportedOnce_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << "mount -t tmpfs -o size=160k tmpfs \"$out\" || exit 77\n"
                                   << "is full.";
        QTest::newRow("read-only folder")
            << "mount --bind \"$out\" \"$out\" && mount -o remount,bind,ro \"$out\" "
               "|| exit 77\n"
            << "cannot be written to.";
        QTest::newRow("vanished folder")
            // The offices may be adding to the folder while it is removed.
            << "(i=0; while [ $i -lt 2400 ] && [ $(ls \"$out\" | wc -l) -lt 6 ]; do sleep 0.05; i=$((i+1)); "
               "done; while [ $i -lt 4800 ] && [ -e \"$out\" ]; do rm -rf \"$out\" 2>/dev/null; i=$((i+1)); "
               "done) &\n"
            << "cannot be written to.";
    }
    void sharedFileFailureIsReportedOnce()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        const QString folder =
            m_dir.filePath("shared-" + QString(QTest::currentDataTag()).section(' ', 0, 0));
        const QString source = makeSource(folder + "/in/shared.ods", 400);
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start("unshare", QStringList{"-rm", "sh", "-c", "out=\"$1\"; shift\n" + setup + "exec \"$@\"",
                                             "sh", out, SLABWRIGHT_SPLIT_PROGRAM, "--mode", "rows-1",
                                             "--jobs", "2", "-o", out, source});
        QVERIFY(process.waitForStarted());
        OfficeWatch offices(process.processId());
        while (!process.waitForFinished(100))
            offices.poll();
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() == 77 ||
            err.contains("unshare: "))
            QSKIP(qPrintable("no private mount namespace here: " + err));
        QVERIFY2(process.exitCode() == 1, qPrintable(err));
        QVERIFY2(err.count("Application Error") == 1, qPrintable(err));
        QVERIFY2(err.contains(reason + " Piece") || err.contains(reason + " No piece"), qPrintable(err));
        QVERIFY2(err.contains("of \"" + source + "\""), qPrintable(err));
        QVERIFY2(err.contains("1 file(s)") && err.contains(" 1 failure(s)"), qPrintable(err));
        QCOMPARE(leftoversOf(offices.traces()), QStringList());
    }

    // A named pipe is not a spreadsheet: it is reported, and never opened (which would wait
    // for a writer for good).
    void namedPipeIsNotOpened()
    {
        const QString folder = m_dir.filePath("fifo");
        const QString source = makeSource(folder + "/in/real.ods", 2);
        const QString pipe = folder + "/in/pipe.ods";
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));
        const CommandLineRun run =
            runSplitProgram({"--mode", "rows-1", "--jobs", "1", "-o", out, pipe, source}, 120000);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count("Application Error"), 1);
        QVERIFY2(run.err.contains("\"" + pipe + "\" is not a regular file."), qPrintable(run.err));
        QCOMPARE(QDir(out).entryList(QDir::Files), (QStringList{"real-0001.ods", "real-0002.ods"}));
    }

    // On a terminal the progress line says which file the count of pieces has come to before
    // the bar can be drawn, and a JSON line never shares a line with the bar.
    void terminalLinesStayApart()
    {
        if (QStandardPaths::findExecutable("script").isEmpty())
            QSKIP("no script(1) to give the run a terminal");
        const QString folder = m_dir.filePath("terminal");
        const QString source = makeSource(folder + "/in/counted.ods", 12);
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));
        QStringList command{
            SLABWRIGHT_SPLIT_PROGRAM, "--mode", "rows-1", "--jobs", "1", "--json", "-o", out, source};
        for (QString& word : command)
            word = "'" + word + "'";
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start("script", {"-qfec", command.join(' '), "/dev/null"});
        QVERIFY(process.waitForStarted());
        OfficeWatch offices(process.processId());
        while (!process.waitForFinished(100))
            offices.poll();
        const QString shown = QString::fromLocal8Bit(process.readAllStandardOutput());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(shown.contains("Counting the pieces of counted.ods..."), qPrintable(shown));
        QVERIFY2(shown.contains("12/12 pieces"), qPrintable(shown));
        int objects = 0;
        for (QString line : shown.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            // What is left on the line once the terminal has carried out its returns.
            const QString seen = line.mid(line.lastIndexOf('\r') + 1).remove("\033[K");
            if (!line.contains("{\""))
                continue;
            ++objects;
            QVERIFY2(seen.startsWith('{') && seen.endsWith('}'), qPrintable(line));
        }
        QCOMPARE(objects, 13);
        QCOMPARE(leftoversOf(offices.traces()), QStringList());
    }

    // The output folder vanishes during the run: reported once, and the office does not make it
    // again to put half a piece in it. The source is large enough that the run is still going
    // when the folder goes.
    void vanishingFolderIsReportedOnce()
    {
        const QString folder = m_dir.filePath("vanish");
        const QString source = makeSource(folder + "/in/gone.ods", 2000);
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM),
                      {"--mode", "rows-1", "--jobs", "1", "-o", out, source});
        QVERIFY(process.waitForStarted());
        OfficeWatch offices(process.processId());
        QTRY_VERIFY_WITH_TIMEOUT((offices.poll(), QDir(out).entryList(QDir::Files).size() >= 5), 120000);
        // The office may be adding to the folder while it is removed.
        QTRY_VERIFY((QDir(out).removeRecursively(), !QFileInfo::exists(out)));
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(err.count("Application Error"), 1);
        QVERIFY2(err.contains("cannot be written to"), qPrintable(err));
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(leftoversOf(offices.traces()), QStringList());
    }

    // With the output folder equal to the input folder, a piece would land on a later input:
    // that piece is reported, naming both files, and the input is split as it was.
    void inputsAreNeverOverwritten()
    {
        const QString folder = m_dir.filePath("clash");
        const QString first = makeSource(folder + "/a.ods", 3);
        const QString second = folder + "/a-0001.ods";
        writeSpreadsheet(testOffice(), second, {{"S", {{"A1", "keep me"}}}});
        const CommandLineRun run =
            runSplitProgram({"--mode", "rows-1", "--jobs", "1", "-o", folder, first, second});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count("Application Error"), 1);
        QVERIFY2(run.err.contains("The piece \"" + second + "\" was not stored: it would replace \"" +
                                  second + "\""),
                 qPrintable(run.err));
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{"a-0001-0001.ods", "a-0001.ods", "a-0002.ods", "a-0003.ods", "a.ods"}));
        QCOMPARE(readSpreadsheet(testOffice(), second)[0].texts, (QList<QStringList>{{"keep me"}}));
        QCOMPARE(readSpreadsheet(testOffice(), folder + "/a-0001-0001.ods")[0].texts,
                 (QList<QStringList>{{"keep me"}}));
        QCOMPARE(readSpreadsheet(testOffice(), folder + "/a-0002.ods")[0].texts,
                 (QList<QStringList>{{"a row 2", "2"}}));
    }

    // A file whose name is not UTF-8 (a Latin-1 name from an old archive, say) is split however
    // it reaches the program, and its pieces carry its very bytes; the name is shown escaped
    // (quoted for the shell in the list of pieces, "\xe9" in messages and JSON, which stays
    // valid), and the source is only read. shown: the first piece as listed, OUT for the folder.
    void namesThatAreNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("argument") << QByteArray("caf\xe9.ods") << "argument"
                                  << "'OUT/caf'$'\\351''-0001.ods'";
        QTest::newRow("list") << QByteArray("na\xefve \xed\xa0\x80.ods") << "list"
                              << "OUT/na\\xefve \\xed\\xa0\\x80-0001.ods";
        QTest::newRow("list on standard input, NUL-separated")
            << QByteArray("r\xe9sum\xe9\nnotes.ods") << "null list"
            << "OUT/r\\xe9sum\\xe9\nnotes-0001.ods";
        QTest::newRow("folder scan") << QByteArray("\xc3\xa9t\xe9\xc3.ods") << "folder scan"
                                     << "OUT/\u00e9t\\xe9\\xc3-0001.ods";
    }
    void namesThatAreNotUtf8()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, given);
        QFETCH(QString, shown);
        const QString folder =
            m_dir.filePath(QString("bytes-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));
        const QByteArray folderBytes = QFile::encodeName(folder);
        // QTemporaryDir cannot reach these names to remove them.
        const auto remove = qScopeGuard([&] { std::filesystem::remove_all(folderBytes.toStdString()); });
        const QByteArray source = folderBytes + "/in/" + name;
        makeSource(folder + "/in/plain.ods", 3);
        QVERIFY(::rename(QFile::encodeName(folder + "/in/plain.ods").constData(), source.constData()) == 0);
        const QByteArray bytes = readBytes(source);
        QVERIFY(!bytes.isEmpty());
        // A file under the name the office is handed in place of the source's is never opened.
        const QString standIn = folder + "/in/" + escapedBytesReplaced(fromNativeBytes(name));
        QVERIFY(QFile(standIn).open(QIODevice::WriteOnly));
        FileEvents events(standIn);
        QVERIFY(events.isValid());

        QList<QByteArray> arguments{"--mode", "rows-1", "--jobs", "1", "-o", QFile::encodeName(out)};
        QByteArray input;
        if (given == "argument") {
            arguments << source << folderBytes + "/in/gon\xe9.ods";
        } else if (given == "list") {
            QFile list(folder + "/list.txt");
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("\n" + source + "\n");
            list.close();
            arguments << "--json"
                      << "--files-from" << QFile::encodeName(list.fileName());
        } else {
            QByteArray listed = source;
            if (given == "folder scan") {
                QStringList found;
                addFilesInFolders({folder + "/in/"}, "*.ods", [&](const QString& path) { found << path; });
                QCOMPARE(found.size(), 2); // the source and the stand-in
                found.removeAll(standIn);
                QCOMPARE(found.size(), 1);
                listed = toNativeBytes(found.first());
            }
            input = listed + '\0';
            arguments << "--json"
                      << "--files-from"
                      << "-"
                      << "--null";
        }
        const CommandLineRun run = runSplitProgramWithBytes(arguments, input);
        QVERIFY2(!run.err.contains(QChar::ReplacementCharacter), qPrintable(run.err));

        // The pieces, as the file system lists them.
        const QByteArray stem = name.chopped(4);
        QList<QByteArray> expected;
        for (int n = 1; n <= 3; ++n)
            expected << stem + "-000" + QByteArray::number(n) + ".ods";
        QCOMPARE(entriesOf(QFile::encodeName(out)), expected);
        for (int n = 1; n <= 3; ++n) {
            // Read through a link of a name the office takes.
            const QString check = folder + "/check.ods";
            QFile::remove(check);
            QVERIFY(::link(QFile::encodeName(out) + "/" + expected[n - 1], QFile::encodeName(check)) == 0);
            const QList<SheetContent> piece = readSpreadsheet(testOffice(), check);
            QCOMPARE(piece.size(), 1);
            QCOMPARE(piece[0].texts,
                     (QList<QStringList>{{QString("plain row %1").arg(n), QString::number(n)}}));
        }
        QCOMPARE(readBytes(source), bytes);
        QList<QByteArray> inputs{name, QFile::encodeName(QFileInfo(standIn).fileName())};
        std::sort(inputs.begin(), inputs.end());
        QCOMPARE(entriesOf(folderBytes + "/in"), inputs);
        QVERIFY2(!(events.take() & IN_OPEN), "the stand-in name was opened");

        shown.replace("OUT", out);
        if (given == "argument") {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts).value(0), shown);
            QVERIFY2(run.err.contains("The file \"" + folder + "/in/gon\\xe9.ods\" does not exist."),
                     qPrintable(run.err));
            QVERIFY2(run.err.contains("2 file(s), 3 piece(s) written, 1 failure(s)"), qPrintable(run.err));
            return;
        }
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QStringList paths;
        for (const QString& line : lines) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
            if (document.object().contains("path"))
                paths << document.object().value("path").toString();
        }
        QCOMPARE(paths.value(0), shown);
        QCOMPARE(QJsonDocument::fromJson(lines.last().toUtf8()).object(),
                 (QJsonObject{{"files", 1}, {"pieces", 3}, {"failures", 0}, {"replaced", 0}}));
    }

    // An output folder whose path is not UTF-8 cannot take pieces (the office takes paths only as
    // Unicode): the run says so once, and nothing lands anywhere.
    void outputFolderThatIsNotUtf8IsReported()
    {
        const QString folder = m_dir.filePath("bytes-out");
        const QString source = makeSource(folder + "/in/plain.ods", 3);
        const QByteArray out = QFile::encodeName(folder) + "/out\xe9";
        QVERIFY(::mkdir(out.constData(), 0700) == 0);
        const auto remove = qScopeGuard([&] { std::filesystem::remove_all(out.toStdString()); });
        const CommandLineRun run = runSplitProgramWithBytes(
            {"--mode", "rows-1", "--jobs", "1", "-o", out, QFile::encodeName(source)});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count("Application Error"), 1);
        QVERIFY2(run.err.contains("The output folder \"" + folder + "/out\\xe9\" cannot be written to."),
                 qPrintable(run.err));
        QCOMPARE(entriesOf(out), QList<QByteArray>());
        QCOMPARE(entriesOf(QFile::encodeName(folder)), (QList<QByteArray>{"in", "out\xe9"}));
        QCOMPARE(entriesOf(QFile::encodeName(folder + "/in")), QList<QByteArray>{"plain.ods"});
    }

    // Under a umask that would let every user in, the offices' pipes and profiles stay the
    // user's own, and no name the office listens on is shown to others before it listens.
    void officePipesArePrivate()
    {
        const QString folder = m_dir.filePath("umask");
        const QString source = makeSource(folder + "/in/open.ods", 80);
        const QString out = folder + "/out";
        QVERIFY(QDir().mkpath(out));
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start("sh", {"-c", "umask 000; exec \"$@\"", "sh", SLABWRIGHT_SPLIT_PROGRAM, "--mode",
                             "rows-1", "--jobs", "1", "-o", out, source});
        QVERIFY(process.waitForStarted());
        OfficeWatch offices(process.processId());
        // The office that listens (a fresh profile's first start ends by itself and is replaced).
        const auto listening = [&] {
            offices.poll();
            for (const OfficeTrace& trace : offices.traces())
                if (trace.sockets.size() >= 2)
                    return trace;
            return OfficeTrace{};
        };
        QTRY_VERIFY_WITH_TIMEOUT(listening().pid != 0, 120000);
        const OfficeTrace office = listening();
        QFile commandLine(QString("/proc/%1/cmdline").arg(office.pid));
        QVERIFY(commandLine.open(QIODevice::ReadOnly));
        const QByteArray arguments = commandLine.readAll();
        for (const QString& socket : office.sockets) {
            // Our pipe lies in a folder of its own that only the user can enter; the office's
            // single-instance pipe, which it puts in /tmp itself, is made the user's alone.
            const QString in = QFileInfo(socket).path();
            struct stat info;
            if (in == "/tmp") {
                QTRY_VERIFY2(
                    (::stat(QFile::encodeName(socket).constData(), &info) == 0 && (info.st_mode & 077) == 0),
                    qPrintable(socket));
            } else {
                QVERIFY(::lstat(QFile::encodeName(in).constData(), &info) == 0);
                QVERIFY2(S_ISDIR(info.st_mode) && (info.st_mode & 0777) == 0700 && info.st_uid == ::getuid(),
                         qPrintable(in));
            }
            QVERIFY2(!arguments.contains(QFile::encodeName(socket.section('_', 3, -1))),
                     arguments.constData());
        }
        QVERIFY(!office.profile.isEmpty());
        QVERIFY2(!arguments.contains(QFile::encodeName(office.profile)), arguments.constData());
        for (const QString& path :
             {office.profile, QFileInfo(office.profile).path(), office.profile + "/tmp"}) {
            struct stat info;
            QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
            QVERIFY2((info.st_mode & 0777) == 0700, qPrintable(path));
        }
        QVERIFY(process.waitForFinished(300000));
        QCOMPARE(process.exitCode(), 0);
        // The pieces are the user's files as any other: the umask gives them to everyone.
        struct stat piece;
        QVERIFY(::stat(QFile::encodeName(out + "/open-0001.ods").constData(), &piece) == 0);
        QCOMPARE(piece.st_mode & 0777, mode_t(0666));
        QCOMPARE(leftoversOf(offices.traces()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSafeRuns)
#include "TestSafeRuns.moc"
