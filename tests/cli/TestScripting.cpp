/*
 * Runs the split program the way scripts drive it: JSON Lines reports, names read from standard
 * input, sharded runs and usage errors. Each test writes its own sources under m_dir through
 * makeSource. It then starts the program through runSplitProgram, which gives back the exit code
 * and both output streams, or through QProcess when it must feed standard input or run several
 * copies at once. Exit code 1 marks failed inputs and 2 marks rejected arguments.
 */
#include "CommandLineRun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;
using namespace slabwright::testing;

// slabwright-split as scripts use it: JSON Lines, lists of files, shards.
class TestScripting : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes a one-sheet spreadsheet whose rows are tagged with relative, creating any folders the
    // name holds, and returns the full path; the shard test relies on row texts such as
    // "s/other/a.ods row 1".
    QString makeSource(const QString& relative, int rows)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        writeSpreadsheet(testOffice(), path, {{"S", taggedRows(relative, rows)}});
        return path;
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // Every line of --json is one object: the pieces, the problem, then the summary; a name with
    // a newline is safe there, and escaped on one line without --json.
    void jsonReportsPiecesProblemsAndSummary()
    {
        const QString good = makeSource("json/good.ods", 2);
        // This name holds a newline, which must survive both in the JSON path and in the stored
        // file's name.
        const QString odd = makeSource("json/two\nlines.ods", 1);
        const QString missing = m_dir.filePath("json/missing.ods");
        QTemporaryDir out;
        const CommandLineRun run = runSplitProgram(
            {"--json", "--mode", "rows-1", "--jobs", "1", "-o", out.path(), good, missing, odd});
        // Exit code 1: the run goes on past the missing input but reports that it failed.
        QCOMPARE(run.exitCode, 1);
        QList<QJsonObject> objects;
        for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
            objects << document.object();
        }
        // With one job the lines follow the command-line order: two pieces of good.ods (two rows,
        // one per piece), the missing file's problem, the odd name's one piece, then the summary.
        QCOMPARE(objects.size(), 5);
        const QJsonObject first = objects[0];
        QCOMPARE(first["input"].toString(), good);
        QCOMPARE(first["sheet"].toInt(), 1);
        QCOMPARE(first["range"].toString(), QString("A1:B1"));
        QCOMPARE(first["piece"].toInt(), 1);
        QCOMPARE(first["path"].toString(), out.filePath("good-0001.ods"));
        QCOMPARE(first["status"].toString(), QString("stored"));
        QCOMPARE(objects[1]["path"].toString(), out.filePath("good-0002.ods"));
        QCOMPARE(objects[2]["input"].toString(), missing);
        QVERIFY(objects[2]["message"].toString().contains("does not exist"));
        QCOMPARE(objects[3]["path"].toString(), out.filePath("two\nlines-0001.ods"));
        QVERIFY(QFile::exists(out.filePath("two\nlines-0001.ods")));
        // Three inputs, three pieces stored (two plus one), one failure for the missing file, and
        // nothing overwritten.
        QCOMPARE(objects[4], (QJsonObject{{"files", 3}, {"pieces", 3}, {"failures", 1}, {"replaced", 0}}));

        QTemporaryDir plain;
        const CommandLineRun lines = runSplitProgram({"--mode", "rows-1", "-o", plain.path(), odd});
        QCOMPARE(lines.exitCode, 0);
        // Without --json each path is one line in shell quoting, with the newline written as
        // $'\n', so a script reading lines still gets one name per line.
        QCOMPARE(lines.out, QString("'%1/two'$'\\n''lines-0001.ods'\n").arg(plain.path()));
    }

    // Names come from standard input, separated by NUL, after those on the command line.
    void filesFromStandardInput()
    {
        const QString a = makeSource("list/a.ods", 1);
        const QString b = makeSource("list/with\nnewline.ods", 1);
        const QString c = makeSource("list/c.ods", 1);
        QTemporaryDir out;
        QProcess process;
        process.start(
            QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM),
            {"--mode", "rows-1", "--jobs", "1", "-o", out.path(), "--files-from", "-", "--null", a});
        QVERIFY(process.waitForStarted());
        // Both names end in NUL, so the newline in b stays part of its name; closing the write
        // channel then ends the list.
        process.write((b + QChar(0) + c + QChar(0)).toUtf8());
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(300000));
        QCOMPARE(process.exitCode(), 0);
        // The listing is sorted by name, so it checks that a from the arguments and b and c from
        // standard input each gave one piece, not the order they ran in.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files),
                 (QStringList{"a-0001.ods", "c-0001.ods", "with\nnewline-0001.ods"}));
        QVERIFY(
            QString::fromLocal8Bit(process.readAllStandardError()).contains("3 file(s), 3 piece(s) written"));
    }

    // Three shards run side by side store exactly what one whole run stores, also when two
    // inputs share a name (the later one wins in both).
    void shardsAddUpToOneRun()
    {
        QStringList files;
        for (const char* name : {"s/a.ods", "s/b.ods", "s/c.ods", "s/d.ods", "s/other/a.ods", "s/e.ods"})
            files << makeSource(name, QByteArray(name).contains("other") ? 1 : 2);
        QTemporaryDir whole, sharded;
        const CommandLineRun one =
            runSplitProgram(QStringList{"--mode", "rows-1", "--jobs", "1", "-o", whole.path()} + files);
        QCOMPARE(one.exitCode, 0);
        QList<QProcess*> shards;
        // All three shards start before any is awaited, so they write into one folder at the same
        // time; each is parented to the test object, which deletes it.
        for (int k = 1; k <= 3; ++k) {
            auto* process = new QProcess(this);
            process->start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM),
                           QStringList{"--mode", "rows-1", "--jobs", "1", "--shard", QString("%1/3").arg(k),
                                       "-o", sharded.path()} +
                               files);
            shards << process;
        }
        for (QProcess* process : shards) {
            QVERIFY(process->waitForFinished(300000));
            QCOMPARE(process->exitCode(), 0);
        }
        const auto expected = piecesIn(whole.path());
        const auto actual = piecesIn(sharded.path());
        QCOMPARE(actual.keys(), expected.keys());
        for (const QString& name : expected.keys())
            QCOMPARE(actual[name][0].texts, expected[name][0].texts);
        // a.ods has two pieces, the later other/a.ods one: its piece replaced a-0001.ods.
        QCOMPARE(expected["a-0001.ods"][0].texts.first().first(), QString("s/other/a.ods row 1"));
        QCOMPARE(expected["a-0002.ods"][0].texts.first().first(), QString("s/a.ods row 2"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // K above N and an N of zero fail the same check.
        QTest::newRow("shard beyond its count") << QStringList{"--shard", "4/3"} << "--shard must be K/N";
        QTest::newRow("shard of nothing") << QStringList{"--shard", "1/0"} << "--shard must be K/N";
        QTest::newRow("null without a list") << QStringList{"--null", "x.ods"} << "--null needs --files-from";
        QTest::newRow("list that cannot be read")
            << QStringList{"--files-from", "/no/such/list"} << "cannot read the list of files";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // The base arguments are valid on their own and the folder exists, so the message can come
        // only from the row's arguments.
        const CommandLineRun run =
            runSplitProgram(QStringList{"--mode", "rows-1", "-o", m_dir.path()} + arguments);
        // 2 marks arguments rejected before any input is split, unlike the 1 of failed inputs.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestScripting)
#include "TestScripting.moc"
