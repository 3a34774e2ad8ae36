#pragma once

#include "uno/LiftedNotes.h"

#include <QList>

#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>

namespace slabwright {

// Makes a copy of sheet, a sheet of the loaded document owner, the only sheet of the piece
// document: its cells, formats, column widths, row heights, merged areas and name, shown even
// where the sheet is hidden in the source, with the notes lifted off it.
void copySheetInto(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& owner,
                   const css::uno::Reference<css::sheet::XSpreadsheet>& sheet,
                   const css::uno::Reference<css::frame::XModel>& piece, const LiftedNotes& notes);

// Removes every row of sheet up to lastRow but those listed (zero-based, ascending); the rows
// kept close up in their order.
void keepOnlyRows(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet, const QList<int>& rows,
                  int lastRow);

} // namespace slabwright
