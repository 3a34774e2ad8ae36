/*
 * Copies the hand-set column widths and row heights of a source sheet's range onto the matching
 * columns and rows of a piece sheet after a paste. carry keeps one cache of widths and one of row
 * heights per source sheet and clears both when a different sheet arrives, so repeated carries
 * over one sheet ask the office about each column and row once. The default width is read a single
 * time from a piece and kept for the life of the object; only widths that differ from it are
 * written.
 */
#include "uno/SourceSizes.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>

using namespace css;

namespace slabwright {

namespace {

// Fetches the element at index as a property set; throws if the element has no such interface.
uno::Reference<beans::XPropertySet> nth(const uno::Reference<container::XIndexAccess>& all, sal_Int32 index)
{
    return uno::Reference<beans::XPropertySet>(all->getByIndex(index), uno::UNO_QUERY_THROW);
}

} // namespace

void SourceSizes::carry(const uno::Reference<sheet::XSpreadsheet>& source,
                        const table::CellRangeAddress& address,
                        const uno::Reference<sheet::XSpreadsheet>& piece, int column, int row)
{
    // The sheet's XInterface pointer is its identity: querying XInterface gives the same pointer
    // for the same object, so it can be compared across calls.
    const uno::Reference<uno::XInterface> sheetKey(source, uno::UNO_QUERY_THROW);
    const uno::Reference<table::XColumnRowRange> sourceLines(source, uno::UNO_QUERY_THROW);
    // The caches are keyed by column and row index alone, so they hold only for the sheet they
    // were filled from.
    if (sheetKey.get() != m_sheet) {
        m_sheet = sheetKey.get();
        m_widths.clear();
        m_heights.clear();
        m_columns.set(sourceLines->getColumns(), uno::UNO_QUERY_THROW);
        m_rows.set(sourceLines->getRows(), uno::UNO_QUERY_THROW);
    }
    // The piece's columns are fetched lazily: once the default width is known and every carried
    // width matches it, the piece is not asked for its columns at all.
    uno::Reference<container::XIndexAccess> pieceColumns;
    const auto columnsOfPiece = [&] {
        if (!pieceColumns.is())
            pieceColumns.set(
                uno::Reference<table::XColumnRowRange>(piece, uno::UNO_QUERY_THROW)->getColumns(),
                uno::UNO_QUERY_THROW);
        return pieceColumns;
    };
    if (!m_defaultWidth) {
        // A piece document's columns are all of the office's default width until one is set.
        sal_Int32 width = 0;
        // The piece's last column is read as the default width; the second call of columnsOfPiece
        // reuses the collection the first one fetched.
        nth(columnsOfPiece(), columnsOfPiece()->getCount() - 1)->getPropertyValue("Width") >>= width;
        m_defaultWidth = width;
    }
    // Source columns map by offset: range columns 3..5 carried to piece column 2 set piece columns
    // 2..4, so source column 4 lands on 2 + 4 - 3 = 3.
    for (sal_Int32 c = address.StartColumn; c <= address.EndColumn; ++c) {
        auto known = m_widths.find(c);
        if (known == m_widths.end()) {
            sal_Int32 width = 0;
            nth(m_columns, c)->getPropertyValue("Width") >>= width;
            known = m_widths.emplace(c, width).first;
        }
        if (known->second != *m_defaultWidth)
            nth(columnsOfPiece(), column + c - address.StartColumn)
                ->setPropertyValue("Width", uno::Any(known->second));
    }

    uno::Reference<container::XIndexAccess> pieceRows;
    for (sal_Int32 r = address.StartRow; r <= address.EndRow; ++r) {
        auto known = m_heights.find(r);
        if (known == m_heights.end()) {
            const auto line = nth(m_rows, r);
            bool optimal = true;
            // If the property does not come back as a bool, optimal stays true and the row is
            // treated as following its cells.
            line->getPropertyValue("OptimalHeight") >>= optimal;
            std::optional<sal_Int32> height;
            if (!optimal) {
                sal_Int32 value = 0;
                line->getPropertyValue("Height") >>= value;
                height = value;
            }
            known = m_heights.emplace(r, height).first;
        }
        // Only rows with a fixed height are written; the piece's rows are fetched on the first
        // such row.
        if (known->second) {
            if (!pieceRows.is())
                pieceRows.set(uno::Reference<table::XColumnRowRange>(piece, uno::UNO_QUERY_THROW)->getRows(),
                              uno::UNO_QUERY_THROW);
            nth(pieceRows, row + r - address.StartRow)->setPropertyValue("Height", uno::Any(*known->second));
        }
    }
}

} // namespace slabwright
