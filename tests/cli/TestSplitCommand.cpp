/*
 * Splits one three-sheet source, written once in initTestCase, through the command-line program in
 * each mode. Each run is checked on the paths it lists, the files it stores and each piece's
 * texts, which cut predicts from kGrid. Further tests feed bad inputs and unusable output folders
 * and check exit codes and error reports. The Empty sheet never yields a piece: no expected list
 * names it.
 */
#include "CommandLineRun.h"
#include "TestOffice.h"
#include "uno/OfficeInstance.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace slabwright;
using namespace slabwright::testing;

namespace {

// The source's first sheet: every cell holds its own address, but B2 holds the number 42.
const QList<QStringList> kGrid = {{"A1", "B1", "C1"}, {"A2", "42", "C2"}, {"A3", "B3", "C3"}};

// What a piece cut from the grid (one-based bounds) holds, trimmed to its used area.
QList<QStringList> cut(const QList<QStringList>& grid, int c1, int r1, int c2, int r2)
{
    QList<QStringList> rows;
    for (int r = r1; r <= r2; ++r) {
        QStringList row;
        for (int c = c1; c <= c2; ++c)
            row << (r <= grid.size() && c <= grid[r - 1].size() ? grid[r - 1][c - 1] : QString());
        rows << row;
    }
    // Trailing empty rows go, but one row always stays, so an empty piece is one row holding one
    // empty cell.
    while (rows.size() > 1 && rows.last().join(QString()).isEmpty())
        rows.removeLast();
    // Width is the last filled column, at least 1; in the "D 3 1 4 3" example only column 1 is
    // filled, giving {"C1"}, {"C2"}, {"C3"}.
    int width = 1;
    for (const auto& row : rows)
        for (int c = 0; c < row.size(); ++c)
            if (!row[c].isEmpty())
                width = std::max(width, c + 1);
    for (auto& row : rows)
        row = row.mid(0, width);
    return rows;
}

} // namespace

// Real splits through the command-line program and a real headless office.
class TestSplitCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_source = m_dir.filePath("sales.ods");
        QList<FixtureCell> cells;
        for (int r = 0; r < kGrid.size(); ++r)
            for (int c = 0; c < kGrid[r].size(); ++c)
                cells << FixtureCell{QString("%1%2").arg(QChar('A' + c)).arg(r + 1), kGrid[r][c]};
        // The Note sheet is the one-cell grid {"solo"} that modes uses for pieces marked N.
        writeSpreadsheet(testOffice(), m_source,
                         {{"Data", cells}, {"Empty", {}}, {"Note", {{"A1", "solo"}}}});
    }

    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    void modes_data()
    {
        QTest::addColumn<QStringList>("options");
        // Each piece: the source sheet ("D" for Data, "N" for Note) and its one-based bounds.
        QTest::addColumn<QStringList>("pieces");
        // Pieces are numbered across sheets in one sequence; the Note piece's bounds run past
        // solo, and cut trims them.
        QTest::newRow("every 2 rows")
            << QStringList{"--mode", "rows-2"} << QStringList{"D 1 1 3 2", "D 1 3 3 4", "N 1 1 1 2"};
        QTest::newRow("every x columns")
            << QStringList{"--mode", "3", "--x", "2"} << QStringList{"D 1 1 2 3", "D 3 1 4 3", "N 1 1 2 1"};
        // Within a two-column band the blocks run down the rows first: columns A-B rows 1-2, then
        // rows 3-4, then columns C-D.
        QTest::newRow("x by y blocks")
            << QStringList{"--mode", "blocks-xy", "--rows", "2", "--columns", "2"}
            << QStringList{"D 1 1 2 2", "D 1 3 2 4", "D 3 1 4 2", "D 3 3 4 4", "N 1 1 2 1"};
        QStringList cells;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c)
                cells << QString("D %1 %2 %1 %2").arg(c).arg(r);
        QTest::newRow("each cell") << QStringList{"--mode", "cells"} << (cells << "N 1 1 1 1");
    }
    void modes()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, pieces);
        QTemporaryDir out;
        const CommandLineRun result =
            runSplitProgram(options + QStringList{"--output", out.path(), m_source});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QStringList expectedPaths;
        for (int n = 1; n <= pieces.size(); ++n)
            expectedPaths << out.filePath(QString("sales-%1.ods").arg(n, 4, 10, QChar('0')));
        QCOMPARE(result.out.split('\n', Qt::SkipEmptyParts), expectedPaths);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), pieces.size());

        for (int n = 0; n < pieces.size(); ++n) {
            const QStringList p = pieces[n].split(' ');
            const auto grid = p[0] == "D" ? kGrid : QList<QStringList>{{"solo"}};
            const auto stored = readSpreadsheet(testOffice(), expectedPaths[n]);
            QCOMPARE(stored.size(), 1);
            QCOMPARE(stored[0].texts, cut(grid, p[1].toInt(), p[2].toInt(), p[3].toInt(), p[4].toInt()));
        }
    }

    void badInputAmongGoodOnes()
    {
        QTemporaryDir out;
        const QString second = m_dir.filePath("second copy.ods");
        // QFile::copy does not overwrite, so an existing copy is removed first.
        QFile::remove(second);
        QVERIFY(QFile::copy(m_source, second));
        QFile text(m_dir.filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a spreadsheet\n");
        text.close();
        const CommandLineRun result =
            runSplitProgram({"--mode", "rows-3", "--output", out.path(), m_source,
                             m_dir.filePath("missing.ods"), text.fileName(), second});
        // Two of four inputs fail, the missing file and the text file, so the exit code is 1 with
        // two reports. Both good copies still store their two rows-3 pieces: all of Data, then
        // Note.
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err.count("Application Error"), 2);
        QVERIFY(result.err.contains("in Kerfmill2021/08/31.Calc.SplitFileByRow at line 114"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files),
                 (QStringList{"sales-0001.ods", "sales-0002.ods", "second copy-0001.ods",
                              "second copy-0002.ods"}));
    }

    void unusableOutputFolder()
    {
        const CommandLineRun missing =
            runSplitProgram({"--mode", "rows-1", "--output", m_dir.filePath("no such folder"), m_source});
        // A missing output folder is rejected before any splitting, with the usage exit code 2.
        QCOMPARE(missing.exitCode, 2);
        QVERIFY(missing.err.contains("Folder does not exist. Please select another folder."));

        // Root ignores permission bits, so the read-only case could not fail.
        if (::geteuid() == 0)
            QSKIP("permissions do not hold back root");
        QTemporaryDir out;
        QVERIFY(QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::ExeOwner));
        const CommandLineRun readOnly =
            runSplitProgram({"--mode", "rows-1", "--output", out.path(), m_source});
        // A folder without write permission fails the run with exit 1 and one report, though
        // rows-1 would make four pieces.
        QCOMPARE(readOnly.exitCode, 1);
        QCOMPARE(readOnly.err.count("Application Error"), 1);
        QVERIFY(readOnly.err.contains("cannot be written to"));
        // Write permission is given back so the temporary folder can remove itself.
        QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestSplitCommand)
#include "TestSplitCommand.moc"
