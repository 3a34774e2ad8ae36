#include "OfficeTraces.h"
#include "SpreadsheetFixture.h"
#include "TestOffice.h"
#include "office/OutputNames.h"
#include "uno/OfficeInstance.h"
#include "uno/UnoOffice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>

using namespace slabwright;
using namespace slabwright::testing;

// The office layer against a real headless office.
class TestUnoOffice : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source;

    std::unique_ptr<Office> open()
    {
        auto office = UnoOffice::factory(testOffice())();
        office->startServiceManager();
        office->createDesktop();
        office->createDispatcher();
        return office;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath("source.ods");
        QList<FixtureCell> block;
        for (int row = 1; row <= 10; ++row)
            for (const char* column : {"A", "B", "C"})
                block << FixtureCell{QString("%1%2").arg(column).arg(row),
                                     QString("%1%2").arg(column).arg(row)};
        writeSpreadsheet(
            testOffice(), m_source,
            {{"Block", block}, {"OnlyB3", {{"B3", "42"}}}, {"Empty", {}}, {"OnlyA1", {{"A1", "alone"}}}});
    }

    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    void usedArea_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("endRow");
        QTest::addColumn<int>("endColumn");
        QTest::addColumn<QString>("a1");
        QTest::newRow("A1:C10") << 0 << 9 << 2 << "A1";
        QTest::newRow("only B3") << 1 << 2 << 1 << "";
        QTest::newRow("empty") << 2 << 0 << 0 << "";
        QTest::newRow("only A1") << 3 << 0 << 0 << "alone";
    }
    void usedArea()
    {
        QFETCH(int, sheet);
        QFETCH(int, endRow);
        QFETCH(int, endColumn);
        QFETCH(QString, a1);
        auto office = open();
        const Document source = office->loadDocument(m_source);
        QCOMPARE(office->sheetCount(source), 4);
        const Sheet s = office->sheetAt(source, sheet);
        QCOMPARE(office->usedAreaEndRow(s), endRow);
        QCOMPARE(office->usedAreaEndColumn(s), endColumn);
        QCOMPARE(office->cellText(s, 0, 0), a1);
        const SheetLimits limits = office->sheetLimits(s);
        QVERIFY(limits.lastRow >= 1048575);
        QVERIFY(limits.lastColumn >= 1023);
        office->closeDocument(source, false);
    }

    // A range goes through the clipboard into a new document, which is stored in a folder
    // whose name the raw "file:///" + path form would break, over a read-only file.
    void copyRangeIntoNewDocument()
    {
        const QString folder = m_dir.filePath("out dir #1 %20 Grüße");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/source-0001.ods";
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale");
        old.close();
        QVERIFY(old.setPermissions(QFile::ReadOwner));

        auto office = open();
        const Document source = office->loadDocument(m_source);
        const Controller controller = office->controllerOf(source);
        const Frame sourceFrame = office->frameOf(source);
        const Document piece = office->newCalcDocument();
        const Frame pieceFrame = office->frameOf(piece);
        office->selectRange(controller, office->rangeByName(office->sheetAt(source, 0), "B2:C3"));
        office->copySelection(sourceFrame);
        office->pasteClipboard(pieceFrame);
        deleteFileIfPresent(target);
        QVERIFY(office->saveDocumentAs(pieceFrame, target));
        office->closeDocument(piece, true);
        office->closeDocument(source, false);

        const auto stored = readSpreadsheet(testOffice(), target);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].texts, (QList<QStringList>{{"B2", "C2"}, {"B3", "C3"}}));
    }

    void failedSaveIsReported()
    {
        // A file where the folder should be: the office cannot create the piece.
        const QString blocker = m_dir.filePath("blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto office = open();
        const Document piece = office->newCalcDocument();
        QVERIFY(!office->saveDocumentAs(office->frameOf(piece), blocker + "/piece-0001.ods"));
        office->closeDocument(piece, true);
    }

    void badSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing.ods" << QByteArray() << "does not exist";
        QTest::newRow("zero bytes") << "empty.ods" << QByteArray("") << "is empty";
        QTest::newRow("text, not a spreadsheet") << "notes.txt" << QByteArray("just some words\n") << "";
        QTest::newRow("junk named .ods")
            << "junk.ods" << QByteArray("PK\x03\x04 this is no zip at all", 27) << "";
        QTest::newRow("folder") << "folder.ods" << QByteArray("<dir>") << "is a folder";
    }
    void badSource()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(name);
        if (content == "<dir>") {
            QVERIFY(QDir().mkpath(path));
        } else if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto office = open();
        QElapsedTimer timer;
        timer.start();
        try {
            const Document document = office->loadDocument(path);
            office->closeDocument(document, true);
            QFAIL("loading should have failed");
        } catch (const OfficeError& error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
        QVERIFY(timer.elapsed() < 20000);
    }

    void newConnectionAfterOfficeDied()
    {
        auto& instance = testOffice();
        open();
        const qint64 before = instance.processId();
        QVERIFY(before > 0);
        instance.kill();
        QVERIFY(!instance.isRunning());
        auto office = open();
        const Document piece = office->newCalcDocument();
        office->closeDocument(piece, true);
        QVERIFY(instance.processId() != before);
    }

    // An office that stops answering (stuck on a dialog, say) is ended when a call outlives its
    // deadline, so the caller gets an error instead of waiting for ever.
    void stuckOfficeIsEnded()
    {
        auto& instance = testOffice();
        const auto desktop = css::frame::Desktop::create(instance.connect());
        ::kill(pid_t(instance.processId()), SIGSTOP);
        QElapsedTimer timer;
        timer.start();
        bool failed = false;
        {
            const OfficeInstance::CallDeadline deadline(instance, std::chrono::seconds(1));
            try {
                desktop->getComponents();
            } catch (const css::uno::RuntimeException&) {
                failed = true;
            }
        }
        QVERIFY(failed);
        QVERIFY(timer.elapsed() < 10000);
        QTRY_VERIFY(!instance.isRunning());
        auto office = open(); // a new office answers again
        office->closeDocument(office->newCalcDocument(), true);
    }

    // Nobody can keep an office from starting, or take its connections, by making a socket under
    // a name it is going to listen on: no such name shows on its command line, and the names one
    // office listened on (which anyone can read in /proc/net/unix) are not used again.
    void socketsInTheWayDoNotStopTheOffice()
    {
        OfficeInstance::Options options;
        options.profileRoot = testProfileRoot();
        OfficeInstance instance(options);
        instance.connect();
        const OfficeTrace first = traceOf(instance.processId());
        QCOMPARE(first.sockets.size(), 2);
        QFile commandLine(QString("/proc/%1/cmdline").arg(instance.processId()));
        QVERIFY(commandLine.open(QIODevice::ReadOnly));
        const QByteArray arguments = commandLine.readAll();
        QVERIFY2(!arguments.contains(instance.pipeName().toUtf8()), arguments.constData());
        QVERIFY2(!arguments.contains(QFile::encodeName(first.profile)), arguments.constData());
        instance.kill();
        QCOMPARE(leftoversOf({first}), QStringList());

        // Sockets that listen but never answer, where the office listened before.
        std::vector<int> blockers;
        for (const QString& path : first.sockets) {
            const int blocker = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
            QVERIFY(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
            QVERIFY(::listen(blocker, 8) == 0);
            blockers.push_back(blocker);
        }
        const bool started = instance.isAvailable(std::chrono::seconds(60));
        const OfficeTrace second = traceOf(instance.processId());
        for (const int blocker : blockers)
            ::close(blocker);
        for (const QString& path : first.sockets)
            QFile::remove(path);
        QVERIFY(started);
        QVERIFY2(second.sockets.size() == 2, qPrintable(second.sockets.join(" ")));
        for (const QString& socket : second.sockets)
            QVERIFY(!first.sockets.contains(socket));
        instance.shutdown();
        QCOMPARE(leftoversOf({second}), QStringList());
    }

    void grownOfficeIsReplacedBetweenCalls()
    {
        OfficeInstance::Options options;
        options.profileRoot = testProfileRoot();
        options.recycleAboveMiB = 1; // every office is past this
        OfficeInstance instance(options);
        instance.connect();
        const qint64 first = instance.processId();
        QVERIFY(instance.residentMiB() > 1);
        instance.connect();
        QVERIFY(instance.processId() != first);
        instance.shutdown();
        QVERIFY(!instance.isRunning());
    }

    // The presence check answers within its deadline, also when the office starts but never
    // listens, and leaves no process behind.
    void presenceCheckKeepsItsDeadline_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("available");
        QTest::newRow("the office") << QString() << true;
        QTest::newRow("never listens") << "#!/bin/sh\nexec sleep 600\n" << false;
        QTest::newRow("ends at once") << "#!/bin/sh\nexit 3\n" << false;
    }
    void presenceCheckKeepsItsDeadline()
    {
        QFETCH(QString, program);
        QFETCH(bool, available);
        OfficeInstance::Options options;
        options.profileRoot = testProfileRoot();
        if (!program.isEmpty()) {
            options.program = m_dir.filePath("fake-office");
            QFile script(options.program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(program.toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        OfficeInstance instance(options);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(instance.isAvailable(std::chrono::seconds(5)), available);
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        const qint64 pid = instance.processId();
        instance.shutdown();
        QVERIFY(!instance.isRunning());
        if (pid > 0)
            QVERIFY(::kill(pid_t(pid), 0) != 0);
    }
};

QTEST_GUILESS_MAIN(TestUnoOffice)
#include "TestUnoOffice.moc"
