/*
 * Integration tests for UnoOffice and OfficeInstance against a real headless office. initTestCase
 * writes a four-sheet source once and the tests share it. open() builds an Office over the shared
 * instance and runs its three setup calls in order. The tests cover used-area measurement, copying
 * a range through the clipboard and saving it, failed saves and bad sources reported as errors,
 * and recovery when the office is killed, frozen with SIGSTOP or grown past a memory limit. A
 * frozen office must be ended within a deadline and replaced on the next connection.
 */
#include "SpreadsheetFixture.h"
#include "office/OfficeInstance.h"
#include "office/OutputNames.h"
#include "office/UnoOffice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>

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

    // Setup runs as service manager, then desktop, then dispatcher; stuckPieceCallIsGivenUp
    // repeats the same order by hand.
    std::unique_ptr<Office> open()
    {
        auto office = UnoOffice::factory(OfficeInstance::shared())();
        office->startServiceManager();
        office->createDesktop();
        office->createDispatcher();
        return office;
    }

private slots:
    void initTestCase()
    {
        // A trace also records a stuck office's stacks before it is ended, which takes seconds
        // beyond the deadline that these tests time.
        qunsetenv("SLABWRIGHT_TRACE");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // Sheet Block holds A1:C10, each cell containing its own address; OnlyB3 has "42" in B3,
        // Empty has nothing, and OnlyA1 has "alone" in A1.
        m_source = m_dir.filePath("source.ods");
        QList<FixtureCell> block;
        for (int row = 1; row <= 10; ++row)
            for (const char* column : {"A", "B", "C"})
                block << FixtureCell{QString("%1%2").arg(column).arg(row),
                                     QString("%1%2").arg(column).arg(row)};
        writeSpreadsheet(
            OfficeInstance::shared(), m_source,
            {{"Block", block}, {"OnlyB3", {{"B3", "42"}}}, {"Empty", {}}, {"OnlyA1", {{"A1", "alone"}}}});
    }

    void cleanupTestCase() { OfficeInstance::shutdownShared(); }

    void usedArea_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("endRow");
        QTest::addColumn<int>("endColumn");
        QTest::addColumn<QString>("a1");
        // End row and column are zero-based: A1:C10 gives row 9, column 2, and B3 alone gives row
        // 2, column 1. An empty sheet and one with only A1 both report 0, 0, so A1's text tells
        // them apart.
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
        // Zero-based limits: row 1048575 means at least 1048576 rows, and column 1023 means at
        // least 1024 columns.
        QVERIFY(limits.lastRow >= 1048575);
        QVERIFY(limits.lastColumn >= 1023);
        office->closeDocument(source, false);
    }

    // A range goes through the clipboard into a new document, which is stored in a folder
    // whose name the raw "file:///" + path form would break, over a read-only file.
    void copyRangeIntoNewDocument()
    {
        // The folder name holds a space, '#', a literal "%20" and non-ASCII letters. The target
        // already exists, read-only, with "stale" in it, so deleteFileIfPresent must clear it
        // before saving.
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
        // B2:C3 spans two rows by two columns, and each cell holds its own address, so the
        // expected rows are {B2, C2} and {B3, C3}.
        office->selectRange(controller, office->rangeByName(office->sheetAt(source, 0), "B2:C3"));
        office->copySelection(sourceFrame);
        office->pasteClipboard(pieceFrame);
        deleteFileIfPresent(target);
        QVERIFY(office->saveDocumentAs(pieceFrame, target));
        office->closeDocument(piece, true);
        office->closeDocument(source, false);

        const auto stored = readSpreadsheet(OfficeInstance::shared(), target);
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
        // A failed save is reported as false, not as an exception.
        QVERIFY(!office->saveDocumentAs(office->frameOf(piece), blocker + "/piece-0001.ods"));
        office->closeDocument(piece, true);
    }

    void badSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // A null QByteArray means that no file is made, while QByteArray("") makes a zero-byte
        // file; an empty message matches any error text, since contains("") is true.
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
        // "<dir>" marks the row in which a folder, not a file, stands at the path.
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
        // A bad source must fail within 20 seconds instead of hanging on a load.
        QVERIFY(timer.elapsed() < 20000);
    }

    void newConnectionAfterOfficeDied()
    {
        auto& instance = OfficeInstance::shared();
        // The new office is discarded; the call only makes sure a process is running, so that
        // processId() is valid.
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
        auto& instance = OfficeInstance::shared();
        // The desktop is made over a raw connection before SIGSTOP, so getComponents goes straight
        // to the frozen process.
        const auto desktop = css::frame::Desktop::create(instance.connect());
        ::kill(pid_t(instance.processId()), SIGSTOP);
        QElapsedTimer timer;
        timer.start();
        bool failed = false;
        {
            // The one-second deadline applies only inside this block and ends when deadline is
            // destroyed.
            const OfficeInstance::CallDeadline deadline(instance, std::chrono::seconds(1));
            try {
                desktop->getComponents();
            } catch (const css::uno::RuntimeException&) {
                failed = true;
            }
        }
        QVERIFY(failed);
        QVERIFY(timer.elapsed() < 10000);
        // QTRY_VERIFY keeps checking until the instance reports that it is no longer running, or
        // its timeout passes.
        QTRY_VERIFY(!instance.isRunning());
        auto office = open(); // a new office answers again
        office->closeDocument(office->newCalcDocument(), true);
    }

    // A call that makes a piece and never returns (the office is stopped) is given up within its
    // deadline, with an error that names the step; the office is ended, and the next connection
    // starts a fresh one.
    void stuckPieceCallIsGivenUp_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("new document") << "Creating a new spreadsheet";
        QTest::newRow("select") << "Selecting a range";
        QTest::newRow("copy") << "Copying the selection";
        QTest::newRow("paste") << "Pasting";
        QTest::newRow("store") << "Saving";
        QTest::newRow("close") << "Closing a document";
    }
    void stuckPieceCallIsGivenUp()
    {
        QFETCH(QString, step);
        // A private instance, so that freezing it leaves the shared office intact for the other
        // tests.
        OfficeInstance instance({});
        UnoOffice::Options options;
        options.hiddenPieces = options.hiddenSource = options.directTransfer = options.directStore = true;
        options.pieceDeadline = std::chrono::seconds(2);
        UnoOffice office(instance, options);
        office.startServiceManager();
        office.createDesktop();
        office.createDispatcher();
        // Every setup call is made before SIGSTOP, so the chosen step is the only call that meets
        // the frozen office.
        const Document source = office.loadDocument(m_source);
        const Controller controller = office.controllerOf(source);
        const Frame sourceFrame = office.frameOf(source);
        const CellRange range = office.rangeByName(office.sheetAt(source, 0), "A1:C3");
        const Document piece = office.newCalcDocument();
        const Frame pieceFrame = office.frameOf(piece);
        office.selectRange(controller, range);
        office.copySelection(sourceFrame);
        // Each key is the text the error message must start with.
        const std::map<QString, std::function<void()>> steps{
            {"Creating a new spreadsheet",
             [&] {
                 office.newCalcDocument();
             }},
            {"Selecting a range",
             [&] {
                 office.selectRange(controller, range);
             }},
            {"Copying the selection",
             [&] {
                 office.copySelection(sourceFrame);
             }},
            {"Pasting",
             [&] {
                 office.pasteClipboard(pieceFrame);
             }},
            {"Saving",
             [&] {
                 office.saveDocumentAs(pieceFrame, m_dir.filePath("stuck-0001.ods"));
             }},
            {"Closing a document",
             [&] {
                 office.closeDocument(piece, true);
             }},
        };

        const pid_t stuck = pid_t(instance.processId());
        ::kill(stuck, SIGSTOP);
        // Without a deadline of its own the call would wait for ever: end the office after a
        // while so that the test fails instead of hanging.
        std::promise<void> given;
        // If no result arrives within 40 seconds the frozen office gets SIGKILL, so a call that
        // ignores its deadline ends and the test fails instead of hanging.
        std::thread rescue([&, done = given.get_future()] {
            if (done.wait_for(std::chrono::seconds(40)) == std::future_status::timeout)
                ::kill(stuck, SIGKILL);
        });
        QElapsedTimer timer;
        timer.start();
        std::optional<OfficeError> error;
        try {
            steps.at(step)();
        } catch (const OfficeError& e) {
            error = e;
        }
        const qint64 elapsed = timer.elapsed();
        // Wakes the rescue thread at once, so that join() does not wait out the 40 seconds.
        given.set_value();
        rescue.join();

        QVERIFY2(error, "the call returned from a stopped office");
        // A deadline miss must be reported both as timed out and as a lost connection.
        QVERIFY2(error->timedOut() && error->connectionLost(), qPrintable(error->message()));
        QVERIFY2(error->message().startsWith(step), qPrintable(error->message()));
        // The message names the deadline it was given, which is seconds, not minutes.
        static const QRegularExpression within(QStringLiteral("within (\\d+) seconds"));
        const auto match = within.match(error->message());
        QVERIFY2(match.hasMatch(), qPrintable(error->message()));
        const int deadline = match.captured(1).toInt();
        // The number is read from the message itself; with 2 seconds the call must be given up
        // within 5000 ms (2 * 1000 + 3000).
        QVERIFY2(deadline >= 2 && deadline <= 60, qPrintable(error->message()));
        QVERIFY2(elapsed < deadline * 1000 + 3000, qPrintable(QString::number(elapsed)));

        // The stuck office is gone, reaped, and a new connection has a working office.
        QVERIFY(!instance.isRunning());
        // No /proc entry for the old pid means the process was reaped as well as killed.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(stuck)));
        UnoOffice again(instance, options);
        again.startServiceManager();
        again.createDesktop();
        again.closeDocument(again.newCalcDocument(), true);
        QVERIFY(instance.processId() != stuck);
        instance.shutdown();
        QVERIFY(!instance.isRunning());
    }

    void grownOfficeIsReplacedBetweenCalls()
    {
        OfficeInstance::Options options;
        options.recycleAboveMiB = 1; // every office is past this
        OfficeInstance instance(options);
        instance.connect();
        const qint64 first = instance.processId();
        // The office must really be above the limit, so that the new pid after the second
        // connect() is caused by the size check.
        QVERIFY(instance.residentMiB() > 1);
        instance.connect();
        QVERIFY(instance.processId() != first);
        instance.shutdown();
        QVERIFY(!instance.isRunning());
    }

    void presenceCheckHasDeadline()
    {
        // The presence check is given 30 seconds to report the office available.
        QVERIFY(OfficeInstance::shared().isAvailable(std::chrono::seconds(30)));
    }
};

QTEST_GUILESS_MAIN(TestUnoOffice)
#include "TestUnoOffice.moc"
