#pragma once

#include <vector>

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>

namespace slabwright {

// Where a source sheet holds nothing but plain cells: texts, numbers and formulas in the default
// cell style with no format of their own. A range of plain cells pasted into a document and taken
// out again by undoing the paste leaves the document as it was. Anything else can leave a trace
// for good (a cell style, a font, a number format, a conditional format, a note's drawing layer)
// that would show in every later piece stored from the same document.
class PlainAreas
{
public:
    // Reads the cells of sheet from A1 to (lastRow, lastColumn): their distinct formats, notes and
    // text formatted in parts, and whether the sheet has drawing objects.
    PlainAreas(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet, int lastRow, int lastColumn);

    // Whether every cell of range is plain. A range reaching past the cells read is not.
    bool isPlain(const css::table::CellRangeAddress& range) const;

private:
    int m_lastRow;
    int m_lastColumn;
    bool m_nothingPlain = false;
    std::vector<css::table::CellRangeAddress> m_otherCells;
};

} // namespace slabwright
