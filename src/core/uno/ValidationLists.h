#pragma once

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/uno/Reference.hxx>

namespace slabwright {

// Gives the cells of sheet from A1 to (lastRow, lastColumn) whose validation offers the cells of
// another sheet as its list that list's values instead: a piece holds one sheet, and the
// reference would point nowhere there. Only the document in memory changes.
void keepValidationListsOfOtherSheets(const css::uno::Reference<css::uno::XInterface>& document,
                                      const css::uno::Reference<css::sheet::XSpreadsheet>& sheet, int lastRow,
                                      int lastColumn);

} // namespace slabwright
