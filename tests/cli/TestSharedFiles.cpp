#include "CommandLineRun.h"
#include "OfficeTraces.h"
#include "TestOffice.h"
#include "job/MissingPieces.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace slabwright;
using namespace slabwright::testing;

// Several offices splitting one file between them, against real headless offices.
class TestSharedFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // Two offices on one file store what one office stores, under the same names, and the
    // summary counts the file and each piece once.
    void twoOfficesMatchOne_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QList<FixtureSheet>>("sheets");
        QTest::newRow("rows by 2 over two sheets")
            << "rows.ods" << QStringList{"--mode", "rows-x", "-x", "2"}
            << QList<FixtureSheet>{{"S", taggedRows("s", 9)}, {"T", taggedRows("t", 4)}};
        // Names that clash by letter case and by a character no file name holds get counters.
        QTest::newRow("by value with clashing names")
            << "values.ods" << QStringList{"--mode", "by-value", "--key", "A"}
            << QList<FixtureSheet>{{"S",
                                    {{"A1", "key"},
                                     {"B1", "n"},
                                     {"A2", "North"},
                                     {"B2", "1"},
                                     {"A3", "north"},
                                     {"B3", "2"},
                                     {"A4", "N/S"},
                                     {"B4", "3"},
                                     {"A5", "N_S"},
                                     {"B5", "4"},
                                     {"A6", "North"},
                                     {"B6", "5"},
                                     {"A7", "West"},
                                     {"B7", "6"}}}};
    }
    void twoOfficesMatchOne()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, mode);
        QFETCH(QList<FixtureSheet>, sheets);
        const QString source = m_dir.filePath(file);
        writeSpreadsheet(testOffice(), source, sheets);
        QTemporaryDir one, two;
        const CommandLineRun alone =
            runSplitProgram(mode + QStringList{"--jobs", "1", "-o", one.path(), source});
        const CommandLineRun shared =
            runSplitProgram(mode + QStringList{"--jobs", "2", "-o", two.path(), source});
        QVERIFY2(alone.exitCode == 0 && shared.exitCode == 0, qPrintable(alone.err + shared.err));
        // Two offices really worked on the file.
        QCOMPARE(alone.offices.size(), 1);
        QCOMPARE(shared.offices.size(), 2);
        const auto expected = piecesIn(one.path());
        const auto actual = piecesIn(two.path());
        QVERIFY(expected.size() >= 5);
        QCOMPARE(actual.keys(), expected.keys());
        for (const QString& name : expected.keys()) {
            QCOMPARE(actual[name].size(), 1);
            QCOMPARE(actual[name][0].texts, expected[name][0].texts);
            QCOMPARE(actual[name][0].formulas, expected[name][0].formulas);
        }
        // Each piece is listed once, in the order one office stores them.
        const auto listed = [](const CommandLineRun& run) {
            QStringList names;
            for (const QString& path : run.out.split('\n', Qt::SkipEmptyParts))
                names << QFileInfo(path).fileName();
            return names;
        };
        QCOMPARE(listed(shared), listed(alone));
        QStringList names = listed(alone);
        names.sort();
        QCOMPARE(names, expected.keys());
        const QString summary = QString("1 file(s), %1 piece(s) written, 0 failure(s)").arg(expected.size());
        QVERIFY2(alone.err.contains(summary), qPrintable(alone.err));
        QVERIFY2(shared.err.contains(summary), qPrintable(shared.err));
    }

    // One of the offices sharing a file is killed: its pieces from the one it was making on are
    // reported by number, every other piece of the file is there, the other file is complete, and
    // nothing is left behind.
    void killedShareReportsItsPiecesByNumber()
    {
        const int bigRows = 300;
        const int smallRows = 30;
        const QString big = m_dir.filePath("kill/big.ods");
        const QString small = m_dir.filePath("kill/small.ods");
        QDir().mkpath(m_dir.filePath("kill"));
        writeSpreadsheet(testOffice(), big, {{"S", taggedRows("big", bigRows)}});
        writeSpreadsheet(testOffice(), small, {{"S", taggedRows("small", smallRows)}});
        QTemporaryDir out;
        const auto piecesOf = [&](const QString& base) {
            return QDir(out.path()).entryList({base + "-????.ods"}, QDir::Files).size();
        };
        // Three offices on two files: each file is split in two shares. The small file's shares
        // are done long before the big one's, and its office ends; the two offices left are the
        // ones sharing the big file.
        QProcess process;
        process.setEnvironment(testEnvironment());
        process.start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM),
                      {"--mode", "rows-1", "--jobs", "3", "-o", out.path(), big, small});
        QVERIFY(process.waitForStarted());
        OfficeWatch watch(process.processId());
        QTRY_VERIFY_WITH_TIMEOUT(
            (watch.poll(), piecesOf("small") == smallRows && officesOf(process.processId()).size() == 2),
            300000);
        QVERIFY2(piecesOf("big") < bigRows / 2, "the big file is still being split");
        const QList<qint64> offices = officesOf(process.processId());
        QCOMPARE(offices.size(), 2);
        ::kill(pid_t(offices.first()), SIGKILL);
        while (!process.waitForFinished(100))
            watch.poll();
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(leftoversOf(watch.traces()), QStringList());
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QDir(out.path()).entryList({"*-????.ods"}, QDir::Files));
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(piecesOf("small"), smallRows);

        // What is missing is one share's pieces: every other piece from the first one missing.
        QList<qint64> missing;
        for (int p = 1; p <= bigRows; ++p)
            if (!QFile::exists(out.filePath(QString("big-%1.ods").arg(p, 4, 10, QChar('0')))))
                missing << p;
        QVERIFY(!missing.isEmpty());
        QList<qint64> oneShare;
        for (qint64 p = missing.first(); p <= bigRows; p += 2)
            oneShare << p;
        QCOMPARE(missing, oneShare);
        QVERIFY2(err.contains(QString("while splitting \"%1\"").arg(big)), qPrintable(err));
        const QString statement =
            QString("%1 %2 of \"%3\" %4 not made.")
                .arg(missing.size() == 1 ? "Piece" : "Pieces", pieceNumbersText(missing), big,
                     missing.size() == 1 ? "was" : "were");
        QVERIFY2(err.contains(statement), qPrintable(err));
        QVERIFY2(err.contains(QString("2 file(s), %1 piece(s) written, 2 failure(s)")
                                  .arg(bigRows + smallRows - missing.size())),
                 qPrintable(err));
        // The pieces that are there hold their own rows.
        QCOMPARE(readSpreadsheet(testOffice(), out.filePath("big-0001.ods"))[0].texts.first().first(),
                 QString("big row 1"));
        const int lastMade = missing.last() == bigRows ? bigRows - 1 : bigRows;
        QCOMPARE(readSpreadsheet(testOffice(),
                                 out.filePath(QString("big-%1.ods").arg(lastMade, 4, 10, QChar('0'))))[0]
                     .texts.first()
                     .first(),
                 QString("big row %1").arg(lastMade));
    }
};

QTEST_GUILESS_MAIN(TestSharedFiles)
#include "TestSharedFiles.moc"
