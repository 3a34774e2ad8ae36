#include "uno/SheetReadying.h"

#include "base/StagingFolder.h"
#include "uno/DocumentSettings.h"
#include "uno/FormulaFreezer.h"
#include "uno/OfficeInstance.h"
#include "uno/PlainAreas.h"
#include "uno/SheetReadying.h"
#include "uno/SilentInteractionHandler.h"
#include "uno/SourceLoadArguments.h"
#include "uno/SourceSizes.h"
#include "uno/UnoOffice.h"
#include "uno/ValidationLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/datatransfer/DataFlavor.hpp>
#include <com/sun/star/datatransfer/XTransferable.hpp>
#include <com/sun/star/datatransfer/XTransferableSupplier.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/DispatchResultEvent.hpp>
#include <com/sun/star/frame/DispatchResultState.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/io/SequenceInputStream.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetAnnotation.hpp>
#include <com/sun/star/sheet/XSheetAnnotationAnchor.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XSpreadsheets2.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <osl/file.hxx>
#include <rtl/ref.hxx>

using namespace css;

namespace slabwright {

// The last row or column the pieces of the grid reach: the used area's end rounded up to a
// whole band, within the sheet.
int coveredEndRow(const PieceGrid& grid, int end, int limit)
{
    return static_cast<int>(std::min<qint64>(grid.lastRowOf(grid.rowBand(end)), limit));
}
int coveredEndColumn(const PieceGrid& grid, int end, int limit)
{
    return static_cast<int>(std::min<qint64>(grid.lastColumnOf(grid.columnBand(end)), limit));
}

// Lifts a protection that has no password, for the document in memory only. Returns whether
// the object is unprotected now.
static bool liftProtection(const uno::Reference<util::XProtectable>& protectable)
{
    if (!protectable.is() || !protectable->isProtected())
        return true;
    try {
        protectable->unprotect(rtl::OUString());
    } catch (const lang::IllegalArgumentException&) {
        return false; // a password we do not know
    }
    return !protectable->isProtected();
}

void showSheet(const SpreadsheetRef& spreadsheet, const uno::Reference<util::XProtectable>& document)
{
    const uno::Reference<beans::XPropertySet> properties(spreadsheet, uno::UNO_QUERY_THROW);
    bool visible = true;
    properties->getPropertyValue("IsVisible") >>= visible;
    if (visible)
        return;
    // A view cannot select on a hidden sheet: the selection would stay on the sheet shown. The
    // office keeps a protected document's hidden sheets hidden.
    if (liftProtection(document)) {
        properties->setPropertyValue("IsVisible", uno::Any(true));
        properties->getPropertyValue("IsVisible") >>= visible;
    }
    if (!visible)
        throw OfficeError(
            QStringLiteral("The hidden sheet \"%1\" cannot be copied: the document's structure is protected "
                           "with a password.")
                .arg(toQString(
                    uno::Reference<container::XNamed>(spreadsheet, uno::UNO_QUERY_THROW)->getName())));
}

// Releases the rows of 0..lastRow from the filter (an AutoFilter or a standard filter) that hides
// them: a copy leaves filtered rows out, and the direct transfer refuses a selection that has any.
// They stay hidden like rows hidden by hand, which a copy takes like any other row. One call
// whatever the number of rows; nothing changes on a sheet without filtered rows.
void releaseFilteredRows(const SpreadsheetRef& spreadsheet, int lastRow)
{
    uno::Reference<beans::XPropertySet>(
        uno::Reference<table::XColumnRowRange>(spreadsheet->getCellRangeByPosition(0, 0, 0, lastRow),
                                               uno::UNO_QUERY_THROW)
            ->getRows(),
        uno::UNO_QUERY_THROW)
        ->setPropertyValue("IsFiltered", uno::Any(false));
}

// Shows the rows of 0..lastRow that a filter hides, before they are released from it: a sheet
// copied whole takes each row's hidden state, and its pieces show every row of their range as the
// bands do. Rows hidden by hand stay hidden. Only the hidden rows are asked; the shown ones are
// found across all columns up to lastColumn, so a hidden column hides no row.
void showFilteredRows(const SpreadsheetRef& spreadsheet, int lastRow, int lastColumn)
{
    const auto visible =
        uno::Reference<sheet::XCellRangesQuery>(
            spreadsheet->getCellRangeByPosition(0, 0, lastColumn, lastRow), uno::UNO_QUERY_THROW)
            ->queryVisibleCells()
            ->getRangeAddresses();
    std::vector<table::CellRangeAddress> shown(visible.begin(), visible.end());
    std::sort(shown.begin(), shown.end(),
              [](const auto& a, const auto& b) { return a.StartRow < b.StartRow; });
    const uno::Reference<container::XIndexAccess> rows(
        uno::Reference<table::XColumnRowRange>(spreadsheet, uno::UNO_QUERY_THROW)->getRows(),
        uno::UNO_QUERY_THROW);
    const auto show = [&](int first, int last) {
        uno::Reference<beans::XPropertySet>(
            uno::Reference<table::XColumnRowRange>(spreadsheet->getCellRangeByPosition(0, first, 0, last),
                                                   uno::UNO_QUERY_THROW)
                ->getRows(),
            uno::UNO_QUERY_THROW)
            ->setPropertyValue("IsVisible", uno::Any(true));
    };
    const auto showFiltered = [&](int first, int last) {
        int run = -1;
        for (int row = first; row <= last; ++row) {
            bool filtered = false;
            uno::Reference<beans::XPropertySet>(rows->getByIndex(row), uno::UNO_QUERY_THROW)
                ->getPropertyValue("IsFiltered") >>= filtered;
            if (filtered && run < 0)
                run = row;
            if (!filtered && run >= 0) {
                show(run, row - 1);
                run = -1;
            }
        }
        if (run >= 0)
            show(run, last);
    };
    int next = 0;
    for (const auto& range : shown) {
        if (range.StartRow > next)
            showFiltered(next, range.StartRow - 1);
        next = std::max(next, range.EndRow + 1);
    }
    if (next <= lastRow)
        showFiltered(next, lastRow);
}

// Cuts every merged area that crosses a piece border into one merged area per piece: a merged
// area copied whole would reach past the piece's own cells.
void cutMergedAreas(const SpreadsheetRef& spreadsheet, const PieceGrid& grid, int lastRow, int lastColumn)
{
    const auto area = spreadsheet->getCellRangeByPosition(0, 0, lastColumn, lastRow);
    if (!uno::Reference<util::XMergeable>(area, uno::UNO_QUERY_THROW)->getIsMerged())
        return;
    const auto merge = [&](int startColumn, int startRow, int endColumn, int endRow, bool merged) {
        uno::Reference<util::XMergeable>(
            spreadsheet->getCellRangeByPosition(startColumn, startRow, endColumn, endRow),
            uno::UNO_QUERY_THROW)
            ->merge(merged);
    };
    const auto mergedAreaAt = [&](int column, int row) {
        const uno::Reference<sheet::XSheetCellRange> cell(spreadsheet->getCellByPosition(column, row),
                                                          uno::UNO_QUERY_THROW);
        const auto cursor = spreadsheet->createCursorByRange(cell);
        cursor->collapseToMergedArea();
        return uno::Reference<sheet::XCellRangeAddressable>(cursor, uno::UNO_QUERY_THROW)->getRangeAddress();
    };
    // A merged area's top-left cell carries its size in its cell format, so cells of one format
    // are either all such corners of equal size or none: one question per format.
    const uno::Reference<container::XIndexAccess> formats(
        uno::Reference<sheet::XUniqueCellFormatRangesSupplier>(area, uno::UNO_QUERY_THROW)
            ->getUniqueCellFormatRanges(),
        uno::UNO_QUERY_THROW);
    std::vector<table::CellRangeAddress> crossing;
    for (sal_Int32 i = 0; i < formats->getCount(); ++i) {
        const auto addresses =
            uno::Reference<sheet::XSheetCellRanges>(formats->getByIndex(i), uno::UNO_QUERY_THROW)
                ->getRangeAddresses();
        if (!addresses.hasElements())
            continue;
        const auto& first = addresses[0];
        if (!uno::Reference<util::XMergeable>(
                 spreadsheet->getCellByPosition(first.StartColumn, first.StartRow), uno::UNO_QUERY_THROW)
                 ->getIsMerged())
            continue;
        const auto size = mergedAreaAt(first.StartColumn, first.StartRow);
        const int height = size.EndRow - size.StartRow;
        const int width = size.EndColumn - size.StartColumn;
        for (const auto& corners : addresses)
            for (int row = corners.StartRow; row <= corners.EndRow; ++row)
                for (int column = corners.StartColumn; column <= corners.EndColumn; ++column)
                    if (grid.rowBand(row) != grid.rowBand(row + height) ||
                        grid.columnBand(column) != grid.columnBand(column + width))
                        crossing.push_back({size.Sheet, column, row, column + width, row + height});
    }
    // The office refuses to merge on a protected sheet (cutting works). Where a password keeps the
    // protection on, the parts stay single cells: still nothing reaches past its piece.
    if (!crossing.empty())
        liftProtection(uno::Reference<util::XProtectable>(spreadsheet, uno::UNO_QUERY_THROW));
    for (const auto& merged : crossing) {
        merge(merged.StartColumn, merged.StartRow, merged.EndColumn, merged.EndRow, false);
        for (qint64 top = merged.StartRow; top <= merged.EndRow;
             top = grid.lastRowOf(grid.rowBand(top)) + 1) {
            const int bottom = int(std::min<qint64>(grid.lastRowOf(grid.rowBand(top)), merged.EndRow));
            for (qint64 left = merged.StartColumn; left <= merged.EndColumn;
                 left = grid.lastColumnOf(grid.columnBand(left)) + 1) {
                const int right =
                    int(std::min<qint64>(grid.lastColumnOf(grid.columnBand(left)), merged.EndColumn));
                if (bottom > top || right > left)
                    merge(int(left), int(top), right, bottom, true);
            }
        }
        const auto now = mergedAreaAt(merged.StartColumn, merged.StartRow);
        if (now.EndRow > coveredEndRow(grid, merged.StartRow, merged.EndRow) ||
            now.EndColumn > coveredEndColumn(grid, merged.StartColumn, merged.EndColumn))
            throw OfficeError(QStringLiteral("A merged area that crosses a piece border could not be cut for "
                                             "copying (the sheet may be protected)."));
    }
}

} // namespace slabwright
