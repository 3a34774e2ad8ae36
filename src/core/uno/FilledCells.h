#pragma once

#include "office/Office.h"

#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>

namespace slabwright {

// The cells of sheet from A1 to (endRow, endColumn) that hold a value, a text or a formula, row
// by row, left to right, with what each shows (see Office::filledCells). controller is a view of
// the sheet's document that bands of cells are selected in to be read as text; without one, each
// cell is read alone.
QList<FilledCell> filledCellsOf(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet,
                                const css::uno::Reference<css::frame::XController>& controller, int endRow,
                                int endColumn);

} // namespace slabwright
