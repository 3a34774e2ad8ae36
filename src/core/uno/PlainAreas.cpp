/*
 * Reads once, when made, which cells of a sheet's read area carry anything beyond plain cells,
 * then answers ranges by overlap. The constructor collects into m_otherCells the addresses of each
 * unique format group that is not plain, and of cells with notes or text formatted in parts. A
 * sheet with any drawing object skips the reading and marks the whole sheet as not plain. isPlain
 * rejects a range that reaches past the read area or meets any collected address.
 */
#include "uno/PlainAreas.h"

#include <algorithm>
#include <set>

#include <com/sun/star/beans/Property.hpp>
#include <com/sun/star/beans/PropertyState.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/beans/XPropertyState.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>

using namespace css;

namespace slabwright {

namespace {

// Properties of the range object rather than of its cells' format, set on every range.
bool isRangeProperty(const rtl::OUString& name)
{
    static const std::set<rtl::OUString> names{"AbsoluteName", "CellStyle", "ChartColumnAsLabel",
                                               "ChartRowAsLabel", "FormatID"};
    return names.contains(name);
}

// A format with no property of its own and the default cell style.
bool isPlainFormat(const uno::Reference<sheet::XSheetCellRanges>& ranges)
{
    const uno::Reference<beans::XPropertySet> properties(ranges, uno::UNO_QUERY_THROW);
    rtl::OUString style;
    // A style value that is not a string counts as not plain too.
    if (!(properties->getPropertyValue("CellStyle") >>= style) || style != "Default")
        return false;
    // All property names are gathered so their states come back in one call.
    const auto all = properties->getPropertySetInfo()->getProperties();
    uno::Sequence<rtl::OUString> names(all.getLength());
    std::transform(all.begin(), all.end(), names.getArray(), [](const beans::Property& p) { return p.Name; });
    const auto states =
        uno::Reference<beans::XPropertyState>(ranges, uno::UNO_QUERY_THROW)->getPropertyStates(names);
    // Only a direct value counts against the format; default and ambiguous states pass.
    for (sal_Int32 i = 0; i < names.getLength(); ++i)
        if (states[i] == beans::PropertyState_DIRECT_VALUE && !isRangeProperty(names[i]))
            return false;
    return true;
}

void append(std::vector<table::CellRangeAddress>& to, const uno::Reference<sheet::XSheetCellRanges>& ranges)
{
    const auto addresses = ranges->getRangeAddresses();
    to.insert(to.end(), addresses.begin(), addresses.end());
}

// Bounds are inclusive on both axes: rows 3–5 and 5–8 meet on row 5, while rows 3–4 and 5–8 do
// not.
bool meet(const table::CellRangeAddress& a, const table::CellRangeAddress& b)
{
    return a.StartRow <= b.EndRow && b.StartRow <= a.EndRow && a.StartColumn <= b.EndColumn &&
           b.StartColumn <= a.EndColumn;
}

} // namespace

PlainAreas::PlainAreas(const uno::Reference<sheet::XSpreadsheet>& sheet, int lastRow, int lastColumn)
    : m_lastRow(lastRow), m_lastColumn(lastColumn)
{
    // A sheet offers its one draw page through no other interface than this deprecated one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const uno::Reference<drawing::XDrawPage> drawings(
        uno::Reference<drawing::XDrawPageSupplier>(sheet, uno::UNO_QUERY_THROW)->getDrawPage(),
        uno::UNO_QUERY);
#pragma GCC diagnostic pop
    // A single shape is enough; the cell lists are then never built.
    if (drawings.is() && drawings->getCount() > 0) {
        m_nothingPlain = true;
        return;
    }
    // The arguments run left, top, right, bottom, so the area is A1 through the last column and
    // row, both included.
    const auto area = sheet->getCellRangeByPosition(0, 0, lastColumn, lastRow);
    const auto formats = uno::Reference<sheet::XUniqueCellFormatRangesSupplier>(area, uno::UNO_QUERY_THROW)
                             ->getUniqueCellFormatRanges();
    // Each entry groups every cell of the area that shares one format, and one group may span
    // several ranges.
    for (sal_Int32 i = 0; i < formats->getCount(); ++i) {
        const uno::Reference<sheet::XSheetCellRanges> ranges(formats->getByIndex(i), uno::UNO_QUERY_THROW);
        if (!isPlainFormat(ranges))
            append(m_otherCells, ranges);
    }
    // Notes, and texts formatted in parts (which bring fonts of their own).
    const auto others = uno::Reference<sheet::XCellRangesQuery>(area, uno::UNO_QUERY_THROW)
                            ->queryContentCells(sheet::CellFlags::ANNOTATION | sheet::CellFlags::FORMATTED);
    append(m_otherCells, others);
}

bool PlainAreas::isPlain(const table::CellRangeAddress& range) const
{
    // With rows read up to 99, a range ending at row 100 is not plain even when those cells are
    // empty.
    if (m_nothingPlain || range.EndRow > m_lastRow || range.EndColumn > m_lastColumn)
        return false;
    // With no collected addresses, any range inside the read area is plain.
    return std::none_of(m_otherCells.cbegin(), m_otherCells.cend(),
                        [&](const table::CellRangeAddress& other) { return meet(other, range); });
}

} // namespace slabwright
