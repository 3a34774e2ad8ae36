#include "office/FormulaReach.h"

#include <algorithm>
#include <utility>

namespace slabwright {

namespace {

// Functions whose result in a piece could differ from the source's although every reference
// stays inside the piece: they look at the cell's position, at the document around the cells,
// at which cells hold formulas, at hidden rows, at the clock or at chance, or they reach
// outside the document altogether.
const char* const kFunctionsThatNeverTravel[] = {
    "INDIRECT", "OFFSET",  "WEBSERVICE",     "FILTERXML", "DDE",       "INFO",         "CELL",  "ROW",
    "COLUMN",   "SHEET",   "SHEETS",         "FORMULA",   "ISFORMULA", "TYPE",         "NOW",   "TODAY",
    "RAND",     "RAND.NV", "RANDBETWEEN.NV", "SUBTOTAL",  "AGGREGATE", "GETPIVOTDATA", "TABLE", "STYLE",
};

// The office's own add-in functions compute from their arguments alone, except this one.
const char kBuiltInAddInPrefix[] = "com.sun.star.sheet.addin.";
const char kRandomAddIn[] = "com.sun.star.sheet.addin.Analysis.getRandbetween";

} // namespace

FormulaOperations::FormulaOperations(const Special& special, const QList<QPair<QString, int>>& named)
    : m_special(special)
{
    // Layout and empty arguments change nothing; names, database ranges, macros, labels and
    // anything the office could not read are not among these and so are never carried over.
    for (int code : special.layout)
        if (code >= 0)
            m_travelling.insert(code);

    QSet<QString> never;
    for (const char* name : kFunctionsThatNeverTravel)
        never.insert(QLatin1String(name));
    QSet<int> refused;
    for (const auto& [name, code] : named) {
        if (code == special.external)
            continue; // judged by the add-in's name, token by token
        if (never.contains(name))
            refused.insert(code);
        else
            m_travelling.insert(code);
    }
    // One operation can go by several names; any of them refused refuses it.
    m_travelling.subtract(refused);
    m_travelling.remove(special.push);
    m_travelling.remove(special.arrayMember);
}

FormulaReach FormulaReach::of(const QList<FormulaPart>& parts, const FormulaOperations& operations,
                              int sheetIndex, int originRow, int originColumn)
{
    FormulaReach reach;
    const auto corner = [&](const ReferenceCorner& ref, ReachedCorner& out) {
        const int onSheet = ref.sheetRelative ? sheetIndex + ref.relativeSheet : ref.sheet;
        out.columnAbsolute = !ref.columnRelative;
        out.rowAbsolute = !ref.rowRelative;
        out.column = out.columnAbsolute ? ref.column : originColumn + ref.relativeColumn;
        out.row = out.rowAbsolute ? ref.row : originRow + ref.relativeRow;
        if (reach.formatSources.size() < 4 && out.row >= 0 && out.column >= 0)
            reach.formatSources << std::make_tuple(onSheet, out.row, out.column);
        // A reference that names a sheet, even this one, would name the source's sheet in the
        // piece, which holds only "Sheet1": the office would make it a link to the source.
        return onSheet == sheetIndex && !ref.sheetNamed && !ref.deleted;
    };
    const FormulaOperations::Special& special = operations.special();
    for (const FormulaPart& part : parts) {
        if (part.opCode == special.push) {
            QPair<ReachedCorner, ReachedCorner> area;
            if (part.data == FormulaPart::Data::Cell) {
                if (corner(part.first, area.first))
                    reach.areas << qMakePair(area.first, area.first);
                else
                    reach.leavesEveryPiece = true;
            } else if (part.data == FormulaPart::Data::Range) {
                const bool first = corner(part.first, area.first);
                const bool last = corner(part.last, area.second);
                if (first && last)
                    reach.areas << area;
                else
                    reach.leavesEveryPiece = true;
            } else if (part.data == FormulaPart::Data::Other) {
                // Numbers, texts, inline arrays and stated errors travel as they are; a
                // reference into another file never does.
                reach.leavesEveryPiece = true;
            }
        } else if (part.opCode == special.arrayMember) {
            ReachedCorner at;
            if (part.data == FormulaPart::Data::Cell && corner(part.first, at)) {
                reach.arrayMember = true;
                reach.originRow = at.row;
                reach.originColumn = at.column;
            } else {
                reach.leavesEveryPiece = true;
            }
        } else if (part.opCode == special.external) {
            const QString name = part.data == FormulaPart::Data::Text ? part.text : QString();
            if (!name.startsWith(QLatin1String(kBuiltInAddInPrefix), Qt::CaseInsensitive) ||
                name.compare(QLatin1String(kRandomAddIn), Qt::CaseInsensitive) == 0)
                reach.leavesEveryPiece = true;
        } else if (!operations.travels(part.opCode)) {
            reach.leavesEveryPiece = true;
        }
    }
    return reach;
}

bool FormulaReach::staysInside(int row, int column, const PieceGrid& grid) const
{
    if (leavesEveryPiece)
        return false;
    const auto pieceOf = [&](int atRow, int atColumn) {
        return std::make_pair(grid.rowBand(atRow), grid.columnBand(atColumn));
    };
    const auto [rowBand, columnBand] = pieceOf(row, column);
    const qint64 firstRow = grid.firstRowOf(rowBand);
    const qint64 firstColumn = grid.firstColumnOf(columnBand);
    const qint64 lastRow = grid.lastRowOf(rowBand);
    const qint64 lastColumn = grid.lastColumnOf(columnBand);
    // A relative reference moves with its formula and an absolute one stays where it is: that is
    // the same cell only where the band lands in its piece where it stands in the sheet.
    const bool rowsStay = firstRow == grid.pieceRowOf(rowBand);
    const bool columnsStay = firstColumn == grid.pieceColumnOf(columnBand);
    const auto holds = [&](const ReachedCorner& corner) {
        return corner.row >= firstRow && corner.row <= lastRow && corner.column >= firstColumn &&
               corner.column <= lastColumn && (!corner.rowAbsolute || rowsStay) &&
               (!corner.columnAbsolute || columnsStay);
    };
    if (arrayMember) {
        // The whole array must land in one piece; its formula is judged at its top-left cell.
        return pieceOf(originRow, originColumn) == std::make_pair(rowBand, columnBand);
    }
    return std::all_of(areas.cbegin(), areas.cend(), [&](const QPair<ReachedCorner, ReachedCorner>& area) {
        return holds(area.first) && holds(area.second);
    });
}

} // namespace slabwright
