#include "uno/FilledCells.h"

#include "uno/OfficeInstance.h"

#include <algorithm>
#include <cppu/unotype.hxx>
#include <optional>
#include <utility>

#include <com/sun/star/datatransfer/DataFlavor.hpp>
#include <com/sun/star/datatransfer/XTransferable.hpp>
#include <com/sun/star/datatransfer/XTransferableSupplier.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

using namespace css;

namespace slabwright {

namespace {

// At most this many cells are read in one go: a band's text stays a few megabytes at most.
constexpr qsizetype kCellsPerBand = 100000;

// What the cells of a band show, as the office hands a selection out as text: a line per row,
// the cells separated by tabs. The text is the office's own formatting of each cell, but a tab or
// a line break inside a cell turns into a blank there, and rows a filter hides are left out:
// cells whose text holds either, and bands whose text does not line up with the band, are asked
// one by one. Returns the band's rows of fields, or nothing when the view would not select it.
std::optional<QList<QStringList>> bandTexts(const uno::Reference<frame::XController>& controller,
                                            const uno::Reference<table::XCellRange>& band, int rows,
                                            int columns)
{
    if (!controller.is())
        return std::nullopt;
    try {
        // Only this band may be on offer: a selection the view refused would hand out another.
        if (!uno::Reference<view::XSelectionSupplier>(controller, uno::UNO_QUERY_THROW)
                 ->select(uno::Any(band)))
            return std::nullopt;
        const auto transfer =
            uno::Reference<datatransfer::XTransferableSupplier>(controller, uno::UNO_QUERY_THROW)
                ->getTransferable();
        datatransfer::DataFlavor flavor;
        flavor.MimeType = "text/plain;charset=utf-16";
        flavor.DataType = cppu::UnoType<rtl::OUString>::get();
        rtl::OUString all;
        if (!transfer.is() || !(transfer->getTransferData(flavor) >>= all))
            return std::nullopt;
        QStringList lines = toQString(all).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        if (lines.size() != rows)
            return std::nullopt;
        QList<QStringList> fields;
        for (QString& line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            fields << line.split(QLatin1Char('\t'));
            if (fields.last().size() != columns)
                return std::nullopt;
        }
        return fields;
    } catch (const uno::RuntimeException&) {
        throw;
    } catch (const uno::Exception&) {
        return std::nullopt;
    }
}

} // namespace

QList<FilledCell> filledCellsOf(const uno::Reference<sheet::XSpreadsheet>& sheet,
                                const uno::Reference<frame::XController>& controller, int endRow,
                                int endColumn)
{
    const auto area = sheet->getCellRangeByPosition(0, 0, endColumn, endRow);
    // Only these kinds can show a text; notes and formats alone show none.
    const auto content = uno::Reference<sheet::XCellRangesQuery>(area, uno::UNO_QUERY_THROW)
                             ->queryContentCells(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME |
                                                 sheet::CellFlags::STRING | sheet::CellFlags::FORMULA);
    QList<FilledCell> cells;
    for (const auto& block :
         uno::Reference<sheet::XSheetCellRanges>(content, uno::UNO_QUERY_THROW)->getRangeAddresses())
        for (int row = block.StartRow; row <= block.EndRow; ++row)
            for (int column = block.StartColumn; column <= block.EndColumn; ++column)
                cells.append({row, column, {}});
    std::sort(cells.begin(), cells.end(), [](const FilledCell& a, const FilledCell& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });

    const uno::Reference<table::XCellRange> cellsOfSheet(sheet, uno::UNO_QUERY_THROW);
    const auto shownAlone = [&](const FilledCell& cell) {
        return toQString(uno::Reference<text::XTextRange>(
                             cellsOfSheet->getCellByPosition(cell.column, cell.row), uno::UNO_QUERY_THROW)
                             ->getString());
    };
    // Bands of whole rows, each spanning the columns its cells use.
    for (qsizetype first = 0; first < cells.size();) {
        const int firstRow = cells[first].row;
        int firstColumn = cells[first].column;
        int lastColumn = firstColumn;
        qsizetype last = first;
        while (last + 1 < cells.size()) {
            const FilledCell& next = cells[last + 1];
            const int left = std::min(firstColumn, next.column);
            const int right = std::max(lastColumn, next.column);
            if (next.row != cells[last].row &&
                qsizetype(next.row - firstRow + 1) * (right - left + 1) > kCellsPerBand)
                break;
            firstColumn = left;
            lastColumn = right;
            ++last;
        }
        const int lastRow = cells[last].row;
        const int rows = lastRow - firstRow + 1;
        const int columns = lastColumn - firstColumn + 1;
        const auto band = sheet->getCellRangeByPosition(firstColumn, firstRow, lastColumn, lastRow);
        const auto texts = bandTexts(controller, band, rows, columns);
        // The band's own values tell the cells whose text the band's text would not carry
        // whole: a text with a tab or a line break in it.
        const auto values =
            texts ? uno::Reference<sheet::XCellRangeData>(band, uno::UNO_QUERY_THROW)->getDataArray()
                  : uno::Sequence<uno::Sequence<uno::Any>>();
        for (qsizetype i = first; i <= last; ++i) {
            FilledCell& cell = cells[i];
            const int r = cell.row - firstRow;
            const int c = cell.column - firstColumn;
            rtl::OUString value;
            const bool whole =
                texts && r < values.getLength() && c < values[r].getLength() &&
                !((values[r][c] >>= value) &&
                  (value.indexOf('\t') >= 0 || value.indexOf('\n') >= 0 || value.indexOf('\r') >= 0));
            cell.text = whole ? (*texts)[r][c] : shownAlone(cell);
        }
        first = last + 1;
    }
    return cells;
}

} // namespace slabwright
