#include "office/FormulaFreezer.h"

#include "office/OfficeInstance.h"

#include <algorithm>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/ComplexReference.hpp>
#include <com/sun/star/sheet/ExternalReference.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/FormulaMapGroupSpecialOffset.hpp>
#include <com/sun/star/sheet/FormulaOpCodeMapEntry.hpp>
#include <com/sun/star/sheet/FormulaToken.hpp>
#include <com/sun/star/sheet/ReferenceFlags.hpp>
#include <com/sun/star/sheet/SingleReference.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

using namespace css;

namespace slabwright {

namespace {

// Functions whose result in a piece could differ from the source's although every reference
// stays inside the piece: they look at the cell's position, at the document around the cells,
// at which cells hold formulas, at hidden rows, at the clock or at chance, or they reach
// outside the document altogether.
const char* const kFunctionsThatNeverTravel[] = {
    "INDIRECT", "OFFSET",  "WEBSERVICE",     "FILTERXML", "DDE",       "INFO",         "CELL",  "ROW",
    "COLUMN",   "SHEET",   "SHEETS",         "FORMULA",   "ISFORMULA", "TYPE",         "NOW",   "TODAY",
    "RAND",     "RAND.NV", "RANDBETWEEN.NV", "SUBTOTAL",  "AGGREGATE", "GETPIVOTDATA", "TABLE", "STYLE",
};

// The office's own add-in functions compute from their arguments alone, except this one.
const char kBuiltInAddInPrefix[] = "com.sun.star.sheet.addin.";
const char kRandomAddIn[] = "com.sun.star.sheet.addin.Analysis.getRandbetween";

// Errors that a formula can state by themselves; any other error is kept as the text it shows.
const char* const kErrorLiterals[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};

} // namespace

struct FormulaFreezer::Uno
{
    uno::Reference<sheet::XSpreadsheetDocument> document;
    QList<uno::Reference<sheet::XSpreadsheet>> sheets;
    uno::Reference<util::XNumberFormatTypes> formatTypes;

    uno::Reference<util::XNumberFormatTypes> numberFormatTypes()
    {
        if (!formatTypes.is())
            formatTypes.set(uno::Reference<util::XNumberFormatsSupplier>(document, uno::UNO_QUERY_THROW)
                                ->getNumberFormats(),
                            uno::UNO_QUERY_THROW);
        return formatTypes;
    }
};

FormulaFreezer::FormulaFreezer(uno::Reference<sheet::XSpreadsheetDocument> document) : u(new Uno)
{
    u->document = std::move(document);
}

FormulaFreezer::~FormulaFreezer() = default;

void FormulaFreezer::freezeSheet(int sheetIndex, const PieceGrid& grid)
{
    if (!m_read) {
        readDocument();
        m_read = true;
        // Before anything in the document changes, every formula that no cut can keep is
        // replaced, in every sheet: a later sheet may read an earlier one that has changed by then.
        for (int s = 0; s < m_sheets.size(); ++s) {
            QList<qsizetype> chosen;
            for (qsizetype i = 0; i < m_sheets[s].cells.size(); ++i)
                if (m_sheets[s].cells[i].alwaysFrozen)
                    chosen << i;
            replace(s, withWholeArrays(s, chosen));
        }
    }
    if (sheetIndex < 0 || sheetIndex >= m_sheets.size())
        return;
    QList<qsizetype> chosen;
    const auto& cells = m_sheets[sheetIndex].cells;
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (!cells[i].frozen && !inside(cells[i], grid))
            chosen << i;
    replace(sheetIndex, withWholeArrays(sheetIndex, chosen));
}

void FormulaFreezer::readOperators()
{
    const uno::Reference<sheet::XFormulaOpCodeMapper> mapper(
        uno::Reference<lang::XMultiServiceFactory>(u->document, uno::UNO_QUERY_THROW)
            ->createInstance("com.sun.star.sheet.FormulaOpCodeMapper"),
        uno::UNO_QUERY_THROW);
    const auto special =
        mapper->getAvailableMappings(sheet::FormulaLanguage::ENGLISH, sheet::FormulaMapGroup::SPECIAL);
    const auto code = [&](sal_Int32 offset) {
        return offset < special.getLength() ? special[offset].Token.OpCode : -1;
    };
    m_pushCode = code(sheet::FormulaMapGroupSpecialOffset::PUSH);
    m_externalCode = code(sheet::FormulaMapGroupSpecialOffset::EXTERNAL);
    m_arrayMemberCode = code(sheet::FormulaMapGroupSpecialOffset::MAT_REF);
    // Layout and empty arguments change nothing; names, database ranges, macros, labels and
    // anything the office could not read are not among these and so are never carried over.
    for (sal_Int32 offset :
         {sheet::FormulaMapGroupSpecialOffset::MISSING, sheet::FormulaMapGroupSpecialOffset::SPACES,
          sheet::FormulaMapGroupSpecialOffset::WHITESPACE})
        if (code(offset) >= 0)
            m_allowedOperators.insert(code(offset));

    QSet<QString> never;
    for (const char* name : kFunctionsThatNeverTravel)
        never.insert(QLatin1String(name));
    const auto all = mapper->getAvailableMappings(sheet::FormulaLanguage::ENGLISH,
                                                  sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL);
    QSet<int> refused;
    for (const auto& entry : all) {
        if (entry.Token.OpCode == m_externalCode)
            continue; // judged by the add-in's name, token by token
        if (never.contains(toQString(entry.Name)))
            refused.insert(entry.Token.OpCode);
        else
            m_allowedOperators.insert(entry.Token.OpCode);
    }
    // One operation can go by several names; any of them refused refuses it.
    m_allowedOperators.subtract(refused);
    m_allowedOperators.remove(m_pushCode);
    m_allowedOperators.remove(m_arrayMemberCode);
}

void FormulaFreezer::readDocument()
{
    readOperators();
    const uno::Reference<container::XIndexAccess> sheets(u->document->getSheets(), uno::UNO_QUERY_THROW);
    const int count = sheets->getCount();
    for (int s = 0; s < count; ++s) {
        u->sheets << uno::Reference<sheet::XSpreadsheet>(sheets->getByIndex(s), uno::UNO_QUERY_THROW);
        m_sheets << SheetFormulas{};
    }
    for (int s = 0; s < count; ++s)
        readSheet(s);
}

void FormulaFreezer::readSheet(int sheetIndex)
{
    const auto& sheet = u->sheets[sheetIndex];
    SheetFormulas& formulas = m_sheets[sheetIndex];
    const auto ranges = uno::Reference<sheet::XCellRangesQuery>(sheet, uno::UNO_QUERY_THROW)
                            ->queryContentCells(sheet::CellFlags::FORMULA);
    if (!ranges.is())
        return;
    const auto addresses = ranges->getRangeAddresses();
    for (const table::CellRangeAddress& area : addresses) {
        // The results as loaded, one call per block of formulas.
        const auto block =
            uno::Reference<sheet::XCellRangeData>(
                sheet->getCellRangeByPosition(area.StartColumn, area.StartRow, area.EndColumn, area.EndRow),
                uno::UNO_QUERY_THROW)
                ->getDataArray();
        for (int row = area.StartRow; row <= area.EndRow; ++row) {
            for (int column = area.StartColumn; column <= area.EndColumn; ++column) {
                FormulaCell cell;
                cell.row = row;
                cell.column = column;
                const uno::Any& result = block[row - area.StartRow][column - area.StartColumn];
                double number = 0;
                rtl::OUString text;
                if (result >>= number)
                    cell.value = number;
                else if (result >>= text)
                    cell.value = toQString(text);

                const auto tokens = uno::Reference<sheet::XFormulaTokens>(
                                        sheet->getCellByPosition(column, row), uno::UNO_QUERY_THROW)
                                        ->getTokens();
                const auto corner = [&](const sheet::SingleReference& ref, Corner& out) {
                    namespace Flags = sheet::ReferenceFlags;
                    const int onSheet =
                        (ref.Flags & Flags::SHEET_RELATIVE) ? sheetIndex + ref.RelativeSheet : ref.Sheet;
                    out.columnAbsolute = !(ref.Flags & Flags::COLUMN_RELATIVE);
                    out.rowAbsolute = !(ref.Flags & Flags::ROW_RELATIVE);
                    out.column = out.columnAbsolute ? ref.Column : column + ref.RelativeColumn;
                    out.row = out.rowAbsolute ? ref.Row : row + ref.RelativeRow;
                    if (cell.formatSources.size() < 4 && out.row >= 0 && out.column >= 0)
                        cell.formatSources << std::make_tuple(onSheet, out.row, out.column);
                    // A reference that names a sheet, even this one, would name the source's
                    // sheet in the piece, which holds only "Sheet1": the office makes it a link.
                    const bool deleted =
                        ref.Flags & (Flags::COLUMN_DELETED | Flags::ROW_DELETED | Flags::SHEET_DELETED);
                    return onSheet == sheetIndex && !(ref.Flags & Flags::SHEET_3D) && !deleted;
                };
                for (const sheet::FormulaToken& token : tokens) {
                    if (token.OpCode == m_pushCode) {
                        sheet::SingleReference single;
                        sheet::ComplexReference range;
                        Reach reach;
                        if (token.Data >>= single) {
                            if (corner(single, reach.first))
                                cell.reaches << Reach{reach.first, reach.first};
                            else
                                cell.alwaysFrozen = true;
                        } else if (token.Data >>= range) {
                            const bool first = corner(range.Reference1, reach.first);
                            const bool last = corner(range.Reference2, reach.last);
                            if (first && last)
                                cell.reaches << reach;
                            else
                                cell.alwaysFrozen = true;
                        } else {
                            // Numbers, texts, inline arrays and stated errors travel as they are;
                            // a reference into another file never does.
                            const auto type = token.Data.getValueTypeClass();
                            if (type != uno::TypeClass_DOUBLE && type != uno::TypeClass_STRING &&
                                type != uno::TypeClass_VOID && type != uno::TypeClass_SEQUENCE)
                                cell.alwaysFrozen = true;
                        }
                    } else if (token.OpCode == m_arrayMemberCode) {
                        sheet::SingleReference origin;
                        Corner at;
                        if ((token.Data >>= origin) && corner(origin, at)) {
                            cell.arrayMember = true;
                            cell.originRow = at.row;
                            cell.originColumn = at.column;
                        } else {
                            cell.alwaysFrozen = true;
                        }
                    } else if (token.OpCode == m_externalCode) {
                        rtl::OUString addIn;
                        token.Data >>= addIn;
                        const QString name = toQString(addIn);
                        if (!name.startsWith(QLatin1String(kBuiltInAddInPrefix)) ||
                            name.compare(QLatin1String(kRandomAddIn), Qt::CaseInsensitive) == 0)
                            cell.alwaysFrozen = true;
                    } else if (!m_allowedOperators.contains(token.OpCode)) {
                        cell.alwaysFrozen = true;
                    }
                }
                formulas.byPosition.insert({row, column}, formulas.cells.size());
                formulas.cells << cell;
            }
        }
    }
    // An array's members carry no formula of their own: they go as their top-left cell goes.
    for (FormulaCell& cell : formulas.cells)
        if (cell.arrayMember) {
            const auto origin = formulas.byPosition.constFind({cell.originRow, cell.originColumn});
            if (origin == formulas.byPosition.cend())
                cell.alwaysFrozen = true;
            else if (formulas.cells[*origin].alwaysFrozen)
                cell.alwaysFrozen = true;
        }
}

bool FormulaFreezer::inside(const FormulaCell& cell, const PieceGrid& grid) const
{
    if (cell.alwaysFrozen)
        return false;
    const auto pieceOf = [&](int row, int column) {
        return std::make_pair(row / std::max<qint64>(1, grid.rowsPerPiece),
                              column / std::max<qint64>(1, grid.columnsPerPiece));
    };
    const auto [pieceRow, pieceColumn] = pieceOf(cell.row, cell.column);
    const qint64 firstRow = pieceRow * grid.rowsPerPiece;
    const qint64 firstColumn = pieceColumn * grid.columnsPerPiece;
    const qint64 lastRow = firstRow + grid.rowsPerPiece - 1;
    const qint64 lastColumn = firstColumn + grid.columnsPerPiece - 1;
    const auto holds = [&](const Corner& corner) {
        // Pasted at A1, a relative reference moves with its formula and an absolute one stays
        // where it is: that is the same cell only where the piece starts at row or column 1.
        return corner.row >= firstRow && corner.row <= lastRow && corner.column >= firstColumn &&
               corner.column <= lastColumn && (!corner.rowAbsolute || firstRow == 0) &&
               (!corner.columnAbsolute || firstColumn == 0);
    };
    if (cell.arrayMember) {
        // The whole array must land in one piece; its formula is judged at its top-left cell.
        return pieceOf(cell.originRow, cell.originColumn) == std::make_pair(pieceRow, pieceColumn);
    }
    return std::all_of(cell.reaches.cbegin(), cell.reaches.cend(),
                       [&](const Reach& reach) { return holds(reach.first) && holds(reach.last); });
}

QList<qsizetype> FormulaFreezer::withWholeArrays(int sheetIndex, const QList<qsizetype>& chosen) const
{
    const auto& formulas = m_sheets[sheetIndex];
    QSet<QPair<int, int>> origins;
    for (qsizetype i : chosen) {
        const FormulaCell& cell = formulas.cells[i];
        origins.insert(cell.arrayMember ? qMakePair(cell.originRow, cell.originColumn)
                                        : qMakePair(cell.row, cell.column));
    }
    // An array is replaced whole or not at all: a part of it cannot be changed on its own.
    QList<qsizetype> result;
    for (qsizetype i = 0; i < formulas.cells.size(); ++i) {
        const FormulaCell& cell = formulas.cells[i];
        if (cell.frozen)
            continue;
        const auto origin = cell.arrayMember ? qMakePair(cell.originRow, cell.originColumn)
                                             : qMakePair(cell.row, cell.column);
        if (origins.contains(origin))
            result << i;
    }
    return result;
}

void FormulaFreezer::replace(int sheetIndex, const QList<qsizetype>& chosen)
{
    if (chosen.isEmpty())
        return;
    auto& formulas = m_sheets[sheetIndex];
    const auto& sheet = u->sheets[sheetIndex];

    // What each cell shows is read before any cell changes, so that nothing recalculated on the
    // way (the clock, chance) can come between a value and the text it is compared with.
    struct Pending
    {
        qsizetype index;
        uno::Reference<table::XCell> cell;
        QString shown;
    };
    QList<Pending> pending;
    QSet<QPair<int, int>> arrays;
    for (qsizetype i : chosen) {
        FormulaCell& f = formulas.cells[i];
        const auto cell = sheet->getCellByPosition(f.column, f.row);
        pending << Pending{
            i, cell, toQString(uno::Reference<text::XTextRange>(cell, uno::UNO_QUERY_THROW)->getString())};
        if (f.arrayMember)
            arrays.insert({f.originRow, f.originColumn});
    }

    // Arrays first lose their shared formula as a whole.
    for (const auto& [originRow, originColumn] : arrays) {
        int endRow = originRow;
        int endColumn = originColumn;
        for (const FormulaCell& f : formulas.cells)
            if (f.arrayMember && f.originRow == originRow && f.originColumn == originColumn) {
                endRow = std::max(endRow, f.row);
                endColumn = std::max(endColumn, f.column);
            }
        try {
            uno::Reference<sheet::XArrayFormulaRange>(
                sheet->getCellRangeByPosition(originColumn, originRow, endColumn, endRow),
                uno::UNO_QUERY_THROW)
                ->setArrayFormula(rtl::OUString());
        } catch (const uno::RuntimeException&) {
            throw;
        } catch (const uno::Exception&) {
            // A document the office opened read-only keeps its arrays; the cells are set one by
            // one below all the same.
        }
    }

    for (const Pending& p : pending) {
        FormulaCell& f = formulas.cells[p.index];
        const uno::Reference<text::XTextRange> text(p.cell, uno::UNO_QUERY_THROW);
        if (f.value.typeId() == QMetaType::Double) {
            p.cell->setValue(f.value.toDouble());
            if (toQString(text->getString()) != p.shown)
                matchShownNumber(sheetIndex, f, p.cell, p.shown);
        } else if (f.value.typeId() == QMetaType::QString) {
            text->setString(toOUString(f.value.toString()));
        } else if (std::any_of(std::begin(kErrorLiterals), std::end(kErrorLiterals),
                               [&](const char* literal) { return p.shown == QLatin1String(literal); })) {
            p.cell->setFormula(toOUString(QLatin1Char('=') + p.shown));
        } else {
            text->setString(toOUString(p.shown));
        }
        f.frozen = true;
        ++m_frozenCount;
    }
}

void FormulaFreezer::matchShownNumber(int sheetIndex, const FormulaCell& formula,
                                      const uno::Reference<table::XCell>& cell, const QString& shown)
{
    // A formula in a cell of the standard format shows its result in the format it takes over
    // from what it computes with (a date plus days shows a date). A plain number in that cell
    // would not: find the format that shows the number as the formula did.
    const uno::Reference<beans::XPropertySet> properties(cell, uno::UNO_QUERY_THROW);
    const uno::Reference<text::XTextRange> text(cell, uno::UNO_QUERY_THROW);
    const uno::Any standard = properties->getPropertyValue("NumberFormat");
    QList<sal_Int32> candidates;
    for (const auto& [sheetOf, row, column] : formula.formatSources) {
        if (sheetOf < 0 || sheetOf >= u->sheets.size())
            continue;
        try {
            sal_Int32 key = 0;
            if (uno::Reference<beans::XPropertySet>(u->sheets[sheetOf]->getCellByPosition(column, row),
                                                    uno::UNO_QUERY_THROW)
                    ->getPropertyValue("NumberFormat") >>= key)
                candidates << key;
        } catch (const uno::RuntimeException&) {
            throw;
        } catch (const uno::Exception&) {
            // A reference past the sheet's edge gives no format.
        }
    }
    lang::Locale locale;
    properties->getPropertyValue("CharLocale") >>= locale;
    const auto types = u->numberFormatTypes();
    for (sal_Int16 type :
         {util::NumberFormat::DATE, util::NumberFormat::TIME, util::NumberFormat::DATETIME,
          util::NumberFormat::PERCENT, util::NumberFormat::CURRENCY, util::NumberFormat::LOGICAL})
        candidates << types->getStandardFormat(type, locale);
    for (sal_Int32 key : candidates) {
        properties->setPropertyValue("NumberFormat", uno::Any(key));
        if (toQString(text->getString()) == shown)
            return;
    }
    properties->setPropertyValue("NumberFormat", standard);
}

} // namespace slabwright
