#pragma once

#include "office/Office.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <tuple>

namespace slabwright {

// One corner of a reference in a parsed formula, as the office's parser stores it: a column,
// row and sheet, each either fixed or counted from the cell the formula was read at.
struct ReferenceCorner
{
    int column = 0;
    int row = 0;
    int sheet = 0;
    int relativeColumn = 0;
    int relativeRow = 0;
    int relativeSheet = 0;
    bool columnRelative = false;
    bool rowRelative = false;
    bool sheetRelative = false;
    // The reference names its sheet, even where that is the formula's own.
    bool sheetNamed = false;
    // The column, row or sheet it pointed at was deleted.
    bool deleted = false;
};

// One token of a parsed formula: its operation code and what it carries.
struct FormulaPart
{
    enum class Data
    {
        Nothing,
        Number,
        Text,
        InlineArray, // the values of an array written into the formula
        Cell,        // first
        Range,       // first and last
        Other,       // anything else, such as a reference into another file
    };
    int opCode = 0;
    Data data = Data::Nothing;
    ReferenceCorner first;
    ReferenceCorner last;
    QString text;
};

// The office's operation codes as far as they matter to where a formula's result comes from:
// the few special ones, and which of the others give a piece the same result as the source.
class FormulaOperations
{
public:
    struct Special
    {
        int push = 0;        // a value or a reference
        int external = 0;    // an add-in function, named by the token
        int arrayMember = 0; // a cell of an array formula, naming the array's top-left cell
        // Layout and empty arguments (-1 where the office has none).
        QList<int> layout;
    };

    FormulaOperations() = default;
    // named: every operation but the special ones, by its English name and code; one operation
    // can go by several names.
    FormulaOperations(const Special& special, const QList<QPair<QString, int>>& named);

    const Special& special() const { return m_special; }
    bool travels(int opCode) const { return m_travelling.contains(opCode); }

private:
    Special m_special;
    QSet<int> m_travelling;
};

// A corner of an area a formula reads on its own sheet, where it points from the formula's cell.
struct ReachedCorner
{
    int row = 0;
    int column = 0;
    bool rowAbsolute = false;
    bool columnAbsolute = false;
};

// Where a formula's result comes from, and so whether a piece would compute it as the source does.
struct FormulaReach
{
    // Nothing in it depends on how the sheet is cut: it reaches another sheet or file, a name,
    // the clock, chance, hidden rows, the network, or the cell's own position.
    bool leavesEveryPiece = false;
    // The cells and ranges of its own sheet it reads.
    QList<QPair<ReachedCorner, ReachedCorner>> areas;
    // Cells whose number formats a result like this one may have taken over: (sheet, row, column).
    QList<std::tuple<int, int, int>> formatSources;
    // Members of an array formula name the array's top-left cell.
    bool arrayMember = false;
    int originRow = 0;
    int originColumn = 0;

    // Judges a formula of the given sheet by its tokens, whose relative references count from
    // (originRow, originColumn).
    static FormulaReach of(const QList<FormulaPart>& parts, const FormulaOperations& operations,
                           int sheetIndex, int originRow, int originColumn);

    // Whether the formula at (row, column) gives its piece of the grid the source's value.
    bool staysInside(int row, int column, const PieceGrid& grid) const;
};

} // namespace slabwright
