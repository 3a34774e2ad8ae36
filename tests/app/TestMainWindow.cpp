/*
 * Drives the real main window on the offscreen platform. Each test starts from a reset
 * WindowHarness, builds or starts a window through it, works its widgets with QTest clicks and key
 * presses, and then checks what the harness recorded: settings written, dialogs shown with their
 * prepared answers, and calls made on a fake office. Sources are registered with the fake office
 * through addSource and appended to the file list, so no spreadsheet is read from disk. The last
 * three tests split through the shared headless office instead, writing real spreadsheets and
 * comparing the output folder's file names, and they shut that office down at the end.
 */
#include "ForwardingOffice.h"
#include "RecordingOffice.h"
#include "SpreadsheetFixture.h"
#include "WindowHarness.h"
#include "app/CaptionProgressBar.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "filelist/FileListWidget.h"
#include "filelist/GuiDialogs.h"
#include "office/OfficeInstance.h"
#include "office/UnoOffice.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;
using namespace slabwright::testing;

namespace {
// Prefix of the start-up error text for a stored mode the window rejects; storedMode checks that
// each such message contains it followed by "at line ".
const QString kFormLoad = QStringLiteral("in Kerfmill2021/08/31.Form1.Form_Load ");
}

// The real main window on the offscreen platform, its dialogs answered in advance.
class TestMainWindow : public QObject
{
    Q_OBJECT

    WindowHarness h;

    // Builds a window without running its start-up, so a test can first set office presence or
    // queue answers; the default-constructed factory is handed to the harness unchanged.
    std::unique_ptr<MainWindow> makeWindow(OfficeFactory office = {}) { return h.makeWindow(office); }
    // Builds a window and runs its start-up through the harness; tests that need a usable window
    // check the pointer with QVERIFY first.
    std::unique_ptr<MainWindow> startWindow() { return h.startWindow(); }

    // Registers a fake source keyed by its path in the harness folder, with one sheet given rows -
    // 1 and 0 as its first two fields, which the tests treat as rows rows in one column. Nothing
    // is written to disk. With mode 4, three sources of 2 rows give six stored pieces in
    // runShowsProgressAndEndsWithDone.
    QString addSource(const QString& name, int rows)
    {
        const QString path = h.dir->filePath(name);
        h.office.sources[path] = {FakeSheet{rows - 1, 0, {}}};
        return path;
    }

private slots:
    // Test mode points QStandardPaths at test locations, so the settings and desktop folder the
    // window reads are not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Resets the harness before each test, because the tests rely on starting without stored
    // settings, queued answers or recorded calls.
    void init() { h.reset(); }

    // With no stored settings the window selects index 2 of its 13 modes and the desktop folder
    // with a trailing slash, and it writes both back as settings during start-up.
    void firstStartUsesDefaults()
    {
        auto window = startWindow();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QString("Slabwright"));
        QCOMPARE(window->combo1()->count(), 13);
        QCOMPARE(window->combo1()->currentIndex(), 2);
        QCOMPARE(window->combo1()->currentText(), QString(" Split file by every 3 columns"));
        QCOMPARE(window->text1()->text(), desktopFolder());
        QVERIFY(window->text1()->text().endsWith('/'));
        // Combo1 is stored as the index written as text.
        QCOMPARE(h.settings->read("Combo1", "none"), QString("2"));
        QCOMPARE(h.settings->read("Text1", "none"), desktopFolder());
        QCOMPARE(window->size(), QSize(536, 440));
        QCOMPARE(window->progressBar1()->text(), QString("Progress Bar"));
        QVERIFY(h.dialogs->shown().isEmpty());
        // Without a skin file the window stays white.
        QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(window->styleSheet().isEmpty());
    }

    // Stored Combo1 values paired with the index expected, where -2 marks the values the window
    // rejects. The value is read as a number and rounded half to even, so 4.5 gives 4. 13 is past
    // the last of the 13 entries, abc is no number, and 70000 does not fit in 16 bits.
    void storedMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("each cell") << "8" << 8;
        QTest::newRow("x by y") << "12" << 12;
        QTest::newRow("nothing selected") << "-1" << -1;
        QTest::newRow("rounded half to even") << "4.5" << 4;
        QTest::newRow("13") << "13" << -2;
        QTest::newRow("abc") << "abc" << -2;
        QTest::newRow("beyond 16 bits") << "70000" << -2;
    }
    void storedMode()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        h.settings->write("Combo1", stored);
        auto window = startWindow();
        QVERIFY(window);
        // A stored -1 is accepted as no selection. Only rejected values raise a single Application
        // Error dialog and leave the box unselected.
        if (index >= -1) {
            QCOMPARE(window->combo1()->currentIndex(), index);
            QVERIFY(h.dialogs->shown().isEmpty());
        } else {
            QCOMPARE(window->combo1()->currentIndex(), -1);
            QCOMPARE(h.dialogs->messages().size(), 1);
            QCOMPARE(h.dialogs->shown().first().title, QString("Application Error"));
            QVERIFY(h.dialogs->messages().first().contains(kFormLoad + "at line "));
            // The rest of the start-up still ran.
            QCOMPARE(window->text1()->text(), desktopFolder());
        }
    }

    // Choosing an entry writes its index to settings at once, before the window closes, and the
    // next start reads it back.
    void choosingAModeIsRemembered()
    {
        auto window = startWindow();
        window->combo1()->setCurrentIndex(8);
        QCOMPARE(h.settings->read("Combo1", ""), QString("8"));
        window.reset();
        QCOMPARE(startWindow()->combo1()->currentIndex(), 8);
    }

    // A cleared folder is stored as empty, and the next start keeps it empty rather than putting
    // the desktop default back.
    void clearedFolderStaysEmpty()
    {
        auto window = startWindow();
        window->text1()->clear();
        QCOMPARE(h.settings->read("Text1", "none"), QString());
        window.reset();
        QCOMPARE(startWindow()->text1()->text(), QString());
    }

    void noOfficeEndsTheProgram_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes opens the download page") << true;
        QTest::newRow("No") << false;
    }
    // With no office found, start-up shows one dialog and fails, leaving the window hidden. Yes
    // opens MainWindow::kDownloadPage and No opens nothing. The answer is queued after makeWindow
    // but before startUp, which is where the question is asked.
    void noOfficeEndsTheProgram()
    {
        QFETCH(bool, yes);
        h.officeFound = false;
        auto window = makeWindow();
        h.dialogs->setNextAnswer(yes);
        QVERIFY(!window->startUp());
        QVERIFY(!window->isVisible());
        QCOMPARE(h.dialogs->shown().size(), 1);
        // Only the start of the message is compared, since the text goes on past the quoted part.
        QVERIFY(h.dialogs->shown().first().text.startsWith(
            "Error 214878392\r\n\r\nOpenOffice is required to run this software. It is not installed on this "
            "computer.\r\rWoud you like to open this site now?\r\n\r\n(If you think"));
        QCOMPARE(h.opened, yes ? QStringList{MainWindow::kDownloadPage} : QStringList{});
    }

    // The list is checked before the folder, so an empty list reports no files even when the
    // folder is bad. The folder must be an existing directory: empty text, a missing path and a
    // path to a file all get the same refusal.
    void runChecksListBeforeFolder_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list, bad folder") << false << "/no/such/folder"
                                                << "No files added.";
        QTest::newRow("empty folder text") << true << ""
                                           << "Folder does not exist. Please select another folder.";
        QTest::newRow("missing folder") << true << "/no/such/folder"
                                        << "Folder does not exist. Please select another folder.";
        QTest::newRow("a file, not a folder") << true << "<file>"
                                              << "Folder does not exist. Please select another folder.";
    }
    void runChecksListBeforeFolder()
    {
        QFETCH(bool, withFile);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        auto window = startWindow();
        const QString source = addSource("a.ods", 3);
        if (withFile)
            window->listView1()->appendPath(source);
        window->text1()->setText(folder == "<file>" ? source : folder);
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QCOMPARE(h.dialogs->messages(), QStringList{message});
        QCOMPARE(h.dialogs->shown().first().title, QString("Slabwright"));
        // A refused run never connects to the office and leaves the window not splitting.
        QCOMPARE(h.office.connections, 0);
        QVERIFY(!window->isSplitting());
    }

    // onConnect runs once per file as its office connection is made, so it samples the bar and
    // pointer mid-run. The value is the share of files started, truncated: 1 of 3 gives 33, 2 of 3
    // gives 66 and 3 of 3 gives 100.
    void runShowsProgressAndEndsWithDone()
    {
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4);
        for (const char* name : {"a.ods", "b.ods", "50%p c.ods"})
            window->listView1()->appendPath(addSource(name, 2));
        QList<int> values;
        QStringList texts;
        QList<int> pointers;
        h.onConnect = [&] {
            values << window->progressBar1()->value();
            texts << window->progressBar1()->text();
            pointers << window->pointer();
            // A second press while running does nothing.
            QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        };
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QCOMPARE(values, (QList<int>{33, 66, 100}));
        QCOMPARE(texts, (QStringList{"Processing: a.ods", "Processing: b.ods", "Processing: 50%p c.ods"}));
        QCOMPARE(pointers, (QList<int>{11, 11, 11}));
        QCOMPARE(h.office.connections, 3);
        QCOMPARE(h.office.stored.size(), 6);
        // Pieces are named after the source with a four-digit counter. The percent sign in the
        // name is kept unchanged there and in the bar text.
        QVERIFY(h.office.stored.contains(h.dir->filePath("50%p c-0002.ods")));
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
        // After the run the bar, its caption and the pointer return to their idle state.
        QCOMPARE(window->progressBar1()->value(), 0);
        QCOMPARE(window->progressBar1()->text(), QString("Progress Bar"));
        QCOMPARE(window->pointer(), MainWindow::DefaultPointer);
        QVERIFY(!window->isSplitting());
    }

    void closingDuringARunStopsAfterThePiece()
    {
        auto window = startWindow();
        window->show();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4);
        window->listView1()->appendPath(addSource("a.ods", 3));
        window->listView1()->appendPath(addSource("b.ods", 3));
        h.onConnect = [&] {
            window->close();
        };
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        // Closed while the first file was being opened: no piece is started, the source is
        // closed again and no further file is opened.
        QVERIFY(h.office.stored.isEmpty());
        QCOMPARE(h.office.connections, 1);
        // The run's last office call closes the opened source, document #0, passing false.
        QCOMPARE(h.office.calls.last(), QString("close #0 false"));
        QVERIFY(!window->isVisible());
        QVERIFY(!window->isSplitting());
    }

    // With no mode selected, a run connects to no office for any file and still ends with Done.
    void noModePassesFilesOver()
    {
        h.settings->write("Combo1", "-1");
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->listView1()->appendPath(addSource("a.ods", 2));
        window->listView1()->appendPath(addSource("b.ods", 2));
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QCOMPARE(h.office.connections, 0);
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
    }

    // Mode 12 asks for rows, then columns, for each file before splitting it. Answers are taken in
    // order. For a, "abc" is refused and the rows prompt repeats, then 2 rows and 1 column are
    // taken. For b, the empty answer is refused likewise, then 4 rows and 3 columns are taken.
    // Every prompt names the file and offers 1 as its default.
    void blockSizesAskedPerFile()
    {
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(12);
        const QString a = addSource("a.ods", 4);
        const QString b = addSource("b.ods", 4);
        window->listView1()->appendPath(a);
        window->listView1()->appendPath(b);
        for (const char* answer : {"abc", "2", "1", "", "4", "3"})
            h.dialogs->setNextAnswer(QString(answer));
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QStringList prompts;
        for (const auto& shown : h.dialogs->shown())
            if (shown.kind == PreparedDialogs::Kind::Input)
                prompts << shown.title + "|" + shown.text + "|" + shown.defaultText;
        QCOMPARE(prompts, (QStringList{"Input No Of Rows|" + a + "\r\nEnter no of rows:|1",
                                       "Input No Of Rows|" + a + "\r\nEnter no of rows:|1",
                                       "Input No Of Columns|" + a + "\r\nEnter no of columns:|1",
                                       "Input No Of Rows|" + b + "\r\nEnter no of rows:|1",
                                       "Input No Of Rows|" + b + "\r\nEnter no of rows:|1",
                                       "Input No Of Columns|" + b + "\r\nEnter no of columns:|1"}));
        // a: 2 rows by 1 column gives A1:A2, A3:A4; b: 4 rows by 3 columns gives A1:C4.
        QCOMPARE(h.office.selectedRanges(), (QStringList{"A1:A2", "A3:A4", "A1:C4"}));
    }

    // Delete removes the current row, and on an empty list it does nothing.
    void listRemovalAndClearing()
    {
        auto window = startWindow();
        FileListWidget* list = window->listView1();
        list->appendPath("/a.ods");
        list->setCurrentItem(list->topLevelItem(0));
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->topLevelItemCount(), 0);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->topLevelItemCount(), 0);

        for (const char* path : {"/a.ods", "/b.ods", "/c.ods"})
            list->appendPath(path);
        list->setCurrentItem(list->topLevelItem(1));
        // While busy, Delete, a double click and the clear button (push button 5) all leave the
        // list unchanged.
        window->setBusy(true);
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->topLevelItem(0)).center());
        QTest::mouseClick(window->pushButton(5), Qt::LeftButton);
        QCOMPARE(list->paths(), (QStringList{"/a.ods", "/b.ods", "/c.ods"}));
        window->setBusy(false);
        // Once idle, a double click removes the row clicked and button 5 empties the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(0)).center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->topLevelItem(0)).center());
        QCOMPARE(list->paths(), (QStringList{"/b.ods", "/c.ods"}));
        QTest::mouseClick(window->pushButton(5), Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 0);
    }

    // Carrying a row exchanges its text with the row under the pointer instead of shifting the
    // rows between, and the current item follows the carried text. Pressing on row 1 (/2) and
    // stepping to row 5 exchanges /2 and /6. A step onto row 6, whose text is also /2, changes
    // nothing. A step to row 0 exchanges the carried /2 with /1. After release, further steps have
    // no effect.
    void carryingARowExchangesTexts()
    {
        auto window = startWindow();
        window->show();
        FileListWidget* list = window->listView1();
        for (const char* path : {"/1", "/2", "/3", "/4", "/5", "/6", "/2"})
            list->appendPath(path);
        const auto centre = [&](int row) {
            return list->visualItemRect(list->topLevelItem(row)).center();
        };
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre(1));
        QVERIFY(list->rowMoveActive());
        list->rowMoveStep(centre(5), 340);
        QCOMPARE(list->paths(), (QStringList{"/1", "/6", "/3", "/4", "/5", "/2", "/2"}));
        QCOMPARE(list->currentItem(), list->topLevelItem(5));
        // The same text below: nothing to exchange.
        list->rowMoveStep(centre(6), 340);
        QCOMPARE(list->paths(), (QStringList{"/1", "/6", "/3", "/4", "/5", "/2", "/2"}));
        list->rowMoveStep(centre(0), 300);
        QCOMPARE(list->paths(), (QStringList{"/2", "/6", "/3", "/4", "/5", "/1", "/2"}));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(0));
        QVERIFY(!list->rowMoveActive());
        list->rowMoveStep(centre(3), 340);
        QCOMPARE(list->paths(), (QStringList{"/2", "/6", "/3", "/4", "/5", "/1", "/2"}));
    }

    // Browse (push button 6) opens at LastFolder. It gives the chosen folder a trailing slash for
    // the text field and the Text1 setting, and stores the bare choice as LastFolderDot.
    void browseSetsTheOutputFolder()
    {
        h.settings->write("LastFolder", "/start/here");
        auto window = startWindow();
        h.dialogs->setNextAnswer(QString("/chosen/folder"));
        QTest::mouseClick(window->pushButton(6), Qt::LeftButton);
        QCOMPARE(h.dialogs->shown().last().defaultText, QString("/start/here"));
        QCOMPARE(window->text1()->text(), QString("/chosen/folder/"));
        QCOMPARE(h.settings->read("Text1", ""), QString("/chosen/folder/"));
        QCOMPARE(h.settings->read("LastFolderDot", ""), QString("/chosen/folder"));

        // An empty answer, as from a cancelled dialog, keeps the current text. The root "/" is not
        // given a second slash.
        h.dialogs->setNextAnswer(QString());
        QTest::mouseClick(window->pushButton(6), Qt::LeftButton);
        QCOMPARE(window->text1()->text(), QString("/chosen/folder/"));
        h.dialogs->setNextAnswer(QString("/"));
        QTest::mouseClick(window->pushButton(6), Qt::LeftButton);
        QCOMPARE(window->text1()->text(), QString("/"));
    }

    // A style sheet read from x/o.cjs under the harness folder is applied without any dialog, and
    // the window background then takes the application's button colour instead of white.
    void skinFileIsApplied()
    {
        QVERIFY(QDir(h.dir->path()).mkpath("x"));
        QFile skin(h.dir->filePath("x/o.cjs"));
        QVERIFY(skin.open(QIODevice::WriteOnly));
        skin.write("QPushButton { color: rgb(1, 2, 3); }");
        skin.close();
        auto window = startWindow();
        QVERIFY(window->styleSheet().contains("rgb(1, 2, 3)"));
        const QColor face = QApplication::palette().color(QPalette::Button);
        QCOMPARE(window->palette().color(QPalette::Window), face);
        QVERIFY(h.dialogs->shown().isEmpty());
    }

    // Entering a push button shows the hand pointer. A move over the window at 530,435 brings back
    // the default pointer, and so does a move over the list after button 3 was entered. While
    // busy, entering a button shows the busy pointer instead.
    void pointerPolicy()
    {
        auto window = startWindow();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(window->pushButton(1), &enter);
        QCOMPARE(window->pointer(), MainWindow::HandPointer);
        QTest::mouseMove(window.get(), QPoint(530, 435));
        QCoreApplication::sendEvent(window.get(), &enter);
        QMouseEvent move(QEvent::MouseMove, QPointF(530, 435), QPointF(530, 435), Qt::NoButton, Qt::NoButton,
                         {});
        QCoreApplication::sendEvent(window.get(), &move);
        QCOMPARE(window->pointer(), MainWindow::DefaultPointer);
        QCoreApplication::sendEvent(window->pushButton(3), &enter);
        QMouseEvent overList(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton, Qt::NoButton,
                             {});
        QCoreApplication::sendEvent(window->listView1()->viewport(), &overList);
        QCOMPARE(window->pointer(), MainWindow::DefaultPointer);
        window->setBusy(true);
        QCoreApplication::sendEvent(window->pushButton(2), &enter);
        QCOMPARE(window->pointer(), MainWindow::BusyPointer);
    }

    // A missing source gets a message of its own. The next file still yields its two pieces, and
    // Done follows.
    void missingFileIsReportedAndTheRunGoesOn()
    {
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4);
        window->listView1()->appendPath(h.dir->filePath("gone.ods"));
        window->listView1()->appendPath(addSource("b.ods", 2));
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QCOMPARE(h.dialogs->messages().size(), 2);
        QVERIFY(h.dialogs->messages().first().contains("gone.ods\" does not exist"));
        QCOMPARE(h.dialogs->messages().last(), QString("Done."));
        QCOMPARE(h.office.stored.size(), 2);
    }

    // The office dies in the middle of the first file: that file is reported, the second is
    // split by a new office, and the window is ready for the next run.
    void officeDyingDuringARun()
    {
        // DiesOnce forwards every office call but kills the shared office instance just before the
        // first saveDocumentAs. The first file therefore loses its office while storing its first
        // piece. The flag lives outside the wrapper so that wrappers made by later factory calls
        // do not kill it again.
        QStandardPaths::setTestModeEnabled(true);
        auto& office = OfficeInstance::shared();
        struct DiesOnce : ForwardingOffice
        {
            using ForwardingOffice::ForwardingOffice;
            OfficeInstance* instance = nullptr;
            bool* killed = nullptr;
            void around(const char* operation, const std::function<void()>& call) override
            {
                if (!*killed && QByteArray(operation) == "saveDocumentAs") {
                    *killed = true;
                    instance->kill();
                }
                call();
            }
        };
        bool killed = false;
        // Each factory call wraps a new UnoOffice over the shared instance, so the window can get
        // a working office again after the loss.
        auto window = makeWindow([&]() -> std::unique_ptr<Office> {
            auto wrapped = std::make_unique<DiesOnce>(UnoOffice::factory(office)());
            wrapped->instance = &office;
            wrapped->killed = &killed;
            return wrapped;
        });
        QVERIFY(window->startUp());
        QTemporaryDir out;
        window->text1()->setText(out.path());
        window->combo1()->setCurrentIndex(4); // every row
        for (const QString name : {"first.ods", "second.ods"}) {
            const QString path = h.dir->filePath(name);
            writeSpreadsheet(office, path, {{"Rows", {{"A1", "one"}, {"A2", "two"}}}});
            window->listView1()->appendPath(path);
        }
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        const QStringList messages = h.dialogs->messages();
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.first().contains("connection to the office was lost"),
                 qPrintable(messages.first()));
        QCOMPARE(messages.last(), QString("Done."));
        // No piece of first.ods is left in the folder, not even the one whose store was cut off.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files),
                 (QStringList{"second-0001.ods", "second-0002.ods"}));
        QVERIFY(!window->isSplitting());
        QCOMPARE(window->pointer(), MainWindow::DefaultPointer);
        // Ends the shared office so the next test starts its own.
        OfficeInstance::shutdownShared();
    }

    // Files the office cannot open are reported by the program itself, each with its reason, and
    // the run goes on: the office is never left to ask the user (a visible one would wait on a
    // dialog the window cannot reach).
    void unopenableFilesAreReportedByTheProgram()
    {
        QStandardPaths::setTestModeEnabled(true);
        auto& office = OfficeInstance::shared();
        auto window = makeWindow(UnoOffice::factory(office));
        QVERIFY(window->startUp());
        QTemporaryDir out;
        // Here the folder is given with a trailing slash; officeDyingDuringARun passes it without
        // one, and both are accepted.
        window->text1()->setText(out.path() + "/");
        window->combo1()->setCurrentIndex(4); // every row
        const QString junk = h.dir->filePath("junk.ods");
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These bytes are not a readable spreadsheet, and the report expected for them calls the
        // file damaged.
        file.write("PK\x03\x04 this is no zip at all");
        file.close();
        const QString secret = h.dir->filePath("secret.ods");
        // Written with a password, so opening it without one is reported as password-protected
        // instead of the office prompting for it.
        writeSpreadsheet(office, secret, {{"S", {{"A1", "hidden"}}}}, "s3cret");
        const QString good = h.dir->filePath("good.ods");
        writeSpreadsheet(office, good, {{"S", {{"A1", "one"}}}});
        for (const QString& path : {junk, secret, good})
            window->listView1()->appendPath(path);
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        const QStringList messages = h.dialogs->messages();
        QCOMPARE(messages.size(), 3);
        QVERIFY2(messages[0].startsWith("The file \"" + junk + "\" is damaged"), qPrintable(messages[0]));
        QVERIFY2(messages[1].startsWith("The file \"" + secret + "\" is protected by a password"),
                 qPrintable(messages[1]));
        // The first failure dialog is titled Application Error.
        QCOMPARE(h.dialogs->shown().first().title, QString("Application Error"));
        QCOMPARE(messages.last(), QString("Done."));
        // Only the good file is split: a single one-row piece.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"good-0001.ods"});
        OfficeInstance::shutdownShared();
    }

    // Two files split for real by a headless office through the window.
    void realOfficeEndToEnd()
    {
        QStandardPaths::setTestModeEnabled(true);
        auto& office = OfficeInstance::shared();
        auto window = makeWindow(UnoOffice::factory(office));
        QVERIFY(window->startUp());
        QTemporaryDir out;
        window->text1()->setText(out.path() + "/");
        // Mode 5 splits each three-row sheet into pieces of 2 and 1 rows, numbered per source
        // name.
        window->combo1()->setCurrentIndex(5); // every 2 rows
        for (const QString name : {"first.ods", "second.ods"}) {
            const QString path = h.dir->filePath(name);
            writeSpreadsheet(office, path, {{"Rows", {{"A1", "one"}, {"A2", "two"}, {"A3", "three"}}}});
            window->listView1()->appendPath(path);
        }
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
        QCOMPARE(QDir(out.path()).entryList(QDir::Files),
                 (QStringList{"first-0001.ods", "first-0002.ods", "second-0001.ods", "second-0002.ods"}));
        OfficeInstance::shutdownShared();
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
