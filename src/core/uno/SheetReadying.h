#pragma once

// What readying a sheet before its first piece does to the loaded copy of a source (never to the
// file): a hidden sheet shown, filtered rows released, merged areas cut at piece borders.

#include "office/Office.h"

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/util/XProtectable.hpp>

namespace slabwright {

using SpreadsheetRef = css::uno::Reference<css::sheet::XSpreadsheet>;

// The last row or column the pieces of the grid reach: the used area's end rounded up to a
// whole band, within the sheet.
int coveredEndRow(const PieceGrid& grid, int end, int limit);
int coveredEndColumn(const PieceGrid& grid, int end, int limit);

void showSheet(const SpreadsheetRef& spreadsheet,
               const css::uno::Reference<css::util::XProtectable>& document);
void releaseFilteredRows(const SpreadsheetRef& spreadsheet, int lastRow);
void showFilteredRows(const SpreadsheetRef& spreadsheet, int lastRow, int lastColumn);
void cutMergedAreas(const SpreadsheetRef& spreadsheet, const PieceGrid& grid, int lastRow, int lastColumn);

} // namespace slabwright
