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

ReferenceCorner plainCorner(const sheet::SingleReference& ref)
{
    namespace Flags = sheet::ReferenceFlags;
    ReferenceCorner corner;
    corner.column = ref.Column;
    corner.row = ref.Row;
    corner.sheet = ref.Sheet;
    corner.relativeColumn = ref.RelativeColumn;
    corner.relativeRow = ref.RelativeRow;
    corner.relativeSheet = ref.RelativeSheet;
    corner.columnRelative = ref.Flags & Flags::COLUMN_RELATIVE;
    corner.rowRelative = ref.Flags & Flags::ROW_RELATIVE;
    corner.sheetRelative = ref.Flags & Flags::SHEET_RELATIVE;
    corner.sheetNamed = ref.Flags & Flags::SHEET_3D;
    corner.deleted = ref.Flags & (Flags::COLUMN_DELETED | Flags::ROW_DELETED | Flags::SHEET_DELETED);
    return corner;
}

// A formula's tokens as plain values, for FormulaReach to judge.
QList<FormulaPart> plainParts(const uno::Sequence<sheet::FormulaToken>& tokens)
{
    QList<FormulaPart> parts;
    parts.reserve(tokens.getLength());
    for (const sheet::FormulaToken& token : tokens) {
        FormulaPart part;
        part.opCode = token.OpCode;
        sheet::SingleReference single;
        sheet::ComplexReference range;
        if (token.Data >>= single) {
            part.data = FormulaPart::Data::Cell;
            part.first = plainCorner(single);
        } else if (token.Data >>= range) {
            part.data = FormulaPart::Data::Range;
            part.first = plainCorner(range.Reference1);
            part.last = plainCorner(range.Reference2);
        } else {
            switch (token.Data.getValueTypeClass()) {
            case uno::TypeClass_VOID:
                part.data = FormulaPart::Data::Nothing;
                break;
            case uno::TypeClass_DOUBLE:
                part.data = FormulaPart::Data::Number;
                break;
            case uno::TypeClass_STRING: {
                rtl::OUString text;
                token.Data >>= text;
                part.data = FormulaPart::Data::Text;
                part.text = toQString(text);
                break;
            }
            case uno::TypeClass_SEQUENCE:
                part.data = FormulaPart::Data::InlineArray;
                break;
            default:
                part.data = FormulaPart::Data::Other;
                break;
            }
        }
        parts << part;
    }
    return parts;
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
                if (m_sheets[s].cells[i].reach.leavesEveryPiece)
                    chosen << i;
            replace(s, withWholeArrays(s, chosen));
        }
    }
    if (sheetIndex < 0 || sheetIndex >= m_sheets.size())
        return;
    QList<qsizetype> chosen;
    const auto& cells = m_sheets[sheetIndex].cells;
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (!cells[i].frozen && !cells[i].reach.staysInside(cells[i].row, cells[i].column, grid))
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
    FormulaOperations::Special codes;
    codes.push = code(sheet::FormulaMapGroupSpecialOffset::PUSH);
    codes.external = code(sheet::FormulaMapGroupSpecialOffset::EXTERNAL);
    codes.arrayMember = code(sheet::FormulaMapGroupSpecialOffset::MAT_REF);
    for (sal_Int32 offset :
         {sheet::FormulaMapGroupSpecialOffset::MISSING, sheet::FormulaMapGroupSpecialOffset::SPACES,
          sheet::FormulaMapGroupSpecialOffset::WHITESPACE})
        codes.layout << code(offset);
    const auto all = mapper->getAvailableMappings(sheet::FormulaLanguage::ENGLISH,
                                                  sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL);
    QList<QPair<QString, int>> named;
    for (const auto& entry : all)
        named << qMakePair(toQString(entry.Name), int(entry.Token.OpCode));
    m_operations = FormulaOperations(codes, named);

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
    cell.reach = FormulaReach::of(plainParts(tokens), m_operations, sheetIndex, originRow, originColumn);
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
        if (cell.reach.arrayMember) {
            const auto origin =
                formulas.byPosition.constFind({cell.reach.originRow, cell.reach.originColumn});
            if (origin == formulas.byPosition.cend())
                cell.reach.leavesEveryPiece = true;
            else if (formulas.cells[*origin].reach.leavesEveryPiece)
                cell.reach.leavesEveryPiece = true;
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

QList<qsizetype> FormulaFreezer::withWholeArrays(int sheetIndex, const QList<qsizetype>& chosen) const
{
    const auto& formulas = m_sheets[sheetIndex];
    QSet<QPair<int, int>> origins;
    for (qsizetype i : chosen) {
        const FormulaCell& cell = formulas.cells[i];
        origins.insert(cell.reach.arrayMember ? qMakePair(cell.reach.originRow, cell.reach.originColumn)
                                              : qMakePair(cell.row, cell.column));
    }
    // An array is replaced whole or not at all: a part of it cannot be changed on its own.
    QList<qsizetype> result;
    for (qsizetype i = 0; i < formulas.cells.size(); ++i) {
        const FormulaCell& cell = formulas.cells[i];
        if (cell.frozen)
            continue;
        const auto origin = cell.reach.arrayMember ? qMakePair(cell.reach.originRow, cell.reach.originColumn)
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

QList<FormulaFreezer::Run> FormulaFreezer::runsOf(int sheetIndex, const QList<qsizetype>& chosen) const
{
    const auto& formulas = m_sheets[sheetIndex];
    QList<qsizetype> order = chosen;
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const FormulaCell& x = formulas.cells[a];
        const FormulaCell& y = formulas.cells[b];
        return std::tie(x.column, x.row) < std::tie(y.column, y.row);
    });
    QList<Run> runs;
    for (qsizetype i : order) {
        const FormulaCell& f = formulas.cells[i];
        if (runs.isEmpty() || runs.last().column != f.column || runs.last().lastRow + 1 != f.row)
            runs << Run{f.column, f.row, f.row, {}, {}};
        runs.last().lastRow = f.row;
        runs.last().cells << i;
    }
    return runs;
}

void FormulaFreezer::replace(int sheetIndex, const QList<qsizetype>& chosen)
{
    if (chosen.isEmpty())
        return;

    // The chosen cells in runs down a column, so that what they show can be read a run at a time.
    QList<Run> runs = runsOf(sheetIndex, chosen);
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

    dissolveArrays(sheetIndex, runs);
    for (const Run& run : runs)
        writeValues(sheetIndex, run);
}

void FormulaFreezer::dissolveArrays(int sheetIndex, const QList<Run>& runs)
{
    const auto& formulas = m_sheets[sheetIndex];
    QSet<QPair<int, int>> arrays;
    for (const Run& run : runs)
        for (qsizetype i : run.cells) {
            const FormulaCell& f = formulas.cells[i];
            if (f.reach.arrayMember)
                arrays.insert({f.reach.originRow, f.reach.originColumn});
        }
    // Arrays first lose their shared formula as a whole.
    for (const auto& [originRow, originColumn] : arrays) {
        int endRow = originRow;
        int endColumn = originColumn;
        for (const FormulaCell& f : formulas.cells)
            if (f.reach.arrayMember && f.reach.originRow == originRow &&
                f.reach.originColumn == originColumn) {
                endRow = std::max(endRow, f.row);
                endColumn = std::max(endColumn, f.column);
            }
        try {
            uno::Reference<sheet::XArrayFormulaRange>(
                u->sheets[sheetIndex]->getCellRangeByPosition(originColumn, originRow, endColumn, endRow),
                uno::UNO_QUERY_THROW)
                ->setArrayFormula(rtl::OUString());
        } catch (const uno::RuntimeException&) {
            throw;
        } catch (const uno::Exception&) {
            // A document the office opened read-only keeps its arrays; the cells are set one by
            // one below all the same.
        }
    }
}

void FormulaFreezer::writeValues(int sheetIndex, const Run& run)
{
    auto& formulas = m_sheets[sheetIndex];
    const auto& sheet = u->sheets[sheetIndex];
    // Cell by cell, which keeps everything else about the cells (formats, notes) as it is.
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
        return;
    // A number in a cell of the standard format may show otherwise than its formula did.
    const QStringList after = shownTexts(sheetIndex, run.column, run.firstRow, run.lastRow);
    for (qsizetype k : numbers)
        if (after.value(k) != run.shown[k]) {
            const FormulaCell& f = formulas.cells[run.cells[k]];
            matchShownNumber(sheetIndex, f, sheet->getCellByPosition(f.column, f.row), run.shown[k]);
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
    for (const auto& [sheetOf, row, column] : formula.reach.formatSources) {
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
