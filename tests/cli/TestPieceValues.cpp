/*
 * Splits spreadsheets for real through the command line and checks what the pieces hold.
 * initTestCase writes a fixture whose Data sheet mixes plain values with formulas that reach other
 * rows, the Other sheet, another file, dates and arrays. Each row of formulasKeepTheirValues first
 * asks the program for its plan to learn each piece's sheet, bounds and path, then runs the real
 * split. It then compares every piece cell with the source as the office shows it, unzips each
 * piece's content.xml to look for foreign references, and checks which cells stay formulas.
 * splittingFetchesNothing splits a sheet of WEBSERVICE cells and counts connections that reach a
 * loopback listener.
 */
#include "CommandLineRun.h"
#include "LoopbackListener.h"
#include "SpreadsheetFixture.h"
#include "TestOffice.h"
#include "uno/OfficeInstance.h"
#include "uno/UnoOffice.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;
using namespace slabwright::testing;

namespace {

// The XML of a stored piece's cells.
QByteArray contentXml(const QString& piece)
{
    // unzip -p prints the content.xml member to standard output. After a failure or the 60 s
    // timeout, whatever was read (possibly nothing) is returned, and the caller rejects an empty
    // result.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), piece, QStringLiteral("content.xml")});
    unzip.waitForFinished(60000);
    return unzip.readAllStandardOutput();
}

// One planned piece: its zero-based source sheet, bounds and file.
struct PlannedPiece
{
    // Zero-based, while the plan's output counts sheets from 1.
    int sheet;
    int firstRow, firstColumn, lastRow, lastColumn;
    QString path;
};

// Reads the letters as bijective base 26 and subtracts 1, so "A" gives 0 and "AB" gives (1*26+2)-1
// = 27.
int columnIndex(const QString& letters)
{
    int index = 0;
    for (const QChar letter : letters)
        index = index * 26 + (letter.unicode() - 'A' + 1);
    return index - 1;
}

// Each plan line is tab-separated as sheet number, range and path. For example, "1\tB3:C4\tp"
// becomes sheet 0, rows 2..3, columns 1..2, file p.
QList<PlannedPiece> plan(const QStringList& options, const QString& folder, const QString& source)
{
    const CommandLineRun run =
        runSplitProgram(QStringList{"--plan", "-o", folder} + options + QStringList{source});
    QList<PlannedPiece> pieces;
    static const QRegularExpression cell(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    for (const QString& line : run.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        // A one-cell range has no colon, so first() and last() are the same corner.
        const QStringList corners = fields[1].split(':');
        const auto first = cell.match(corners.first());
        const auto last = cell.match(corners.last());
        pieces << PlannedPiece{fields[0].toInt() - 1,          first.captured(2).toInt() - 1,
                               columnIndex(first.captured(1)), last.captured(2).toInt() - 1,
                               columnIndex(last.captured(1)),  fields[2]};
    }
    return pieces;
}

// Cells past the end of a stored row or grid read as empty, so trailing blanks compare equal to
// cells that are absent.
QString textAt(const SheetContent& sheet, int row, int column)
{
    return row < sheet.texts.size() && column < sheet.texts[row].size() ? sheet.texts[row][column]
                                                                        : QString();
}

QString formulaAt(const SheetContent& sheet, int row, int column)
{
    return row < sheet.formulas.size() && column < sheet.formulas[row].size() ? sheet.formulas[row][column]
                                                                              : QString();
}

} // namespace

// What the pieces of documents with formulas and fetching cells hold, split for real through the
// command line's fast path and the window's call sequence.
class TestPieceValues : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the fixture written once in initTestCase and read by every data row.
    QString m_formulas;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // contentXml needs unzip on the path.
        QVERIFY(QFileInfo::exists("/usr/bin/unzip") || !QStandardPaths::findExecutable("unzip").isEmpty());
        m_formulas = m_dir.filePath("formulas.ods");
        const QString linked = m_dir.filePath("linked.ods");
        // The file that L1 links to, so that pieces can be checked for keeping no link to it.
        writeSpreadsheet(testOffice(), linked, {{"Far", {{"A1", "far away"}}}});
        // Column A holds 10..60. C is a running sum, e.g. C3 = C2+A3 = 30+30 = 60. D and H read
        // the Other sheet, and E and F use absolute references to A1 and to the date in J1.
        QList<FixtureCell> data{{"J1", "=DATE(2024;1;1)"}};
        for (int n = 1; n <= 6; ++n) {
            const QString row = QString::number(n);
            data << FixtureCell{"A" + row, QString::number(n * 10)}
                 << FixtureCell{"B" + row, QString("=A%1*2").arg(n)}
                 << FixtureCell{"C" + row, n == 1 ? QString("=A1") : QString("=C%1+A%2").arg(n - 1).arg(n)}
                 << FixtureCell{"D" + row, QString("=Other.B1*A%1").arg(n)}
                 << FixtureCell{"E" + row, QString("=$A$1+A%1").arg(n)}
                 << FixtureCell{"F" + row, QString("=$J$1+A%1").arg(n)}
                 << FixtureCell{"G" + row, QString("=IF(A%1>30;\"big\";\"small\")").arg(n)}
                 << FixtureCell{"H" + row, QString("=A%1/Other.D1").arg(n)};
        }
        // Cells that reach across the sheet or are volatile: a whole-column SUM, TODAY, two array
        // formulas, an external link, a sheet-qualified self-reference, INDIRECT, OFFSET and ROW.
        data << FixtureCell{"I1", "=SUM(A1:A6)"} << FixtureCell{"I2", "=TODAY()"}
             << FixtureCell{"K1:K3", "{=A1:A3*2}"} << FixtureCell{"K5:K6", "{=A5:A6+1}"}
             << FixtureCell{"L1", "='" + fileUrlFromPath(linked) + "'#$Far.A1"}
             << FixtureCell{"L2", "=$Data.A2"} << FixtureCell{"L3", "=INDIRECT(\"A3\")"}
             << FixtureCell{"L4", "=OFFSET(A4;1;0)"} << FixtureCell{"L5", "=ROW()"};
        // Other.B1 = 3 feeds column D, and Other.D1 = 0 makes column H divide by zero.
        writeSpreadsheet(testOffice(), m_formulas,
                         {{"Data", data}, {"Other", {{"A1", "note"}, {"B1", "3"}, {"D1", "0"}}}});
    }

    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // Every cell of every piece shows what the source shows; formulas whose references stay in
    // their piece stay formulas; no piece keeps anything of another sheet or file.
    void formulasKeepTheirValues_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("windowSequence");
        // "piece cell formula": the piece's cell holds that formula; "piece cell -": a value.
        QTest::addColumn<QStringList>("kept");
        // The key is the piece's four-digit number. With rows-2, piece 0002 holds rows 3-4, so B3
        // = A3*2 stays in the piece and becomes =A1*2. C3 = C2+A3 reaches row 2, which lies
        // outside, so it must be a value.
        const QStringList rows{
            "0001 B1 =A1*2", "0001 C2 =C1+A2",   "0001 E2 =$A$1+A2",   "0002 B1 =A1*2",
            "0002 C1 -",     "0002 E1 -",        "0002 D1 -",          "0002 G2 =IF(A2>30;\"big\";\"small\")",
            "0001 I1 -",     "0001 F1 =$J$1+A1", "0002 F1 -",          "0001 I2 -",
            "0001 K1 -",     "0002 K1 -",        "0003 K1 {=A1:A2+1}", "0003 K2 {=A1:A2+1}",
            "0001 L1 -",     "0001 L2 -",        "0002 L1 -"};
        // Each mode runs once through the fast path and once with --visible-like.
        for (const bool window : {false, true}) {
            const QString path = window ? " (window's sequence)" : " (fast path)";
            QTest::addRow("rows by 2%s", qPrintable(path))
                << m_formulas << QStringList{"--mode", "rows-2"} << window << rows;
            QTest::addRow("columns by 2%s", qPrintable(path))
                << m_formulas << QStringList{"--mode", "columns-x", "--x", "2"} << window
                << QStringList{"0001 B1 =A1*2", "0002 B1 -", "0003 A1 -", "0003 A2 -"};
            QTest::addRow("blocks 2x2%s", qPrintable(path))
                << m_formulas << QStringList{"--mode", "blocks-2x2"} << window
                << QStringList{"0001 B2 =A2*2", "0002 B1 =A1*2", "0002 A1 30", "0004 A1 -", "0006 A2 -"};
        }
        // The shipped sample, in the window's default mode.
        QTest::addRow("sample, columns by 3 (window's sequence)")
            << QStringLiteral(SLABWRIGHT_SAMPLES_FOLDER "/sales.ods") << QStringList{"--mode", "columns-3"}
            << true << QStringList{"0001 A2 January", "0002 A2 -"};
        // No formula expectations: only the cell texts and the foreign-reference checks apply.
        QTest::addRow("each cell (fast path)")
            << m_formulas << QStringList{"--mode", "cells"} << false << QStringList{};
    }
    void formulasKeepTheirValues()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, options);
        QFETCH(bool, windowSequence);
        QFETCH(QStringList, kept);
        QTemporaryDir out;
        const QList<PlannedPiece> pieces = plan(options, out.path(), source);
        QVERIFY(!pieces.isEmpty());
        const CommandLineRun run =
            runSplitProgram(options + (windowSequence ? QStringList{"--visible-like"} : QStringList{}) +
                            QStringList{"-o", out.path(), source});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        // The source as the office displays it is the reference every piece is compared to.
        const auto shown = readSpreadsheet(testOffice(), source);
        if (source == m_formulas) {
            QCOMPARE(shown.size(), 2);
            // Dates, shown in the format taken over from J1 and from TODAY().
            static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
            // Row 2, column 5 is F3 = $J$1+A3, and row 1, column 8 is I2 = TODAY(). Both must show
            // as dates, not bare serial numbers.
            QVERIFY2(!number.match(textAt(shown[0], 2, 5)).hasMatch(), qPrintable(textAt(shown[0], 2, 5)));
            QVERIFY2(!number.match(textAt(shown[0], 1, 8)).hasMatch(), qPrintable(textAt(shown[0], 1, 8)));
            // H1 = 10/Other.D1 = 10/0.
            QCOMPARE(textAt(shown[0], 0, 7), QString("#DIV/0!"));
        }
        QMap<QString, SheetContent> stored;
        for (const PlannedPiece& piece : pieces) {
            const auto content = readSpreadsheet(testOffice(), piece.path);
            QCOMPARE(content.size(), 1);
            // "formulas-0003" is keyed as "0003", the form the kept strings use.
            stored[QFileInfo(piece.path).completeBaseName().right(4)] = content[0];
            // Source coordinates are shifted by the piece's first row and column. For example,
            // with firstRow 2, source row 3 is piece row 1.
            for (int r = piece.firstRow; r <= piece.lastRow; ++r)
                for (int c = piece.firstColumn; c <= piece.lastColumn; ++c)
                    QVERIFY2(
                        textAt(content[0], r - piece.firstRow, c - piece.firstColumn) ==
                            textAt(shown[piece.sheet], r, c),
                        qPrintable(QString("%1: source row %2 column %3 shows \"%4\", the piece \"%5\"")
                                       .arg(piece.path)
                                       .arg(r + 1)
                                       .arg(c + 1)
                                       .arg(textAt(shown[piece.sheet], r, c),
                                            textAt(content[0], r - piece.firstRow, c - piece.firstColumn))));
            const QByteArray xml = contentXml(piece.path);
            QVERIFY(!xml.isEmpty());
            // The other sheet's name, file URLs, and the ODF elements that hold linked data.
            for (const char* foreign : {"Other", "file:", "table:table-source", "xlink:href"})
                QVERIFY2(!xml.contains(foreign), qPrintable(piece.path + " holds " + foreign));
        }
        static const QRegularExpression cell(QStringLiteral("^([A-Z]+)([0-9]+)$"));
        for (const QString& expectation : kept) {
            const QStringList parts = expectation.split(' ');
            QVERIFY2(stored.contains(parts[0]), qPrintable(expectation));
            const auto at = cell.match(parts[1]);
            const QString formula =
                formulaAt(stored[parts[0]], at.captured(2).toInt() - 1, columnIndex(at.captured(1)));
            // "-" demands that the piece cell does not start with '='. Otherwise the rest of the
            // string, rejoined with spaces, must match the stored formula exactly.
            if (parts[2] == "-")
                QVERIFY2(!formula.startsWith('='), qPrintable(expectation + " holds " + formula));
            else
                QCOMPARE(formula, parts.mid(2).join(' '));
        }
    }

    // Cells that fetch from the network, also with text from another sheet in the address,
    // fetch nothing while the document is split, in either path.
    void splittingFetchesNothing_data()
    {
        QTest::addColumn<bool>("windowSequence");
        QTest::newRow("fast path") << false;
        QTest::newRow("window's sequence") << true;
    }
    void splittingFetchesNothing()
    {
        QFETCH(bool, windowSequence);
        // A port above zero shows that the listener is bound.
        LoopbackListener listener;
        QVERIFY(listener.port() > 0);
        const QString base = QString("http://127.0.0.1:%1/").arg(listener.port());
        const QString source = m_dir.filePath("fetching.ods");
        // A3 builds its URL from Secret.A1, so a fetch would carry another sheet's text.
        writeSpreadsheet(testOffice(), source,
                         {{"Fetch",
                           {{"A1", "=WEBSERVICE(\"" + base + "a\")"},
                            {"A2", "=FILTERXML(WEBSERVICE(\"" + base + "b\");\"//x\")"},
                            {"A3", "=WEBSERVICE(\"" + base + "?q=\"&Secret.A1)"},
                            {"B1", "plain"}}},
                          {"Secret", {{"A1", "hunter2"}}}});
        // Whatever reached the listener while the fixture was written does not count.
        listener.takeConnections();

        QTemporaryDir out;
        // The three rows of Fetch and the one row of Secret make four one-row pieces.
        const CommandLineRun run =
            runSplitProgram(QStringList{"--mode", "rows-1", "-o", out.path(), source} +
                            (windowSequence ? QStringList{"--visible-like"} : QStringList{}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 4);
        // Gives connections that arrive late time to reach the listener before they are counted.
        QTest::qWait(300);
        QCOMPARE(listener.takeConnections(), 0);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPieceValues)
#include "TestPieceValues.moc"
