/*
 * Collects the shown string of each cell in one column over a row range, in row order. When the
 * range holds merged cells, it copies each merged cell's text down onto the rows its merged area
 * covers. Rows covered past lastRow are not touched.
 */
#include "uno/ColumnTexts.h"

#include "uno/OfficeInstance.h"

#include <algorithm>

#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XMergeable.hpp>

using namespace css;

namespace slabwright {

QStringList columnTextsOf(const uno::Reference<sheet::XSpreadsheet>& spreadsheet, int column, int firstRow,
                          int lastRow)
{
    const auto textAt = [&](sal_Int32 c, sal_Int32 r) {
        return toQString(
            uno::Reference<text::XTextRange>(spreadsheet->getCellByPosition(c, r), uno::UNO_QUERY_THROW)
                ->getString());
    };
    QStringList texts;
    // Each entry sits at index row - firstRow, which the copy below relies on.
    for (int row = firstRow; row <= lastRow; ++row)
        texts << textAt(column, row);
    // A cell a merged area covers shows what the merged area shows.
    if (!uno::Reference<util::XMergeable>(
             spreadsheet->getCellRangeByPosition(column, firstRow, column, lastRow), uno::UNO_QUERY_THROW)
             ->getIsMerged())
        return texts;
    // Reached only when the range-wide query found merging. The walk then asks each cell on its
    // own.
    for (int row = firstRow; row <= lastRow; ++row) {
        const auto cell = spreadsheet->getCellByPosition(column, row);
        if (!uno::Reference<util::XMergeable>(cell, uno::UNO_QUERY_THROW)->getIsMerged())
            continue;
        const auto cursor = spreadsheet->createCursorByRange(
            uno::Reference<sheet::XSheetCellRange>(cell, uno::UNO_QUERY_THROW));
        // Grows the cursor to the whole merged area, so its address gives the last row the area
        // covers.
        cursor->collapseToMergedArea();
        const auto area =
            uno::Reference<sheet::XCellRangeAddressable>(cursor, uno::UNO_QUERY_THROW)->getRangeAddress();
        // Clamped to lastRow so indices stay inside texts. With firstRow 2, lastRow 6 and an area
        // over rows 3 to 8, texts[1] is copied to texts[2], texts[3] and texts[4].
        for (int covered = row + 1; covered <= std::min<int>(area.EndRow, lastRow); ++covered)
            texts[covered - firstRow] = texts[row - firstRow];
    }
    return texts;
}

} // namespace slabwright
