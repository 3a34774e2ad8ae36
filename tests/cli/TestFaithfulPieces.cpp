/*
 * Checks that the pieces a command-line splitter writes show what their source spreadsheets show,
 * both in the default run and with --visible-like. initTestCase builds five sources through the
 * shared test office. Each one is written with writeSpreadsheet, then reopened hidden by alter,
 * changed through the office's UNO interfaces, recalculated and stored back. Each test runs the
 * splitter with its data row's options, reads every piece back and compares it with the source,
 * mostly through describe and sizesAlike. m_sources keeps the sources in a fixed order that later
 * tests index into: the last is the sizes sheet and the first three are the ones checked as csv.
 */
#include "CommandLineRun.h"
#include "SpreadsheetFixture.h"
#include "TestOffice.h"
#include "office/SheetAddressing.h"
#include "uno/OfficeInstance.h"
#include "uno/UnoOffice.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/ValidationType.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetCondition.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

using namespace css;
using namespace slabwright;
using namespace slabwright::testing;

namespace {

using DocumentRef = uno::Reference<lang::XComponent>;

// Opens the document at path, lets change alter it and stores it again.
void alter(const QString& path, const std::function<void(const DocumentRef&)>& change)
{
    // Every call connects anew to the one shared test office, so alter works in the same office
    // the fixtures were written with.
    const auto desktop = frame::Desktop::create(testOffice().connect());
    uno::Sequence<beans::PropertyValue> hidden(1);
    hidden.getArray()[0].Name = "Hidden";
    // Hidden asks the office to load the document without showing a window, and "_blank" loads it
    // into a new frame.
    hidden.getArray()[0].Value <<= true;
    const auto document =
        desktop->loadComponentFromURL(toOUString(fileUrlFromPath(path)), "_blank", 0, hidden);
    // change runs before the recalculation below, so the results stored in the file follow what
    // change set, such as a new null date or calculation as shown.
    change(document);
    // Without this recalculation the stored results would still be those worked out under the
    // document's settings as loaded.
    uno::Reference<sheet::XCalculatable>(document, uno::UNO_QUERY_THROW)->calculateAll();
    uno::Sequence<beans::PropertyValue> store(1);
    store.getArray()[0].Name = "FilterName";
    // calc8 is the office's own spreadsheet filter, and the target URL is the one loaded from, so
    // the source file is overwritten in place with its changes.
    store.getArray()[0].Value <<= rtl::OUString("calc8");
    uno::Reference<frame::XStorable>(document, uno::UNO_QUERY_THROW)
        ->storeToURL(toOUString(fileUrlFromPath(path)), store);
    // The true argument hands ownership to any listener that vetoes the close, so alter itself
    // never keeps the document open after storing it.
    uno::Reference<util::XCloseable>(document, uno::UNO_QUERY_THROW)->close(true);
}

// Takes the sheet at index 0. It throws if the component is not a spreadsheet document or the
// query fails, so a helper never carries on with a null sheet.
uno::Reference<sheet::XSpreadsheet> firstSheet(const DocumentRef& document)
{
    const uno::Reference<container::XIndexAccess> sheets(
        uno::Reference<sheet::XSpreadsheetDocument>(document, uno::UNO_QUERY_THROW)->getSheets(),
        uno::UNO_QUERY_THROW);
    return uno::Reference<sheet::XSpreadsheet>(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
}

// UNO_QUERY_THROW makes a missing property set throw at once instead of yielding a null reference.
uno::Reference<beans::XPropertySet> propertiesOf(const uno::Reference<uno::XInterface>& object)
{
    return uno::Reference<beans::XPropertySet>(object, uno::UNO_QUERY_THROW);
}

// Returns the document's key for a format code. The format is added only when queryKey reports it
// missing with a negative key, so a second request for "0.0" reuses the key made by the first.
sal_Int32 formatKey(const DocumentRef& document, const char* format)
{
    const auto formats =
        uno::Reference<util::XNumberFormatsSupplier>(document, uno::UNO_QUERY_THROW)->getNumberFormats();
    // A fixed en-US locale makes codes such as "#,##0.00" read with a comma for thousands and a
    // point for decimals, whatever locale the office runs in.
    const lang::Locale english("en", "US", "");
    const rtl::OUString text = rtl::OUString::createFromAscii(format);
    const sal_Int32 key = formats->queryKey(text, english, false);
    return key >= 0 ? key : formats->addNew(text, english);
}

// column and row are zero-based, so setCellFormat(document, 0, 1, ...) formats A2.
void setCellFormat(const DocumentRef& document, int column, int row, const char* format)
{
    propertiesOf(firstSheet(document)->getCellByPosition(column, row))
        ->setPropertyValue("NumberFormat", uno::Any(formatKey(document, format)));
}

// Column H holds one key on every row, so by-value makes one piece of the whole sheet.
QList<FixtureCell> withKey(QList<FixtureCell> cells, int rows)
{
    // With rows = 3 this adds H1 "Key", H2 "k" and H3 "k". With rows below 2 only the header is
    // added.
    cells << FixtureCell{"H1", "Key"};
    for (int row = 2; row <= rows; ++row)
        cells << FixtureCell{QString("H%1").arg(row), "k"};
    return cells;
}

// What a sheet shows, and the sizes of its columns and rows, as read back.
QString describe(const SheetContent& sheet)
{
    // Each row's texts are joined with '|' and the rows with " / ", so rows {"a","b"} and {"c",""}
    // give "cells a|b / c|". The notes follow on a second line, which callers can cut off at the
    // newline.
    QStringList lines;
    for (const QStringList& row : sheet.texts)
        lines << row.join('|');
    return QStringLiteral("cells %1\nnotes %2").arg(lines.join(" / "), sheet.notes.join(", "));
}

// Sizes alike to within what a format's own units round them to.
bool sizesAlike(const QList<int>& actual, const QList<int>& expected)
{
    // A piece with more or fewer columns or rows than its source fails here, before any size is
    // compared.
    if (actual.size() != expected.size())
        return false;
    // Each entry may differ by at most 3 in the units SheetContent reports, so 5000 against 5003
    // passes and 5000 against 5004 fails.
    for (qsizetype i = 0; i < actual.size(); ++i)
        if (qAbs(actual[i] - expected[i]) > 3)
            return false;
    return true;
}

} // namespace

// Pieces show what their source shows: its date system, how it calculates, how its numbers show,
// its notes and the sizes of its columns and rows; in the command line's fast path and the
// window's call sequence alike.
class TestFaithfulPieces : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_sources;

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so whatever the run stores there
        // stays apart from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // A2 and A3 hold plain serial numbers that the 1904 null date moves to other calendar
        // dates, so YEAR and the date formats depend on it. C3 stays 45500 - 45000 = 500 in any
        // date system.
        const QString dates = m_dir.filePath("dates.ods");
        writeSpreadsheet(testOffice(), dates,
                         {{"Dates", withKey({{"A1", "When"},
                                             {"B1", "Year"},
                                             {"A2", "45000"},
                                             {"B2", "=YEAR(A2)"},
                                             {"A3", "45500"},
                                             {"B3", "=YEAR(A3)"},
                                             {"C3", "=A3-A2"}},
                                            3)}});
        alter(dates, [](const DocumentRef& document) {
            // util::Date takes day, month and year in that order, so this is 1 January 1904.
            propertiesOf(document)->setPropertyValue("NullDate", uno::Any(util::Date(1, 1, 1904)));
            setCellFormat(document, 0, 1, "YYYY-MM-DD");
            setCellFormat(document, 0, 2, "YYYY-MM-DD");
        });

        // A2 refers to itself and needs iteration to give a value: each pass adds one until MIN
        // caps it at 5. With regular expressions on, A3 counts apple and apricot, giving 2. A4 is
        // FALSE only while case counts.
        const QString calc = m_dir.filePath("calc.ods");
        writeSpreadsheet(testOffice(), calc,
                         {{"Calc", withKey({{"A1", "Rule"},
                                            {"A2", "=MIN(A2+1;5)"},
                                            {"A3", "=COUNTIF(D2:D4;\"ap.*\")"},
                                            {"A4", "=\"A\"=\"a\""},
                                            {"A5", "=COUNTIF(D2:D4;\"nan\")"},
                                            {"A6", "1.234"},
                                            {"B6", "=A6*10"},
                                            {"D2", "apple"},
                                            {"D3", "apricot"},
                                            {"D4", "banana"}},
                                           6)}});
        alter(calc, [](const DocumentRef& document) {
            // These are document-wide calculation settings, set on the document's own property set
            // rather than on any cell.
            const auto settings = propertiesOf(document);
            settings->setPropertyValue("IsIterationEnabled", uno::Any(true));
            settings->setPropertyValue("IterationCount", uno::Any(sal_Int16(1000)));
            settings->setPropertyValue("IterationEpsilon", uno::Any(0.0001));
            settings->setPropertyValue("RegularExpressions", uno::Any(true));
            settings->setPropertyValue("IgnoreCase", uno::Any(false));
            settings->setPropertyValue("MatchWholeCell", uno::Any(false));
            // With calculation as shown, A6 counts as its displayed 1.2 under "0.0", so B6 gives
            // 12 and shows 12.00 rather than 12.34.
            settings->setPropertyValue("CalcAsShown", uno::Any(true));
            setCellFormat(document, 0, 5, "0.0");
            setCellFormat(document, 1, 5, "0.00");
        });

        // No cell has its own format here: A2 and A3 take "#,##0.00" from the Default cell style,
        // so A2 shows 1,000.50 and A3 shows 2,001.00.
        const QString style = m_dir.filePath("style.ods");
        writeSpreadsheet(testOffice(), style,
                         {{"Style", withKey({{"A1", "Amount"}, {"A2", "1000.5"}, {"A3", "=A2*2"}}, 3)}});
        alter(style, [](const DocumentRef& document) {
            const uno::Reference<container::XNameAccess> cellStyles(
                uno::Reference<style::XStyleFamiliesSupplier>(document, uno::UNO_QUERY_THROW)
                    ->getStyleFamilies()
                    ->getByName("CellStyles"),
                uno::UNO_QUERY_THROW);
            propertiesOf(
                uno::Reference<uno::XInterface>(cellStyles->getByName("Default"), uno::UNO_QUERY_THROW))
                ->setPropertyValue("NumberFormat", uno::Any(formatKey(document, "#,##0.00")));
        });

        // Notes go on A2, whose text is "one", and on C4, whose text is "three". The second note
        // holds a line break.
        const QString notes = m_dir.filePath("notes.ods");
        writeSpreadsheet(
            testOffice(), notes,
            {{"Notes", withKey({{"A1", "Item"}, {"A2", "one"}, {"B3", "two"}, {"C4", "three"}}, 4)}});
        alter(notes, [](const DocumentRef& document) {
            const auto annotations =
                uno::Reference<sheet::XSheetAnnotationsSupplier>(firstSheet(document), uno::UNO_QUERY_THROW)
                    ->getAnnotations();
            // CellAddress takes sheet, column and row, all zero-based, so (0, 0, 1) is A2 and (0,
            // 2, 3) is C4.
            annotations->insertNew(table::CellAddress(0, 0, 1), "first note");
            annotations->insertNew(table::CellAddress(0, 2, 3), "second\nnote");
        });

        // Unique texts in column A and row 1 tell which row and column of the source a piece's
        // rows and columns are.
        QList<FixtureCell> sized{{"A1", "corner"}};
        // Header texts c1 to c5 go in the five columns after A.
        for (int column = 1; column <= 5; ++column)
            sized << FixtureCell{columnLetters(column + 1) + "1", QString("c%1").arg(column)};
        // Rows 2 to 8 get the label r<row> in column A, and the cell at row r and column c holds r
        // * 10 + c, so row 3, column 2 holds "32". Every text is unique, so a piece's cell tells
        // where it came from.
        for (int row = 2; row <= 8; ++row) {
            sized << FixtureCell{QString("A%1").arg(row), QString("r%1").arg(row)};
            for (int column = 1; column <= 5; ++column)
                sized << FixtureCell{columnLetters(column + 1) + QString::number(row),
                                     QString::number(row * 10 + column)};
        }
        const QString sizes = m_dir.filePath("sizes.ods");
        // withKey(sized, 8) gives every row from 2 to 8 the key "k" in column H, next to the data
        // columns.
        writeSpreadsheet(
            testOffice(), sizes,
            {{"Sizes", withKey(sized, 8), false, {}, {}, {}, {{1, 5000}, {3, 1200}, {0, 3100}}}});
        // Row indexes are zero-based, so rows 3, 6 and 1 get heights of 1500, 300 and 1100 in the
        // office's hundredths of a millimetre.
        alter(sizes, [](const DocumentRef& document) {
            const uno::Reference<container::XIndexAccess> rows(
                uno::Reference<table::XColumnRowRange>(firstSheet(document), uno::UNO_QUERY_THROW)->getRows(),
                uno::UNO_QUERY_THROW);
            propertiesOf(uno::Reference<uno::XInterface>(rows->getByIndex(2), uno::UNO_QUERY_THROW))
                ->setPropertyValue("Height", uno::Any(sal_Int32(1500)));
            propertiesOf(uno::Reference<uno::XInterface>(rows->getByIndex(5), uno::UNO_QUERY_THROW))
                ->setPropertyValue("Height", uno::Any(sal_Int32(300)));
            propertiesOf(uno::Reference<uno::XInterface>(rows->getByIndex(0), uno::UNO_QUERY_THROW))
                ->setPropertyValue("Height", uno::Any(sal_Int32(1100)));
        });
        // The order is relied on later: last() is the sizes sheet and mid(0, 3) takes dates, calc
        // and style.
        m_sources = {dates, calc, style, notes, sizes};
    }

    // Passes only when endTestOffice returns an empty list.
    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // A piece that holds a whole sheet shows every cell as the source does, with its notes and
    // the sizes of its columns and rows.
    void wholeSheetPiecesShowTheSource_data()
    {
        // Three modes each run once in the default path and once with --visible-like, and xlsx
        // output is checked in the default path only.
        QTest::addColumn<QStringList>("options");
        for (const QString& path : {QStringLiteral("fast path"), QStringLiteral("visible-like")}) {
            const QStringList visible =
                path == QLatin1String("visible-like") ? QStringList{"--visible-like"} : QStringList();
            // rows-x with x at 1000 covers more rows than any source has, and by-value on H meets
            // only the key "k". So each mode should give one piece per source.
            QTest::addRow("sheets, %s", qPrintable(path)) << QStringList{"--mode", "sheets"} + visible;
            QTest::addRow("by-value, %s", qPrintable(path))
                << QStringList{"--mode", "by-value", "--key", "H"} + visible;
            QTest::addRow("rows, %s", qPrintable(path))
                << QStringList{"--mode", "rows-x", "--x", "1000"} + visible;
        }
        QTest::addRow("sheets as xlsx") << QStringList{"--mode", "sheets", "--format", "xlsx"};
    }
    void wholeSheetPiecesShowTheSource()
    {
        QFETCH(QStringList, options);
        QTemporaryDir out;
        // All five sources go into one run, so one invocation must keep every source's settings
        // apart.
        const CommandLineRun run = runSplitProgram(QStringList{"-o", out.path()} + options + m_sources);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Nothing but the summary: no report, no leftover of debugging.
        QVERIFY2(run.err.count('\n') == 1, qPrintable(run.err));
        const auto pieces = piecesIn(out.path());
        for (const QString& source : std::as_const(m_sources)) {
            // completeBaseName turns "dates.ods" into "dates". No stem followed by '-' starts
            // another source's stem, so each source's pieces are told apart.
            const QString stem = QFileInfo(source).completeBaseName();
            // value(0) yields an empty SheetContent when the source reads back with no sheet.
            const SheetContent expected = readSpreadsheet(testOffice(), source).value(0);
            int found = 0;
            for (auto piece = pieces.cbegin(); piece != pieces.cend(); ++piece) {
                if (!piece.key().startsWith(stem + '-'))
                    continue;
                ++found;
                const SheetContent actual = piece.value().value(0);
                QCOMPARE(describe(actual), describe(expected));
                QVERIFY2(sizesAlike(actual.columnWidths, expected.columnWidths), qPrintable(piece.key()));
                QVERIFY2(sizesAlike(actual.rowHeights, expected.rowHeights), qPrintable(piece.key()));
            }
            // Exactly one piece per source, which also catches a source whose pieces went missing.
            QVERIFY2(found == 1, qPrintable(stem));
        }
    }

    // The pieces of the band and block modes keep the widths of their columns and the heights of
    // their rows, the repeated header rows and columns included.
    void bandPiecesKeepTheirSizes_data()
    {
        QTest::addColumn<QStringList>("options");
        for (const QString& path : {QStringLiteral("fast path"), QStringLiteral("visible-like")}) {
            const QStringList visible =
                path == QLatin1String("visible-like") ? QStringList{"--visible-like"} : QStringList();
            QTest::addRow("rows, %s", qPrintable(path))
                << QStringList{"--mode", "rows-x", "--x", "2", "--header-rows", "1"} + visible;
            QTest::addRow("columns, %s", qPrintable(path))
                << QStringList{"--mode", "columns-x", "--x", "2", "--header-columns", "1"} + visible;
            QTest::addRow("blocks, %s", qPrintable(path))
                << QStringList{"--mode",        "blocks-xy", "--rows",           "3", "--columns", "2",
                               "--header-rows", "1",         "--header-columns", "1"} +
                       visible;
        }
    }
    void bandPiecesKeepTheirSizes()
    {
        QFETCH(QStringList, options);
        QTemporaryDir out;
        // The sizes sheet, whose unique row-1 and column-A texts let each piece's sizes be traced
        // back to the source.
        const QString source = m_sources.last();
        const CommandLineRun run =
            runSplitProgram(QStringList{"-o", out.path()} + options + QStringList{source});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const SheetContent expected = readSpreadsheet(testOffice(), source).value(0);
        QHash<QString, int> widthOf, heightOf;
        // Maps each header text to its source width and each column-A text to its source row
        // height. Texts that repeat, such as "k", map to whichever entry came last.
        for (int column = 0; column <= expected.endColumn; ++column)
            widthOf[expected.texts[0][column]] = expected.columnWidths[column];
        for (int row = 0; row <= expected.endRow; ++row)
            heightOf[expected.texts[row][0]] = expected.rowHeights[row];
        const auto pieces = piecesIn(out.path());
        // More than two pieces proves the sheet was really cut, given the small band and block
        // sizes.
        QVERIFY(pieces.size() > 2);
        int checked = 0;
        for (auto piece = pieces.cbegin(); piece != pieces.cend(); ++piece) {
            const SheetContent actual = piece.value().value(0);
            for (int column = 0; column <= actual.endColumn; ++column)
                if (widthOf.contains(actual.texts[0][column])) {
                    QVERIFY2(qAbs(actual.columnWidths[column] - widthOf[actual.texts[0][column]]) <= 2,
                             qPrintable(piece.key() + ": column " + actual.texts[0][column]));
                    ++checked;
                }
            for (int row = 0; row <= actual.endRow; ++row)
                if (heightOf.contains(actual.texts[row][0])) {
                    QVERIFY2(qAbs(actual.rowHeights[row] - heightOf[actual.texts[row][0]]) <= 2,
                             qPrintable(piece.key() + ": row " + actual.texts[row][0]));
                    ++checked;
                }
        }
        // Fails if no piece held a known label, which would otherwise let the loop pass without
        // checking anything.
        QVERIFY(checked > 0);
    }

    // Two inputs whose pieces get one name: the input split first keeps it, whatever the number of
    // offices; the other's piece is reported, naming both inputs, and not stored.
    void piecesOfTwoInputsNeverShareAName_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("longerFirst");
        for (const char* jobs : {"1", "3"}) {
            QTest::addRow("sheets, %s offices", jobs)
                << QStringList{"--mode", "sheets", "--jobs", jobs} << false;
            QTest::addRow("sheets, %s offices, longer name first", jobs)
                << QStringList{"--mode", "sheets", "--jobs", jobs} << true;
            QTest::addRow("by-value, %s offices", jobs)
                << QStringList{"--mode", "by-value", "--key", "A", "--jobs", jobs} << false;
        }
    }
    void piecesOfTwoInputsNeverShareAName()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, longerFirst);
        QTemporaryDir in, out;
        const QString shorter = in.filePath("report.ods");
        const QString longer = in.filePath("report-2024.ods");
        // By sheet, "report" with sheet "2024-Jan" and "report-2024" with sheet "Jan" both give
        // report-2024-Jan. By value, the key values in column A make the same clash.
        const bool byValue = options.contains("by-value");
        // By sheet: "report" + "2024-Jan" and "report-2024" + "Jan"; by value alike in column A.
        QList<FixtureSheet> shorterSheets{
            {byValue ? "Data" : "2024-Jan", {{"A1", "Key"}, {"A2", "2024-Jan"}, {"B2", "short"}}}};
        // By sheet, the shorter input also gets a sheet named Other, whose piece name clashes with
        // nothing.
        if (!byValue)
            shorterSheets.append({"Other", {{"A1", "Key"}, {"A2", "x"}, {"B2", "short"}}});
        writeSpreadsheet(testOffice(), shorter, shorterSheets);
        writeSpreadsheet(testOffice(), longer,
                         {{byValue ? "Data" : "Jan", {{"A1", "Key"}, {"A2", "Jan"}, {"B2", "long"}}}});
        // longerFirst swaps which input is given first, so the rule is shown to follow argument
        // order and not name length.
        const QStringList inputs = longerFirst ? QStringList{longer, shorter} : QStringList{shorter, longer};
        const QString first = inputs.first();
        const QString second = inputs.last();
        const CommandLineRun run = runSplitProgram(QStringList{"-o", out.path()} + options + inputs);
        // A clash must end the run with a nonzero exit code even though the first input's piece is
        // written.
        QVERIFY2(run.exitCode != 0, qPrintable(run.err));
        const QString name = out.filePath("report-2024-Jan.ods");
        // The clashing name is printed to stdout once, for the piece that was stored.
        QCOMPARE(run.out.count(name), 1);
        QVERIFY2(run.err.contains(second) && run.err.contains(first) && run.err.contains(name),
                 qPrintable(run.err));
        const SheetContent kept = readSpreadsheet(testOffice(), name).value(0);
        // B2 tells the inputs apart: "short" or "long" must come from whichever input was given
        // first.
        QCOMPARE(kept.texts.value(1).value(1), first == shorter ? QString("short") : QString("long"));
    }

    // A comma-separated input is read in the encoding and with the separator its bytes show, a
    // line break in a quoted field kept in its field; an ordinary one reads as it always did.
    void csvInputsReadAsWritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cells"); // empty: as the office reads the file with no options
        const QByteArray ordinary("id,when,amount,share,flag,text,iso\n"
                                  "1,01/05/2024,\"1,000.5\",5%,TRUE,plain,2024-01-05\n"
                                  "2,3/4/2023,12,0.5,FALSE,\"quoted, comma\",2023-12-31\n");
        // Starts with the UTF-8 byte order mark, uses semicolons and has a quoted field spanning
        // two lines.
        const QByteArray semicolons("\xEF\xBB\xBFname;note;n\nZo\xC3\xAB;\"two\nlines\";1\nAl;x;2\n");
        // Latin-1 bytes separated by tabs, with no byte order mark.
        const QByteArray latin("name\tcity\nZo\xEB\tK\xF6ln\n");
        for (const QString& path : {QStringLiteral("fast path"), QStringLiteral("visible-like")}) {
            // An empty expectation makes the test compare against the office's own reading of the
            // same file.
            QTest::addRow("ordinary commas, %s", qPrintable(path)) << ordinary << QString();
            QTest::addRow("utf-8 with its mark, semicolons, a quoted line break, %s", qPrintable(path))
                << semicolons << QString::fromUtf8("name|note|n / Zo\u00EB|two\nlines|1 / Al|x|2");
            QTest::addRow("latin-1 and tabs, %s", qPrintable(path))
                << latin << QString::fromUtf8("name|city / Zo\u00EB|K\u00F6ln");
        }
    }
    void csvInputsReadAsWritten()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cells);
        QTemporaryDir in, out;
        const QString source = in.filePath("list.csv");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The data tag's suffix decides whether --visible-like is passed.
        const bool visible = QByteArray(QTest::currentDataTag()).endsWith("visible-like");
        const CommandLineRun run =
            runSplitProgram(QStringList{"-o", out.path(), "--mode", "rows-x", "--x", "1000"} +
                            (visible ? QStringList{"--visible-like"} : QStringList()) + QStringList{source});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const auto pieces = piecesIn(out.path());
        QCOMPARE(pieces.size(), 1);
        // Only the cells line is kept. Cutting at the first newline is safe here because the
        // ordinary file has no line break inside a cell.
        const QString expected =
            cells.isEmpty() ? describe(readSpreadsheet(testOffice(), source).value(0)).section('\n', 0, 0)
                            : QStringLiteral("cells ") + cells;
        // Cutting at "\nnotes" rather than at the first newline keeps the line break inside
        // "two\nlines" in the compared text.
        QCOMPARE(describe(pieces.first().value(0)).section("\nnotes", 0, 0), expected);
    }

    // A piece of values only shows every error its source shows, and holds no formula.
    void valuesKeepTheirErrors_data()
    {
        QTest::addColumn<QStringList>("options");
        for (const QString& path : {QStringLiteral("fast path"), QStringLiteral("visible-like")}) {
            const QStringList visible =
                path == QLatin1String("visible-like") ? QStringList{"--visible-like"} : QStringList();
            QTest::addRow("rows, %s", qPrintable(path))
                << QStringList{"--mode", "rows-x", "--x", "1000", "--values"} + visible;
            QTest::addRow("sheets, %s", qPrintable(path))
                << QStringList{"--mode", "sheets", "--values"} + visible;
        }
    }
    void valuesKeepTheirErrors()
    {
        QFETCH(QStringList, options);
        QTemporaryDir in, out;
        const QString source = in.filePath("errors.ods");
        // The errors come from a division by zero, a square root of a negative number, NA(), text
        // added to a number, an error passed on from A1 and a literal #N/A. A6 adds one plain
        // result of 6.
        writeSpreadsheet(testOffice(), source,
                         {{"Errors",
                           {{"A1", "=1/0"},
                            {"A2", "=SQRT(-1)"},
                            {"A3", "=NA()"},
                            {"A4", "=\"a\"+1"},
                            {"A5", "=A1+1"},
                            {"A6", "=2*3"},
                            {"B1", "=#N/A"}}}});
        const CommandLineRun run =
            runSplitProgram(QStringList{"-o", out.path()} + options + QStringList{source});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const auto pieces = piecesIn(out.path());
        QCOMPARE(pieces.size(), 1);
        const SheetContent piece = pieces.first().value(0);
        // The shown texts, error texts included, must match the source's as read back.
        QCOMPARE(describe(piece), describe(readSpreadsheet(testOffice(), source).value(0)));
        // Values only means no cell may still hold a formula text starting with '='.
        for (const QStringList& row : piece.formulas)
            for (const QString& formula : row)
                QVERIFY2(!formula.startsWith('='), qPrintable(formula));
    }

    // A merged area stays whole in a piece of its whole sheet, even where it reaches past the
    // used area; a merged key cell gives its value to every row it covers; a key column past the
    // sheet's used columns is reported.
    void mergedAreasAndKeys_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected"); // piece names and what each holds, or a report
        // For the whole sheet, the piece must keep all three merged areas, I6:J7 included, which
        // lies past the used columns. They are listed sorted.
        const QString sheets = "merged-Sheet.ods: A1:B1 A2:A3 I6:J7";
        // The rows below, down to the merged area past the used columns, have no key.
        const QString values = "merged-(blank).ods:   Key | merged-x.ods: 1 2 Key | merged-y.ods: 3 Key";
        for (const QString& path : {QStringLiteral("fast path"), QStringLiteral("visible-like")}) {
            const QStringList visible =
                path == QLatin1String("visible-like") ? QStringList{"--visible-like"} : QStringList();
            QTest::addRow("sheets, %s", qPrintable(path))
                << QStringList{"--mode", "sheets"} + visible << sheets;
            QTest::addRow("by-value, %s", qPrintable(path))
                << QStringList{"--mode", "by-value", "--key", "A"} + visible << values;
        }
        // Z lies past every used column, so the run must fail and report that key column.
        QTest::addRow("a key past the used columns")
            << QStringList{"--mode", "by-value", "--key", "Z"} << "report: The key column Z";
    }
    void mergedAreasAndKeys()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        QTemporaryDir in, out;
        const QString source = in.filePath("merged.ods");
        // The merged areas are given unsorted, and sorting what is read back makes the comparison
        // ignore their order.
        writeSpreadsheet(
            testOffice(), source,
            {{"Sheet",
              {{"A1", "Key"}, {"A2", "x"}, {"B2", "1"}, {"B3", "2"}, {"A4", "y"}, {"B4", "3"}, {"I6", "m"}},
              false,
              {"A2:A3", "I6:J7", "A1:B1"}}});
        const CommandLineRun run =
            runSplitProgram(QStringList{"-o", out.path()} + options + QStringList{source});
        // "report: " is eight characters long, so mid(8) leaves the text stderr must contain. No
        // file may be written.
        if (expected.startsWith("report: ")) {
            QVERIFY(run.exitCode != 0);
            QVERIFY2(run.err.contains(expected.mid(8)), qPrintable(run.err));
            QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
            return;
        }
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const auto pieces = piecesIn(out.path());
        QStringList found;
        for (auto piece = pieces.cbegin(); piece != pieces.cend(); ++piece) {
            const SheetContent sheet = piece.value().value(0);
            QStringList held;
            // Only the sheets expectation names I6, so it alone compares merged areas. The
            // by-value rows compare cell texts.
            if (expected.contains(':') && expected.contains("I6"))
                held = sheet.mergedAreas;
            else
                for (const QStringList& row : sheet.texts)
                    held << row.value(row.value(1).isEmpty() ? 0 : 1);
            held.sort();
            found << piece.key() + ": " + held.join(' ');
        }
        QCOMPARE(found.join(" | "), expected);
    }

    // A validation whose list is on another sheet keeps the list's values in a piece.
    void validationListsOfOtherSheets_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addRow("sheets") << QStringList{"--mode", "sheets"};
        QTest::addRow("sheets, visible-like") << QStringList{"--mode", "sheets", "--visible-like"};
        QTest::addRow("rows") << QStringList{"--mode", "rows-x", "--x", "10"};
    }
    void validationListsOfOtherSheets()
    {
        QFETCH(QStringList, options);
        QTemporaryDir in, out;
        const QString source = in.filePath("valid.ods");
        writeSpreadsheet(testOffice(), source,
                         {{"Data", {{"A1", "pick"}, {"A2", "b"}}},
                          {"Lists", {{"A1", "a"}, {"A2", "b"}, {"A3", "c \"q\""}}}});
        // Reads the validation of A2 on the given sheet as a property set. It throws if the cell
        // has none.
        const auto listOf = [](const uno::Reference<sheet::XSpreadsheet>& sheet) {
            const auto cell = propertiesOf(sheet->getCellByPosition(0, 1));
            const uno::Reference<beans::XPropertySet> validation(cell->getPropertyValue("Validation"),
                                                                 uno::UNO_QUERY_THROW);
            return validation;
        };
        alter(source, [&](const DocumentRef& document) {
            const auto sheet = firstSheet(document);
            const auto validation = listOf(sheet);
            // The validation read from the cell is changed and then set back on A2, which is how
            // the cell takes the change.
            validation->setPropertyValue("Type", uno::Any(sheet::ValidationType_LIST));
            uno::Reference<sheet::XSheetCondition>(validation, uno::UNO_QUERY_THROW)
                ->setFormula1("$Lists.$A$1:$A$3");
            propertiesOf(sheet->getCellByPosition(0, 1))
                ->setPropertyValue("Validation", uno::Any(validation));
        });
        const CommandLineRun run =
            runSplitProgram(QStringList{"-o", out.path()} + options + QStringList{source});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Sheets mode names the piece after the sheet Data, and rows mode numbers it, so one of
        // the two patterns matches.
        const QStringList pieces =
            QDir(out.path()).entryList({"valid-*Data*.ods", "valid-0001.ods"}, QDir::Files);
        QCOMPARE(pieces.size(), 1);
        // alter is reused to open the piece and check its validation. The piece is stored again
        // afterwards, but nothing reads it after that.
        alter(out.filePath(pieces.first()), [&](const DocumentRef& document) {
            const auto validation = listOf(firstSheet(document));
            sheet::ValidationType type = sheet::ValidationType_ANY;
            validation->getPropertyValue("Type") >>= type;
            QCOMPARE(int(type), int(sheet::ValidationType_LIST));
            QCOMPARE(
                toQString(
                    uno::Reference<sheet::XSheetCondition>(validation, uno::UNO_QUERY_THROW)->getFormula1()),
                QString("\"a\";\"b\";\"c \"\"q\"\"\""));
        });
    }

    // A csv piece holds what the cells show, dates and numbers as the source formats them.
    void csvPiecesHoldWhatTheSourceShows_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addRow("fast path") << QStringList{"--mode", "sheets", "--format", "csv"};
        QTest::addRow("visible-like") << QStringList{"--mode", "sheets", "--format", "csv", "--visible-like"};
    }
    void csvPiecesHoldWhatTheSourceShows()
    {
        QFETCH(QStringList, options);
        QTemporaryDir out;
        // Only dates, calc and style are checked, each with one sheet and so one csv piece.
        const CommandLineRun run =
            runSplitProgram(QStringList{"-o", out.path()} + options + m_sources.mid(0, 3));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        for (const QString& source : m_sources.mid(0, 3)) {
            const SheetContent expected = readSpreadsheet(testOffice(), source).value(0);
            const QStringList files =
                QDir(out.path()).entryList({QFileInfo(source).completeBaseName() + "-*.csv"}, QDir::Files);
            QCOMPARE(files.size(), 1);
            QFile file(out.filePath(files.first()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file is read as UTF-8 and each shown text must occur somewhere in it. Their
            // order and separators are not checked.
            const QString text = QString::fromUtf8(file.readAll());
            for (const QStringList& row : expected.texts)
                for (const QString& cell : row)
                    QVERIFY2(text.contains(cell), qPrintable(files.first() + ": " + cell + " in\n" + text));
        }
    }
};

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestFaithfulPieces)
#include "TestFaithfulPieces.moc"
