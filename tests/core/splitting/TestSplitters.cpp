/*
 * Runs the splitters against a RecordingOffice that records every call and store into a
 * FakeOfficeState. The tests then check the recorded calls, the ranges selected, the pieces stored
 * under each path and the reports a TestObserver received. Small helpers build sheets from shape
 * strings, pick one of three fixed-size splitters, or run splitFile for one FileShare while
 * collecting a SplitOutcome. The slots cover the walks of each split kind, per-sheet settling of
 * formulas and readying of sheets, and single failing steps with their statement numbers. They
 * also cover refused stores, lost or stuck offices, and several offices sharing one file.
 */
#include "RecordingOffice.h"
#include "TestObserver.h"
#include "base/ErrorTrap.h"
#include "job/MissingPieces.h"
#include "splitting/Splitters.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace slabwright;
using namespace slabwright::testing;

namespace {

// "R,C" or "R,C,A1 text": a sheet's measured end row and column, and the text of A1.
FakeSheet sheet(const QString& shape)
{
    // Ends are zero-based as measured, so "9,2" is ten rows by three columns; texts are keyed by
    // column, then row.
    const QStringList parts = shape.split(',');
    FakeSheet s{parts[0].toInt(), parts[1].toInt(), {}};
    // With a third part, only A1 gets text. Otherwise any shape with size marks its last cell
    // "corner", while "0,0" gets no text at all, which the walks treat as an empty sheet.
    if (parts.size() > 2)
        s.texts[{0, 0}] = parts[2];
    else if (s.endRow > 0 || s.endColumn > 0)
        s.texts[{s.endColumn, s.endRow}] = QStringLiteral("corner");
    return s;
}

// Picks one of the three fixed-size splitters; the data rows store it as int and the slots cast it
// back.
enum Splitter
{
    Rows,
    Columns,
    Blocks
};

// a is the band height for Rows, the band width for Columns and the block height for Blocks, with
// b the block width. The tests expect 0 where nothing is reported and 1 where one report is given.
int split(Splitter splitter, TestObserver& observer, FakeOfficeState& state, const QString& path, int a,
          int b = 0, bool planOnly = false)
{
    // Every office the splitter opens, the first and any replacement, records into the same state
    // through the factory, so their calls and stores land in one place.
    const SplitEnvironment environment{observer, RecordingOffice::factory(state), {}, planOnly};
    switch (splitter) {
    case Rows:
        return splitFileByRow(environment, path, a);
    case Columns:
        return splitFileByColumn(environment, path, a);
    case Blocks:
        return splitFileByEveryXRowYCol(environment, path, a, b);
    }
    return 0;
}

// The trailing space lets the statement text of a report follow the procedure directly.
QString location(const char* procedure)
{
    return QStringLiteral("in Kerfmill2021/08/31.Calc.%1 ").arg(procedure);
}

// Splits one file of the fake office as share (all of it by default), telling outcome where the
// call ended.
int splitShare(SplitObserver& observer, FakeOfficeState& state, const QString& path,
               const SplitSettings& settings, FileShare share, SplitOutcome* outcome)
{
    // Fields follow SplitEnvironment's order: observer, office factory, an empty third field, no
    // plan, a null fifth field, ODS pieces, the share and the outcome. A default FileShare takes
    // the whole file.
    return splitFile(
        {observer, RecordingOffice::factory(state), {}, false, nullptr, PieceFormat::Ods, share, outcome},
        path, settings);
}

} // namespace

// Lets SplitSettings serve as a QTest column type in failedStepReportsItsStatement_data.
Q_DECLARE_METATYPE(SplitSettings)

class TestSplitters : public QObject
{
    Q_OBJECT

private slots:
    // "9,2" is ten rows by three columns, cut in bands of 3, so the fourth band runs past row 10
    // to A10:C12 rather than shrinking. The second sheet "1,1" is one band A1:B3, numbered 5 as
    // numbering runs on across sheets. nextPieces hears 2 to 6, one per stored piece, and the file
    // uses one connection.
    void rowsFollowTheWorkedExample()
    {
        FakeOfficeState state;
        state.sources["/data/sales.ods"] = {sheet("9,2"), sheet("1,1")};
        TestObserver context;
        QCOMPARE(split(Rows, context, state, "/data/sales.ods", 3), 0);

        QCOMPARE(state.selectedRanges(), (QStringList{"A1:C3", "A4:C6", "A7:C9", "A10:C12", "A1:B3"}));
        QCOMPARE(state.stored.value("/out/sales-0001.ods"), QString("A1:C3"));
        QCOMPARE(state.stored.value("/out/sales-0004.ods"), QString("A10:C12"));
        QCOMPARE(state.stored.value("/out/sales-0005.ods"), QString("A1:B3"));
        QCOMPARE(state.stored.size(), 5);
        QCOMPARE(context.nextPieces, (QList<qint64>{2, 3, 4, 5, 6}));
        QCOMPARE(state.connections, 1);
    }

    // The office calls of a whole file, in order, for one band.
    void callOrder()
    {
        FakeOfficeState state;
        state.sources["/d/a.ods"] = {sheet("1,1")};
        TestObserver context;
        split(Rows, context, state, "/d/a.ods", 3);
        // "freeze 0 3x2" and "prepareSheet 0 to 1,1 by 3x2" carry the sheet index, its measured
        // end row and column, and a band of 3 rows by the 2 used columns. The source is document
        // #0 and the piece #1; the piece is saved before it is closed, and the source is closed
        // last.
        QCOMPARE(state.calls, (QStringList{"startServiceManager",
                                           "createDesktop",
                                           "load /d/a.ods",
                                           "createDispatcher",
                                           "controller #0",
                                           "frame #0",
                                           "sheetCount #0",
                                           "sheetAt #0 0",
                                           "endRow",
                                           "endColumn",
                                           "freeze 0 3x2",
                                           "prepareSheet 0 to 1,1 by 3x2",
                                           "new #1",
                                           "frame #1",
                                           "range A1:B3",
                                           "select A1:B3",
                                           "copy #0",
                                           "paste #1",
                                           "save #1 /out/a-0001.ods",
                                           "close #1 true",
                                           "close #0 false"}));
    }

    // An empty ranges list marks the three-letter row, whose 704 pieces are checked by count and
    // by their ends instead.
    void walks_data()
    {
        QTest::addColumn<int>("splitter");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QStringList>("ranges");
        // "3,4" is four rows by five columns, so bands of 2 columns give A:B, C:D and E:F, the
        // last one passing column E. "9,0" is a single column, widened to A1:B10.
        QTest::newRow("columns by 2") << int(Columns) << QList<int>{2} << QStringList{"3,4", "9,0"}
                                      << QStringList{"A1:B4", "C1:D4", "E1:F4", "A1:B10"};
        QTest::newRow("columns by 1") << int(Columns) << QList<int>{1} << QStringList{"9,2"}
                                      << QStringList{"A1:A10", "B1:B10", "C1:C10"};
        QTest::newRow("rows by 1") << int(Rows) << QList<int>{1} << QStringList{"2,2"}
                                   << QStringList{"A1:C1", "A2:C2", "A3:C3"};
        // Blocks walk down a column strip before moving right: A1:B2, A3:B4, A5:B6, then the C:D
        // strip. Five rows and five columns each need three blocks, nine in all.
        QTest::newRow("blocks 2x2") << int(Blocks) << QList<int>{2, 2} << QStringList{"4,4"}
                                    << QStringList{"A1:B2", "A3:B4", "A5:B6", "C1:D2", "C3:D4",
                                                   "C5:D6", "E1:F2", "E3:F4", "E5:F6"};
        QTest::newRow("blocks 1x2") << int(Blocks) << QList<int>{1, 2} << QStringList{"2,2"}
                                    << QStringList{"A1:B1", "A2:B2", "A3:B3", "C1:D1", "C2:D2", "C3:D3"};
        // For A1 alone, rows by 3 gives A1:A3 and columns by 3 gives A1:C1, while a 2x2 block
        // covers A1:B1, one row high.
        QTest::newRow("one cell, rows by 3")
            << int(Rows) << QList<int>{3} << QStringList{"0,0,x"} << QStringList{"A1:A3"};
        QTest::newRow("one cell, columns by 3")
            << int(Columns) << QList<int>{3} << QStringList{"0,0,x"} << QStringList{"A1:C1"};
        QTest::newRow("one cell, blocks 2x2")
            << int(Blocks) << QList<int>{2, 2} << QStringList{"0,0,x"} << QStringList{"A1:B1"};
        // "0,1" is one row by two columns with text in B1, not A1 alone, so it takes the ordinary
        // band A1:B3.
        QTest::newRow("one row, rows by 3")
            << int(Rows) << QList<int>{3} << QStringList{"0,1"} << QStringList{"A1:B3"};
        QTest::newRow("one column, columns by 3")
            << int(Columns) << QList<int>{3} << QStringList{"2,0"} << QStringList{"A1:C3"};
        // Sizes past the used area are not cut down to it: a 50 by 40 block on a five-by-five
        // sheet is the single range A1:AN50.
        QTest::newRow("sizes past the used area")
            << int(Blocks) << QList<int>{50, 40} << QStringList{"4,4"} << QStringList{"A1:AN50"};
        // The "0,0" sheets have no text, so they give no piece and take no number, and the "1,0"
        // sheet's one band is piece 1.
        QTest::newRow("empty sheets give nothing")
            << int(Rows) << QList<int>{2} << QStringList{"0,0", "1,0", "0,0"} << QStringList{"A1:A2"};
        // Bands and blocks larger than the sheet stop at its last row 1048576 and last column XFD.
        QTest::newRow("bands clamped to the sheet")
            << int(Rows) << QList<int>{2000000000} << QStringList{"4,1"} << QStringList{"A1:B1048576"};
        QTest::newRow("blocks clamped to the sheet") << int(Blocks) << QList<int>{2147483647, 2147483647}
                                                     << QStringList{"4,1"} << QStringList{"A1:XFD1048576"};
        // "0,703" is one row of 704 columns; by 1 column, piece 703 is column AAA and piece 704 is
        // AAB.
        QTest::newRow("three-letter columns")
            << int(Columns) << QList<int>{1} << QStringList{"0,703"} << QStringList{};
    }
    void walks()
    {
        QFETCH(int, splitter);
        QFETCH(QList<int>, sizes);
        QFETCH(QStringList, sheets);
        QFETCH(QStringList, ranges);
        FakeOfficeState state;
        for (const QString& shape : sheets)
            state.sources["/d/s.ods"] << sheet(shape);
        TestObserver context;
        // sizes.value(1) gives 0 when only one size is listed, the unused b of split.
        QCOMPARE(split(Splitter(splitter), context, state, "/d/s.ods", sizes[0], sizes.value(1)), 0);
        const QStringList selected = state.selectedRanges();
        if (ranges.isEmpty()) {
            QCOMPARE(selected.size(), 704);
            QCOMPARE(selected.at(702), QString("AAA1:AAA1"));
            QCOMPARE(selected.last(), QString("AAB1:AAB1"));
        } else {
            QCOMPARE(selected, ranges);
        }
        // Numbering runs on across sheets without gaps.
        QCOMPARE(state.stored.size(), selected.size());
        // Piece n holds the nth range selected, so numbers follow selection order with no gap or
        // repeat.
        for (int n = 1; n <= selected.size(); ++n)
            QCOMPARE(state.stored.value(QString("/out/s-%1.ods").arg(n, 4, 10, QChar('0'))), selected[n - 1]);
    }

    // Before a sheet's first piece its formulas are settled for the sheet's own cut, once; a
    // plan copies nothing and settles nothing; a sheet whose formulas cannot be settled gives no
    // pieces, as they would show other values than the source.
    void formulasAreSettledPerSheet_data()
    {
        QTest::addColumn<int>("splitter");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<bool>("planOnly");
        QTest::addColumn<QStringList>("freezes");
        // The empty middle sheet is not frozen, and the third sheet is frozen as index 2. A freeze
        // carries band rows by used columns: 2 by 5 on "3,4", and 2 by 2 on "1,1".
        QTest::newRow("rows by 2") << int(Rows) << QList<int>{2} << QStringList{"3,4", "0,0", "1,1"} << false
                                   << QStringList{"freeze 0 2x5", "freeze 2 2x2"};
        // For columns, the rows come first: "4x2" is all four rows by a band of 2 columns.
        QTest::newRow("columns by 2")
            << int(Columns) << QList<int>{2} << QStringList{"3,4"} << false << QStringList{"freeze 0 4x2"};
        QTest::newRow("blocks 2x3") << int(Blocks) << QList<int>{2, 3} << QStringList{"3,4"} << false
                                    << QStringList{"freeze 0 2x3"};
        // A1 alone in 2x2 blocks is frozen one row high, matching its A1:B1 range.
        QTest::newRow("blocks, A1 alone") << int(Blocks) << QList<int>{2, 2} << QStringList{"0,0,x"} << false
                                          << QStringList{"freeze 0 1x2"};
        // A plan stores nothing, so nothing is frozen.
        QTest::newRow("plan") << int(Rows) << QList<int>{2} << QStringList{"3,4"} << true << QStringList{};
    }
    void formulasAreSettledPerSheet()
    {
        QFETCH(int, splitter);
        QFETCH(QList<int>, sizes);
        QFETCH(QStringList, sheets);
        QFETCH(bool, planOnly);
        QFETCH(QStringList, freezes);
        FakeOfficeState state;
        for (const QString& shape : sheets)
            state.sources["/d/s.ods"] << sheet(shape);
        TestObserver context;
        QCOMPARE(split(Splitter(splitter), context, state, "/d/s.ods", sizes[0], sizes.value(1), planOnly),
                 0);
        // The regular expression keeps only calls that start with "freeze ".
        QCOMPARE(state.calls.filter(QRegularExpression("^freeze ")), freezes);
        // Right before the sheet is readied for its first piece: nothing has changed it yet.
        for (const QString& freeze : freezes) {
            QVERIFY(state.calls.value(state.calls.indexOf(freeze) + 1).startsWith("prepareSheet "));
            QVERIFY(state.calls.value(state.calls.indexOf(freeze) + 2).startsWith("new #"));
        }
    }

    // Each "1,1" sheet is one band of 2 rows. Freezing sheet 0 fails, so it is reported under the
    // SplitFileByRow statement and skipped, leaving piece number 1 unused.
    void unsettledFormulasSkipTheSheet()
    {
        FakeOfficeState state;
        state.sources["/d/s.ods"] = {sheet("1,1"), sheet("1,1")};
        state.failingFreezes << 0;
        TestObserver context;
        QCOMPARE(split(Rows, context, state, "/d/s.ods", 2), 1);
        QVERIFY(context.messages().first().contains(location("SplitFileByRow") + "at line 152"));
        // The second sheet's piece keeps the number it has in a run where nothing fails.
        QCOMPARE(state.stored, (QMap<QString, QString>{{"/out/s-0002.ods", "A1:B2"}}));
        // The skipped sheet is never selected, so only the second sheet's range is selected.
        QCOMPARE(state.calls.filter("select ").size(), 1);
    }

    // The sheets are people with three filled cells, an empty default sheet, one whose only text
    // is in C3, and one whose A1 holds blanks. Pieces follow row order, Name and Age in row 1
    // before Ann in row 2. A text of blanks still makes a piece, and the empty sheet makes none
    // although its filled cells are still read.
    void eachCell()
    {
        FakeOfficeState state;
        FakeSheet people{1, 1, {}};
        people.texts[{0, 0}] = "Name";
        people.texts[{1, 0}] = "Age";
        people.texts[{0, 1}] = "Ann";
        FakeSheet lone{2, 2, {}};
        lone.texts[{2, 2}] = "x";
        FakeSheet blanks{0, 0, {}};
        blanks.texts[{0, 0}] = "  ";
        state.sources["/d/people.ods"] = {people, FakeSheet{}, lone, blanks};
        TestObserver context;
        QCOMPARE(splitFileByEachCell({context, RecordingOffice::factory(state)}, "/d/people.ods"), 0);
        QCOMPARE(state.stored, (QMap<QString, QString>{{"/out/people-0001.ods", "Name"},
                                                       {"/out/people-0002.ods", "Age"},
                                                       {"/out/people-0003.ods", "Ann"},
                                                       {"/out/people-0004.ods", "x"},
                                                       {"/out/people-0005.ods", "  "}}));
        // The first piece is followed by word that piece 2 comes next.
        QCOMPARE(context.nextPieces.first(), qint64(2));
        // Each piece is written from the cell text, so the source is never copied.
        QVERIFY(!state.calls.contains("copy #0"));
        // One read per sheet of the cells that hold something, never one call per cell of the area.
        QCOMPARE(state.calls.filter(QRegularExpression("^filledCells")),
                 (QStringList{"filledCells to 1,1", "filledCells to 0,0", "filledCells to 2,2",
                              "filledCells to 0,0"}));
        // What the cells show comes with them: no call per cell.
        QCOMPARE(state.calls.filter(QRegularExpression("^cellText")), QStringList());
        // The each-cell mode copies nothing, so no sheet needs readying for a copy.
        QVERIFY(state.calls.filter(QRegularExpression("^prepareSheet")).isEmpty());
    }

    // Each sheet with something to copy is readied once, before its first copy, for the grid
    // its pieces are cut along.
    void preparation_data()
    {
        QTest::addColumn<int>("splitter");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QStringList>("grids");
        // Grids read as sheet index, end row and column, then band rows by columns: "9,2" gets 2
        // rows over 3 columns. The empty sheet 1 is not readied, and A1 alone on sheet 2 gets a 2
        // by 1 grid.
        QTest::newRow("rows by 2") << int(Rows) << QList<int>{2} << QStringList{"9,2", "0,0", "0,0,x"}
                                   << QStringList{"0 to 9,2 by 2x3", "2 to 0,0 by 2x1"};
        QTest::newRow("columns by 3")
            << int(Columns) << QList<int>{3} << QStringList{"4,6"} << QStringList{"0 to 4,6 by 5x3"};
        // Blocks ready the block size itself, and A1 alone shrinks the block to one row: "1 to 0,0
        // by 1x3".
        QTest::newRow("blocks 2x3") << int(Blocks) << QList<int>{2, 3} << QStringList{"4,6", "0,0,x"}
                                    << QStringList{"0 to 4,6 by 2x3", "1 to 0,0 by 1x3"};
    }
    void preparation()
    {
        QFETCH(int, splitter);
        QFETCH(QList<int>, sizes);
        QFETCH(QStringList, sheets);
        QFETCH(QStringList, grids);
        FakeOfficeState state;
        for (const QString& shape : sheets)
            state.sources["/d/s.ods"] << sheet(shape);
        TestObserver context;
        QCOMPARE(split(Splitter(splitter), context, state, "/d/s.ods", sizes[0], sizes.value(1)), 0);
        QStringList prepared;
        for (const QString& call : state.calls.filter(QRegularExpression("^prepareSheet")))
            prepared << call.mid(QString("prepareSheet ").size());
        QCOMPARE(prepared, grids);
        // Before the sheet's first copy, after its measuring and the settling of its formulas.
        const qsizetype first = state.calls.indexOf(QRegularExpression("prepareSheet .*"));
        QVERIFY(state.calls.at(first - 1).startsWith("freeze "));
        QCOMPARE(state.calls.at(first - 2), QString("endColumn"));
        QVERIFY(state.calls.at(first + 1).startsWith("new #"));
    }

    // A sheet that cannot be readied would give wrong pieces: it is reported and gives none, and
    // the next sheet's pieces keep the numbers they would have had.
    void unpreparedSheetIsReportedAndSkipped()
    {
        // Blocks are 2 rows by 1 column. Sheet 1 (3 rows, 2 columns) gives pieces 1 to 4, and
        // sheet 2 (5 rows, 2 columns) would give 5 to 10. So sheet 3's two pieces are 11 and 12,
        // piece 11 being its first column A1:A2.
        FakeOfficeState state;
        state.sources["/d/sales.ods"] = {sheet("2,1"), sheet("4,1"), sheet("1,1")};
        state.unpreparableSheets << 1;
        TestObserver context;
        QCOMPARE(split(Blocks, context, state, "/d/sales.ods", 2, 1), 1);
        QCOMPARE(context.messages().size(), 1);
        QVERIFY(context.messages().first().contains("The sheet could not be prepared."));
        QVERIFY(context.messages().first().contains(location("SplitFileByEveryXRowYCol") + "at line 128"));
        // Sheet 1: 2 × 2 blocks, sheet 2 (3 × 2 blocks) left out, sheet 3: 1 × 2 blocks.
        QCOMPARE(state.stored.keys(),
                 (QStringList{"/out/sales-0001.ods", "/out/sales-0002.ods", "/out/sales-0003.ods",
                              "/out/sales-0004.ods", "/out/sales-0011.ods", "/out/sales-0012.ods"}));
        QCOMPARE(state.stored.value("/out/sales-0011.ods"), QString("A1:A2"));
    }

    void unreadableSourceIsReportedOnce()
    {
        // No source is registered for this path, so the load fails. The report must equal
        // ErrorTrap::reportText for the message, procedure and statement, and no call follows the
        // failed load, not even a close.
        FakeOfficeState state;
        TestObserver context;
        QCOMPARE(split(Blocks, context, state, "/d/missing.ods", 2, 2), 1);
        QCOMPARE(context.messages().size(), 1);
        QCOMPARE(context.messages().first(),
                 ErrorTrap::reportText("The file \"/d/missing.ods\" does not exist.",
                                       location("SplitFileByEveryXRowYCol"), 104));
        QCOMPARE(state.calls.last(), QString("load /d/missing.ods"));
    }

    void failedRangeStoresNoPiece()
    {
        FakeOfficeState state;
        state.sources["/d/sales.ods"] = {sheet("9,2")};
        // A4:C6 is the second band, so piece 2 fails alone and pieces 3 and 4 keep their numbers.
        state.failingRanges << "A4:C6";
        TestObserver context;
        QCOMPARE(split(Rows, context, state, "/d/sales.ods", 3), 1);
        QVERIFY(context.messages().first().contains(location("SplitFileByRow") + "at line 152"));
        QCOMPARE(state.stored, (QMap<QString, QString>{{"/out/sales-0001.ods", "A1:C3"},
                                                       {"/out/sales-0003.ods", "A7:C9"},
                                                       {"/out/sales-0004.ods", "A10:C12"}}));
        // The piece document that could not be filled is still closed.
        QCOMPARE(state.calls.filter("new #").size(),
                 state.calls.filter(QRegularExpression("^close #\\d+ true")).size());
    }

    // A store that fails while the output folder is being removed is the first of the pieces the
    // folder cost: the file is reported once, from that piece on.
    void storeFailingAsTheFolderGoesIsReportedWithIt()
    {
        // Held in a unique_ptr so the callback can delete the folder mid-run. "4,0" cut by one row
        // makes five pieces, and piece 2's store is refused while the folder still exists.
        auto dir = std::make_unique<QTemporaryDir>();
        const QString folder = dir->path();
        FakeOfficeState state;
        state.sources["/d/sales.ods"] = {sheet("4,0")};
        state.refusedSaves << folder + "/sales-0002.ods";
        struct Removing : TestObserver
        {
            int stores = 0;
            std::function<void()> third;
            // The folder is read once per piece (see outputFolderIsReadForEveryPiece), so the
            // third read belongs to piece 3. From then on every save is refused and the folder is
            // gone.
            QString outputFolder() override
            {
                if (++stores == 3)
                    third();
                return TestObserver::outputFolder();
            }
        } context;
        context.folder = folder;
        context.third = [&] {
            state.refuseAllSaves = true;
            dir.reset();
        };
        QCOMPARE(split(Rows, context, state, "/d/sales.ods", 1), 1);
        QCOMPARE(context.messages().size(), 1);
        // Piece 2's refusal is folded into the folder report, which counts the loss from number 2,
        // and only piece 1 is told stored.
        QVERIFY2(context.messages().first().startsWith(
                     QString("The output folder \"%1\" cannot be written to. Pieces of \"/d/sales.ods\" from "
                             "number 2 on were not stored.\n")
                         .arg(folder)),
                 qPrintable(context.messages().first()));
        QCOMPARE(context.storedPieces, QStringList{folder + "/sales-0001.ods"});
    }

    void refusedSaveIsReported()
    {
        // Here the folder stays, so piece 2's refusal is reported as that piece alone and piece 3
        // is still stored.
        QTemporaryDir dir;
        FakeOfficeState state;
        state.sources["/d/sales.ods"] = {sheet("2,0")};
        state.refusedSaves << dir.path() + "/sales-0002.ods";
        TestObserver context;
        context.folder = dir.path();
        QCOMPARE(split(Rows, context, state, "/d/sales.ods", 1), 1);
        QVERIFY(context.messages().first().startsWith(
            QString("The piece \"%1/sales-0002.ods\" could not be stored.\n").arg(dir.path())));
        QVERIFY(context.messages().first().contains("at line 176"));
        QCOMPARE(context.storedPieces,
                 (QStringList{dir.path() + "/sales-0001.ods", dir.path() + "/sales-0003.ods"}));
    }

    void unusableOutputFolderIsReportedOncePerFile()
    {
        FakeOfficeState state;
        state.sources["/d/sales.ods"] = {sheet("9,2"), sheet("9,2")};
        // With every save refused into a folder that does not exist, one save is tried before the
        // file is given up, and the source is still closed last. Columns by 1 on these two sheets
        // would otherwise make six pieces.
        state.refuseAllSaves = true;
        TestObserver context;
        context.folder = "/nonexistent/output";
        QCOMPARE(split(Columns, context, state, "/d/sales.ods", 1), 1);
        QVERIFY(context.messages().first().contains("cannot be written to"));
        QCOMPARE(state.calls.filter("save #").size(), 1);
        QCOMPARE(state.calls.last(), QString("close #0 false"));
    }

    void lostOfficeEndsTheFile()
    {
        FakeOfficeState state;
        state.sources["/d/sales.ods"] = {sheet("9,2")};
        state.loseConnectionAtCall = 14; // in the middle of the first piece
        TestObserver context;
        // Rows by 1 on ten rows: the connection drops within the first piece, so one report is
        // given and nothing is stored.
        QCOMPARE(split(Rows, context, state, "/d/sales.ods", 1), 1);
        QVERIFY(context.messages().first().contains("connection to the office was lost"));
        QCOMPARE(state.stored.size(), 0);
    }

    // An office that stops answering in the middle of a piece is ended; that piece is reported
    // with its file, and a new office opens the source again and readies the sheet, so the rest of
    // the file is still split.
    void stuckOfficeIsReplacedWithinTheFile_data()
    {
        QTest::addColumn<int>("splitter");
        QTest::addColumn<QString>("stuck");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QList<int>>("stored");
        // One by one on "5,0" makes six pieces. Piece documents are numbered from #1 after the
        // source's #0, so the stuck calls on #3 belong to piece 3.
        const QString piece = "Stuck: the office did not answer within 60 seconds and was ended. Piece 3 of "
                              "\"/d/s.ods\" was not made.";
        QTest::newRow("rows, paste") << int(Rows) << "paste #3" << piece << QList<int>{1, 2, 4, 5, 6};
        QTest::newRow("rows, store") << int(Rows) << "save #3 /out/s-0003.ods" << piece
                                     << QList<int>{1, 2, 4, 5, 6};
        QTest::newRow("blocks, new document")
            << int(Blocks) << "new #3" << piece << QList<int>{1, 2, 4, 5, 6};
        // Sticking while the source is being opened costs no piece, so the report names only the
        // file and all six pieces are stored after the new office reopens it.
        QTest::newRow("rows, while the source opens") << int(Rows) << "createDispatcher"
                                                      << "Stuck: the office did not answer within 60 seconds "
                                                         "and was ended while splitting \"/d/s.ods\"."
                                                      << QList<int>{1, 2, 3, 4, 5, 6};
    }
    void stuckOfficeIsReplacedWithinTheFile()
    {
        QFETCH(int, splitter);
        QFETCH(QString, stuck);
        QFETCH(QString, report);
        QFETCH(QList<int>, stored);
        FakeOfficeState state;
        state.sources["/d/s.ods"] = {sheet("5,0")};
        state.stuckCalls << stuck;
        TestObserver context;
        QCOMPARE(split(Splitter(splitter), context, state, "/d/s.ods", 1, 1), 1);
        QCOMPARE(context.messages().size(), 1);
        QVERIFY2(context.messages().first().startsWith(report + "\n"),
                 qPrintable(context.messages().first()));
        // Two connections: the first office and the one that replaced it.
        QCOMPARE(state.connections, 2);
        QStringList paths;
        for (int n : stored)
            paths << QString("/out/s-%1.ods").arg(n, 4, 10, QChar('0'));
        QCOMPARE(state.stored.keys(), paths);
        // The new office opened the source and readied the sheet before the next piece.
        const qsizetype again = state.calls.lastIndexOf("load /d/s.ods");
        QVERIFY(again > state.calls.indexOf(stuck + " (stuck)"));
        QVERIFY(state.calls.indexOf(QRegularExpression("freeze .*"), again) > again);
        QVERIFY(state.calls.indexOf(QRegularExpression("prepareSheet .*"), again) > again);
        QCOMPARE(state.calls.last(), QString("close #0 false"));
    }

    // Offices sharing a file each walk all of it and make only their own pieces: together they
    // make every piece once, under the name and number a lone office gives it, also the names
    // with clash counters.
    void sharesTogetherMakeEveryPieceOnce_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("shares");
        QTest::newRow("rows, two shares") << int(SplitKind::Rows) << 2;
        QTest::newRow("rows, three shares") << int(SplitKind::Rows) << 3;
        QTest::newRow("blocks, two shares") << int(SplitKind::Blocks) << 2;
        QTest::newRow("each cell, two shares") << int(SplitKind::EachCell) << 2;
        QTest::newRow("sheets, two shares") << int(SplitKind::Sheets) << 2;
        QTest::newRow("by value, two shares") << int(SplitKind::ByValue) << 2;
    }
    void sharesTogetherMakeEveryPieceOnce()
    {
        QFETCH(int, kind);
        QFETCH(int, shares);
        // Two sheets, so numbers and names run on across sheets; the key column clashes by case
        // and by the '/' a file name cannot hold.
        const QList<FakeSheet> sheets{{6,
                                       1,
                                       {{{0, 0}, "key"},
                                        {{0, 1}, "North"},
                                        {{0, 2}, "north"},
                                        {{0, 3}, "N/S"},
                                        {{0, 4}, "N_S"},
                                        {{0, 5}, "North"},
                                        {{0, 6}, "West"},
                                        {{1, 6}, "x"}}},
                                      {2, 2, {{{0, 0}, "key"}, {{0, 1}, "N/S"}, {{2, 2}, "y"}}}};
        // Sizes of 1 give one piece per row or per cell block. Only ByValue reads a header row, so
        // the "key" row is not taken as a value.
        SplitSettings settings;
        settings.kind = SplitKind(kind);
        settings.rows = 1;
        settings.columns = 1;
        settings.headerRows = settings.kind == SplitKind::ByValue ? 1 : 0;

        FakeOfficeState alone;
        alone.sources["/d/s.ods"] = sheets;
        TestObserver aloneSaid;
        SplitOutcome aloneEnd;
        // The lone run is the reference for every share's order, paths and contents, and its next
        // piece is one past its piece count.
        QCOMPARE(splitShare(aloneSaid, alone, "/d/s.ods", settings, {}, &aloneEnd), 0);
        QVERIFY(alone.stored.size() >= sheets.size());
        QCOMPARE(aloneEnd.nextPiece, alone.stored.size() + 1);

        QMap<QString, QString> together;
        for (int k = 0; k < shares; ++k) {
            FakeOfficeState state;
            state.sources["/d/s.ods"] = sheets;
            TestObserver said;
            SplitOutcome end;
            QCOMPARE(splitShare(said, state, "/d/s.ods", settings, FileShare{k, shares}, &end), 0);
            // Each share walks the whole file, so it ends at the same next number as the lone
            // office.
            QCOMPARE(end.nextPiece, aloneEnd.nextPiece);
            QVERIFY(!end.gaveUp);
            // Each share makes the pieces a lone office numbers k + 1, k + 1 + shares, ...
            const QStringList aloneOrder = aloneSaid.storedPieces;
            QStringList expected;
            // With two shares, share 0 makes lone pieces 1, 3, 5, … and share 1 makes 2, 4, 6, …
            for (qsizetype p = k; p < aloneOrder.size(); p += shares)
                expected << aloneOrder[p];
            QCOMPARE(said.storedPieces, expected);
            for (const QString& path : said.storedPieces) {
                // A path made by two shares fails here, naming that path.
                QVERIFY2(!together.contains(path), qPrintable(path));
                together[path] = state.stored[path];
            }
        }
        // Together the shares give exactly the lone office's paths, with the same stored range or
        // text for each.
        QCOMPARE(together, alone.stored);
    }

    // A share whose office is lost gives up the file: the run learns where it stopped, and
    // that share's pieces from there on are what the file is missing. The office is lost at each
    // call of a piece in turn, its close after the store among them: a stored piece is made.
    void lostShareTellsWhereItStopped_data()
    {
        QTest::addColumn<int>("lostAt");
        // One data row per call number from 36 to 47, each losing the office at a different call.
        for (int call = 36; call <= 47; ++call)
            QTest::newRow(qPrintable(QString("call %1").arg(call))) << call;
    }
    void lostShareTellsWhereItStopped()
    {
        QFETCH(int, lostAt);
        SplitSettings settings;
        settings.rows = 1;
        FakeOfficeState kept;
        kept.sources["/d/s.ods"] = {sheet("9,2")};
        // Copied before either run, so both shares start from the same source.
        FakeOfficeState lost = kept;
        TestObserver keptSaid;
        TestObserver lostSaid;
        QList<SplitOutcome> ends(2);
        // Share 0 of "9,2" by one row makes the odd pieces of ten and ends at 11.
        QCOMPARE(splitShare(keptSaid, kept, "/d/s.ods", settings, FileShare{0, 2}, &ends[0]), 0);
        lost.loseConnectionAtCall = lostAt; // well into the walk, after some of its pieces
        QCOMPARE(splitShare(lostSaid, lost, "/d/s.ods", settings, FileShare{1, 2}, &ends[1]), 1);
        QVERIFY(lostSaid.messages().first().contains("connection to the office was lost"));
        QVERIFY(ends[1].gaveUp);
        QVERIFY(!ends[0].gaveUp);
        QCOMPARE(ends[0].nextPiece, 11);
        QCOMPARE(ends[1].location, location("SplitFileByRow"));
        QVERIFY(ends[1].line > 0);
        // The lost share made the even pieces before ends[1].nextPiece, and none after.
        QStringList made;
        // The lost share's made pieces are the even numbers below where it stopped, such as 2 and
        // 4 for a stop at 5 or 6.
        for (qint64 p = 2; p < ends[1].nextPiece; p += 2)
            made << QString("/out/s-%1.ods").arg(p, 4, 10, QChar('0'));
        QVERIFY(!made.isEmpty());
        QCOMPARE(lostSaid.storedPieces, made);
        QList<qint64> missing;
        // Missing pieces start at the stop rounded up to even: a stop at 5 gives 6, 8, 10, and so
        // does a stop at 6.
        for (qint64 p = ends[1].nextPiece + (ends[1].nextPiece % 2); p <= 10; p += 2)
            missing << p;
        QVERIFY(!missing.isEmpty());
        // missingPiecesStatement gets both outcomes, and only the lost share's numbers appear. One
        // number reads "Piece … was", several read "Pieces … were".
        QCOMPARE(missingPiecesStatement("/d/s.ods", ends),
                 QString("%1 %2 of \"/d/s.ods\" %3 not made.")
                     .arg(missing.size() == 1 ? "Piece" : "Pieces", pieceNumbersText(missing),
                          missing.size() == 1 ? "was" : "were"));
    }

    // A share that cannot store into the output folder leaves the saying to the run, which
    // names the file and its missing pieces by number once every share is done: "from number N
    // on" would wrongly take in the other shares' pieces, and a report of each share's own would
    // count one failure twice.
    void unusableOutputFolderEndsAShare()
    {
        SplitSettings settings;
        settings.rows = 1;
        FakeOfficeState state;
        state.sources["/d/sales.ods"] = {sheet("9,2")};
        state.refuseAllSaves = true;
        TestObserver context;
        context.folder = "/nonexistent/output";
        SplitOutcome end;
        // Share 1 of 2 returns 0 and reports nothing itself. Its outcome carries the folder reason
        // and stops at piece 2, the first it would have made, after a single save.
        QCOMPARE(splitShare(context, state, "/d/sales.ods", settings, FileShare{1, 2}, &end), 0);
        QCOMPARE(context.messages(), QStringList());
        QCOMPARE(end.reason, "The output folder \"/nonexistent/output\" cannot be written to.");
        QVERIFY(end.line > 0);
        QCOMPARE(state.calls.filter("save #").size(), 1);
        QVERIFY(end.gaveUp);
        QCOMPARE(end.nextPiece, 2); // its first piece
    }

    void outputFolderIsReadForEveryPiece()
    {
        FakeOfficeState state;
        state.sources["/d/sales.ods"] = {sheet("1,0")};
        struct Switching : TestObserver
        {
            int reads = 0;
            // The second and later reads end in a separator, which the built path does not double.
            QString outputFolder() override { return ++reads == 1 ? "/first" : "/second/"; }
        } context;
        split(Rows, context, state, "/d/sales.ods", 1);
        QCOMPARE(state.stored.keys(), (QStringList{"/first/sales-0001.ods", "/second/sales-0002.ods"}));
    }

    // Every step the splitters take, failed on its own: the report names the procedure and the
    // statement number users have always seen for that step, and nothing stored is in doubt.
    void failedStepReportsItsStatement_data()
    {
        QTest::addColumn<SplitSettings>("settings");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("report");

        using S = OfficeStep;
        // Bands of 3 rows under a header row on A1:C5: a band passes the used area, and each band
        // is pasted below the header.
        const SplitSettings rows{SplitKind::Rows, 3, 0, 1, 0};
        const SplitSettings columns{SplitKind::Columns, 0, 3, 0, 1};
        const SplitSettings blocks{SplitKind::Blocks, 3, 3, 1, 1};
        // A1 alone: the walks make its piece under numbers of their own.
        const SplitSettings oneRow{SplitKind::Rows, 1};
        // A1 alone cut in blocks of 3 rows by 2 columns.
        const SplitSettings oneBlock{SplitKind::Blocks, 3, 2};
        const SplitSettings eachCell{SplitKind::EachCell};
        const SplitSettings sheets{SplitKind::Sheets};
        const SplitSettings values{SplitKind::ByValue, 0, 0, 1, 0, 0};
        // Pairs a procedure, settings and shape with the steps to fail one at a time, and the
        // statement number each failure must report.
        struct Case
        {
            const char* procedure;
            SplitSettings settings;
            const char* shape;
            std::initializer_list<std::pair<S, int>> lines;
        };
        const Case cases[] = {
            {"SplitFileByRow",
             rows,
             "4,2",
             {{S::ServiceManager, 110}, {S::Desktop, 112},     {S::Load, 114},        {S::Dispatcher, 116},
              {S::Controller, 118},     {S::SourceFrame, 120}, {S::SheetCount, 122},  {S::SheetAt, 130},
              {S::EndRow, 134},         {S::EndColumn, 136},   {S::Freeze, 152},      {S::Prepare, 138},
              {S::SheetLimits, 152},    {S::NewDocument, 148}, {S::PieceFrame, 150},  {S::Range, 152},
              {S::Select, 154},         {S::Copy, 156},        {S::PasteTarget, 160}, {S::Paste, 160},
              {S::Save, 176},           {S::ClosePiece, 178},  {S::CloseSource, 242}}},
            {"SplitFileByRow",
             oneRow,
             "0,0,x",
             {{S::CellText, 190},
              {S::Freeze, 204},
              {S::Prepare, 138},
              {S::NewDocument, 200},
              {S::PieceFrame, 202},
              {S::Range, 204},
              {S::Select, 206},
              {S::Copy, 208},
              {S::Paste, 212},
              {S::Save, 228},
              {S::ClosePiece, 230},
              {S::CloseSource, 242}}},
            {"SplitFileByColumn",
             columns,
             "2,4",
             {{S::Load, 114},
              {S::Controller, 118},
              {S::Freeze, 152},
              {S::Range, 152},
              {S::PasteTarget, 160},
              {S::Paste, 160},
              {S::Save, 176}}},
            {"SplitFileByEveryXRowYCol",
             blocks,
             "4,4",
             {{S::ServiceManager, 100}, {S::Desktop, 102},     {S::Load, 104},        {S::Dispatcher, 106},
              {S::Controller, 108},     {S::SourceFrame, 110}, {S::SheetCount, 112},  {S::SheetAt, 120},
              {S::EndRow, 124},         {S::EndColumn, 126},   {S::Freeze, 150},      {S::Prepare, 128},
              {S::SheetLimits, 150},    {S::NewDocument, 146}, {S::PieceFrame, 148},  {S::Range, 150},
              {S::Select, 152},         {S::Copy, 154},        {S::PasteTarget, 158}, {S::Paste, 158},
              {S::Save, 174},           {S::ClosePiece, 176},  {S::CloseSource, 244}}},
            {"SplitFileByEveryXRowYCol",
             oneBlock,
             "0,0,x",
             {{S::CellText, 192},
              {S::Freeze, 206},
              {S::SheetLimits, 206},
              {S::NewDocument, 202},
              {S::PieceFrame, 204},
              {S::Range, 206},
              {S::Select, 208},
              {S::Copy, 210},
              {S::Paste, 214},
              {S::Save, 230},
              {S::ClosePiece, 232}}},
            {"SplitFileByEachCell",
             eachCell,
             "1,1",
             {{S::ServiceManager, 100},
              {S::Desktop, 102},
              {S::Load, 104},
              {S::Dispatcher, 106},
              {S::SourceFrame, 108},
              {S::SheetCount, 110},
              {S::SheetAt, 118},
              {S::EndRow, 122},
              {S::EndColumn, 124},
              {S::FilledCells, 130},
              {S::NewDocument, 136},
              {S::PieceFrame, 138},
              {S::PieceSheet, 140},
              {S::SetCellText, 142},
              {S::Save, 158},
              {S::ClosePiece, 160},
              {S::CloseSource, 174}}},
            {"SplitFileBySheet",
             sheets,
             "2,2",
             {{S::ServiceManager, 100},
              {S::Desktop, 102},
              {S::Load, 104},
              {S::Dispatcher, 106},
              {S::Controller, 108},
              {S::SourceFrame, 110},
              {S::SheetCount, 112},
              {S::SheetAt, 116},
              {S::EndRow, 118},
              {S::EndColumn, 120},
              {S::Freeze, 134},
              {S::Prepare, 124},
              {S::SheetName, 126},
              {S::NewDocument, 130},
              {S::PieceFrame, 132},
              {S::CopySheet, 134},
              {S::Save, 138},
              {S::ClosePiece, 140},
              {S::CloseSource, 150}}},
            {"SplitFileBySheet", sheets, "0,0,x", {{S::CellText, 122}}},
            {"SplitFileByValue",
             values,
             "2,2",
             {{S::Load, 104},
              {S::Controller, 108},
              {S::SheetAt, 116},
              {S::Freeze, 134},
              {S::Prepare, 124},
              {S::ColumnTexts, 128},
              {S::NewDocument, 130},
              {S::PieceFrame, 132},
              {S::CopySheet, 134},
              {S::KeepRows, 136},
              {S::Save, 138},
              {S::ClosePiece, 140},
              {S::CloseSource, 150}}},
        };
        // One data row per case and step, named from procedure, shape and step number.
        for (const Case& c : cases)
            for (const auto& [step, line] : c.lines)
                QTest::addRow("%s %s step %d", c.procedure, c.shape, int(step))
                    << c.settings << QString(c.shape) << int(step)
                    << location(c.procedure) + QStringLiteral("at line %1").arg(line);
    }
    void failedStepReportsItsStatement()
    {
        QFETCH(SplitSettings, settings);
        QFETCH(QString, shape);
        QFETCH(int, step);
        QFETCH(QString, report);
        FakeOfficeState state;
        state.sources["/d/s.ods"] = {sheet(shape)};
        // Only this step fails. failingStepTaken shows the step was reached, so a step the shape
        // never takes cannot pass unnoticed.
        state.failingStep = OfficeStep(step);
        TestObserver context;
        // A default share and a null outcome: the whole file alone, with no outcome kept.
        splitShare(context, state, "/d/s.ods", settings, FileShare{}, nullptr);
        QVERIFY(state.failingStepTaken >= 1);
        QCOMPARE(context.messages().size(), 1);
        QVERIFY2(context.messages().first().contains(report), qPrintable(context.messages().first()));
        QVERIFY2(context.messages().first().startsWith("The office refused: "),
                 qPrintable(context.messages().first()));
    }

    // A step that fails in one piece fails that piece alone: the pieces before and after it are
    // made, and the one is reported under that step's statement number.
    void failedStepOfOnePieceLeavesTheOthers_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("stored");
        const QStringList all{"/out/s-0001.ods", "/out/s-0002.ods", "/out/s-0003.ods"};
        // "2,1" by one row makes three pieces. failingOccurrence 2 fails the step only on its
        // second use, which is piece 2.
        QTest::newRow("copy") << int(OfficeStep::Copy) << 156 << QStringList{all[0], all[2]};
        QTest::newRow("save") << int(OfficeStep::Save) << 176 << QStringList{all[0], all[2]};
        // A piece stored and then not closed is made.
        QTest::newRow("close") << int(OfficeStep::ClosePiece) << 178 << all;
    }
    void failedStepOfOnePieceLeavesTheOthers()
    {
        QFETCH(int, step);
        QFETCH(int, line);
        QFETCH(QStringList, stored);
        FakeOfficeState state;
        state.sources["/d/s.ods"] = {sheet("2,1")};
        state.failingStep = OfficeStep(step);
        state.failingOccurrence = 2;
        TestObserver context;
        QCOMPARE(split(Rows, context, state, "/d/s.ods", 1), 1);
        QCOMPARE(state.stored.keys(), stored);
        QCOMPARE(context.messages().size(), 1);
        QVERIFY2(
            context.messages().first().contains(location("SplitFileByRow") + QString("at line %1").arg(line)),
            qPrintable(context.messages().first()));
        // A failed step ends neither the file nor the office: one connection serves all three
        // pieces.
        QCOMPARE(state.connections, 1);
    }
};

QTEST_GUILESS_MAIN(TestSplitters)
#include "TestSplitters.moc"
