#include "uno/FormulaValues.h"

#include <utility>
#include <vector>

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <rtl/ustring.hxx>

using namespace css;

namespace slabwright {

void replaceFormulasByValues(const uno::Reference<uno::XInterface>& document)
{
    const uno::Reference<container::XIndexAccess> sheets(
        uno::Reference<sheet::XSpreadsheetDocument>(document, uno::UNO_QUERY_THROW)->getSheets(),
        uno::UNO_QUERY_THROW);
    for (sal_Int32 s = 0; s < sheets->getCount(); ++s) {
        const uno::Reference<sheet::XCellRangesQuery> query(sheets->getByIndex(s), uno::UNO_QUERY_THROW);
        const uno::Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(s), uno::UNO_QUERY_THROW);
        // Every value is read before any is written: a formula written over changes the results
        // of those that refer to it.
        struct Block
        {
            table::CellRangeAddress address;
            uno::Reference<sheet::XCellRangeData> data;
            uno::Sequence<uno::Sequence<uno::Any>> values;
        };
        std::vector<Block> blocks;
        for (const auto& address :
             uno::Reference<sheet::XSheetCellRanges>(query->queryContentCells(sheet::CellFlags::FORMULA),
                                                     uno::UNO_QUERY_THROW)
                 ->getRangeAddresses()) {
            const uno::Reference<sheet::XCellRangeData> data(
                sheet->getCellRangeByPosition(address.StartColumn, address.StartRow, address.EndColumn,
                                              address.EndRow),
                uno::UNO_QUERY_THROW);
            blocks.push_back({address, data, data->getDataArray()});
        }
        // An error is no value: a cell holds one only as a formula's result. A formula giving an
        // error becomes the text it shows, which every reader of the piece sees as the source
        // shows it, where a value would turn it into another error or none.
        std::vector<std::pair<uno::Reference<text::XTextRange>, rtl::OUString>> errors;
        for (const auto& block :
             uno::Reference<sheet::XSheetCellRanges>(query->queryFormulaCells(sheet::FormulaResult::ERROR),
                                                     uno::UNO_QUERY_THROW)
                 ->getRangeAddresses())
            for (sal_Int32 row = block.StartRow; row <= block.EndRow; ++row)
                for (sal_Int32 column = block.StartColumn; column <= block.EndColumn; ++column) {
                    const uno::Reference<text::XTextRange> cell(sheet->getCellByPosition(column, row),
                                                                uno::UNO_QUERY_THROW);
                    errors.emplace_back(cell, cell->getString());
                }
        for (const Block& block : blocks) {
            try {
                block.data->setDataArray(block.values);
            } catch (const uno::RuntimeException&) {
                // An array formula is not written over in parts: each one in the block goes first.
                for (int row = block.address.StartRow; row <= block.address.EndRow; ++row)
                    for (int column = block.address.StartColumn; column <= block.address.EndColumn;
                         ++column) {
                        const auto cursor = sheet->createCursorByRange(uno::Reference<sheet::XSheetCellRange>(
                            sheet->getCellRangeByPosition(column, row, column, row), uno::UNO_QUERY_THROW));
                        cursor->collapseToCurrentArray();
                        const uno::Reference<sheet::XArrayFormulaRange> array(cursor, uno::UNO_QUERY_THROW);
                        if (!array->getArrayFormula().isEmpty())
                            array->setArrayFormula({});
                    }
                block.data->setDataArray(block.values);
            }
        }
        for (const auto& [cell, shown] : errors)
            cell->setString(shown);
    }
}

} // namespace slabwright
