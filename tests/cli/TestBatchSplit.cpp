#include "CommandLineRun.h"
#include "OfficeTraces.h"
#include "TestOffice.h"
#include "uno/OfficeInstance.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace slabwright;
using namespace slabwright::testing;

// The command line's batch features against real headless offices.
class TestBatchSplit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // The fast path stores what the window's path stores: texts, values, formulas, formats.
    void fastPathMatchesWindowPath()
    {
        const QString source = m_dir.filePath("mixed.ods");
        writeSpreadsheet(testOffice(), source,
                         {{"Mixed",
                           {{"A1", "Price", true},
                            {"B1", "Total", true},
                            {"C1", "Day", true},
                            {"D1", "Item", true},
                            {"A2", "2.5"},
                            {"B2", "=A2*4"},
                            {"C2", "2024-05-17"},
                            {"D2", "pens"},
                            {"A3", "7"},
                            {"B3", "=A3*4"},
                            {"C3", "2024-06-01"},
                            {"D3", "ink"}}},
                          {"Second", {{"B2", "alone", true}}}});
        QTemporaryDir fast, window;
        const CommandLineRun a = runSplitProgram({"--mode", "blocks-2x2", "-o", fast.path(), source});
        const CommandLineRun b =
            runSplitProgram({"--mode", "blocks-2x2", "--visible-like", "-o", window.path(), source});
        QVERIFY2(a.exitCode == 0 && b.exitCode == 0, qPrintable(a.err + b.err));
        const auto fastPieces = piecesIn(fast.path());
        const auto windowPieces = piecesIn(window.path());
        QCOMPARE(fastPieces.size(), 5);
        QCOMPARE(fastPieces.keys(), windowPieces.keys());
        for (const QString& name : fastPieces.keys()) {
            QCOMPARE(fastPieces[name].size(), 1);
            QCOMPARE(fastPieces[name][0].texts, windowPieces[name][0].texts);
            QCOMPARE(fastPieces[name][0].formulas, windowPieces[name][0].formulas);
            QCOMPARE(fastPieces[name][0].boldCells, windowPieces[name][0].boldCells);
        }
        QCOMPARE(fastPieces["mixed-0001.ods"][0].texts,
                 (QList<QStringList>{{"Price", "Total"}, {"2.5", "10"}}));
        QCOMPARE(fastPieces["mixed-0001.ods"][0].formulas.last(), (QStringList{"2.5", "=A2*4"}));
        QCOMPARE(fastPieces["mixed-0001.ods"][0].boldCells, (QStringList{"A1", "B1"}));
        QCOMPARE(fastPieces["mixed-0003.ods"][0].texts.first(), (QStringList{"Day", "Item"}));
        QCOMPARE(fastPieces["mixed-0005.ods"][0].texts, (QList<QStringList>{{"", ""}, {"", "alone"}}));
        // No preview image in either.
        for (const QString& folder : {fast.path(), window.path()}) {
            QFile piece(folder + "/mixed-0001.ods");
            QVERIFY(piece.open(QIODevice::ReadOnly));
            QVERIFY(!piece.readAll().contains("Thumbnails/thumbnail.png"));
        }
    }

    // Parallel offices store exactly what one office stores, also for two files of one name.
    void parallelMatchesSequential()
    {
        QStringList files;
        for (const char* name : {"a.ods", "b.ods", "c.ods", "other/a.ods"}) {
            const QString path = m_dir.filePath(QString("jobs/") + name);
            QDir().mkpath(QFileInfo(path).path());
            writeSpreadsheet(testOffice(), path, {{"S", taggedRows(name, name[0] == 'o' ? 3 : 5)}});
            files << path;
        }
        QTemporaryDir one, two;
        const CommandLineRun sequential =
            runSplitProgram(QStringList{"--mode", "rows-2", "--jobs", "1", "-o", one.path()} + files);
        const CommandLineRun parallel =
            runSplitProgram(QStringList{"--mode", "rows-2", "--jobs", "2", "-o", two.path()} + files);
        QVERIFY2(sequential.exitCode == 0 && parallel.exitCode == 0,
                 qPrintable(sequential.err + parallel.err));
        const auto expected = piecesIn(one.path());
        const auto actual = piecesIn(two.path());
        QCOMPARE(actual.keys(), expected.keys());
        for (const QString& name : expected.keys())
            QCOMPARE(actual[name][0].texts, expected[name][0].texts);
        // other/a.ods (3 rows) came later than a.ods (5 rows): its two pieces win, a.ods's third stays.
        QCOMPARE(expected["a-0001.ods"][0].texts.first().first(), QString("other/a.ods row 1"));
        QCOMPARE(expected["a-0003.ods"][0].texts.first().first(), QString("a.ods row 5"));
        // The summary counts the pieces on disk; other/a.ods's two are counted apart.
        QVERIFY2(parallel.err.contains("4 file(s), 9 piece(s) written, 0 failure(s), 2 piece(s) replaced a piece of "
                                       "an earlier file of the same name"),
                 qPrintable(parallel.err));
    }

    void planListsPiecesWithoutCopying()
    {
        const QString source = m_dir.filePath("plan.ods");
        writeSpreadsheet(testOffice(), source,
                         {{"S", taggedRows("p", 5)}, {"Empty", {}}, {"T", {{"A1", "x"}}}});
        QTemporaryDir out;
        const CommandLineRun plan =
            runSplitProgram({"--mode", "rows-x", "--x", "2", "--plan", "-o", out.path(), source});
        QCOMPARE(plan.exitCode, 0);
        QCOMPARE(plan.out.split('\n', Qt::SkipEmptyParts),
                 (QStringList{"1\tA1:B2\t" + out.filePath("plan-0001.ods"),
                              "1\tA3:B4\t" + out.filePath("plan-0002.ods"),
                              "1\tA5:B6\t" + out.filePath("plan-0003.ods"),
                              "3\tA1:A2\t" + out.filePath("plan-0004.ods")}));
        QVERIFY(QDir(out.path()).isEmpty());
    }

    // An office killed in the middle of a run: its file is reported, the others are split.
    void lostOfficeDoesNotStopTheRun()
    {
        const int rowsPerFile = 120;
        QStringList files;
        for (int i = 1; i <= 4; ++i) {
            const QString path = m_dir.filePath(QString("kill/f%1.ods").arg(i));
            QDir().mkpath(QFileInfo(path).path());
            writeSpreadsheet(testOffice(), path, {{"S", taggedRows(QString::number(i), rowsPerFile)}});
            files << path;
        }
        QTemporaryDir out;
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM),
                      QStringList{"--mode", "rows-1", "--jobs", "2", "-o", out.path()} + files);
        QVERIFY(process.waitForStarted());
        OfficeWatch watch(process.processId());
        // Wait until both offices are busy with their first files, then end one of them.
        QTRY_VERIFY_WITH_TIMEOUT((watch.poll(), QDir(out.path()).entryList(QDir::Files).size() >= 20),
                                 120000);
        const QList<qint64> offices = officesOf(process.processId());
        QVERIFY(!offices.isEmpty());
        ::kill(pid_t(offices.first()), SIGKILL);
        while (!process.waitForFinished(100))
            watch.poll();
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // The lost office left nothing either: no process, pipe, temporary or half-written file,
        // and no lock file beside the file it was splitting.
        QCOMPARE(leftoversOf(watch.traces()), QStringList());
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QDir(out.path()).entryList({"f?-0???.ods"}, QDir::Files));
        QCOMPARE(
            QDir(m_dir.filePath("kill")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"f1.ods", "f2.ods", "f3.ods", "f4.ods"}));
        int complete = 0;
        for (int i = 1; i <= 4; ++i)
            complete +=
                QFile::exists(out.filePath(QString("f%1-%2.ods").arg(i).arg(rowsPerFile, 4, 10, QChar('0'))));
        if (err.count("Application Error") == 0) {
            // The office was killed in the instant between two files: it was simply replaced.
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(complete, 4);
            return;
        }
        // The office may be lost in the middle of a file or while starting for one: either way
        // that one file is reported, by its name, and the run goes on with the others.
        QCOMPARE(err.count("Application Error"), 1);
        QCOMPARE(process.exitCode(), 1);
        const QRegularExpression named("while splitting \"([^\"]+)\"");
        const auto match = named.match(err);
        QVERIFY2(match.hasMatch(), qPrintable(err));
        QVERIFY(files.contains(match.captured(1)));
        // (All four complete when the office died just as its file was being closed.)
        QVERIFY(complete >= 3);
        if (complete == 3)
            QVERIFY(!QFile::exists(out.filePath(QFileInfo(match.captured(1)).baseName() +
                                                QString("-%1.ods").arg(rowsPerFile, 4, 10, QChar('0')))));
        QVERIFY(err.contains("1 failure(s)"));
    }

    // An office that stops answering (stopped here with SIGSTOP) is given up after the piece
    // deadline and ended; the piece it was making is reported with its file, a new office takes
    // over, and the rest of that file and the run are still split.
    void stuckOfficeIsReplacedAndTheFileGoesOn()
    {
        const int rows = 200;
        const QString source = m_dir.filePath("stuck/s.ods");
        QDir().mkpath(QFileInfo(source).path());
        writeSpreadsheet(testOffice(), source, {{"S", taggedRows("s", rows)}});
        QTemporaryDir out;
        QProcess process;
        QStringList environment = testEnvironment();
        environment << "SLABWRIGHT_PIECE_DEADLINE=3";
        process.setEnvironment(environment);
        process.start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM),
                      {"--mode", "rows-1", "--jobs", "1", "-o", out.path(), source});
        QVERIFY(process.waitForStarted());
        OfficeWatch watch(process.processId());
        QTRY_VERIFY_WITH_TIMEOUT((watch.poll(), QDir(out.path()).entryList(QDir::Files).size() >= 5), 120000);
        const QList<qint64> offices = officesOf(process.processId());
        QCOMPARE(offices.size(), 1);
        QVERIFY(stopProcess(offices.first()));
        QElapsedTimer timer;
        timer.start();
        while (!process.waitForFinished(100))
            watch.poll();
        // The deadline and a new office's start, not the minutes of a whole-call deadline.
        QVERIFY2(timer.elapsed() < 90000, qPrintable(QString::number(timer.elapsed())));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(err.count("Application Error"), 1);
        // The deadline is 3 seconds or ten times the slowest call so far, which a busy machine
        // can stretch a little. The office is stopped while it makes a piece, which is then
        // reported by number, or just after one was stored, while its document is closed: then
        // every piece is there and the lost office is the failure.
        const QRegularExpression madeNot("did not answer within (\\d+) seconds and was ended\\. Piece "
                                         "(\\d+) of \"([^\"]+)\" was not made\\.");
        const QRegularExpression closing("Closing a document: the office did not answer within (\\d+) "
                                         "seconds and was ended while splitting \"([^\"]+)\"\\.");
        const auto pieceLost = madeNot.match(err);
        const auto closeLost = closing.match(err);
        QVERIFY2(pieceLost.hasMatch() || closeLost.hasMatch(), qPrintable(err));
        const auto& match = pieceLost.hasMatch() ? pieceLost : closeLost;
        QVERIFY2(match.captured(1).toInt() >= 3 && match.captured(1).toInt() < 30, qPrintable(err));
        QCOMPARE(match.captured(pieceLost.hasMatch() ? 3 : 2), source);
        // Every other piece was made, by the new office.
        const int missing = pieceLost.hasMatch() ? pieceLost.captured(2).toInt() : 0;
        QStringList expected;
        for (int n = 1; n <= rows; ++n)
            if (n != missing)
                expected << QString("s-%1.ods").arg(n, 4, 10, QChar('0'));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), expected);
        QVERIFY(err.contains(
            QString("1 file(s), %1 piece(s) written, 1 failure(s)").arg(rows - (missing > 0 ? 1 : 0))));
        QCOMPARE(watch.traces().size(), 2);
        QCOMPARE(leftoversOf(watch.traces()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestBatchSplit)
#include "TestBatchSplit.moc"
