/*
 * Exercises UnoOffice and OfficeInstance against a real headless office: reading sheets and cell
 * texts, making and storing pieces, and error messages for bad sources and failed stores. It also
 * covers read-only handling of sources, network isolation, and recovery from killed, stopped,
 * grown or squatted offices. Most tests use the shared office from testOffice() through open(),
 * which starts the service manager, the desktop and the dispatcher in that order. Several tests
 * build their own OfficeInstance on a test profile root. Two end the shared office and rely on the
 * next connection to start a new one. The fixture source is written once in initTestCase, and
 * cleanupTestCase expects endTestOffice to report nothing.
 */
#include "LoopbackListener.h"
#include "OfficeTraces.h"
#include "SpreadsheetFixture.h"
#include "TestOffice.h"
#include "office/OutputNames.h"
#include "office/SheetAddressing.h"
#include "uno/OfficeInstance.h"
#include "uno/UnoOffice.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <com/sun/star/util/XCloseable.hpp>

using namespace slabwright;
using namespace slabwright::testing;

// The office layer against a real headless office.
class TestUnoOffice : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source;

    // The three start-up calls run in this order for every test office. Tests that need a stopped
    // or special office pass their own instance.
    std::unique_ptr<UnoOffice> open(OfficeOptions options = {}, OfficeInstance& instance = testOffice())
    {
        auto office = std::make_unique<UnoOffice>(instance, options);
        office->startServiceManager();
        office->createDesktop();
        office->createDispatcher();
        return office;
    }

private slots:
    void initTestCase()
    {
        // A trace also records a stuck office's stacks before it is ended, which takes seconds
        // beyond the deadline that these tests time.
        qunsetenv("SLABWRIGHT_TRACE");
        // Qt's test mode points standard locations at test folders, so runs do not touch the
        // user's own.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath("source.ods");
        // Each cell of A1:C10 holds its own address as text, so a copy shows which source cell
        // each text came from.
        QList<FixtureCell> block;
        for (int row = 1; row <= 10; ++row)
            for (const char* column : {"A", "B", "C"})
                block << FixtureCell{QString("%1%2").arg(column).arg(row),
                                     QString("%1%2").arg(column).arg(row)};
        // Four sheets, which usedArea reaches by index: 0 Block, 1 OnlyB3, 2 Empty, 3 OnlyA1.
        writeSpreadsheet(
            testOffice(), m_source,
            {{"Block", block}, {"OnlyB3", {{"B3", "42"}}}, {"Empty", {}}, {"OnlyA1", {{"A1", "alone"}}}});
    }

    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    void usedArea_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("endRow");
        QTest::addColumn<int>("endColumn");
        QTest::addColumn<QString>("a1");
        // Ends are zero-based: A1:C10 gives row 9 and column 2, and only B3 gives row 2 and column
        // 1.
        QTest::newRow("A1:C10") << 0 << 9 << 2 << "A1";
        QTest::newRow("only B3") << 1 << 2 << 1 << "";
        // An empty sheet reports the same ends, 0 and 0, as a sheet with only A1; the text of A1
        // tells the two apart.
        QTest::newRow("empty") << 2 << 0 << 0 << "";
        QTest::newRow("only A1") << 3 << 0 << 0 << "alone";
    }
    void usedArea()
    {
        QFETCH(int, sheet);
        QFETCH(int, endRow);
        QFETCH(int, endColumn);
        QFETCH(QString, a1);
        auto office = open();
        const Document source = office->loadDocument(m_source);
        QCOMPARE(office->sheetCount(source), 4);
        const Sheet s = office->sheetAt(source, sheet);
        QCOMPARE(office->usedAreaEndRow(s), endRow);
        QCOMPARE(office->usedAreaEndColumn(s), endColumn);
        QCOMPARE(office->cellText(s, 0, 0), a1);
        const SheetLimits limits = office->sheetLimits(s);
        // The sheet must reach at least 1048576 rows and 1024 columns, counted from zero.
        QVERIFY(limits.lastRow >= 1048575);
        QVERIFY(limits.lastColumn >= 1023);
        office->closeDocument(source, false);
    }

    // A whole operation that fails names the step inside it that failed, and a piece that fails
    // half made is still there to be closed.
    void failedOperationsNameTheirStep()
    {
        // Gives the step of the OfficeError an operation throws, or None if it returns. Other
        // exceptions pass through and fail the test.
        const auto stepOf = [](const std::function<void()>& operation) {
            try {
                operation();
            } catch (const OfficeError& e) {
                return int(e.step());
            }
            return int(OfficeStep::None);
        };
        UnoOffice missing(testOffice());
        // A UnoOffice built with no options and without open()'s start-up calls must still report
        // a missing source as a Load failure.
        QCOMPARE(stepOf([&] { missing.openSource(m_dir.filePath("missing.ods"), true); }),
                 int(OfficeStep::Load));
        UnoOffice office(testOffice());
        // openSource returns the number of sheets, four for the fixture.
        QCOMPARE(office.openSource(m_source, true), 4);
        QCOMPARE(stepOf([&] { office.sheetAt(99); }), int(OfficeStep::SheetAt));
        const Sheet sheet = office.sheetAt(0);
        Piece piece;
        // The first range is valid and the second is not, so the piece is already made when the
        // Range step fails. It must still be set so that it can be closed.
        QCOMPARE(stepOf([&] {
                     office.makeRangePiece(sheet, {{"A1:B2"}, {"no such range", 0, 2}}, piece);
                 }),
                 int(OfficeStep::Range));
        QVERIFY(piece);
        office.closePiece(piece);
        office.closeSource();
    }

    // What the filled cells show is read in bands, yet each text is the one the cell itself gives:
    // formatted numbers and dates, texts with tabs, line breaks and quotes, formulas that show
    // nothing or an error, and cells on a hidden sheet or in rows a filter hides.
    void filledCellsShowWhatEachCellShows_data()
    {
        QTest::addColumn<FixtureSheet>("sheet");
        // Covers a date formula, a percentage, a division by zero, line breaks, a tab made by
        // CHAR(9), quotes, a formula giving an empty text, padding spaces, an exponent and a
        // negative number.
        QList<FixtureCell> mixed{{"A1", "Name"},       {"B1", "=DATE(2024;5;17)"},
                                 {"C1", "12.5%"},      {"D1", "=1/0"},
                                 {"A2", "two\nlines"}, {"B2", "=\"tab\"&CHAR(9)&\"here\""},
                                 {"C2", "say \"hi\""}, {"D2", "=\"\""},
                                 {"E2", "  padded  "}, {"A4", "=A1&\" and \"&B1"},
                                 {"C4", "1e3"},        {"E4", "=CHAR(9)&\"x\""},
                                 {"B5", "-0.5"}};
        QTest::newRow("mixed") << FixtureSheet{"Mixed", mixed};
        QTest::newRow("hidden sheet") << FixtureSheet{"Hidden", mixed, true};
        QList<FixtureCell> filtered{{"A1", "Key"}, {"B1", "Value"}};
        for (int row = 2; row <= 9; ++row)
            filtered << FixtureCell{QString("A%1").arg(row), row % 2 ? "odd" : "even"}
                     << FixtureCell{QString("B%1").arg(row), QString::number(row * 1.25)};
        QTest::newRow("filtered rows")
            << FixtureSheet{"Filtered", filtered, false, {}, {}, {{"A1:B9", "odd"}}};
    }
    void filledCellsShowWhatEachCellShows()
    {
        QFETCH(FixtureSheet, sheet);
        // One file per data tag, with spaces replaced by dashes, so the rows do not overwrite each
        // other's sources.
        const QString path =
            m_dir.filePath(QString("shown-%1.ods").arg(QTest::currentDataTag()).replace(' ', '-'));
        // The tested sheet comes second, after a one-cell sheet, so it is read at index 1.
        writeSpreadsheet(testOffice(), path, {{"First", {{"A1", "x"}}}, sheet});
        auto office = open(OfficeOptions::fastPath());
        const Document source = office->loadDocument(path);
        const Sheet s = office->sheetAt(source, 1);
        const int endRow = office->usedAreaEndRow(s);
        const int endColumn = office->usedAreaEndColumn(s);
        const QList<FilledCell> cells = office->filledCells(s, endRow, endColumn);
        QList<FilledCell> expected;
        // Expected cells are built in row-major order, only for addresses the fixture filled, with
        // texts read one cell at a time. filledCells must therefore skip empty cells such as A3
        // and keep this order.
        for (int row = 0; row <= endRow; ++row)
            for (int column = 0; column <= endColumn; ++column)
                if (const QString address = columnLetters(column + 1) + QString::number(row + 1);
                    std::any_of(sheet.cells.cbegin(), sheet.cells.cend(),
                                [&](const FixtureCell& cell) { return cell.address == address; }))
                    expected.append({row, column, office->cellText(s, column, row)});
        QCOMPARE(cells.size(), expected.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            QCOMPARE(QPair(cells[i].row, cells[i].column), QPair(expected[i].row, expected[i].column));
            QCOMPARE(cells[i].text, expected[i].text);
        }
        // In mixed, row 1 fills A1 to D1, so cells[1] is B1, the date, and cells[4] to cells[7]
        // are A2 to D2.
        if (QTest::currentDataTag() == QLatin1String("mixed")) {
            // The date as its format shows it, not the number it holds.
            QVERIFY2(cells[1].text.contains("17") && !cells[1].text.contains("45429"),
                     qPrintable(cells[1].text));
            QCOMPARE(cells[4].text, QString("two\nlines"));
            QCOMPARE(cells[5].text, QString("tab\there"));
            QCOMPARE(cells[7].text, QString());
        }
        office->closeDocument(source, false);
    }

    // A range goes through the clipboard into a new document, which is stored in a folder
    // whose name the raw "file:///" + path form would break, over a read-only file.
    void copyRangeIntoNewDocument()
    {
        // The folder name holds a space, '#', '%20' and non-ASCII letters, which the file URL has
        // to escape.
        const QString folder = m_dir.filePath("out dir #1 %20 Grüße");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/source-0001.ods";
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale");
        old.close();
        // A stale, read-only file lies at the target, so storing must replace a file that cannot
        // be written in place.
        QVERIFY(old.setPermissions(QFile::ReadOwner));

        UnoOffice office(testOffice());
        QCOMPARE(office.openSource(m_source, true), 4);
        Piece piece;
        office.makeRangePiece(office.sheetAt(0), {{"B2:C3"}}, piece);
        // Removes the stale file first; its folder is still writable, so deleting works despite
        // its permissions.
        deleteFileIfPresent(target);
        QVERIFY(office.storePiece(piece, target));
        office.closePiece(piece);
        office.closeSource();

        const auto stored = readSpreadsheet(testOffice(), target);
        QCOMPARE(stored.size(), 1);
        // The single stored sheet holds the copied texts of B2:C3, two rows of two cells.
        QCOMPARE(stored[0].texts, (QList<QStringList>{{"B2", "C2"}, {"B3", "C3"}}));
    }

    // A store that cannot succeed says so at once, in either path; the save dispatch of a visible
    // office would otherwise wait on an error box of its own.
    void failedSaveIsReported_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("obstacle");
        // Each of the three obstacles is tried with directStore off and on.
        for (const bool direct : {false, true}) {
            const char* path = direct ? "fast path" : "window's sequence";
            QTest::addRow("a file where the folder should be, %s", path) << direct << "file";
            QTest::addRow("a folder that is gone, %s", path) << direct << "missing";
            QTest::addRow("a folder without write permission, %s", path) << direct << "read-only";
        }
    }
    void failedSaveIsReported()
    {
        QFETCH(bool, direct);
        QFETCH(QString, obstacle);
        QTemporaryDir folder;
        QString target = folder.filePath("piece-0001.ods");
        // A regular file named blocker stands where the folder should be, so the target path runs
        // through a file.
        if (obstacle == "file") {
            QFile file(folder.filePath("blocker"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            target = file.fileName() + "/piece-0001.ods";
        } else if (obstacle == "missing") {
            // A piece is only ever stored into the output folder: one that vanished during a run
            // is not made again behind the user's back.
            target = folder.filePath("gone/piece-0001.ods");
        } else {
            // Root ignores the folder's permissions, so this case would store and prove nothing.
            if (::geteuid() == 0)
                QSKIP("permissions do not hold back root");
            // The folder stays readable and searchable but cannot be written.
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        OfficeOptions options;
        options.directStore = direct;
        auto office = open(options);
        Piece piece;
        office->makeCellPiece("A1", piece);
        QElapsedTimer timer;
        timer.start();
        // The one-cell piece must fail to store, and within 20 seconds rather than after waiting
        // on a dialog.
        QVERIFY(!office->storePiece(piece, target));
        QVERIFY(timer.elapsed() < 20000);
        office->closePiece(piece);
        // Write permission comes back first, so the listing below and the temporary folder's
        // removal work.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!QFile::exists(target));
        // No partial or temporary file may be left behind; only the blocker remains in its own
        // case.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 obstacle == "file" ? QStringList{"blocker"} : QStringList());
    }

    void badSource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // The message must contain the path and this text; the empty text of the plain-text row
        // matches any message, so only the path is checked there.
        QTest::newRow("missing") << "missing.ods" << QByteArray() << "does not exist";
        QTest::newRow("zero bytes") << "empty.ods" << QByteArray("") << "is empty";
        QTest::newRow("text, not a spreadsheet") << "notes.txt" << QByteArray("just some words\n") << "";
        // The explicit lengths keep the embedded bytes; the second binary row has a NUL byte that
        // a plain C string would stop at, hence 11.
        QTest::newRow("junk named .ods")
            << "junk.ods" << QByteArray("PK\x03\x04 this is no zip at all", 27) << "is damaged";
        QTest::newRow("folder") << "folder.ods" << QByteArray("<dir>") << "is a folder";
        QTest::newRow("password") << "secret.ods" << QByteArray("<password>") << "is protected by a password";
        QTest::newRow("zip of something else named .ods")
            << "zipped.ods" << QByteArray("<zip>") << "is damaged";
        QTest::newRow("binary junk named .xlsx") << "junk.xlsx" << QByteArray("\x01\x02\x03\xff\xfe junk", 10)
                                                 << "in a format the office cannot open";
        QTest::newRow("binary junk, no extension")
            << "junk" << QByteArray("\x01\x02\x03\x00\xff\xfe junk", 11)
            << "in a format the office cannot open";
    }
    void badSource()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(name);
        // The markers ask for a folder, an encrypted spreadsheet or a zip archive. A null content,
        // as in the missing row, writes nothing.
        if (content == "<dir>") {
            QVERIFY(QDir().mkpath(path));
        } else if (content == "<password>") {
            writeEncryptedSpreadsheet(testOffice(), path, {{"S", {{"A1", "hidden"}}}}, "s3cret");
        } else if (content == "<zip>") {
            QFile plain(m_dir.filePath("plain.txt"));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("hello\n");
            plain.close();
            // zip -qj stores plain.txt without its folder in an archive named .ods, so the result
            // is a real zip that holds no spreadsheet.
            QVERIFY(QProcess::execute("zip", {"-qj", path, plain.fileName()}) == 0);
        } else if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto office = open();
        QElapsedTimer timer;
        timer.start();
        try {
            const Document document = office->loadDocument(path);
            office->closeDocument(document, true);
            // Reached only when loading returned; the document is closed before the test fails.
            QFAIL("loading should have failed");
        } catch (const OfficeError& error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
        // Every bad source must be reported within 20 seconds, with no dialog left waiting.
        QVERIFY(timer.elapsed() < 20000);
    }

    // Documents of other formats open as spreadsheets without any question about import options.
    void foreignInputsOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("csv, window's sequence") << "table.csv" << false;
        QTest::newRow("csv, fast path") << "table.csv" << true;
        QTest::newRow("xlsx, fast path") << "table.xlsx" << true;
    }
    void foreignInputsOpen()
    {
        QFETCH(QString, name);
        QFETCH(bool, hidden);
        const QString path = m_dir.filePath(name);
        // The hand-written CSV has two rows, so B2 shows 41.
        if (name.endsWith(".csv")) {
            QFile csv(path);
            QVERIFY(csv.open(QIODevice::WriteOnly));
            csv.write("Name,Age\nAnn,41\n");
        } else {
            // Stored by the office itself in the other format.
            using namespace css;
            const auto desktop = frame::Desktop::create(testOffice().connect());
            uno::Sequence<beans::PropertyValue> load(1);
            load.getArray()[0].Name = "Hidden";
            load.getArray()[0].Value <<= true;
            uno::Sequence<beans::PropertyValue> store(1);
            store.getArray()[0].Name = "FilterName";
            // The fixture source is exported through a desktop of its own, and its Block sheet
            // keeps the address texts.
            store.getArray()[0].Value <<= rtl::OUString("Calc MS Excel 2007 XML");
            const auto document =
                desktop->loadComponentFromURL(toOUString(fileUrlFromPath(m_source)), "_blank", 0, load);
            uno::Reference<frame::XStorable>(document, uno::UNO_QUERY_THROW)
                ->storeToURL(toOUString(fileUrlFromPath(path)), store);
            uno::Reference<util::XCloseable>(document, uno::UNO_QUERY_THROW)->close(true);
        }
        OfficeOptions options;
        // hiddenSource chooses the fast path over the window's sequence for loading.
        options.hiddenSource = hidden;
        auto office = open(options);
        const Document document = office->loadDocument(path);
        const Sheet sheet = office->sheetAt(document, 0);
        QCOMPARE(office->cellText(sheet, 0, 0), name.endsWith(".csv") ? QString("Name") : QString("A1"));
        QCOMPARE(office->cellText(sheet, 1, 1), name.endsWith(".csv") ? QString("41") : QString("B2"));
        office->closeDocument(document, false);
    }

    // A source is only read: no lock file appears beside it, another program's office opens it
    // at the same time, a lock left by someone else (whole or broken) does not stop it, and the
    // file on disk stays as it was.
    void sourcesAreReadNeverLocked_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("window's sequence") << false;
        QTest::newRow("fast path") << true;
    }
    void sourcesAreReadNeverLocked()
    {
        QFETCH(bool, hidden);
        QTemporaryDir folder;
        const QString path = folder.filePath("shared.ods");
        QVERIFY(QFile::copy(m_source, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        const QDateTime modified = QFileInfo(path).lastModified();
        // The name of the lock file the office would make beside shared.ods.
        const QString lock = folder.filePath(".~lock.shared.ods#");
        OfficeOptions options;
        options.hiddenSource = hidden;

        // A second instance with profiles of its own plays another program's office opening the
        // same file.
        OfficeInstance::Options otherOptions;
        otherOptions.profileRoot = folder.filePath("other-profiles");
        OfficeInstance otherProgram(otherOptions);
        {
            auto first = open(options);
            const Document one = first->loadDocument(path);
            QVERIFY(!QFile::exists(lock));
            // The second office opens the file while the first still has it loaded.
            auto second = open(options, otherProgram);
            const Document two = second->loadDocument(path);
            QCOMPARE(second->cellText(second->sheetAt(two, 0), 1, 1), QString("B2"));
            // Settling formulas changes only the loaded copy.
            first->freezeFormulasLeavingPieces(first->sheetAt(one, 0), PieceGrid{9, 2, 1, 1});
            QVERIFY(!QFile::exists(lock));
            second->closeDocument(two, false);
            first->closeDocument(one, false);
        }
        otherProgram.shutdown();

        // One lock in the usual comma-separated form and one of unreadable bytes; neither may stop
        // loading or be changed.
        for (const QByteArray& someoneElse :
             {QByteArray("Ann,host,ann,01.01.2024 10:00,file:///home/ann/.config/libreoffice/4;"),
              QByteArray("\x00\x01 broken", 9)}) {
            QFile held(lock);
            QVERIFY(held.open(QIODevice::WriteOnly));
            held.write(someoneElse);
            held.close();
            auto office = open(options);
            const Document document = office->loadDocument(path);
            QCOMPARE(office->cellText(office->sheetAt(document, 0), 0, 0), QString("A1"));
            office->closeDocument(document, false);
            // The lock must still hold exactly what was written, and it is removed before the next
            // round.
            QVERIFY(held.open(QIODevice::ReadOnly));
            QCOMPARE(held.readAll(), someoneElse);
            held.close();
            QVERIFY(QFile::remove(lock));
        }
        // After everything, the source's bytes and modification time are unchanged, and its folder
        // holds only the source, hidden files included.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"shared.ods"});
    }

    // The office itself cannot reach the network: a formula computed in it fetches nothing.
    void officeCannotReachTheNetwork()
    {
        // A forked child tries to take a network namespace, plain first and then with a user
        // namespace. Its exit code tells whether isolation is possible here, and the fork keeps
        // the test process's own namespaces unchanged.
        const pid_t probe = ::fork();
        if (probe == 0)
            ::_exit(::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 0 : 1);
        int status = 0;
        QCOMPARE(::waitpid(probe, &status, 0), probe);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            QSKIP("this system gives no process a network of its own");

        // Counts connections made to a local port, which a fetching formula would reach.
        LoopbackListener listener;
        QVERIFY(listener.port() > 0);
        using namespace css;
        auto& instance = testOffice();
        const auto desktop = frame::Desktop::create(instance.connect());
        // networkIsolated must hold once the instance has connected.
        QVERIFY(instance.networkIsolated());
        uno::Sequence<beans::PropertyValue> hidden(1);
        hidden.getArray()[0].Name = "Hidden";
        hidden.getArray()[0].Value <<= true;
        const auto document = desktop->loadComponentFromURL("private:factory/scalc", "_blank", 0, hidden);
        const uno::Reference<container::XIndexAccess> sheets(
            uno::Reference<sheet::XSpreadsheetDocument>(document, uno::UNO_QUERY_THROW)->getSheets(),
            uno::UNO_QUERY_THROW);
        const uno::Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
        const auto cell = sheet->getCellByPosition(0, 0);
        // WEBSERVICE is aimed at the listener's port, so any fetch would show up as a connection.
        cell->setFormula(toOUString(QString("=WEBSERVICE(\"http://127.0.0.1:%1/\")").arg(listener.port())));
        const QString shown =
            toQString(uno::Reference<text::XTextRange>(cell, uno::UNO_QUERY_THROW)->getString());
        uno::Reference<util::XCloseable>(document, uno::UNO_QUERY_THROW)->close(true);
        // Leaves 300 ms for a late connection before counting.
        QTest::qWait(300);
        QCOMPARE(listener.takeConnections(), 0);
        // The formula must show an error text rather than any content.
        QVERIFY2(shown.startsWith("Err:") || shown.startsWith("#"), qPrintable(shown));
    }

    // Killing the shared office must not break later use: the next open starts a new process under
    // another id.
    void newConnectionAfterOfficeDied()
    {
        auto& instance = testOffice();
        open();
        const qint64 before = instance.processId();
        QVERIFY(before > 0);
        instance.kill();
        QVERIFY(!instance.isRunning());
        auto office = open();
        const Document piece = office->newCalcDocument();
        office->closeDocument(piece, true);
        QVERIFY(instance.processId() != before);
    }

    // An office that stops answering (stuck on a dialog, say) is ended when a call outlives its
    // deadline, so the caller gets an error instead of waiting for ever.
    void stuckOfficeIsEnded()
    {
        auto& instance = testOffice();
        // The desktop is fetched while the office still answers; the call under the deadline then
        // goes to a stopped process.
        const auto desktop = css::frame::Desktop::create(instance.connect());
        QVERIFY(stopProcess(instance.processId()));
        QElapsedTimer timer;
        timer.start();
        bool failed = false;
        {
            // The deadline lives only inside these braces, so it covers the single call.
            const OfficeInstance::CallDeadline deadline(instance, std::chrono::seconds(1));
            try {
                desktop->getComponents();
            } catch (const css::uno::RuntimeException&) {
                failed = true;
            }
        }
        QVERIFY(failed);
        QVERIFY(timer.elapsed() < 10000);
        // The instance must end the stuck office; QTRY_VERIFY keeps checking until it is gone.
        QTRY_VERIFY(!instance.isRunning());
        auto office = open(); // a new office answers again
        office->closeDocument(office->newCalcDocument(), true);
    }

    // Nobody can keep an office from starting, or take its connections, by making a socket under
    // a name it is going to listen on: no such name shows on its command line, and the names one
    // office listened on (which anyone can read in /proc/net/unix) are not used again.
    void socketsInTheWayDoNotStopTheOffice()
    {
        // An instance of its own, which the test kills and restarts without touching the shared
        // office.
        OfficeInstance::Options options;
        options.profileRoot = testProfileRoot();
        OfficeInstance instance(options);
        instance.connect();
        const OfficeTrace first = traceOf(instance.processId());
        // The first office listens on two sockets, whose paths are read from its trace.
        QCOMPARE(first.sockets.size(), 2);
        QFile commandLine(QString("/proc/%1/cmdline").arg(instance.processId()));
        QVERIFY(commandLine.open(QIODevice::ReadOnly));
        const QByteArray arguments = commandLine.readAll();
        // Neither the pipe name nor the profile path may appear in the process's command line.
        QVERIFY2(!arguments.contains(instance.pipeName().toUtf8()), arguments.constData());
        QVERIFY2(!arguments.contains(QFile::encodeName(first.profile)), arguments.constData());
        instance.kill();
        // Killing the office must leave no traces behind.
        QCOMPARE(leftoversOf({first}), QStringList());

        // Sockets that listen but never answer, where the office listened before.
        std::vector<int> blockers;
        // At each socket path the first office used, a socket is bound and listens but never
        // accepts, and missing folders are made for it.
        for (const QString& path : first.sockets) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            const int blocker = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
            QVERIFY(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
            QVERIFY(::listen(blocker, 8) == 0);
            blockers.push_back(blocker);
        }
        // The restarted office must start within 60 seconds despite the blocking sockets.
        const bool started = instance.isAvailable(std::chrono::seconds(60));
        const OfficeTrace second = traceOf(instance.processId());
        // Blockers are closed and their files and folders removed before the checks, so a failing
        // check leaves nothing behind. /tmp itself is never removed.
        for (const int blocker : blockers)
            ::close(blocker);
        for (const QString& path : first.sockets) {
            QFile::remove(path);
            if (QFileInfo(path).path() != "/tmp")
                QDir().rmdir(QFileInfo(path).path());
        }
        QVERIFY(started);
        QVERIFY2(second.sockets.size() == 2, qPrintable(second.sockets.join(" ")));
        // None of the new socket paths may repeat an old one.
        for (const QString& socket : second.sockets)
            QVERIFY(!first.sockets.contains(socket));
        instance.shutdown();
        QCOMPARE(leftoversOf({second}), QStringList());
    }

    // A socket that another process made under the name of the office's pipe before the office
    // listened on it is told nothing: the connection is refused at once, with the reason, and the
    // office is ended.
    void foreignPipeIsRefused_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("another process of this user") << false;
        QTest::newRow("another user's socket") << true;
    }
    void foreignPipeIsRefused()
    {
        QFETCH(bool, otherUser);
        // Giving a socket to another user takes root, so without it the test is skipped.
        if (otherUser && ::geteuid() != 0)
            QSKIP("only root can hand a socket to another user");
        OfficeInstance::Options options;
        options.profileRoot = testProfileRoot();
        // The office starts a few seconds late, which leaves the time to take its pipe's name.
        options.program = m_dir.filePath("late-office");
        QFile script(options.program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The wrapper sleeps 3 seconds, then runs the real office with all arguments passed on
        // unchanged.
        script.write(
            QString("#!/bin/sh\nsleep 3\nexec '%1' \"$@\"\n").arg(OfficeInstance::findOffice()).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        // The pipes of this program's offices lie in folders named after it.
        const QString pattern = QString("OSL_PIPE_%1_slabwright-%2-*").arg(::getuid()).arg(::getpid());
        // Folders that already exist are left out, so only the one this instance makes counts.
        const QStringList before = QDir("/tmp").entryList({pattern}, QDir::Dirs);

        OfficeInstance instance(options);
        // Connecting runs on another thread with a 60-second limit. It returns an empty text on
        // success or the error message.
        auto attempt = std::async(std::launch::async, [&] {
            try {
                instance.connect(std::chrono::seconds(60));
                return QString();
            } catch (const OfficeError& error) {
                return error.message();
            }
        });
        QStringList made;
        // The comma expression refreshes the list, drops old names and succeeds when exactly one
        // new folder shows up; QTRY retries it for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((made = QDir("/tmp").entryList({pattern}, QDir::Dirs),
                                  made.removeIf([&](const QString& name) { return before.contains(name); }),
                                  made.size() == 1),
                                 10000);
        const QString path = "/tmp/" + made.first() + "/pipe";
        std::optional<LoopbackListener> squatter;
        // The squatter listens at the pipe's path before the delayed office starts.
        squatter.emplace(QFile::encodeName(path).toStdString());
        QVERIFY(squatter->isListening());
        if (otherUser)
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        // The refusal must come within 30 seconds; a ready future means connect returned.
        const bool refused = attempt.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // Seeing whether anybody listens there before its folder is cleared says nothing to it.
        const int said = squatter->takeBytes();
        // The squatter and its folder are cleared before the checks, so a failing check leaves
        // nothing behind.
        squatter.reset();
        QFile::remove(path);
        QDir().rmdir(QFileInfo(path).path());
        QVERIFY(refused);
        const QString message = attempt.get();
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY2(message.contains(otherUser ? "belongs to another user" : "is held by a process other than"),
                 qPrintable(message));
        // Nothing at all may have been written to the squatter.
        QCOMPARE(said, 0);
        QVERIFY(!instance.isRunning());
        // The next connection starts an office on a pipe of a new name.
        options.program.clear();
        OfficeInstance fresh(options);
        QVERIFY(fresh.isAvailable(std::chrono::seconds(60)));
        fresh.shutdown();
    }

    // A call that makes a piece and never returns (the office is stopped) is given up within its
    // deadline, with an error that names the step; the office is ended, and the next connection
    // starts a fresh one.
    void stuckPieceCallIsGivenUp_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("new document") << "Creating a new spreadsheet";
        QTest::newRow("select") << "Selecting a range";
        QTest::newRow("copy") << "Copying the selection";
        QTest::newRow("paste") << "Pasting";
        QTest::newRow("store") << "Saving";
        QTest::newRow("close") << "Closing a document";
    }
    void stuckPieceCallIsGivenUp()
    {
        QFETCH(QString, step);
        OfficeInstance::Options instanceOptions;
        instanceOptions.profileRoot = testProfileRoot();
        OfficeInstance instance(instanceOptions);
        OfficeOptions options = OfficeOptions::fastPath();
        // A 2-second piece deadline keeps the wait short while still giving the message a deadline
        // to name.
        options.pieceDeadline = std::chrono::seconds(2);
        UnoOffice office(instance, options);
        office.startServiceManager();
        office.createDesktop();
        office.createDispatcher();
        const Document source = office.loadDocument(m_source);
        // The controller, frames, range, piece and copy are all made while the office still
        // answers; only the chosen step runs against a stopped office.
        const Controller controller = office.controllerOf(source);
        const Frame sourceFrame = office.frameOf(source);
        const CellRange range = office.rangeByName(office.sheetAt(source, 0), "A1:C3");
        const Document piece = office.newCalcDocument();
        const Frame pieceFrame = office.frameOf(piece);
        office.selectRange(controller, range);
        office.copySelection(sourceFrame);
        // Keys match the data rows' step names, and at() throws for a name missing from the map.
        const std::map<QString, std::function<void()>> steps{
            {"Creating a new spreadsheet",
             [&] {
                 office.newCalcDocument();
             }},
            {"Selecting a range",
             [&] {
                 office.selectRange(controller, range);
             }},
            {"Copying the selection",
             [&] {
                 office.copySelection(sourceFrame);
             }},
            {"Pasting",
             [&] {
                 office.pasteClipboard(pieceFrame);
             }},
            {"Saving",
             [&] {
                 office.saveDocumentAs(pieceFrame, m_dir.filePath("stuck-0001.ods"));
             }},
            {"Closing a document",
             [&] {
                 office.closeDocument(piece, true);
             }},
        };

        // The process id is kept to check later that this very process is gone.
        const pid_t stuck = pid_t(instance.processId());
        QVERIFY(stopProcess(stuck));
        // Without a deadline of its own the call would wait for ever: end the office after a
        // while so that the test fails instead of hanging.
        std::promise<void> given;
        // Kills the stopped office after 40 seconds if the call has not given up by then.
        std::thread rescue([&, done = given.get_future()] {
            if (done.wait_for(std::chrono::seconds(40)) == std::future_status::timeout)
                ::kill(stuck, SIGKILL);
        });
        QElapsedTimer timer;
        timer.start();
        std::optional<OfficeError> error;
        try {
            steps.at(step)();
        } catch (const OfficeError& e) {
            error = e;
        }
        const qint64 elapsed = timer.elapsed();
        // Releases the rescue thread at once, so join does not wait out its 40 seconds.
        given.set_value();
        rescue.join();

        QVERIFY2(error, "the call returned from a stopped office");
        // A given-up call must count both as timed out and as a lost connection.
        QVERIFY2(error->timedOut() && error->connectionLost(), qPrintable(error->message()));
        QVERIFY2(error->message().startsWith(step), qPrintable(error->message()));
        // The message names the deadline it was given, which is seconds, not minutes.
        static const QRegularExpression within(QStringLiteral("within (\\d+) seconds"));
        const auto match = within.match(error->message());
        QVERIFY2(match.hasMatch(), qPrintable(error->message()));
        const int deadline = match.captured(1).toInt();
        // The deadline named in the message must lie between 2 and 60 seconds, and the call must
        // end within it plus 3 seconds: with 2 seconds, under 5000 ms.
        QVERIFY2(deadline >= 2 && deadline <= 60, qPrintable(error->message()));
        QVERIFY2(elapsed < deadline * 1000 + 3000, qPrintable(QString::number(elapsed)));

        // The stuck office is gone, reaped, and a new connection has a working office.
        QVERIFY(!instance.isRunning());
        // The /proc entry must be gone, so the process was reaped and not merely killed; a zombie
        // keeps its entry.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(stuck)));
        // A new UnoOffice on the same instance connects to a fresh office.
        UnoOffice again(instance, options);
        again.startServiceManager();
        again.createDesktop();
        again.closeDocument(again.newCalcDocument(), true);
        QVERIFY(instance.processId() != stuck);
        instance.shutdown();
        QVERIFY(!instance.isRunning());
    }

    void grownOfficeIsReplacedBetweenCalls()
    {
        OfficeInstance::Options options;
        options.profileRoot = testProfileRoot();
        options.recycleAboveMiB = 1; // every office is past this
        OfficeInstance instance(options);
        instance.connect();
        const qint64 first = instance.processId();
        // The first office's resident size is above the 1 MiB limit.
        QVERIFY(instance.residentMiB() > 1);
        // A second connect must replace the grown office with a new process.
        instance.connect();
        QVERIFY(instance.processId() != first);
        instance.shutdown();
        QVERIFY(!instance.isRunning());
    }

    // The presence check answers within its deadline, also when the office starts but never
    // listens, and leaves no process behind.
    void presenceCheckKeepsItsDeadline_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("available");
        QTest::newRow("the office") << QString() << true;
        // Fake programs: one that starts and never listens, and one that exits at once.
        QTest::newRow("never listens") << "#!/bin/sh\nexec sleep 600\n" << false;
        QTest::newRow("ends at once") << "#!/bin/sh\nexit 3\n" << false;
    }
    void presenceCheckKeepsItsDeadline()
    {
        QFETCH(QString, program);
        QFETCH(bool, available);
        OfficeInstance::Options options;
        options.profileRoot = testProfileRoot();
        if (!program.isEmpty()) {
            options.program = m_dir.filePath("fake-office");
            QFile script(options.program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(program.toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        OfficeInstance instance(options);
        QElapsedTimer timer;
        timer.start();
        // The answer must come within 5 seconds of deadline plus slack, under 15 seconds in all,
        // whichever program runs.
        QCOMPARE(instance.isAvailable(std::chrono::seconds(5)), available);
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        const qint64 pid = instance.processId();
        instance.shutdown();
        QVERIFY(!instance.isRunning());
        // kill with signal 0 fails once no process has that id, showing that shutdown left nothing
        // running.
        if (pid > 0)
            QVERIFY(::kill(pid_t(pid), 0) != 0);
    }
};

QTEST_GUILESS_MAIN(TestUnoOffice)
#include "TestUnoOffice.moc"
