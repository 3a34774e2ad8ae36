/*
 * Checks that pieces made one after another in a reused piece document store the same content.xml
 * and styles.xml as pieces made each in a new document. initTestCase writes a two-sheet source,
 * and enrich then adds through the office API what the fixture writer does not. split runs
 * splitFile with a factory that wraps each UnoOffice in a DocumentCounter, which records the
 * document object behind every piece, so a test can tell how many documents served all the pieces.
 * Each data row splits twice into separate temporary folders, first without reuse and then with
 * it. It then compares the two XML entries of every stored file, read with the unzip program.
 */
#include "ForwardingOffice.h"
#include "SpreadsheetFixture.h"
#include "TestObserver.h"
#include "TestOffice.h"
#include "splitting/Splitters.h"
#include "uno/OfficeInstance.h"
#include "uno/UnoOffice.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

using namespace css;
using namespace slabwright;
using namespace slabwright::testing;

namespace {

// Passes every call on, and keeps the piece documents it handed out.
class DocumentCounter : public ForwardingOffice
{
public:
    // The set is held by reference: it belongs to the caller and must outlive this office and
    // every piece it makes.
    DocumentCounter(std::unique_ptr<Office> inner, QSet<const void*>& documents)
        : ForwardingOffice(std::move(inner)), m_documents(documents)
    {
    }
    void makeRangePiece(const Sheet& sheet, const QList<PiecePart>& parts, Piece& piece) override
    {
        ForwardingOffice::makeRangePiece(sheet, parts, piece);
        // The address of the document object is the key, and the container is a set, so a document
        // reused for many pieces counts once.
        m_documents.insert(UnoOffice::documentOf(piece).object().get());
    }
    void makeCellPiece(const QString& text, Piece& piece) override
    {
        ForwardingOffice::makeCellPiece(text, piece);
        // Cell pieces are counted the same way, after the forwarded call has made the piece.
        m_documents.insert(UnoOffice::documentOf(piece).object().get());
    }

private:
    // Refers to the local set in split, which the counting factory fills for every office it
    // makes.
    QSet<const void*>& m_documents;
};

// Runs unzip -p, which writes the entry's bytes to standard output, and returns that output.
// waitForFinished with no argument waits at most Qt's default of 30 seconds. If unzip prints
// nothing, the result is empty, which the caller rejects for the expected entry.
QByteArray entryOf(const QString& archive, const QString& entry)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", archive, entry});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

// Gives cells of the first sheet of the document at path what the fixture writer does not:
// a date format, a note, a tall row, a font of its own, a background and a named cell style.
void enrich(OfficeInstance& office, const QString& path)
{
    // Uses a desktop of its own on the test office, outside the UnoOffice layer, and loads the
    // file hidden.
    const auto desktop = frame::Desktop::create(office.connect());
    uno::Sequence<beans::PropertyValue> hidden(1);
    hidden.getArray()[0].Name = "Hidden";
    hidden.getArray()[0].Value <<= true;
    const auto document =
        desktop->loadComponentFromURL(toOUString(fileUrlFromPath(path)), "_blank", 0, hidden);
    const uno::Reference<container::XIndexAccess> sheets(
        uno::Reference<sheet::XSpreadsheetDocument>(document, uno::UNO_QUERY_THROW)->getSheets(),
        uno::UNO_QUERY_THROW);
    const uno::Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
    // Column comes first, then row, both zero-based, so cell(1, 2) is B3 and cell(0, 10) is A11.
    const auto cell = [&](int column, int row) {
        return uno::Reference<beans::XPropertySet>(sheet->getCellByPosition(column, row),
                                                   uno::UNO_QUERY_THROW);
    };
    const auto formats =
        uno::Reference<util::XNumberFormatsSupplier>(document, uno::UNO_QUERY_THROW)->getNumberFormats();
    // The key of the office's standard date format for the en-US locale, set on B3, which holds a
    // plain number.
    const sal_Int32 date = uno::Reference<util::XNumberFormatTypes>(formats, uno::UNO_QUERY_THROW)
                               ->getStandardFormat(util::NumberFormat::DATE, lang::Locale("en", "US", ""));
    cell(1, 2)->setPropertyValue("NumberFormat", uno::Any(date));
    // CellAddress takes sheet, column, row: sheet 0, column 3, row 3 is D4.
    uno::Reference<sheet::XSheetAnnotationsSupplier>(sheet, uno::UNO_QUERY_THROW)
        ->getAnnotations()
        ->insertNew(table::CellAddress(0, 3, 3), "check this");
    // Row index 7 is row 8, and the height is in hundredths of a millimetre, so 1200 makes it 12
    // mm tall.
    uno::Reference<beans::XPropertySet>(
        uno::Reference<table::XColumnRowRange>(sheet, uno::UNO_QUERY_THROW)->getRows()->getByIndex(7),
        uno::UNO_QUERY_THROW)
        ->setPropertyValue("Height", uno::Any(sal_Int32(1200)));
    // C9 gets its own font, A10 a background colour and A11 a named cell style, one cell each, so
    // that any piece holding them must carry the attribute.
    cell(2, 8)->setPropertyValue("CharFontName", uno::Any(rtl::OUString("Liberation Mono")));
    cell(0, 9)->setPropertyValue("CellBackColor", uno::Any(sal_Int32(0xFFCC00)));
    cell(0, 10)->setPropertyValue("CellStyle", uno::Any(rtl::OUString("Accent 1")));
    // Document settings every piece takes before its cells: the kept piece document has them too.
    const uno::Reference<beans::XPropertySet> settings(document, uno::UNO_QUERY_THROW);
    settings->setPropertyValue("NullDate", uno::Any(util::Date(1, 1, 1904)));
    settings->setPropertyValue("IsIterationEnabled", uno::Any(true));
    const uno::Reference<container::XNameAccess> cellStyles(
        uno::Reference<style::XStyleFamiliesSupplier>(document, uno::UNO_QUERY_THROW)
            ->getStyleFamilies()
            ->getByName("CellStyles"),
        uno::UNO_QUERY_THROW);
    // The Default cell style gets a number format code added to the document; addNew returns the
    // new format's key.
    uno::Reference<beans::XPropertySet>(cellStyles->getByName("Default"), uno::UNO_QUERY_THROW)
        ->setPropertyValue("NumberFormat",
                           uno::Any(formats->addNew("#,##0.000", lang::Locale("en", "US", ""))));
    // Stores in the calc8 filter over the same path, so the source that later tests split holds
    // every change made here.
    uno::Sequence<beans::PropertyValue> store(1);
    store.getArray()[0].Name = "FilterName";
    store.getArray()[0].Value <<= rtl::OUString("calc8");
    uno::Reference<frame::XStorable>(document, uno::UNO_QUERY_THROW)
        ->storeToURL(toOUString(fileUrlFromPath(path)), store);
    // close(true) hands the closing over to the document.
    uno::Reference<util::XCloseable>(document, uno::UNO_QUERY_THROW)->close(true);
}

} // namespace

// Lets SplitSettings serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(slabwright::SplitSettings)

// The command line's pieces are made one after the other in one piece document, emptied between
// pieces of plain cells. Such pieces must store exactly as pieces made in new documents do.
class TestPieceReuse : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the enriched source inside m_dir, set once in initTestCase and split by every data
    // row.
    QString m_source;

    // Splits the source with reuse on or off; returns the documents handed out for pieces.
    int split(const SplitSettings& settings, bool reuse, const QString& folder)
    {
        // Both runs start from the same fast-path options, so the two splits differ only in
        // reusePieceDocuments.
        OfficeOptions options = OfficeOptions::fastPath();
        options.reusePieceDocuments = reuse;
        const OfficeFactory plain = UnoOffice::factory(testOffice(), options);
        QSet<const void*> documents;
        // Each office the split asks for wraps a new plain office and reports into the same local
        // set. The lambda captures by reference and is used only while splitFile runs.
        const OfficeFactory counting = [&] {
            return std::make_unique<DocumentCounter>(plain(), documents);
        };
        TestObserver observer;
        observer.folder = folder;
        // Each split writes its pieces into the folder given to the observer.
        const int failures = splitFile(SplitEnvironment{observer, counting}, m_source, settings);
        if (failures != 0)
            qWarning() << observer.messages();
        // Returns -1 on any failure, so the callers' checks for a positive count fail as well,
        // after the observer's messages are printed.
        return failures == 0 ? int(documents.size()) : -1;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QList<FixtureCell> cells{{"A1", "Name", true},
                                 {"B1", "Date", true},
                                 {"C1", "Units", true},
                                 {"D1", "Note", true},
                                 {"E1", "Twice", true}};
        // Rows 2 to 14 hold a name, a number from 45002 to 45014, a count of row times 3 and a
        // formula doubling that count. For row 5 that gives item 5, 45005, 15 and =C5*2.
        for (int row = 2; row <= 14; ++row) {
            cells << FixtureCell{QString("A%1").arg(row), QString("item %1").arg(row)}
                  << FixtureCell{QString("B%1").arg(row), QString::number(45000 + row)}
                  << FixtureCell{QString("C%1").arg(row), QString::number(row * 3)}
                  << FixtureCell{QString("E%1").arg(row), QString("=C%1*2").arg(row)};
        }
        // Adds a long text in D12 and a marked cell in C13 on top of the loop's rows.
        cells << FixtureCell{"D12", "long note text"} << FixtureCell{"C13", "bold", true};
        m_source = m_dir.filePath("rich.ods");
        // The second sheet holds a text and a formula that refers to it, so split modes that reach
        // past the first sheet also meet a formula.
        writeSpreadsheet(testOffice(), m_source,
                         {{"Rich", cells, false, {"A14:B14"}, {6}, {}, {{0, 3000}, {3, 4500}}},
                          {"Second", {{"A1", "x"}, {"B2", "=A1&\"y\""}}}});
        enrich(testOffice(), m_source);
    }

    // endTestOffice must report nothing left over once all rows are done.
    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // Every piece's content.xml and styles.xml (cells, values, formulas, cell styles, fonts,
    // column widths, row heights, merged areas, sheet name) are the same byte for byte.
    void piecesMatchThoseOfNewDocuments_data()
    {
        QTest::addColumn<SplitSettings>("settings");
        // Marks the rows where reuse must serve more than one piece per document, so the document
        // count has to stay below the piece count.
        QTest::addColumn<bool>("mostlyPlain");
        QTest::newRow("every row") << SplitSettings{SplitKind::Rows, 1} << true;
        QTest::newRow("rows by 3") << SplitSettings{SplitKind::Rows, 3} << false;
        QTest::newRow("every column") << SplitSettings{SplitKind::Columns, 0, 1} << false;
        QTest::newRow("blocks 2x2") << SplitSettings{SplitKind::Blocks, 2, 2} << true;
        QTest::newRow("rows by 2, a header row") << SplitSettings{SplitKind::Rows, 2, 0, 1} << false;
        // One piece per cell, which gives the most pieces of all the rows.
        QTest::newRow("each cell") << SplitSettings{SplitKind::EachCell} << false;
    }
    void piecesMatchThoseOfNewDocuments()
    {
        QFETCH(SplitSettings, settings);
        QFETCH(bool, mostlyPlain);
        QTemporaryDir fresh, reused;
        // The run without reuse is the reference; the run with reuse must give the same files.
        QVERIFY(split(settings, false, fresh.path()) > 0);
        const int documents = split(settings, true, reused.path());
        QVERIFY(documents > 0);
        const QStringList pieces = QDir(fresh.path()).entryList(QDir::Files);
        // More than four pieces, so a comparison covers documents reused several times over.
        QVERIFY(pieces.size() > 4);
        // Both runs must name their pieces alike, or the comparison below would pair different
        // pieces.
        QCOMPARE(QDir(reused.path()).entryList(QDir::Files), pieces);
        // Not a check that passes for want of reuse.
        if (mostlyPlain)
            QVERIFY2(documents < pieces.size(), qPrintable(QString::number(documents)));
        // Each piece and each of its two XML entries is compared byte for byte. An empty expected
        // entry means unzip read nothing, which would make an equal pair prove nothing.
        for (const QString& piece : pieces)
            for (const QString& entry : {QStringLiteral("content.xml"), QStringLiteral("styles.xml")}) {
                const QByteArray expected = entryOf(fresh.filePath(piece), entry);
                QVERIFY(!expected.isEmpty());
                QVERIFY2(entryOf(reused.filePath(piece), entry) == expected,
                         qPrintable(QString("%1 of %2 differs").arg(entry, piece)));
            }
    }
};

QTEST_GUILESS_MAIN(TestPieceReuse)
#include "TestPieceReuse.moc"
