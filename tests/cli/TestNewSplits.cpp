#include "CommandLineRun.h"
#include "uno/OfficeInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;
using namespace slabwright::testing;

namespace {

// A grid of cells that hold their own addresses, rows × columns from A1.
QList<FixtureCell> addresses(int rows, int columns)
{
    QList<FixtureCell> cells;
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QString address = QString("%1%2").arg(QChar('A' + c)).arg(r);
            cells << FixtureCell{address, address};
        }
    return cells;
}

QList<QStringList> rowsOf(std::initializer_list<const char*> rows)
{
    QList<QStringList> result;
    for (const char* row : rows)
        result << QString(row).split('|');
    return result;
}

} // namespace

// The splits beyond the thirteen modes, through the command line and a real office: one piece per
// sheet, per key value, header rows and columns, other formats and values only.
class TestNewSplits : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_book;  // three sheets, one of them empty
    QString m_sales; // a table with a header row, keyed by region
    QString m_grid;  // 5 × 5 cells holding their addresses

    CommandLineRun split(const QStringList& options, const QString& out, const QString& source)
    {
        return runSplitProgram(options + QStringList{"--jobs", "1", "-o", out, source});
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        OfficeInstance& office = testOffice();
        m_book = m_dir.filePath("book.ods");
        FixtureSheet q1{
            "Q1",
            {{"A1", "Item", true}, {"B1", "Count", true}, {"A2", "bolts"}, {"B2", "120"}, {"A3", "total"}}};
        q1.mergedAreas = {"A3:B3"};
        q1.columnWidths = {{1, 4321}};
        writeSpreadsheet(office, m_book, {q1, {"Empty", {}}, {"Notes", {{"B2", "see Q1"}}}});

        m_sales = m_dir.filePath("sales.ods");
        writeSpreadsheet(office, m_sales,
                         {{"Data",
                           {{"A1", "Name", true},
                            {"B1", "Region", true},
                            {"C1", "Units", true},
                            {"A2", "Ann"},
                            {"B2", "North"},
                            {"C2", "1"},
                            {"A3", "Bob"},
                            {"B3", "South"},
                            {"C3", "2"},
                            {"A4", "Cid"},
                            {"C4", "3"},
                            {"A5", "Dee"},
                            {"B5", "north"},
                            {"C5", "4"},
                            {"A6", "Eve"},
                            {"B6", "North"},
                            {"C6", "=C2*5"}}}});

        m_grid = m_dir.filePath("grid.ods");
        writeSpreadsheet(office, m_grid, {{"G", addresses(5, 5)}});
    }

    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // One piece per sheet that holds something, named after the sheet, holding the whole sheet
    // with its formats, column widths, merged areas and name; in both paths.
    void sheetsGiveOnePieceEach_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::newRow("fast path") << QStringList{};
        QTest::newRow("window's sequence") << QStringList{"--visible-like"};
    }
    void sheetsGiveOnePieceEach()
    {
        QFETCH(QStringList, path);
        QTemporaryDir out;
        const CommandLineRun run = split(QStringList{"--mode", "sheets"} + path, out.path(), m_book);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), (QStringList{"book-Notes.ods", "book-Q1.ods"}));
        const auto q1 = readSpreadsheet(testOffice(), out.filePath("book-Q1.ods"));
        QCOMPARE(q1.size(), 1);
        QCOMPARE(q1[0].name, QString("Q1"));
        QCOMPARE(q1[0].texts, rowsOf({"Item|Count", "bolts|120", "total|"}));
        QCOMPARE(q1[0].boldCells, (QStringList{"A1", "B1"}));
        QCOMPARE(q1[0].mergedAreas, QStringList{"A3:B3"});
        QCOMPARE(q1[0].columnWidths, readSpreadsheet(testOffice(), m_book)[0].columnWidths);
        QVERIFY(qAbs(q1[0].columnWidths.value(1) - 4321) < 5);
        const auto notes = readSpreadsheet(testOffice(), out.filePath("book-Notes.ods"));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].name, QString("Notes"));
        QCOMPARE(notes[0].texts, rowsOf({"|", "|see Q1"}));
    }

    // One piece per value the key column shows: the header row, then the value's rows in source
    // order; an empty key gives "(blank)", and values that differ only by letter case get their
    // own pieces with numbered names.
    void byValueGroupsRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("key by letter") << "B";
        QTest::newRow("key by number") << "2";
    }
    void byValueGroupsRows()
    {
        QFETCH(QString, key);
        QTemporaryDir out;
        const CommandLineRun run = split({"--mode", "by-value", "--key", key}, out.path(), m_sales);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out.split('\n', Qt::SkipEmptyParts),
                 (QStringList{out.filePath("sales-North.ods"), out.filePath("sales-South.ods"),
                              out.filePath("sales-(blank).ods"), out.filePath("sales-north-2.ods")}));
        const auto texts = [&](const char* name) {
            const auto sheets = readSpreadsheet(testOffice(), out.filePath(name));
            return sheets.isEmpty() ? QList<QStringList>() : sheets[0].texts;
        };
        // Eve's units were =C2*5: C2 (Ann) left the row, so the piece keeps the value.
        QCOMPARE(texts("sales-North.ods"), rowsOf({"Name|Region|Units", "Ann|North|1", "Eve|North|5"}));
        QCOMPARE(texts("sales-South.ods"), rowsOf({"Name|Region|Units", "Bob|South|2"}));
        QCOMPARE(texts("sales-(blank).ods"), rowsOf({"Name|Region|Units", "Cid||3"}));
        QCOMPARE(texts("sales-north-2.ods"), rowsOf({"Name|Region|Units", "Dee|north|4"}));
        QCOMPARE(readSpreadsheet(testOffice(), out.filePath("sales-South.ods"))[0].boldCells,
                 (QStringList{"A1", "B1", "C1"}));
    }

    // More than one sheet with something in it: the pieces carry the sheet's name too.
    void byValueNamesTheSheetWhenThereAreSeveral()
    {
        const QString source = m_dir.filePath("two.ods");
        writeSpreadsheet(testOffice(), source,
                         {{"Jan", {{"A1", "k"}, {"A2", "x"}, {"A3", "y"}}},
                          {"Empty", {}},
                          {"Feb", {{"A1", "k"}, {"A2", "x"}}}});
        QTemporaryDir out;
        const CommandLineRun run = split({"--mode", "by-value", "--key", "A"}, out.path(), source);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files),
                 (QStringList{"two-Feb-x.ods", "two-Jan-x.ods", "two-Jan-y.ods"}));
    }

    // Many whole-sheet pieces in one office: each one is made and stored, none takes the office
    // down (a piece document with a view could crash the office's next repaint once its own sheet
    // was replaced, a few times in a hundred), in both paths.
    void manyValuesInOneRun_data() { sheetsGiveOnePieceEach_data(); }
    void manyValuesInOneRun()
    {
        QFETCH(QStringList, path);
        const QString source = m_dir.filePath("many.ods");
        QList<FixtureCell> cells{{"A1", "key"}};
        for (int row = 2; row <= 61; ++row)
            cells << FixtureCell{QString("A%1").arg(row), QString("k%1").arg(row)};
        writeSpreadsheet(testOffice(), source, {{"M", cells}});
        QTemporaryDir out;
        const CommandLineRun run =
            split(QStringList{"--mode", "by-value", "--key", "A"} + path, out.path(), source);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 60);
        QCOMPARE(readSpreadsheet(testOffice(), out.filePath("many-k61.ods"))[0].texts,
                 rowsOf({"key", "k61"}));
    }

    // Header rows and columns go on top of and left of every piece; the bands start after them
    // and are numbered as before.
    void headersAreRepeated_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<QList<QStringList>>>("pieces");
        QTest::newRow("rows by 2, one header row")
            << QStringList{"--mode", "rows-x", "-x", "2", "--header-rows", "1"}
            << QList<QList<QStringList>>{rowsOf({"A1|B1|C1|D1|E1", "A2|B2|C2|D2|E2", "A3|B3|C3|D3|E3"}),
                                         rowsOf({"A1|B1|C1|D1|E1", "A4|B4|C4|D4|E4", "A5|B5|C5|D5|E5"})};
        QTest::newRow("columns by 3, one header column")
            << QStringList{"--mode", "columns-3", "--header-columns", "1"}
            << QList<QList<QStringList>>{
                   rowsOf({"A1|B1|C1|D1", "A2|B2|C2|D2", "A3|B3|C3|D3", "A4|B4|C4|D4", "A5|B5|C5|D5"}),
                   rowsOf({"A1|E1", "A2|E2", "A3|E3", "A4|E4", "A5|E5"})};
        QTest::newRow("blocks 2x2, a header row and column")
            << QStringList{"--mode", "blocks-2x2", "--header-rows", "1", "--header-columns", "1"}
            << QList<QList<QStringList>>{rowsOf({"A1|B1|C1", "A2|B2|C2", "A3|B3|C3"}),
                                         rowsOf({"A1|B1|C1", "A4|B4|C4", "A5|B5|C5"}),
                                         rowsOf({"A1|D1|E1", "A2|D2|E2", "A3|D3|E3"}),
                                         rowsOf({"A1|D1|E1", "A4|D4|E4", "A5|D5|E5"})};
    }
    void headersAreRepeated()
    {
        QFETCH(QStringList, options);
        QFETCH(QList<QList<QStringList>>, pieces);
        for (const QStringList& path : {QStringList{}, QStringList{"--visible-like"}}) {
            QTemporaryDir out;
            const CommandLineRun run = split(options + path, out.path(), m_grid);
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), pieces.size());
            for (int n = 0; n < pieces.size(); ++n) {
                const auto stored = readSpreadsheet(
                    testOffice(), out.filePath(QString("grid-%1.ods").arg(n + 1, 4, 10, QChar('0'))));
                QCOMPARE(stored.size(), 1);
                QCOMPARE(stored[0].texts, pieces[n]);
            }
        }
    }

    // Pieces in other formats, read back without the office.
    void otherFormats()
    {
        const QString source = m_dir.filePath("text.ods");
        writeSpreadsheet(
            testOffice(), source,
            {{"T", {{"A1", "plain"}, {"B1", "a, b"}, {"C1", "Grüße"}, {"A2", "say \"hi\""}, {"B2", "2.5"}}}});
        QTemporaryDir out;
        CommandLineRun run = split({"--mode", "rows-x", "-x", "2", "--format", "csv"}, out.path(), source);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QFile csv(out.filePath("text-0001.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(csv.readAll()),
                 QString("plain,\"a, b\",Grüße\n\"say \"\"hi\"\"\",2.5,\n"));

        run = split({"--mode", "rows-x", "-x", "2", "--format", "xlsx"}, out.path(), source);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QFile xlsx(out.filePath("text-0001.xlsx"));
        QVERIFY(xlsx.open(QIODevice::ReadOnly));
        const QByteArray bytes = xlsx.readAll();
        QVERIFY(bytes.startsWith("PK") && bytes.contains("xl/worksheets/sheet1.xml"));
        QCOMPARE(readSpreadsheet(testOffice(), xlsx.fileName())[0].texts,
                 rowsOf({"plain|a, b|Grüße", "say \"hi\"|2.5|"}));
    }

    // --values: a formula that would have stayed a formula is stored as its value, formats kept.
    void valuesOnly()
    {
        const QString source = m_dir.filePath("formula.ods");
        writeSpreadsheet(testOffice(), source, {{"F", {{"A1", "21"}, {"B1", "=A1*2", true}}}});
        QTemporaryDir kept, values;
        QVERIFY(split({"--mode", "rows-1"}, kept.path(), source).exitCode == 0);
        QVERIFY(split({"--mode", "rows-1", "--values"}, values.path(), source).exitCode == 0);
        const auto formula = readSpreadsheet(testOffice(), kept.filePath("formula-0001.ods"));
        QCOMPARE(formula[0].formulas, rowsOf({"21|=A1*2"}));
        const auto value = readSpreadsheet(testOffice(), values.filePath("formula-0001.ods"));
        QCOMPARE(value[0].formulas, rowsOf({"21|42"}));
        QCOMPARE(value[0].boldCells, QStringList{"B1"});
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("by-value without a key") << QStringList{"--mode", "by-value"} << "needs --key";
        QTest::newRow("a key that is no column")
            << QStringList{"--mode", "by-value", "--key", "A1"} << "--key must be";
        QTest::newRow("a format there is not")
            << QStringList{"--mode", "rows-1", "--format", "pdf"} << "--format must be";
        QTest::newRow("negative headers")
            << QStringList{"--mode", "rows-1", "--header-rows", "-1"} << "--header-rows";
        QTest::newRow("a count with text after it")
            << QStringList{"--mode", "rows-x", "-x", "3abc"} << "--x must be a whole number";
        QTest::newRow("headers the mode does not take")
            << QStringList{"--mode", "cells", "--header-rows", "1"}
            << "--header-rows does not apply to mode cells.";
    }
    void usageErrors()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        const CommandLineRun run = split(options, m_dir.path(), m_sales);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestNewSplits)
#include "TestNewSplits.moc"
