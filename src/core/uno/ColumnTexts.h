#pragma once

#include <QStringList>

#include <com/sun/star/sheet/XSpreadsheet.hpp>

namespace slabwright {

// What the cells of one column of a sheet show, from firstRow to lastRow; a cell a merged area
// covers shows what the merged area shows.
QStringList columnTextsOf(const css::uno::Reference<css::sheet::XSpreadsheet>& spreadsheet, int column,
                          int firstRow, int lastRow);

} // namespace slabwright
