/*
 * Runs the main window against real headless offices and checks its results against the
 * command-line split program. The harness h builds the window and records its dialogs, and
 * h.runOffices decides which OfficeHost a run gets. The tests replace that factory so that office
 * profiles sit under a temporary folder, and any leftover process can be found by scanning /proc
 * for that folder's path. One data-driven test sets the window's controls, clicks Start, runs the
 * split program with matching options and compares the pieces. The other wraps each office so that
 * Stop is pressed mid-run, then checks what stays on disk.
 */
#include "../cli/CommandLineRun.h"
#include "ForwardingOffice.h"
#include "WindowHarness.h"
#include "gui/CaptionProgressBar.h"
#include "gui/FileListWidget.h"
#include "gui/MainWindow.h"
#include "uno/UnoOfficeHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace slabwright;
using namespace slabwright::testing;

namespace {

// Offices as the program starts them for a run, headless here, with profiles under root.
OfficeHostFactory runOfficesUnder(const QString& root)
{
    // Each call makes a new UnoOfficeHost; root is captured by value, so the factory may outlive
    // the caller's string.
    return [root](const OfficeOptions& options) -> std::unique_ptr<OfficeHost> {
        OfficeInstance::Options instance;
        instance.headless = true;
        instance.profileRoot = root;
        return std::make_unique<UnoOfficeHost>(instance, options);
    };
}

// Office processes whose command line names text (their private profile folder, say).
QStringList processesNaming(const QString& text)
{
    QStringList found;
    // Non-numeric /proc entries such as "self" give toInt() == 0 and are skipped before any open.
    // cmdline holds NUL-separated arguments, so text must appear within one argument to match;
    // this lookup is Linux-only.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
            found << pid;
    }
    return found;
}

// A sheet of 6 rows by 3 columns: a text, a number, and a formula that doubles the number.
QList<FixtureCell> smallTable()
{
    // Example: row 3 gives A3 "row 3", B3 "30" and C3 "=B3*2", which evaluates to 60.
    QList<FixtureCell> cells;
    for (int r = 1; r <= 6; ++r)
        cells << FixtureCell{QString("A%1").arg(r), QString("row %1").arg(r)}
              << FixtureCell{QString("B%1").arg(r), QString::number(r * 10)}
              << FixtureCell{QString("C%1").arg(r), QString("=B%1*2").arg(r)};
    return cells;
}

} // namespace

// The window's runs with real offices: the same pieces as the command line's, and a run stopped
// half way.
class TestWindowRuns : public QObject
{
    Q_OBJECT

    WindowHarness h;

private slots:
    // Test mode points QStandardPaths at test locations, so the window's settings stay out of the
    // user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { h.reset(); }
    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // Hidden (the default) or shown, the window stores what slabwright-split stores.
    void windowStoresTheCommandLinesPieces_data()
    {
        // mode is an index into combo1; answers are queued for the dialogs the run opens; options
        // are the split program's flags for the same choices.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("showOffice");
        QTest::addColumn<int>("headerRows");
        QTest::addColumn<int>("headerColumns");
        QTest::addColumn<QString>("format"); // as the window lists it
        QTest::addColumn<bool>("valuesOnly");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("every row, hidden")
            << 4 << QStringList() << false << 0 << 0 << "ODS" << false << QStringList{"--mode", "rows-1"};
        QTest::newRow("every row, office shown")
            << 4 << QStringList() << true << 0 << 0 << "ODS" << false << QStringList{"--mode", "rows-1"};
        // Mode 7 asks for x in a dialog; the queued answer "2" matches "--x 2" on the command
        // line.
        QTest::newRow("every x rows with a header row")
            << 7 << QStringList{"2"} << false << 1 << 3 << "ODS" << false
            << QStringList{"--mode", "rows-x", "--x", "2", "--header-rows", "1"};
        QTest::newRow("2 x 2 blocks with a header column, Excel, shown")
            << 11 << QStringList() << true << 0 << 1 << "Excel" << false
            << QStringList{"--mode", "blocks-2x2", "--header-columns", "1", "--format", "xlsx"};
        QTest::newRow("every column, values only") << 0 << QStringList() << false << 0 << 0 << "ODS" << true
                                                   << QStringList{"--mode", "columns-1", "--values"};
        QTest::newRow("every 2 rows, CSV") << 5 << QStringList() << false << 0 << 0 << "CSV" << false
                                           << QStringList{"--mode", "rows-2", "--format", "csv"};
    }
    void windowStoresTheCommandLinesPieces()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, answers);
        QFETCH(bool, showOffice);
        QFETCH(int, headerRows);
        QFETCH(int, headerColumns);
        QFETCH(QString, format);
        QFETCH(bool, valuesOnly);
        QFETCH(QStringList, options);
        const QString source = h.dir->filePath("table.ods");
        writeSpreadsheet(testOffice(), source, {{"Table", smallTable()}});
        const QString byWindow = h.dir->filePath("window");
        const QString byCommand = h.dir->filePath("command");
        QVERIFY(QDir().mkpath(byWindow) && QDir().mkpath(byCommand));

        h.runOffices = runOfficesUnder(h.dir->filePath("profiles"));
        auto window = h.startWindow();
        QVERIFY(window);
        window->text1()->setText(byWindow);
        window->combo1()->setCurrentIndex(mode);
        window->showOfficeBox()->setChecked(showOffice);
        window->headerRowsBox()->setValue(headerRows);
        window->headerColumnsBox()->setValue(headerColumns);
        // The format is chosen by its shown label, so the table uses "ODS", "Excel" and "CSV"; a
        // label the box lacks gives -1, which leaves no format selected.
        window->formatBox()->setCurrentIndex(window->formatBox()->findText(format));
        window->valuesOnlyBox()->setChecked(valuesOnly);
        window->listView1()->appendPath(source);
        // Answers are queued before the click, because the run asks its questions inside the
        // click.
        for (const QString& answer : answers)
            h.dialogs->setNextAnswer(answer);
        // The checks right after this line rely on the click returning only once the run has ended
        // and its "Done." box has been recorded.
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
        // No process whose command line names the profiles folder may outlive the run.
        QCOMPARE(processesNaming(h.dir->filePath("profiles")), QStringList());

        // The same source is split by the command-line program into its own folder, to serve as
        // the expected result.
        const CommandLineRun run = runSplitProgram(options + QStringList{"-o", byCommand, source});
        QCOMPARE(run.exitCode, 0);
        const auto expected = piecesIn(byCommand);
        const auto made = piecesIn(byWindow);
        QVERIFY(!expected.isEmpty());
        // Piece names must match exactly; each piece is then compared sheet by sheet on both texts
        // and formulas.
        QCOMPARE(made.keys(), expected.keys());
        for (const QString& name : expected.keys()) {
            QCOMPARE(made[name].size(), expected[name].size());
            for (qsizetype s = 0; s < expected[name].size(); ++s) {
                QCOMPARE(made[name][s].texts, expected[name][s].texts);
                QCOMPARE(made[name][s].formulas, expected[name][s].formulas);
            }
        }
    }

    // "Stop Splitting" pressed while a piece is stored: that piece is completed, nothing half
    // made or staged stays behind, the offices end, and the button starts again.
    void stopLeavesWholePiecesAndNoOffice()
    {
        const QString source = h.dir->filePath("rows.ods");
        writeSpreadsheet(testOffice(), source, {{"Rows", taggedRows("s", 40)}});
        const QString out = h.dir->filePath("out");
        QVERIFY(QDir().mkpath(out));
        const QString profiles = h.dir->filePath("profiles");
        // around() runs off the GUI thread: it posts to qApp with BlockingQueuedConnection, which
        // would deadlock if called on that thread. For the same reason the counter is atomic.
        std::atomic<int> stores{0};
        std::unique_ptr<MainWindow> window;
        struct PressesStop : ForwardingOffice
        {
            using ForwardingOffice::ForwardingOffice;
            std::atomic<int>* stores = nullptr;
            MainWindow* window = nullptr;
            // Wraps every office operation. On the fifth storePiece it has the GUI thread click
            // the Start/Stop button and waits until that click is handled, then lets the store go
            // on. The stop therefore lands while piece 5 is being stored.
            void around(const char* operation, const std::function<void()>& call) override
            {
                if (QByteArray(operation) == "storePiece" && ++*stores == 5)
                    QMetaObject::invokeMethod(
                        qApp, [this] { QTest::mouseClick(window->pushButton(2), Qt::LeftButton); },
                        Qt::BlockingQueuedConnection);
                call();
            }
        };
        // Forwards answers, shutdown and abandon to the real host unchanged, and wraps each office
        // its connections make in PressesStop.
        struct StoppingHost : OfficeHost
        {
            std::unique_ptr<OfficeHost> inner;
            std::atomic<int>* stores = nullptr;
            MainWindow** window = nullptr;
            OfficeFactory connections() override
            {
                return [this, real = inner->connections()]() -> std::unique_ptr<Office> {
                    auto office = std::make_unique<PressesStop>(real());
                    office->stores = stores;
                    office->window = *window;
                    return office;
                };
            }
            bool answers(std::chrono::milliseconds deadline) override { return inner->answers(deadline); }
            void shutdown() override { inner->shutdown(); }
            void abandon() override { inner->abandon(); }
        };
        MainWindow* pointer = nullptr;
        // stores and pointer are captured by reference; both live until this test function
        // returns, after the run has ended.
        h.runOffices = [&, real = runOfficesUnder(profiles)](const OfficeOptions& options) {
            auto host = std::make_unique<StoppingHost>();
            host->inner = real(options);
            host->stores = &stores;
            host->window = &pointer;
            return host;
        };
        window = h.startWindow();
        pointer = window.get();
        window->text1()->setText(out);
        window->combo1()->setCurrentIndex(4); // every row
        window->listView1()->appendPath(source);
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);

        const QStringList stored = QDir(out).entryList(QDir::Files);
        // At least 5, since the fifth piece is completed after Stop; fewer than 40, since the run
        // stopped early.
        QVERIFY2(stored.size() >= 5 && stored.size() < 40, qPrintable(stored.join(", ")));
        // The text uses "\r\n", and the folder is shown with native separators and a trailing
        // separator; the count must equal the files actually on disk.
        QCOMPARE(h.dialogs->messages(), QStringList{QString("Stopped.\r\n%1 piece(s) were stored in %2.")
                                                        .arg(stored.size())
                                                        .arg(QDir::toNativeSeparators(out + "/"))});
        QCOMPARE(h.dialogs->shown().last().title, QString("Slabwright"));
        // Nothing but whole pieces: no staging folder, no file half written.
        QCOMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        for (const QString& name : stored) {
            // Each piece must open as one sheet holding a single row of text, the shape of a whole
            // every-row piece.
            const QList<SheetContent> piece = readSpreadsheet(testOffice(), out + "/" + name);
            QCOMPARE(piece.size(), 1);
            QCOMPARE(piece.first().texts.size(), 1);
        }
        QCOMPARE(processesNaming(profiles), QStringList());
        // After a stop the button, the splitting flag and the progress bar's caption are back to
        // their idle state.
        QCOMPARE(window->pushButton(2)->text(), QString("Start Splitting"));
        QVERIFY(!window->isSplitting());
        QCOMPARE(window->progressBar1()->text(), QString("Progress Bar"));
    }
};

QTEST_MAIN(TestWindowRuns)
#include "TestWindowRuns.moc"
