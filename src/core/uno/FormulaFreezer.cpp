#include "uno/FormulaFreezer.h"

#include "uno/OfficeInstance.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/datatransfer/DataFlavor.hpp>
#include <com/sun/star/datatransfer/XTransferable.hpp>
#include <com/sun/star/datatransfer/XTransferableSupplier.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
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
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
#include <com/sun/star/sheet/XFormulaParser.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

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

// Whether the parentheses of a formula's text pair up outside its quoted parts ("text" and
// 'sheet names'). Only such formulas can share one parse, where each must stay one argument.
bool parenthesesPairUp(const QString& formula)
{
    int depth = 0;
    QChar quote;
    for (const QChar c : formula) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar(); // a doubled quote closes and opens again: no harm
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth < 0) {
            return false;
        }
    }
    return depth == 0 && quote.isNull();
}

} // namespace

struct FormulaFreezer::Uno
{
    uno::Reference<sheet::XSpreadsheetDocument> document;
    QList<uno::Reference<sheet::XSpreadsheet>> sheets;
    uno::Reference<util::XNumberFormatTypes> formatTypes;
    uno::Reference<sheet::XFormulaParser> parser;
    uno::Reference<frame::XController> controller;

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

    // A parser that reads formulas as the cells give them out: English names, A1 references.
    u->parser.set(uno::Reference<lang::XMultiServiceFactory>(u->document, uno::UNO_QUERY_THROW)
                      ->createInstance("com.sun.star.sheet.FormulaParser"),
                  uno::UNO_QUERY_THROW);
    const uno::Reference<beans::XPropertySet> settings(u->parser, uno::UNO_QUERY_THROW);
    settings->setPropertyValue("CompileEnglish", uno::Any(true));
    settings->setPropertyValue("FormulaConvention", uno::Any(sheet::AddressConvention::OOO));
    uno::Sequence<sheet::FormulaOpCodeMapEntry> map(special.getLength() + all.getLength());
    std::copy(special.begin(), special.end(), map.getArray());
    std::copy(all.begin(), all.end(), map.getArray() + special.getLength());
    settings->setPropertyValue("OpCodeMap", uno::Any(map));

    // The parser's own codes for parentheses and separators, as it reads them back. (An inline
    // array comes back as one token holding its values.)
    const auto call = u->parser->parseFormula("=CHOOSE(1;2)", table::CellAddress(0, 0, 0));
    if (call.getLength() == 6) {
        m_openCode = call[1].OpCode;
        m_separatorCode = call[3].OpCode;
        m_closeCode = call[5].OpCode;
    }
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

void FormulaFreezer::judge(FormulaCell& cell, int sheetIndex,
                           const uno::Sequence<sheet::FormulaToken>& tokens, int originRow,
                           int originColumn) const
{
    const auto corner = [&](const sheet::SingleReference& ref, Corner& out) {
        namespace Flags = sheet::ReferenceFlags;
        const int onSheet = (ref.Flags & Flags::SHEET_RELATIVE) ? sheetIndex + ref.RelativeSheet : ref.Sheet;
        out.columnAbsolute = !(ref.Flags & Flags::COLUMN_RELATIVE);
        out.rowAbsolute = !(ref.Flags & Flags::ROW_RELATIVE);
        out.column = out.columnAbsolute ? ref.Column : originColumn + ref.RelativeColumn;
        out.row = out.rowAbsolute ? ref.Row : originRow + ref.RelativeRow;
        if (cell.formatSources.size() < 4 && out.row >= 0 && out.column >= 0)
            cell.formatSources << std::make_tuple(onSheet, out.row, out.column);
        // A reference that names a sheet, even this one, would name the source's sheet in the
        // piece, which holds only "Sheet1": the office would make it a link to the source.
        const bool deleted = ref.Flags & (Flags::COLUMN_DELETED | Flags::ROW_DELETED | Flags::SHEET_DELETED);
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
                // Numbers, texts, inline arrays and stated errors travel as they are; a
                // reference into another file never does.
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
            if (!name.startsWith(QLatin1String(kBuiltInAddInPrefix), Qt::CaseInsensitive) ||
                name.compare(QLatin1String(kRandomAddIn), Qt::CaseInsensitive) == 0)
                cell.alwaysFrozen = true;
        } else if (!m_allowedOperators.contains(token.OpCode)) {
            cell.alwaysFrozen = true;
        }
    }
}

void FormulaFreezer::readSheet(int sheetIndex)
{
    const auto& sheet = u->sheets[sheetIndex];
    SheetFormulas& formulas = m_sheets[sheetIndex];
    const auto ranges = uno::Reference<sheet::XCellRangesQuery>(sheet, uno::UNO_QUERY_THROW)
                            ->queryContentCells(sheet::CellFlags::FORMULA);
    if (!ranges.is())
        return;
    // Formulas are read as text a block at a time and handed to the office's parser many at a
    // time: a call per formula would cost far more than the split itself on large sheets.
    QList<qsizetype> parsed;
    QStringList texts;
    for (const table::CellRangeAddress& area : ranges->getRangeAddresses()) {
        const auto block =
            sheet->getCellRangeByPosition(area.StartColumn, area.StartRow, area.EndColumn, area.EndRow);
        // The results as loaded, and the formulas.
        const auto results =
            uno::Reference<sheet::XCellRangeData>(block, uno::UNO_QUERY_THROW)->getDataArray();
        const auto written =
            uno::Reference<sheet::XCellRangeFormula>(block, uno::UNO_QUERY_THROW)->getFormulaArray();
        for (int row = area.StartRow; row <= area.EndRow; ++row) {
            for (int column = area.StartColumn; column <= area.EndColumn; ++column) {
                FormulaCell cell;
                cell.row = row;
                cell.column = column;
                const uno::Any& result = results[row - area.StartRow][column - area.StartColumn];
                double number = 0;
                rtl::OUString text;
                if (result >>= number)
                    cell.value = number;
                else if (result >>= text)
                    cell.value = toQString(text);
                const QString formula = toQString(written[row - area.StartRow][column - area.StartColumn]);
                formulas.byPosition.insert({row, column}, formulas.cells.size());
                if (formula.startsWith(QLatin1Char('=')) && parenthesesPairUp(formula)) {
                    parsed << formulas.cells.size();
                    texts << formula.mid(1);
                } else {
                    // An array formula's cells show the array's formula: only the cell itself
                    // tells whether it is the array's top-left cell or one of its members. (So
                    // does a formula whose text would not stay one argument among others.)
                    judge(cell, sheetIndex,
                          uno::Reference<sheet::XFormulaTokens>(sheet->getCellByPosition(column, row),
                                                                uno::UNO_QUERY_THROW)
                              ->getTokens(),
                          row, column);
                }
                formulas.cells << cell;
            }
        }
    }
    readInBatches(sheetIndex, parsed, texts);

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

void FormulaFreezer::readInBatches(int sheetIndex, const QList<qsizetype>& cells, const QStringList& texts)
{
    // Many formulas go to the parser as the arguments of one: CHOOSE(1; (f1); (f2); ...). Written
    // in A1 style, every reference names its cell whatever the position it is read at, so all are
    // read at A1 of their sheet. The office takes at most 255 arguments and some thousand tokens.
    constexpr qsizetype kFormulasPerBatch = 200;
    constexpr qsizetype kCharactersPerBatch = 6000;
    auto& formulas = m_sheets[sheetIndex];
    const table::CellAddress origin(static_cast<sal_Int16>(sheetIndex), 0, 0);
    qsizetype next = 0;
    while (next < cells.size()) {
        qsizetype end = next;
        qsizetype length = 0;
        QString batch = QStringLiteral("=CHOOSE(1");
        while (end < cells.size() && end - next < kFormulasPerBatch &&
               (end == next || length + texts[end].size() < kCharactersPerBatch)) {
            batch += QStringLiteral(";(") + texts[end] + QLatin1Char(')');
            length += texts[end].size();
            ++end;
        }
        batch += QLatin1Char(')');
        const QList<uno::Sequence<sheet::FormulaToken>> split =
            splitArguments(u->parser->parseFormula(toOUString(batch), origin));
        // The first argument is the 1; each formula is one more, in its parentheses.
        if (split.size() == end - next + 1) {
            for (qsizetype i = next; i < end; ++i)
                judge(formulas.cells[cells[i]], sheetIndex, split[i - next + 1], 0, 0);
        } else {
            // Something in this batch did not read as one argument each: read each on its own.
            for (qsizetype i = next; i < end; ++i) {
                FormulaCell& cell = formulas.cells[cells[i]];
                judge(
                    cell, sheetIndex,
                    uno::Reference<sheet::XFormulaTokens>(
                        u->sheets[sheetIndex]->getCellByPosition(cell.column, cell.row), uno::UNO_QUERY_THROW)
                        ->getTokens(),
                    cell.row, cell.column);
            }
        }
        next = end;
    }
}

QList<uno::Sequence<sheet::FormulaToken>>
FormulaFreezer::splitArguments(const uno::Sequence<sheet::FormulaToken>& tokens) const
{
    // The tokens of CHOOSE's arguments, found by the separators at the call's own depth.
    QList<uno::Sequence<sheet::FormulaToken>> arguments;
    if (tokens.getLength() < 3 || tokens[1].OpCode != m_openCode)
        return arguments;
    int depth = 0;
    std::vector<sheet::FormulaToken> current;
    for (sal_Int32 i = 1; i < tokens.getLength(); ++i) {
        const sheet::FormulaToken& token = tokens[i];
        const bool opens = token.OpCode == m_openCode;
        const bool closes = token.OpCode == m_closeCode;
        if (opens && depth++ == 0)
            continue;
        if (closes && --depth == 0) {
            arguments << uno::Sequence<sheet::FormulaToken>(current.data(), sal_Int32(current.size()));
            current.clear();
            if (i + 1 != tokens.getLength())
                return {}; // something after the call's end
            continue;
        }
        if (depth == 1 && token.OpCode == m_separatorCode) {
            arguments << uno::Sequence<sheet::FormulaToken>(current.data(), sal_Int32(current.size()));
            current.clear();
            continue;
        }
        if (depth <= 0)
            return {};
        current.push_back(token);
    }
    return depth == 0 ? arguments : QList<uno::Sequence<sheet::FormulaToken>>{};
}

bool FormulaFreezer::inside(const FormulaCell& cell, const PieceGrid& grid) const
{
    if (cell.alwaysFrozen)
        return false;
    const auto pieceOf = [&](int row, int column) {
        return std::make_pair(grid.rowBand(row), grid.columnBand(column));
    };
    const auto [rowBand, columnBand] = pieceOf(cell.row, cell.column);
    const qint64 firstRow = grid.firstRowOf(rowBand);
    const qint64 firstColumn = grid.firstColumnOf(columnBand);
    const qint64 lastRow = grid.lastRowOf(rowBand);
    const qint64 lastColumn = grid.lastColumnOf(columnBand);
    // A relative reference moves with its formula and an absolute one stays where it is: that is
    // the same cell only where the band lands in its piece where it stands in the sheet.
    const bool rowsStay = firstRow == grid.pieceRowOf(rowBand);
    const bool columnsStay = firstColumn == grid.pieceColumnOf(columnBand);
    const auto holds = [&](const Corner& corner) {
        return corner.row >= firstRow && corner.row <= lastRow && corner.column >= firstColumn &&
               corner.column <= lastColumn && (!corner.rowAbsolute || rowsStay) &&
               (!corner.columnAbsolute || columnsStay);
    };
    if (cell.arrayMember) {
        // The whole array must land in one piece; its formula is judged at its top-left cell.
        return pieceOf(cell.originRow, cell.originColumn) == std::make_pair(rowBand, columnBand);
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

QStringList FormulaFreezer::shownTexts(int sheetIndex, int column, int firstRow, int lastRow)
{
    // What the cells show, as the office hands them out as text: a line per cell, a whole run in
    // one go. Rows a filter hides are left out of that text, and a view may refuse to select
    // (on a hidden sheet): then each cell is asked.
    const auto& sheet = u->sheets[sheetIndex];
    const int count = lastRow - firstRow + 1;
    if (count > 1) {
        try {
            if (!u->controller.is())
                u->controller.set(
                    uno::Reference<frame::XModel>(u->document, uno::UNO_QUERY_THROW)->getCurrentController(),
                    uno::UNO_QUERY_THROW);
            const auto range = sheet->getCellRangeByPosition(column, firstRow, column, lastRow);
            // Only this run may be on offer: a selection the view refused would hand out another.
            if (!uno::Reference<view::XSelectionSupplier>(u->controller, uno::UNO_QUERY_THROW)
                     ->select(uno::Any(range)))
                throw uno::Exception("the view refused the selection", {});
            const auto transfer =
                uno::Reference<datatransfer::XTransferableSupplier>(u->controller, uno::UNO_QUERY_THROW)
                    ->getTransferable();
            datatransfer::DataFlavor text;
            text.MimeType = "text/plain;charset=utf-16";
            text.DataType = cppu::UnoType<rtl::OUString>::get();
            rtl::OUString all;
            if (transfer.is() && (transfer->getTransferData(text) >>= all)) {
                QStringList lines = toQString(all).split(QLatin1Char('\n'));
                if (!lines.isEmpty() && lines.last().isEmpty())
                    lines.removeLast();
                if (lines.size() == count) {
                    for (QString& line : lines)
                        if (line.endsWith(QLatin1Char('\r')))
                            line.chop(1);
                    return lines;
                }
            }
        } catch (const uno::RuntimeException&) {
            throw;
        } catch (const uno::Exception&) {
        }
    }
    QStringList shown;
    for (int row = firstRow; row <= lastRow; ++row)
        shown << toQString(
            uno::Reference<text::XTextRange>(sheet->getCellByPosition(column, row), uno::UNO_QUERY_THROW)
                ->getString());
    return shown;
}

void FormulaFreezer::replace(int sheetIndex, const QList<qsizetype>& chosen)
{
    if (chosen.isEmpty())
        return;
    auto& formulas = m_sheets[sheetIndex];
    const auto& sheet = u->sheets[sheetIndex];

    // The chosen cells in runs down a column, so that what they show can be read a run at a time.
    QList<qsizetype> order = chosen;
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const FormulaCell& x = formulas.cells[a];
        const FormulaCell& y = formulas.cells[b];
        return std::tie(x.column, x.row) < std::tie(y.column, y.row);
    });
    struct Run
    {
        int column;
        int firstRow;
        int lastRow;
        QList<qsizetype> cells;
        QStringList shown;
    };
    QList<Run> runs;
    QSet<QPair<int, int>> arrays;
    for (qsizetype i : order) {
        const FormulaCell& f = formulas.cells[i];
        if (runs.isEmpty() || runs.last().column != f.column || runs.last().lastRow + 1 != f.row)
            runs << Run{f.column, f.row, f.row, {}, {}};
        runs.last().lastRow = f.row;
        runs.last().cells << i;
        if (f.arrayMember)
            arrays.insert({f.originRow, f.originColumn});
    }
    // What each cell shows is read before any cell changes, so that nothing recalculated on the
    // way (the clock, chance) can come between a value and the text it is compared with.
    for (Run& run : runs)
        run.shown = shownTexts(sheetIndex, run.column, run.firstRow, run.lastRow);

    // Nothing needs computing again while values take the place of formulas that gave them.
    const uno::Reference<sheet::XCalculatable> calculation(u->document, uno::UNO_QUERY);
    const bool automatic = calculation.is() && calculation->isAutomaticCalculationEnabled();
    if (automatic)
        calculation->enableAutomaticCalculation(false);
    struct Resume
    {
        const uno::Reference<sheet::XCalculatable>& calculation;
        bool automatic;
        ~Resume()
        {
            try {
                if (automatic)
                    calculation->enableAutomaticCalculation(true);
            } catch (const uno::Exception&) {
            }
        }
    } resume{calculation, automatic};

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

    // Cell by cell, which keeps everything else about the cells (formats, notes) as it is.
    for (const Run& run : runs) {
        QList<qsizetype> numbers;
        for (qsizetype k = 0; k < run.cells.size(); ++k) {
            FormulaCell& f = formulas.cells[run.cells[k]];
            const QString& shown = run.shown[k];
            const auto cell = sheet->getCellByPosition(f.column, f.row);
            if (f.value.typeId() == QMetaType::Double) {
                cell->setValue(f.value.toDouble());
                numbers << k;
            } else if (f.value.typeId() == QMetaType::QString) {
                uno::Reference<text::XTextRange>(cell, uno::UNO_QUERY_THROW)
                    ->setString(toOUString(f.value.toString()));
            } else if (std::any_of(std::begin(kErrorLiterals), std::end(kErrorLiterals),
                                   [&](const char* literal) { return shown == QLatin1String(literal); })) {
                cell->setFormula(toOUString(QLatin1Char('=') + shown));
            } else {
                uno::Reference<text::XTextRange>(cell, uno::UNO_QUERY_THROW)->setString(toOUString(shown));
            }
            f.frozen = true;
            ++m_frozenCount;
        }
        if (numbers.isEmpty())
            continue;
        // A number in a cell of the standard format may show otherwise than its formula did.
        const QStringList after = shownTexts(sheetIndex, run.column, run.firstRow, run.lastRow);
        for (qsizetype k : numbers)
            if (after.value(k) != run.shown[k]) {
                const FormulaCell& f = formulas.cells[run.cells[k]];
                matchShownNumber(sheetIndex, f, sheet->getCellByPosition(f.column, f.row), run.shown[k]);
            }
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
