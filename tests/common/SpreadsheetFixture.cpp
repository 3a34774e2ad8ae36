/*
 * Builds, protects and reads back spreadsheet documents through a running office over UNO, so
 * tests can create fixtures and check what was stored. Each entry point connects a Desktop to the
 * office and loads a hidden document, either a new Calc document or one from a file, held in an
 * OpenDocument that closes it on every way out of the function, including a throw.
 * writeSpreadsheet and writeEncryptedSpreadsheet both go through writeDocument, which fills sheets
 * from FixtureSheet descriptions, calls applyFilter once per filter, and stores with a named
 * export filter. readSpreadsheet walks each sheet's used area cell by cell to fill a SheetContent.
 */
#include "SpreadsheetFixture.h"

#include "office/Office.h"
#include "office/SheetAddressing.h"
#include "uno/OfficeInstance.h"
#include "uno/UnoOffice.h"

#include <algorithm>

#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/TableFilterField.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XDatabaseRanges.hpp>
#include <com/sun/star/sheet/XSheetAnnotation.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSheetFilterDescriptor.hpp>
#include <com/sun/star/sheet/XSheetFilterable.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XProtectable.hpp>

using namespace css;

namespace slabwright::testing {

namespace {

// Load arguments that open a document without a window; every load in this file passes them.
uno::Sequence<beans::PropertyValue> hidden()
{
    uno::Sequence<beans::PropertyValue> args(1);
    args.getArray()[0].Name = "Hidden";
    args.getArray()[0].Value <<= true;
    return args;
}

// Ties a loaded component to a scope so that a failing UNO call halfway through still closes the
// document. Errors from closing are swallowed because a destructor must not throw; that includes
// the throw from UNO_QUERY_THROW when the component is null.
struct OpenDocument
{
    uno::Reference<lang::XComponent> component;
    ~OpenDocument()
    {
        try {
            uno::Reference<util::XCloseable>(component, uno::UNO_QUERY_THROW)->close(true);
        } catch (...) {
        }
    }
};

} // namespace

// With autoFilter, the range is first registered as a database range under name and its AutoFilter
// buttons are switched on. In both cases the range is then filtered so that only rows whose first
// column equals keep as text stay shown. writeDocument makes name unique for each sheet and
// filter.
void applyFilter(const uno::Reference<lang::XComponent>& document,
                 const uno::Reference<sheet::XSpreadsheet>& sheet, const FixtureFilter& filter,
                 const QString& name)
{
    const auto range = sheet->getCellRangeByName(toOUString(filter.range));
    if (filter.autoFilter) {
        const uno::Reference<sheet::XDatabaseRanges> ranges(
            uno::Reference<beans::XPropertySet>(document, uno::UNO_QUERY_THROW)
                ->getPropertyValue("DatabaseRanges"),
            uno::UNO_QUERY_THROW);
        ranges->addNewByName(
            toOUString(name),
            uno::Reference<sheet::XCellRangeAddressable>(range, uno::UNO_QUERY_THROW)->getRangeAddress());
        uno::Reference<beans::XPropertySet>(ranges->getByName(toOUString(name)), uno::UNO_QUERY_THROW)
            ->setPropertyValue("AutoFilter", uno::Any(true));
    }
    const uno::Reference<sheet::XSheetFilterable> filterable(range, uno::UNO_QUERY_THROW);
    // true asks for an empty descriptor instead of one holding the range's current filter.
    const auto descriptor = filterable->createFilterDescriptor(true);
    uno::Sequence<sheet::TableFilterField> fields(1);
    // Field 0 counts from the range's first column, not from column A of the sheet.
    fields.getArray()[0].Field = 0;
    fields.getArray()[0].Operator = sheet::FilterOperator_EQUAL;
    fields.getArray()[0].IsNumeric = false;
    fields.getArray()[0].StringValue = toOUString(filter.keep);
    descriptor->setFilterFields(fields);
    // The range's first row counts as the header, so it is not compared with keep and stays
    // visible.
    uno::Reference<beans::XPropertySet>(descriptor, uno::UNO_QUERY_THROW)
        ->setPropertyValue("ContainsHeader", uno::Any(true));
    filterable->filter(descriptor);
}

namespace {
void writeDocument(OfficeInstance& office, const QString& path, const QList<FixtureSheet>& sheets,
                   const QString& filterName, const QString& password)
{
    const auto desktop = frame::Desktop::create(office.connect());
    // This URL creates a new, empty Calc document rather than opening a file.
    OpenDocument doc{desktop->loadComponentFromURL("private:factory/scalc", "_blank", 0, hidden())};
    const auto spreadsheets =
        uno::Reference<sheet::XSpreadsheetDocument>(doc.component, uno::UNO_QUERY_THROW)->getSheets();
    const uno::Reference<container::XIndexAccess> index(spreadsheets, uno::UNO_QUERY_THROW);
    for (int i = 0; i < sheets.size(); ++i) {
        // When the new document has fewer sheets than the fixture, the missing ones are appended
        // with one-based names; the fourth fixture sheet becomes "Sheet4" unless the fixture names
        // it.
        if (i >= index->getCount())
            spreadsheets->insertNewByName(toOUString(QStringLiteral("Sheet%1").arg(i + 1)),
                                          static_cast<sal_Int16>(i));
        const uno::Reference<sheet::XSpreadsheet> sheet(index->getByIndex(i), uno::UNO_QUERY_THROW);
        if (!sheets[i].name.isEmpty())
            uno::Reference<container::XNamed>(sheet, uno::UNO_QUERY_THROW)
                ->setName(toOUString(sheets[i].name));
        for (const FixtureCell& cell : sheets[i].cells) {
            const auto range = sheet->getCellRangeByName(toOUString(cell.address));
            const uno::Reference<table::XCell> target(range->getCellByPosition(0, 0));
            // "{=A1:A3*2}" is stored as the array formula "=A1:A3*2" over the whole address range,
            // such as "K1:K3": mid(1) drops the opening brace and chopped(1) the closing one. Any
            // other content goes to the range's top-left cell through setFormula, which also
            // accepts plain text and numbers.
            if (cell.content.startsWith("{=") && cell.content.endsWith('}'))
                uno::Reference<sheet::XArrayFormulaRange>(range, uno::UNO_QUERY_THROW)
                    ->setArrayFormula(toOUString(cell.content.mid(1).chopped(1)));
            else
                target->setFormula(toOUString(cell.content));
            if (cell.bold)
                uno::Reference<beans::XPropertySet>(target, uno::UNO_QUERY_THROW)
                    ->setPropertyValue("CharWeight", uno::Any(awt::FontWeight::BOLD));
        }
        const uno::Reference<container::XIndexAccess> columns(
            uno::Reference<table::XColumnRowRange>(sheet, uno::UNO_QUERY_THROW)->getColumns(),
            uno::UNO_QUERY_THROW);
        // The column is zero-based and the width is in 1/100 mm, as in FixtureSheet.
        for (const auto& [column, width] : sheets[i].columnWidths)
            uno::Reference<beans::XPropertySet>(columns->getByIndex(column), uno::UNO_QUERY_THROW)
                ->setPropertyValue("Width", uno::Any(sal_Int32(width)));
        for (const QString& area : sheets[i].mergedAreas)
            uno::Reference<util::XMergeable>(sheet->getCellRangeByName(toOUString(area)),
                                             uno::UNO_QUERY_THROW)
                ->merge(true);
        // Database range names take the form "Filter<sheet>_<filter>", both zero-based; the second
        // filter on the first sheet becomes "Filter0_1". This keeps every name unique within the
        // document.
        for (int f = 0; f < sheets[i].filters.size(); ++f)
            applyFilter(doc.component, sheet, sheets[i].filters[f],
                        QStringLiteral("Filter%1_%2").arg(i).arg(f));
        // After the filters, which show every row they keep.
        const uno::Reference<container::XIndexAccess> rows(
            uno::Reference<table::XColumnRowRange>(sheet, uno::UNO_QUERY_THROW)->getRows(),
            uno::UNO_QUERY_THROW);
        // hiddenRows is one-based while the row index is zero-based, so hiding row 3 uses index 2.
        for (int row : sheets[i].hiddenRows)
            uno::Reference<beans::XPropertySet>(rows->getByIndex(row - 1), uno::UNO_QUERY_THROW)
                ->setPropertyValue("IsVisible", uno::Any(false));
    }
    // Hidden last: the office keeps at least one sheet visible.
    for (int i = 0; i < sheets.size(); ++i)
        if (sheets[i].hidden)
            uno::Reference<beans::XPropertySet>(index->getByIndex(i), uno::UNO_QUERY_THROW)
                ->setPropertyValue("IsVisible", uno::Any(false));
    // Removes surplus sheets from the end until the document holds exactly as many sheets as the
    // fixture lists.
    while (index->getCount() > sheets.size()) {
        const uno::Reference<container::XNamed> last(index->getByIndex(index->getCount() - 1),
                                                     uno::UNO_QUERY_THROW);
        spreadsheets->removeByName(last->getName());
    }
    // A Password entry is added only for a non-empty password, so writeSpreadsheet always stores
    // an unencrypted file.
    uno::Sequence<beans::PropertyValue> args(password.isEmpty() ? 1 : 2);
    args.getArray()[0].Name = "FilterName";
    args.getArray()[0].Value <<= toOUString(filterName);
    if (!password.isEmpty()) {
        args.getArray()[1].Name = "Password";
        args.getArray()[1].Value <<= toOUString(password);
    }
    // storeToURL writes a copy at path; the loaded document stays open until doc closes it when
    // the function returns.
    uno::Reference<frame::XStorable>(doc.component, uno::UNO_QUERY_THROW)
        ->storeToURL(toOUString(fileUrlFromPath(path)), args);
}
} // namespace

// Stores with the caller's export filter and no password.
void writeSpreadsheet(OfficeInstance& office, const QString& path, const QList<FixtureSheet>& sheets,
                      const QString& filterName)
{
    writeDocument(office, path, sheets, filterName, QString());
}

// Always stores as calc8 (ODF spreadsheet), with the password passed through to the store.
void writeEncryptedSpreadsheet(OfficeInstance& office, const QString& path, const QList<FixtureSheet>& sheets,
                               const QString& password)
{
    writeDocument(office, path, sheets, QStringLiteral("calc8"), password);
}

// Protects each sheet, then the document structure, with the same password, and stores the result
// at target as calc8. The file at path is only read.
void protectSpreadsheet(OfficeInstance& office, const QString& path, const QString& target,
                        const QString& password)
{
    const auto desktop = frame::Desktop::create(office.connect());
    OpenDocument doc{desktop->loadComponentFromURL(toOUString(fileUrlFromPath(path)), "_blank", 0, hidden())};
    const uno::Reference<container::XIndexAccess> index(
        uno::Reference<sheet::XSpreadsheetDocument>(doc.component, uno::UNO_QUERY_THROW)->getSheets(),
        uno::UNO_QUERY_THROW);
    for (int s = 0; s < index->getCount(); ++s)
        uno::Reference<util::XProtectable>(index->getByIndex(s), uno::UNO_QUERY_THROW)
            ->protect(toOUString(password));
    uno::Reference<util::XProtectable>(doc.component, uno::UNO_QUERY_THROW)->protect(toOUString(password));
    uno::Sequence<beans::PropertyValue> args(1);
    args.getArray()[0].Name = "FilterName";
    args.getArray()[0].Value <<= rtl::OUString("calc8");
    uno::Reference<frame::XStorable>(doc.component, uno::UNO_QUERY_THROW)
        ->storeToURL(toOUString(fileUrlFromPath(target)), args);
}

// Returns an empty list when loading path yields no component. Otherwise it returns one
// SheetContent per sheet, in sheet order.
QList<SheetContent> readSpreadsheet(OfficeInstance& office, const QString& path)
{
    const auto desktop = frame::Desktop::create(office.connect());
    OpenDocument doc{desktop->loadComponentFromURL(toOUString(fileUrlFromPath(path)), "_blank", 0, hidden())};
    if (!doc.component.is())
        return {};
    const uno::Reference<container::XIndexAccess> index(
        uno::Reference<sheet::XSpreadsheetDocument>(doc.component, uno::UNO_QUERY_THROW)->getSheets(),
        uno::UNO_QUERY_THROW);
    QList<SheetContent> result;
    for (int s = 0; s < index->getCount(); ++s) {
        const uno::Reference<sheet::XSpreadsheet> sheet(index->getByIndex(s), uno::UNO_QUERY_THROW);
        SheetContent content;
        content.name = toQString(uno::Reference<container::XNamed>(sheet, uno::UNO_QUERY_THROW)->getName());
        const uno::Reference<sheet::XSheetCellRange> origin(sheet->getCellByPosition(0, 0),
                                                            uno::UNO_QUERY_THROW);
        // The cursor starts at A1, and gotoEndOfUsedArea(true) extends it to the end of the used
        // area, so the address runs from A1 to the last used row and column.
        const auto cursor = sheet->createCursorByRange(origin);
        uno::Reference<sheet::XUsedAreaCursor>(cursor, uno::UNO_QUERY_THROW)->gotoEndOfUsedArea(true);
        const auto address =
            uno::Reference<sheet::XCellRangeAddressable>(cursor, uno::UNO_QUERY_THROW)->getRangeAddress();
        content.endRow = address.EndRow;
        content.endColumn = address.EndColumn;
        // Reads the sheet's IsVisible into hidden, and the next line inverts it.
        uno::Reference<beans::XPropertySet>(sheet, uno::UNO_QUERY_THROW)->getPropertyValue("IsVisible") >>=
            content.hidden;
        content.hidden = !content.hidden;
        const uno::Reference<container::XIndexAccess> rows(
            uno::Reference<table::XColumnRowRange>(sheet, uno::UNO_QUERY_THROW)->getRows(),
            uno::UNO_QUERY_THROW);
        // For each used row this builds one list of EndColumn+1 texts and one of formulas, so
        // texts and formulas end up as EndRow+1 lists of equal length.
        for (int r = 0; r <= address.EndRow; ++r) {
            QStringList texts, formulas;
            for (int c = 0; c <= address.EndColumn; ++c) {
                const auto cell = sheet->getCellByPosition(c, r);
                texts << toQString(uno::Reference<text::XTextRange>(cell, uno::UNO_QUERY_THROW)->getString());
                formulas << toQString(cell->getFormula());
                float weight = 0;
                uno::Reference<beans::XPropertySet>(cell, uno::UNO_QUERY_THROW)
                    ->getPropertyValue("CharWeight") >>= weight;
                // A bold cell is listed only when it shows text. Zero-based column 1, row 2
                // becomes "B3".
                if (weight >= awt::FontWeight::BOLD && !texts.last().isEmpty())
                    content.boldCells << columnLetters(c + 1) + QString::number(r + 1);
                // For a cell that getIsMerged reports as merged, collapseToMergedArea widens a
                // cursor to the whole merged area. Its zero-based address is then named one-based,
                // for example "A2:B3".
                if (uno::Reference<util::XMergeable>(cell, uno::UNO_QUERY_THROW)->getIsMerged()) {
                    const auto merged = sheet->createCursorByRange(
                        uno::Reference<sheet::XSheetCellRange>(cell, uno::UNO_QUERY_THROW));
                    merged->collapseToMergedArea();
                    const auto area =
                        uno::Reference<sheet::XCellRangeAddressable>(merged, uno::UNO_QUERY_THROW)
                            ->getRangeAddress();
                    content.mergedAreas << rangeName(area.StartColumn + 1, area.StartRow + 1,
                                                     area.EndColumn + 1, area.EndRow + 1);
                }
            }
            // Row visibility and height are read from the row object, separately from the cells; a
            // hidden row is listed one-based.
            bool visible = true;
            uno::Reference<beans::XPropertySet>(rows->getByIndex(r), uno::UNO_QUERY_THROW)
                ->getPropertyValue("IsVisible") >>= visible;
            if (!visible)
                content.hiddenRows << r + 1;
            sal_Int32 height = 0;
            uno::Reference<beans::XPropertySet>(rows->getByIndex(r), uno::UNO_QUERY_THROW)
                ->getPropertyValue("Height") >>= height;
            content.rowHeights << height;
            content.texts << texts;
            content.formulas << formulas;
        }
        // Column widths cover columns 0 through EndColumn, matching the length of each text row.
        const uno::Reference<container::XIndexAccess> columns(
            uno::Reference<table::XColumnRowRange>(sheet, uno::UNO_QUERY_THROW)->getColumns(),
            uno::UNO_QUERY_THROW);
        for (int c = 0; c <= address.EndColumn; ++c) {
            sal_Int32 width = 0;
            uno::Reference<beans::XPropertySet>(columns->getByIndex(c), uno::UNO_QUERY_THROW)
                ->getPropertyValue("Width") >>= width;
            content.columnWidths << width;
        }
        const uno::Reference<container::XIndexAccess> notes(
            uno::Reference<sheet::XSheetAnnotationsSupplier>(sheet, uno::UNO_QUERY_THROW)->getAnnotations(),
            uno::UNO_QUERY_THROW);
        // Each note is keyed by (row, column) so that sorting puts them in reading order, row
        // first: "C1" comes before "A2".
        QList<std::pair<std::pair<int, int>, QString>> found;
        for (sal_Int32 n = 0; n < notes->getCount(); ++n) {
            const uno::Reference<sheet::XSheetAnnotation> note(notes->getByIndex(n), uno::UNO_QUERY_THROW);
            const auto at = note->getPosition();
            found.append(
                {{at.Row, at.Column},
                 columnLetters(at.Column + 1) + QString::number(at.Row + 1) + QStringLiteral(": ") +
                     toQString(uno::Reference<text::XTextRange>(note, uno::UNO_QUERY_THROW)->getString())});
        }
        std::sort(found.begin(), found.end());
        for (const auto& note : std::as_const(found))
            content.notes << note.second;
        result << content;
    }
    return result;
}

} // namespace slabwright::testing
