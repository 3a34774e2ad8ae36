/*
 * Tests FormulaReach, which judges from a formula's parsed parts whether a piece cut from its
 * sheet can still compute the formula. Some parts leave every piece whatever the cut: other
 * sheets, named sheets, names, deleted or foreign references, unknown codes, functions such as
 * NOW, RAND, ROW, OFFSET or SUBTOTAL, and add-ins outside the built-in set. Otherwise the formula
 * stays inside only when every cell it reads lands in the same piece and in the same place
 * relative to it. Helpers build parts as a parser gives them over a made-up operation table; a
 * last test checks the format sources.
 */
#include "office/FormulaReach.h"

#include <QTest>

using namespace slabwright;

namespace {

// Operation codes of a small made-up office: what matters is which names map to which code.
enum Code
{
    Push = 1,
    External,
    ArrayMember,
    Missing,
    Spaces,
    Name, // a named range: special, so never among the operations that travel
    Open,
    Close,
    Separator,
    Plus,
    Sum,
    Row,
    Column,
    Offset,
    Indirect,
    Now,
    Rand,
    Subtotal,
    Cell,
    Vlookup,
};

FormulaOperations operations()
{
    // Name gets neither a special role nor a named entry, so its code is known to neither list;
    // #EXTERNAL maps to the same code as the special external call.
    FormulaOperations::Special special;
    special.push = Push;
    special.external = External;
    special.arrayMember = ArrayMember;
    special.layout = {Missing, Spaces, -1};
    return FormulaOperations(special, {{"(", Open},
                                       {")", Close},
                                       {";", Separator},
                                       {"+", Plus},
                                       {"SUM", Sum},
                                       {"ROW", Row},
                                       {"COLUMN", Column},
                                       {"OFFSET", Offset},
                                       {"INDIRECT", Indirect},
                                       {"NOW", Now},
                                       {"RAND", Rand},
                                       {"RANDOM", Rand}, // another name of a refused operation
                                       {"SUBTOTAL", Subtotal},
                                       {"CELL", Cell},
                                       {"VLOOKUP", Vlookup},
                                       {"#EXTERNAL", External}});
}

// A corner written in A1 style ("C3", "$C$3", "C$3", "$C3"), pointing at that cell of the
// formula's sheet; relative parts are counted from where the formula is read later on.
ReferenceCorner corner(const QString& a1, int sheet = 0)
{
    // Worked example: "$C$3" skips the $, reads C as 3 and lowers it to column 2, skips the second
    // $ and reads row 3 - 1 = 2, both absolute.
    ReferenceCorner result;
    qsizetype i = 0;
    result.columnRelative = a1[i] != QLatin1Char('$');
    if (!result.columnRelative)
        ++i;
    result.column = 0;
    while (i < a1.size() && a1[i].isLetter())
        result.column = result.column * 26 + (a1[i++].unicode() - 'A' + 1);
    --result.column;
    result.rowRelative = a1[i] != QLatin1Char('$');
    if (!result.rowRelative)
        ++i;
    result.row = a1.mid(i).toInt() - 1;
    result.sheet = sheet;
    return result;
}

FormulaPart op(int code)
{
    FormulaPart part;
    part.opCode = code;
    return part;
}

FormulaPart value(FormulaPart::Data data, const QString& text = {})
{
    FormulaPart part = op(Push);
    part.data = data;
    part.text = text;
    return part;
}

FormulaPart cellAt(const QString& a1)
{
    FormulaPart part = value(FormulaPart::Data::Cell);
    part.first = corner(a1);
    return part;
}

FormulaPart rangeOf(const QString& from, const QString& to)
{
    FormulaPart part = value(FormulaPart::Data::Range);
    part.first = corner(from);
    part.last = corner(to);
    return part;
}

// Only the first corner changes; a range's last corner keeps what it had.
FormulaPart withCorner(FormulaPart part, void (*change)(ReferenceCorner&))
{
    change(part.first);
    return part;
}

// An external call whose text is the add-in function's name, as the parser gives it.
FormulaPart addIn(const QString& name)
{
    FormulaPart part = op(External);
    part.data = FormulaPart::Data::Text;
    part.text = name;
    return part;
}

// An array member points at the array's top-left cell through its first corner.
FormulaPart arrayOrigin(const QString& a1)
{
    FormulaPart part = op(ArrayMember);
    part.data = FormulaPart::Data::Cell;
    part.first = corner(a1);
    return part;
}

// The parts as the parser gives them for a formula read at (row, column): relative parts count
// from there, and what they held before must not matter.
QList<FormulaPart> readAt(QList<FormulaPart> parts, int row, int column)
{
    // Worked example: C7 read at C6 (row 5, column 2) gets relativeRow 1 and relativeColumn 0;
    // both corners of every part go through the same step.
    for (FormulaPart& part : parts)
        for (ReferenceCorner* c : {&part.first, &part.last}) {
            if (c->rowRelative) {
                c->relativeRow = c->row - row;
                c->row = -777;
            }
            if (c->columnRelative) {
                c->relativeColumn = c->column - column;
                c->column = -777;
            }
        }
    return parts;
}

// Rows 2 to 11, 12 to 21, ... (one-based) below a header row; all columns in one band.
PieceGrid rowBands()
{
    PieceGrid grid;
    grid.endRow = 99;
    grid.endColumn = 19;
    grid.rowsPerPiece = 10;
    // 1 << 20 columns per piece is far more than endColumn 19, so every column falls in one band.
    grid.columnsPerPiece = 1 << 20;
    // One header row comes before the first band.
    grid.headerRows = 1;
    return grid;
}

// Blocks of 10 rows by 3 columns, no headers.
PieceGrid blocks()
{
    PieceGrid grid;
    grid.endRow = 99;
    grid.endColumn = 19;
    // With endColumn 19, the columns split into blocks A to C, D to F and so on.
    grid.rowsPerPiece = 10;
    grid.columnsPerPiece = 3;
    return grid;
}

enum class Verdict
{
    Inside,           // the piece computes the source's value
    OutsideThisPiece, // it reads cells another piece holds (or that land elsewhere in it)
    NoPiece,          // no cut keeps it
};

} // namespace

// Registered so that QTest columns and QFETCH can hold these types.
Q_DECLARE_METATYPE(FormulaPart)
Q_DECLARE_METATYPE(PieceGrid)
Q_DECLARE_METATYPE(Verdict)

class TestFormulaReach : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data()
    {
        QTest::addColumn<PieceGrid>("grid");
        QTest::addColumn<QString>("at"); // the formula's own cell
        QTest::addColumn<QList<FormulaPart>>("parts");
        QTest::addColumn<Verdict>("verdict");

        const PieceGrid rows = rowBands();
        const PieceGrid block = blocks();
        using D = FormulaPart::Data;

        // Rows: the formula in C6 sits in the first band (rows 2 to 11), C16 in the second.
        QTest::newRow("no reference")
            << rows << "C6" << QList{value(D::Number), op(Plus), value(D::Number)} << Verdict::Inside;
        QTest::newRow("texts, inline arrays, nothing")
            << rows << "C6" << QList{value(D::Text, "x"), value(D::InlineArray), value(D::Nothing)}
            << Verdict::Inside;
        // A2 and T11 are the first and last cells of the band, T being column 19, the last column.
        QTest::newRow("relative in the band")
            << rows << "C6" << QList{cellAt("A2"), op(Plus), cellAt("T11")} << Verdict::Inside;
        // Row 1 is the header, not part of the band, so a relative reference to it leaves the
        // piece.
        QTest::newRow("relative above the band, in the header")
            << rows << "C6" << QList{cellAt("A1")} << Verdict::OutsideThisPiece;
        // C12 is the first row of the second band.
        QTest::newRow("relative below the band")
            << rows << "C6" << QList{cellAt("C12")} << Verdict::OutsideThisPiece;
        QTest::newRow("relative in the second band")
            << rows << "C16" << QList{cellAt("C12"), cellAt("C21")} << Verdict::Inside;
        // The first band keeps its rows in place, so absolute addresses inside it still name the
        // same cells.
        QTest::newRow("absolute in the first band, which stays where it is")
            << rows << "C6" << QList{cellAt("$C$2"), cellAt("$C$11")} << Verdict::Inside;
        // The second band moves up below the header in its piece, so the absolute row 16 would
        // name another cell.
        QTest::newRow("absolute row in the second band, which moves up")
            << rows << "C16" << QList{cellAt("C$16")} << Verdict::OutsideThisPiece;
        QTest::newRow("absolute column in the second band, columns stay")
            << rows << "C16" << QList{cellAt("$C16")} << Verdict::Inside;
        QTest::newRow("header formula reading the header")
            << rows << "B1" << QList{cellAt("$A$1")} << Verdict::Inside;
        QTest::newRow("range in the band")
            << rows << "C6" << QList{op(Sum), op(Open), rangeOf("A2", "D11"), op(Close)} << Verdict::Inside;
        QTest::newRow("range with its end past the band")
            << rows << "C6" << QList{rangeOf("A2", "D12")} << Verdict::OutsideThisPiece;
        QTest::newRow("one reference of many outside")
            << rows << "C6" << QList{cellAt("A2"), op(Plus), cellAt("A30")} << Verdict::OutsideThisPiece;
        // Rows 1 to 1048576 of column A reach far beyond the band.
        QTest::newRow("whole column")
            << rows << "C6" << QList{rangeOf("$A$1", "$A$1048576")} << Verdict::OutsideThisPiece;
        // A whole row in a row band stays in the band, since every column belongs to it.
        QTest::newRow("whole row in a row band")
            << rows << "C6" << QList{rangeOf("$A6", "$XFD6")} << Verdict::Inside;

        // Blocks: the formula in E13 sits in rows 11 to 20, columns D to F.
        QTest::newRow("block: relative inside")
            << block << "E13" << QList{cellAt("D11"), cellAt("F20")} << Verdict::Inside;
        // E13 sits at zero-based row 12, column 4, in the block of rows 10 to 19 and columns 3 to
        // 5; G is column 6, past it.
        QTest::newRow("block: relative one column right")
            << block << "E13" << QList{cellAt("G13")} << Verdict::OutsideThisPiece;
        QTest::newRow("block: relative one row up")
            << block << "E13" << QList{cellAt("E10")} << Verdict::OutsideThisPiece;
        // This block does not keep its source position in its piece, so an absolute address into
        // it names another cell there.
        QTest::newRow("block: absolute inside, but the block moves")
            << block << "E13" << QList{cellAt("$E$14")} << Verdict::OutsideThisPiece;
        // A whole row spans columns outside D to F.
        QTest::newRow("block: whole row")
            << block << "E13" << QList{rangeOf("$A13", "$XFD13")} << Verdict::OutsideThisPiece;
        QTest::newRow("first block: absolute stays")
            << block << "B2" << QList{cellAt("$C$10")} << Verdict::Inside;

        // Whatever no cut can keep.
        QTest::newRow("other sheet") << rows << "C6"
                                     << QList{withCorner(cellAt("C6"),
                                                         [](ReferenceCorner& c) { c.sheet = 1; })}
                                     << Verdict::NoPiece;
        // With sheetRelative set, the sheet field 5 is not what counts: the relative sheet as
        // built points at the formula's own sheet.
        QTest::newRow("own sheet counted relatively") << rows << "C6"
                                                      << QList{withCorner(cellAt("C6"),
                                                                          [](ReferenceCorner& c) {
                                                                              c.sheetRelative = true;
                                                                              c.sheet = 5;
                                                                          })}
                                                      << Verdict::Inside;
        QTest::newRow("other sheet counted relatively") << rows << "C6"
                                                        << QList{withCorner(cellAt("C6"),
                                                                            [](ReferenceCorner& c) {
                                                                                c.sheetRelative = true;
                                                                                c.relativeSheet = 1;
                                                                            })}
                                                        << Verdict::NoPiece;
        // Naming a sheet, even the formula's own, is refused.
        QTest::newRow("own sheet by name")
            << rows << "C6"
            << QList{withCorner(cellAt("C6"), [](ReferenceCorner& c) { c.sheetNamed = true; })}
            << Verdict::NoPiece;
        // One corner on another sheet is enough to refuse a range.
        QTest::newRow("range ending on another sheet") << rows << "C6" << QList{[] {
            FormulaPart range = rangeOf("A2", "A3");
            range.last.sheet = 2;
            return range;
        }()} << Verdict::NoPiece;
        QTest::newRow("deleted reference")
            << rows << "C6" << QList{withCorner(cellAt("C6"), [](ReferenceCorner& c) { c.deleted = true; })}
            << Verdict::NoPiece;
        QTest::newRow("another file") << rows << "C6" << QList{value(D::Other)} << Verdict::NoPiece;
        QTest::newRow("name") << rows << "C6" << QList{op(Name)} << Verdict::NoPiece;
        // Codes known to neither list are refused.
        QTest::newRow("unknown operation") << rows << "C6" << QList{op(999)} << Verdict::NoPiece;
        // Layout codes carry no value and are passed over; C7 is in the band.
        QTest::newRow("layout") << rows << "C6" << QList{op(Spaces), cellAt("C7"), op(Missing)}
                                << Verdict::Inside;
        QTest::newRow("ordinary function")
            << rows << "C6" << QList{op(Vlookup),          op(Open),      cellAt("A2"),     op(Separator),
                                     rangeOf("A2", "B11"), op(Separator), value(D::Number), op(Close)}
            << Verdict::Inside;
        QTest::newRow("NOW()") << rows << "C6" << QList{op(Now), op(Open), op(Close)} << Verdict::NoPiece;
        QTest::newRow("RAND()") << rows << "C6" << QList{op(Rand), op(Open), op(Close)} << Verdict::NoPiece;
        QTest::newRow("ROW()") << rows << "C6" << QList{op(Row), op(Open), op(Close)} << Verdict::NoPiece;
        // The refusal goes by the operation code, so an argument inside the band does not help.
        QTest::newRow("ROW(C7): refused even with its argument")
            << rows << "C6" << QList{op(Row), op(Open), cellAt("C7"), op(Close)} << Verdict::NoPiece;
        QTest::newRow("COLUMN()") << rows << "C6" << QList{op(Column), op(Open), op(Close)}
                                  << Verdict::NoPiece;
        QTest::newRow("OFFSET") << rows << "C6"
                                << QList{op(Offset),       op(Open),      cellAt("C7"),     op(Separator),
                                         value(D::Number), op(Separator), value(D::Number), op(Close)}
                                << Verdict::NoPiece;
        QTest::newRow("INDIRECT") << rows << "C6"
                                  << QList{op(Indirect), op(Open), value(D::Text, "C7"), op(Close)}
                                  << Verdict::NoPiece;
        QTest::newRow("SUBTOTAL (hidden rows)")
            << rows << "C6" << QList{op(Subtotal), op(Open), rangeOf("A2", "A3"), op(Close)}
            << Verdict::NoPiece;
        QTest::newRow("CELL") << rows << "C6" << QList{op(Cell), op(Open), value(D::Text, "row"), op(Close)}
                              << Verdict::NoPiece;
        // Add-ins are judged by name: the built-in prefix passes in any letter case, a random one
        // is refused like RAND, and any other prefix is refused.
        QTest::newRow("built-in add-in")
            << rows << "C6"
            << QList{addIn("com.sun.star.sheet.addin.Analysis.getEomonth"), op(Open), cellAt("C7"), op(Close)}
            << Verdict::Inside;
        QTest::newRow("built-in add-in, other case")
            << rows << "C6" << QList{addIn("COM.SUN.STAR.SHEET.ADDIN.DateFunctions.getDaysInMonth")}
            << Verdict::Inside;
        QTest::newRow("built-in random add-in")
            << rows << "C6" << QList{addIn("com.sun.star.sheet.addin.analysis.GETRANDBETWEEN")}
            << Verdict::NoPiece;
        QTest::newRow("foreign add-in")
            << rows << "C6" << QList{addIn("org.example.Macros.compute")} << Verdict::NoPiece;
        // An external call with no name gives nothing to judge.
        QTest::newRow("add-in without a name") << rows << "C6" << QList{op(External)} << Verdict::NoPiece;

        // Members of an array formula go as their top-left cell goes.
        QTest::newRow("array member, origin in the band")
            << rows << "D7" << QList{arrayOrigin("C6")} << Verdict::Inside;
        QTest::newRow("array member, origin in the band before")
            << rows << "D12" << QList{arrayOrigin("C11")} << Verdict::OutsideThisPiece;
        // D2 is in the second block, C2 in the first.
        QTest::newRow("array member, origin in the block to the left")
            << block << "D2" << QList{arrayOrigin("C2")} << Verdict::OutsideThisPiece;
        // The origin must be a single cell on the formula's own sheet.
        QTest::newRow("array member, origin not a cell") << rows << "D7" << QList{[] {
            FormulaPart part = arrayOrigin("C6");
            part.data = FormulaPart::Data::Range;
            return part;
        }()} << Verdict::NoPiece;
        QTest::newRow("array member, origin on another sheet")
            << rows << "D7" << QList{withCorner(arrayOrigin("C6"), [](ReferenceCorner& c) { c.sheet = 3; })}
            << Verdict::NoPiece;
    }
    void verdict()
    {
        QFETCH(PieceGrid, grid);
        QFETCH(QString, at);
        QFETCH(QList<FormulaPart>, parts);
        QFETCH(Verdict, verdict);
        // The formula's own cell, zero-based: C6 gives row 5, column 2.
        const ReferenceCorner cell = corner(at);
        const FormulaOperations known = operations();

        // As read at the formula's own cell, and as read at A1 of its sheet, as a batch does.
        for (const auto& [originRow, originColumn] : {std::pair{cell.row, cell.column}, std::pair{0, 0}}) {
            const FormulaReach reach =
                FormulaReach::of(readAt(parts, originRow, originColumn), known, 0, originRow, originColumn);
            // Three verdicts map onto two flags: NoPiece sets leavesEveryPiece, Inside sets
            // staysInside, and OutsideThisPiece sets neither.
            QCOMPARE(reach.leavesEveryPiece, verdict == Verdict::NoPiece);
            // staysInside is asked at the formula's real cell, not at the reading origin.
            QCOMPARE(reach.staysInside(cell.row, cell.column, grid), verdict == Verdict::Inside);
        }
    }

    // Worked example, read at B2 on sheet 2, tuples as (sheet, row, column): $B$1 on sheet 0 gives
    // (0, 0, 1); relative C3 resolves to row 2, column 2; $D$4 and E5 follow; F6 is the fifth
    // corner and is left out.
    void formatSourcesAreTheFirstCellsRead()
    {
        // The first four corners that name a cell, on whatever sheet; a formula's own sheet is 2.
        FormulaPart elsewhere = cellAt("$B$1");
        elsewhere.first.sheet = 0;
        const QList<FormulaPart> parts = readAt(
            {elsewhere, op(Plus), rangeOf("C3", "$D$4"), op(Plus), cellAt("E5"), op(Plus), cellAt("F6")}, 1,
            1);
        QList<FormulaPart> onSheet2 = parts;
        // Every part from the range on is moved to sheet 2, the formula's own.
        for (qsizetype i = 2; i < onSheet2.size(); ++i)
            onSheet2[i].first.sheet = onSheet2[i].last.sheet = 2;
        // Sheet 2 and origin (1, 1) match the readAt above.
        const FormulaReach reach = FormulaReach::of(onSheet2, operations(), 2, 1, 1);
        QCOMPARE(reach.formatSources,
                 (QList<std::tuple<int, int, int>>{{0, 0, 1}, {2, 2, 2}, {2, 3, 3}, {2, 4, 4}}));
    }
};

QTEST_GUILESS_MAIN(TestFormulaReach)
#include "TestFormulaReach.moc"
