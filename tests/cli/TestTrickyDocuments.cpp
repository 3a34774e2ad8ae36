#include "CommandLineRun.h"
#include "uno/OfficeInstance.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;
using namespace slabwright::testing;

namespace {

// A piece in one line: its used area's texts ("," between cells, " / " between rows), then its
// merged areas and the rows hidden in it, if any.
QString describe(const SheetContent& sheet)
{
    QStringList rows;
    for (const QStringList& row : sheet.texts)
        rows << row.join(',');
    QString text = rows.join(QStringLiteral(" / "));
    if (!sheet.mergedAreas.isEmpty())
        text += QStringLiteral(" [merged %1]").arg(sheet.mergedAreas.join(' '));
    if (!sheet.hiddenRows.isEmpty()) {
        QStringList hidden;
        for (int row : sheet.hiddenRows)
            hidden << QString::number(row);
        text += QStringLiteral(" [hidden rows %1]").arg(hidden.join(' '));
    }
    return text;
}

// "kind" and "n" over six rows, every other row "keep"; a filter keeps those.
QList<FixtureCell> kinds()
{
    QList<FixtureCell> cells{{"A1", "kind"}, {"B1", "n"}};
    for (int n = 1; n <= 6; ++n)
        cells << FixtureCell{QString("A%1").arg(n + 1), n % 2 ? "keep" : "drop"}
              << FixtureCell{QString("B%1").arg(n + 1), QString::number(n)};
    return cells << FixtureCell{"A9", "hand"} << FixtureCell{"B9", "9"};
}

} // namespace

// Documents people actually have, split through the command line and a real office in both the
// fast path and the window's call sequence: every piece must hold the source's own cells.
class TestTrickyDocuments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        auto& office = testOffice();
        // A hidden sheet between two visible ones: selecting on it used to select on a visible one.
        FixtureSheet secret{"Secret",
                            {{"A1", "secret 1"}, {"B1", "s"}, {"A2", "secret 2"}, {"A3", "secret 3"}}};
        secret.hidden = true;
        writeSpreadsheet(
            office, m_dir.filePath("hidden.ods"),
            {{"Before", {{"A1", "before 1"}, {"A2", "before 2"}}}, secret, {"After", {{"A1", "after 1"}}}});

        // The same rows under an AutoFilter and under a standard filter, each with one kept row
        // (4) and one row below the filter (9) hidden by hand.
        FixtureSheet autoFiltered{"Auto", kinds()};
        autoFiltered.filters = {{"A1:B7", "keep", true}};
        autoFiltered.hiddenRows = {4, 9};
        FixtureSheet standardFiltered{"Standard", kinds()};
        standardFiltered.filters = {{"A1:B7", "keep", false}};
        standardFiltered.hiddenRows = {4, 9};
        writeSpreadsheet(office, m_dir.filePath("filtered.ods"), {autoFiltered, standardFiltered});

        FixtureSheet merged{"M", {{"A1", "title"}, {"A2", "tall"}, {"B3", "block"}, {"D6", "end"}}};
        merged.mergedAreas = {"A1:D1", "A2:A5", "B3:C4"};
        writeSpreadsheet(office, m_dir.filePath("merged.ods"), {merged});
        // Protection without a password is lifted in memory; a password's is not.
        for (const char* name : {"hidden", "merged"}) {
            const QString source = m_dir.filePath(QString("%1.ods").arg(name));
            protectSpreadsheet(office, source, m_dir.filePath(QString("%1-open.ods").arg(name)), "");
            protectSpreadsheet(office, source, m_dir.filePath(QString("%1-locked.ods").arg(name)), "secret");
        }

        // Two cells far apart, and a formula that shows nothing between them.
        writeSpreadsheet(office, m_dir.filePath("sparse.ods"),
                         {{"S", {{"A1", "top"}, {"C1", "=2+3"}, {"B7", "=\"\""}, {"B40000", "far"}}}});

        // Inputs in other formats, and one without an extension.
        const QList<FixtureSheet> plain{{"P", {{"A1", "x"}, {"B1", "1"}, {"A2", "y"}, {"B2", "2"}}}};
        writeSpreadsheet(office, m_dir.filePath("real.xlsx"), plain, "Calc MS Excel 2007 XML");
        writeSpreadsheet(office, m_dir.filePath("real.xls"), plain, "MS Excel 97");
        writeSpreadsheet(office, m_dir.filePath("real.csv"), plain, "Text - txt - csv (StarCalc)");
        writeSpreadsheet(office, m_dir.filePath("noext"), plain);
    }

    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    void pieces_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("stem");       // the pieces are named stem-0001.ods on
        QTest::addColumn<QStringList>("pieces"); // "-": that number is left out
        QTest::addColumn<QString>("error");      // the one error reported, if any

        const QString ok;
        const QStringList hiddenByTwo{"before 1 / before 2", "secret 1,s / secret 2,", "secret 3", "after 1"};
        QTest::newRow("hidden sheet, rows by 2")
            << "hidden.ods" << QStringList{"--mode", "rows-2"} << "hidden" << hiddenByTwo << ok;
        QTest::newRow("hidden sheet, blocks 2x1")
            << "hidden.ods" << QStringList{"--mode", "blocks-2x1"} << "hidden"
            << QStringList{"before 1 / before 2", "secret 1 / secret 2", "secret 3", "s", "", "after 1"}
            << ok;
        QTest::newRow("hidden sheet, structure protected")
            << "hidden-open.ods" << QStringList{"--mode", "rows-2"} << "hidden-open" << hiddenByTwo << ok;
        // Its pieces cannot be made: said so, and the next sheet's pieces keep their numbers.
        QTest::newRow("hidden sheet, structure protected by a password")
            << "hidden-locked.ods" << QStringList{"--mode", "rows-2"} << "hidden-locked"
            << QStringList{"before 1 / before 2", "-", "-", "after 1"}
            << "The hidden sheet \"Secret\" cannot be copied: the document's structure is protected with a "
               "password.";
        // Filtered rows are copied like any other. Rows hidden by hand are copied as before:
        // their cells, without their hidden state.
        const QStringList filteredByFour{"kind,n / keep,1 / drop,2 / keep,3", "drop,4 / keep,5 / drop,6",
                                         "hand,9"};
        QTest::newRow("filters, rows by 4") << "filtered.ods" << QStringList{"--mode", "rows-x", "--x", "4"}
                                            << "filtered" << filteredByFour + filteredByFour << ok;
        const QStringList filteredByColumn{"kind / keep / drop / keep / drop / keep / drop /  / hand",
                                           "n / 1 / 2 / 3 / 4 / 5 / 6 /  / 9"};
        QTest::newRow("filters, every column") << "filtered.ods" << QStringList{"--mode", "columns-1"}
                                               << "filtered" << filteredByColumn + filteredByColumn << ok;
        // Merged areas end at the piece's border; a part of one cell is no merged area.
        const QStringList mergedByThree{"title, / tall, / ,block [merged A1:D1 A2:A3 B3:C3]",
                                        ",,, / ,,, / ,,,end [merged A1:A2 B1:C1]"};
        QTest::newRow("merged areas, rows by 3")
            << "merged.ods" << QStringList{"--mode", "rows-3"} << "merged" << mergedByThree << ok;
        QTest::newRow("merged areas, blocks 2x2")
            << "merged.ods" << QStringList{"--mode", "blocks-2x2"} << "merged"
            << QStringList{"title / tall [merged A1:B1]",
                           ",block [merged A1:A2 B1:B2]",
                           "",
                           " [merged A1:B1]",
                           " [merged A1:A2]",
                           ", / ,end"}
            << ok;
        QTest::newRow("merged areas, sheet protected")
            << "merged-open.ods" << QStringList{"--mode", "rows-3"} << "merged-open" << mergedByThree << ok;
        // The office merges nothing on a sheet a password protects: the parts are single cells.
        QTest::newRow("merged areas, sheet protected by a password")
            << "merged-locked.ods" << QStringList{"--mode", "rows-3"} << "merged-locked"
            << QStringList{"title, / tall, / ,block [merged A1:D1]", ",,, / ,,, / ,,,end"} << ok;
        // Only the cells that show something, row by row; a far cell costs no walk over the
        // empty ones.
        QTest::newRow("sparse sheet, each cell") << "sparse.ods" << QStringList{"--mode", "cells"} << "sparse"
                                                 << QStringList{"top", "5", "far"} << ok;
        // Pieces are OpenDocument files whatever the input was, and named so.
        const QStringList plainRows{"x,1", "y,2"};
        const QStringList byRow{"--mode", "rows-1"};
        QTest::newRow("xlsx input") << "real.xlsx" << byRow << "real" << plainRows << ok;
        QTest::newRow("xls input") << "real.xls" << byRow << "real" << plainRows << ok;
        QTest::newRow("csv input") << "real.csv" << byRow << "real" << plainRows << ok;
        QTest::newRow("no extension") << "noext" << byRow << "noext" << plainRows << ok;
    }
    void pieces()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, options);
        QFETCH(QString, stem);
        QFETCH(QStringList, pieces);
        QFETCH(QString, error);
        QStringList names;
        for (int n = 1; n <= pieces.size(); ++n)
            names << QString("%1-%2.ods").arg(stem).arg(n, 4, 10, QChar('0'));
        for (const QStringList& path : {QStringList{}, QStringList{"--visible-like"}}) {
            const QString label = path.isEmpty() ? "fast path" : "window's sequence";
            QTemporaryDir out;
            const CommandLineRun run =
                runSplitProgram(options + path + QStringList{"-o", out.path(), m_dir.filePath(source)});
            QVERIFY2(run.exitCode == (error.isEmpty() ? 0 : 1), qPrintable(label + ": " + run.err));
            QCOMPARE(run.err.count("Application Error"), error.isEmpty() ? 0 : 1);
            QVERIFY2(run.err.contains(error), qPrintable(run.err));
            QStringList expectedNames;
            for (int n = 0; n < names.size(); ++n)
                if (pieces[n] != "-")
                    expectedNames << names[n];
            QCOMPARE(QDir(out.path()).entryList(QDir::Files), expectedNames);
            for (int n = 0; n < names.size(); ++n) {
                if (pieces[n] == "-")
                    continue;
                QFile file(out.filePath(names[n]));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(file.read(100).contains("mimetypeapplication/vnd.oasis.opendocument.spreadsheet"),
                         qPrintable(names[n]));
                const auto stored = readSpreadsheet(testOffice(), file.fileName());
                QCOMPARE(stored.size(), 1);
                QVERIFY2(describe(stored[0]) == pieces[n],
                         qPrintable(QString("%1, %2: \"%3\", expected \"%4\"")
                                        .arg(label, names[n], describe(stored[0]), pieces[n])));
            }
        }
    }

    // A piece of a whole sheet, or of its rows with one key, shows the rows a filter hid as the
    // band pieces do; a row hidden by hand stays hidden there, as a whole sheet's copy keeps it.
    void filteredRowsInWholeSheetPieces_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("pieces"); // each piece's name and what it holds
        const QString byValue =
            "filtered-Auto-(blank).ods: kind,n"
            " | filtered-Auto-drop.ods: kind,n / drop,2 / drop,4 / drop,6"
            " | filtered-Auto-hand.ods: kind,n / hand,9 [hidden rows 2]"
            " | filtered-Auto-keep.ods: kind,n / keep,1 / keep,3 / keep,5 [hidden rows 3]";
        const QString bySheet =
            "filtered-Auto.ods: kind,n / keep,1 / drop,2 / keep,3 / drop,4 / keep,5 / drop,6 / , / "
            "hand,9 [hidden rows 4 9]";
        for (const QStringList& path : {QStringList{}, QStringList{"--visible-like"}}) {
            const char* label = path.isEmpty() ? "fast path" : "window's sequence";
            QTest::addRow("by value, %s", label)
                << QStringList{"--mode", "by-value", "--key", "A"} + path
                << byValue + " | " + QString(byValue).replace("Auto", "Standard");
            QTest::addRow("sheets, %s", label)
                << QStringList{"--mode", "sheets"} + path
                << bySheet + " | " + QString(bySheet).replace("Auto", "Standard");
        }
    }
    void filteredRowsInWholeSheetPieces()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, pieces);
        QTemporaryDir out;
        const CommandLineRun run =
            runSplitProgram(options + QStringList{"-o", out.path(), m_dir.filePath("filtered.ods")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QStringList found;
        const auto stored = piecesIn(out.path());
        for (auto piece = stored.cbegin(); piece != stored.cend(); ++piece)
            found << piece.key() + ": " + describe(piece.value().value(0));
        QCOMPARE(found.join(" | "), pieces);
    }

    // What splitting changes in the loaded source stays in memory: the files are never stored.
    void sourcesAreLeftAsTheyWere()
    {
        QStringList sources;
        QList<QByteArray> before;
        for (const char* name : {"hidden.ods", "filtered.ods", "merged.ods"}) {
            QFile file(m_dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            sources << file.fileName();
            before << file.readAll();
        }
        for (const QStringList& path : {QStringList{}, QStringList{"--visible-like"}}) {
            QTemporaryDir out;
            QVERIFY(runSplitProgram(QStringList{"--mode", "rows-3", "-o", out.path()} + path + sources)
                        .exitCode == 0);
        }
        for (int i = 0; i < sources.size(); ++i) {
            QFile file(sources[i]);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.readAll() == before[i], qPrintable(sources[i]));
        }
    }
};

QTEST_GUILESS_MAIN(TestTrickyDocuments)
#include "TestTrickyDocuments.moc"
