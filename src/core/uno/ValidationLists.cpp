/*
 * Rewrites, in a document held in memory, the list validations of a sheet's used area that take
 * their choices from cells of another sheet. listCells resolves a list formula to cells, first as
 * a named range and then as a range address; statedList turns those cells into an inline quoted
 * list; keepValidationListsOfOtherSheets walks the area's format ranges and puts the inline list,
 * or no list at all, in place of the reference.
 */
#include "uno/ValidationLists.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/sheet/ValidationType.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeReferrer.hpp>
#include <com/sun/star/sheet/XCellRangesAccess.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSheetCondition.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <rtl/ustrbuf.hxx>

using namespace css;

namespace slabwright {

namespace {

// The cells a list's formula names: a named range or a range address; null when neither.
uno::Reference<table::XCellRange> listCells(const uno::Reference<uno::XInterface>& document,
                                            const rtl::OUString& formula)
{
    // Named ranges come first: a formula that names one is never read as an address, and a named
    // entry that refers to no cells gives null.
    const uno::Reference<beans::XPropertySet> properties(document, uno::UNO_QUERY_THROW);
    const uno::Reference<container::XNameAccess> names(properties->getPropertyValue("NamedRanges"),
                                                       uno::UNO_QUERY);
    if (names.is() && names->hasByName(formula)) {
        const uno::Reference<sheet::XCellRangeReferrer> named(names->getByName(formula), uno::UNO_QUERY);
        return named.is() ? named->getReferredCells() : nullptr;
    }
    try {
        const uno::Reference<sheet::XCellRangesAccess> access(
            uno::Reference<sheet::XSpreadsheetDocument>(document, uno::UNO_QUERY_THROW)->getSheets(),
            uno::UNO_QUERY_THROW);
        // Only a single range is accepted; a formula naming several ranges or none gives null, and
        // one the office cannot parse throws IllegalArgumentException, which also gives null.
        const auto ranges = access->getCellRangesByName(formula);
        return ranges.getLength() == 1 ? ranges[0] : nullptr;
    } catch (const lang::IllegalArgumentException&) {
        return nullptr;
    }
}

// The list of texts as a validation states it: "a";"b".
rtl::OUString statedList(const uno::Reference<table::XCellRange>& cells)
{
    const auto address =
        uno::Reference<sheet::XCellRangeAddressable>(cells, uno::UNO_QUERY_THROW)->getRangeAddress();
    rtl::OUStringBuffer list;
    // Positions are relative to the range, so the loops run from 0 over its height and width;
    // cells are read row by row, left to right.
    for (sal_Int32 row = 0; row <= address.EndRow - address.StartRow; ++row)
        for (sal_Int32 column = 0; column <= address.EndColumn - address.StartColumn; ++column) {
            const rtl::OUString text =
                uno::Reference<text::XTextRange>(cells->getCellByPosition(column, row), uno::UNO_QUERY_THROW)
                    ->getString();
            // Empty cells are left out, and each text is quoted with its own quotes doubled: cells
            // a, empty and x"y give "a";"x""y".
            if (text.isEmpty())
                continue;
            if (!list.isEmpty())
                list.append(';');
            list.append('"').append(text.replaceAll("\"", "\"\"")).append('"');
        }
    return list.makeStringAndClear();
}

} // namespace

void keepValidationListsOfOtherSheets(const uno::Reference<uno::XInterface>& document,
                                      const uno::Reference<sheet::XSpreadsheet>& sheet, int lastRow,
                                      int lastColumn)
{
    const auto area = sheet->getCellRangeByPosition(0, 0, lastColumn, lastRow);
    const sal_Int16 own =
        uno::Reference<sheet::XCellRangeAddressable>(area, uno::UNO_QUERY_THROW)->getRangeAddress().Sheet;
    // Each unique format range groups cells of the area that share the same cell attributes, so a
    // validation is read and written once per group rather than once per cell.
    const uno::Reference<container::XIndexAccess> formats(
        uno::Reference<sheet::XUniqueCellFormatRangesSupplier>(area, uno::UNO_QUERY_THROW)
            ->getUniqueCellFormatRanges(),
        uno::UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < formats->getCount(); ++i) {
        const uno::Reference<beans::XPropertySet> ranges(formats->getByIndex(i), uno::UNO_QUERY_THROW);
        const uno::Reference<beans::XPropertySet> validation(ranges->getPropertyValue("Validation"),
                                                             uno::UNO_QUERY);
        sheet::ValidationType type = sheet::ValidationType_ANY;
        if (!validation.is() || !(validation->getPropertyValue("Type") >>= type) ||
            type != sheet::ValidationType_LIST)
            continue;
        const uno::Reference<sheet::XSheetCondition> condition(validation, uno::UNO_QUERY_THROW);
        rtl::OUString formula = condition->getFormula1();
        if (formula.startsWith("\"") || formula.isEmpty())
            continue; // a list of its own
        // The leading "=" is dropped so the name or address can be looked up.
        if (formula.startsWith("="))
            formula = formula.copy(1);
        const auto cells = listCells(document, formula);
        // Lists on the sheet itself stay references.
        if (cells.is() && uno::Reference<sheet::XCellRangeAddressable>(cells, uno::UNO_QUERY_THROW)
                                  ->getRangeAddress()
                                  .Sheet == own)
            continue;
        // A list that cannot be read goes with its validation rather than point nowhere.
        if (cells.is()) {
            condition->setFormula1(statedList(cells));
        } else {
            // Without readable cells the validation becomes one that accepts any value, and its
            // formula is cleared.
            validation->setPropertyValue("Type", uno::Any(sheet::ValidationType_ANY));
            condition->setFormula1({});
        }
        // The edited validation takes effect only once written back to the ranges' property.
        ranges->setPropertyValue("Validation", uno::Any(validation));
    }
}

} // namespace slabwright
