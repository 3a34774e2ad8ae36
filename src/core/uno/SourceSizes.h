#pragma once

#include <optional>
#include <unordered_map>

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <sal/types.h>

namespace slabwright {

// The widths of a source sheet's columns and the heights of its rows that were set by hand, as
// pieces need them. A paste carries cells only; a piece's columns and rows take their sizes from
// here. Each column and row of the source is asked once, however many pieces it lands in.
class SourceSizes
{
public:
    // Gives the columns and rows of piece from (column, row) on the sizes of those of range.
    // Columns of the office's default width and rows whose height follows their cells are left
    // alone: the piece sizes them alike.
    void carry(const css::uno::Reference<css::sheet::XSpreadsheet>& source,
               const css::table::CellRangeAddress& range,
               const css::uno::Reference<css::sheet::XSpreadsheet>& piece, int column, int row);

private:
    const void* m_sheet = nullptr;
    css::uno::Reference<css::container::XIndexAccess> m_columns;
    css::uno::Reference<css::container::XIndexAccess> m_rows;
    std::unordered_map<sal_Int32, sal_Int32> m_widths;
    // Rows whose height follows their cells hold nothing.
    std::unordered_map<sal_Int32, std::optional<sal_Int32>> m_heights;
    std::optional<sal_Int32> m_defaultWidth;
};

} // namespace slabwright
