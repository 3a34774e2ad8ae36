/*
 * Drives the real MainWindow through Qt Test, each slot working on a fresh WindowHarness. The
 * harness supplies a fake office (its sources, stored pieces, calls and connection count), dialogs
 * answered in advance, and the settings store. Most tests follow the same order: fill the file
 * list, set the output folder in text1 and the mode in combo1, then click pushButton(2) to run.
 * They then check which pieces were stored, which ranges were selected and which messages were
 * shown. The last three tests swap the fake for a real headless office from testOffice(), and each
 * ends by expecting endTestOffice() to give an empty list.
 */
#include "ForwardingOffice.h"
#include "PreparedDialogs.h"
#include "RecordingOffice.h"
#include "SpreadsheetFixture.h"
#include "TestOffice.h"
#include "WindowHarness.h"
#include "gui/CaptionProgressBar.h"
#include "gui/FileListWidget.h"
#include "gui/MainWindow.h"
#include "gui/QtDialogs.h"
#include "gui/Settings.h"
#include "gui/SizePrompts.h"
#include "uno/OfficeInstance.h"
#include "uno/UnoOffice.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace slabwright;
using namespace slabwright::testing;

namespace {
// Prefix that storedMode expects in the "Application Error" text when a stored mode is rejected.
const QString kFormLoad = QStringLiteral("in Kerfmill2021/08/31.Form1.Form_Load ");
}

// The real main window on the offscreen platform, its dialogs answered in advance.
class TestMainWindow : public QObject
{
    Q_OBJECT

    WindowHarness h;

    // Builds the window without starting it, so tests that need startUp's return value call it
    // themselves; the factory is passed to the harness as given, and an empty one leaves the
    // choice of office to the harness.
    std::unique_ptr<MainWindow> makeWindow(OfficeFactory office = {}) { return h.makeWindow(office); }
    // Used wherever start-up is expected to succeed; the tests check the result only through
    // QVERIFY(window).
    std::unique_ptr<MainWindow> startWindow() { return h.startWindow(); }

    // Registers a one-sheet, one-column source of the given row count with the fake office and
    // returns its path in the harness folder; no file is written to disk.
    QString addSource(const QString& name, int rows)
    {
        const QString path = h.dir->filePath(name);
        // The first field is the zero-based last row, so rows = 4 gives 3 and pieces reach down to
        // row 4; endColumn 0 means column A only; the texts start empty, so key-column modes read
        // blanks.
        h.office.sources[path] = {FakeSheet{rows - 1, 0, {}}};
        return path;
    }

private slots:
    // Test mode points the standard locations at test-only folders, so the window's settings and
    // defaults never touch the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before every test slot, so no settings, prepared answers, stored pieces or hooks carry
    // over from one test to the next.
    void init() { h.reset(); }

    // A start with empty settings must choose mode 2 and the desktop folder, write both back at
    // once and show no dialog.
    void firstStartUsesDefaults()
    {
        auto window = startWindow();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QString("Slabwright"));
        QCOMPARE(window->combo1()->count(), 15);
        // The modes beyond the thirteen come after them, so stored indexes keep their meaning.
        QCOMPARE(window->combo1()->itemText(12), QString(" Split file by every x rows, y columns block"));
        QCOMPARE(window->combo1()->itemText(13), QString(" Split file by each sheet"));
        QCOMPARE(window->combo1()->itemText(14), QString(" Split file by values of column x"));
        QCOMPARE(window->combo1()->currentIndex(), 2);
        QCOMPARE(window->combo1()->currentText(), QString(" Split file by every 3 columns"));
        QCOMPARE(window->text1()->text(), desktopFolder());
        QVERIFY(window->text1()->text().endsWith('/'));
        // The defaults are written to the settings at the first start, not only shown; the
        // fallback "none" would show up here if the key were missing.
        QCOMPARE(h.settings->read("Combo1", "none"), QString("2"));
        QCOMPARE(h.settings->read("Text1", "none"), desktopFolder());
        // The first layout's 536 × 440, and the band of piece options below it.
        QCOMPARE(window->size(), QSize(536, 530));
        QCOMPARE(window->progressBar1()->text(), QString("Progress Bar"));
        QVERIFY(h.dialogs->shown().isEmpty());
        // Without a skin file the window stays white.
        QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(window->styleSheet().isEmpty());
    }

    // Each row gives the raw stored text and the index it must select, with -2 marking texts that
    // are rejected. "&HFFFF" is 65535, which as a signed 16-bit value is -1. "&HF" is 15, one past
    // the last index 14. "&H10000" and "70000" both overflow 16 bits.
    void storedMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("each cell") << "8" << 8;
        QTest::newRow("x by y") << "12" << 12;
        QTest::newRow("by values") << "14" << 14;
        QTest::newRow("nothing selected") << "-1" << -1;
        // Half to even: 4.5 goes to 4, not to 5.
        QTest::newRow("rounded half to even") << "4.5" << 4;
        QTest::newRow("hexadecimal") << "&H3" << 3;
        // Blanks around the text and a lower-case prefix are both accepted; C is 12.
        QTest::newRow("hexadecimal, small h, blanks") << " &hC " << 12;
        QTest::newRow("octal") << "&O7" << 7;
        QTest::newRow("hexadecimal -1") << "&HFFFF" << -1;
        QTest::newRow("hexadecimal 15, past the modes") << "&HF" << -2;
        QTest::newRow("hexadecimal beyond 16 bits") << "&H10000" << -2;
        QTest::newRow("no digits") << "&H" << -2;
        QTest::newRow("15") << "15" << -2;
        QTest::newRow("abc") << "abc" << -2;
        QTest::newRow("beyond 16 bits") << "70000" << -2;
    }
    // Writes the stored mode before the window starts, so start-up has to parse it.
    void storedMode()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        h.settings->write("Combo1", stored);
        auto window = startWindow();
        QVERIFY(window);
        // Every accepted text, -1 included, must select quietly; -1 leaves the combo with no mode.
        if (index >= -1) {
            QCOMPARE(window->combo1()->currentIndex(), index);
            QVERIFY(h.dialogs->shown().isEmpty());
        } else {
            // A rejected text leaves no mode selected and gives exactly one error box, whose text
            // carries kFormLoad's prefix.
            QCOMPARE(window->combo1()->currentIndex(), -1);
            QCOMPARE(h.dialogs->messages().size(), 1);
            QCOMPARE(h.dialogs->shown().first().title, QString("Application Error"));
            QVERIFY(h.dialogs->messages().first().contains(kFormLoad + "at line "));
            // The rest of the start-up still ran.
            QCOMPARE(window->text1()->text(), desktopFolder());
        }
    }

    // On a bare system without a desktop folder the first run must not fail on a missing output
    // folder: the home folder is the default then.
    void homeFolderWhenThereIsNoDesktop()
    {
        // A fresh temporary HOME has no Desktop subfolder, so start-up has to fall back to the
        // home folder itself.
        QTemporaryDir home;
        const QByteArray previous = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        auto window = startWindow();
        const QString shown = window->text1()->text();
        // Desktop is created only after the window has read its default, to prove that
        // desktopFolder() picks it up once it exists.
        QVERIFY(QDir(home.path()).mkpath("Desktop"));
        const QString withDesktop = desktopFolder();
        // HOME is restored before any QCOMPARE, because a failing compare returns at once and
        // would otherwise leave HOME pointing at a folder deleted with `home`.
        qputenv("HOME", previous);
        QCOMPARE(shown, home.path() + "/");
        QCOMPARE(withDesktop, home.path() + "/Desktop/");
    }

    // Message and input boxes carry exactly the titles given. Qt appends the application display
    // name to every window title on X11 once one is set, so the window sets none (the display
    // name then stays the application's name).
    void dialogTitlesAreExact()
    {
        auto window = startWindow();
        QVERIFY(window);
        // Equal names show that the window set no display name of its own.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    }

    void choosingAModeIsRemembered()
    {
        auto window = startWindow();
        // Changing the index writes the setting at once; no closing or saving step is needed.
        window->combo1()->setCurrentIndex(8);
        QCOMPARE(h.settings->read("Combo1", ""), QString("8"));
        // The first window is destroyed before the second is built, so the second reads only what
        // was stored.
        window.reset();
        QCOMPARE(startWindow()->combo1()->currentIndex(), 8);
    }

    // An emptied folder box must not be refilled with the desktop default at the next start.
    void clearedFolderStaysEmpty()
    {
        auto window = startWindow();
        window->text1()->clear();
        // The "none" fallback proves that the key exists and holds an empty value.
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
    void noOfficeEndsTheProgram()
    {
        QFETCH(bool, yes);
        // Makes the harness report that no office is installed, so startUp takes its refusal path.
        h.officeFound = false;
        auto window = makeWindow();
        // Prepared before startUp, because the question is asked inside it.
        h.dialogs->setNextAnswer(yes);
        // startUp returns false and the window is never shown, whatever the answer.
        QVERIFY(!window->startUp());
        QVERIFY(!window->isVisible());
        QCOMPARE(h.dialogs->shown().size(), 1);
        // Only the start of the text is compared, up to the opening of its last paragraph.
        QVERIFY(h.dialogs->shown().first().text.startsWith(
            "Error 214878392\r\n\r\nOpenOffice is required to run this software. It is not installed on this "
            "computer.\r\rWoud you like to open this site now?\r\n\r\n(If you think"));
        // Only Yes opens kDownloadPage; No opens nothing.
        QCOMPARE(h.opened, yes ? QStringList{MainWindow::kDownloadPage} : QStringList{});
    }

    // An empty list is reported even when the folder is bad too, so the list is checked first. An
    // empty, missing or file path as folder all give the same folder message.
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
        // Exactly one message and no office connection: the checks stop the run before any file is
        // opened.
        QCOMPARE(h.dialogs->messages(), QStringList{message});
        QCOMPARE(h.dialogs->shown().first().title, QString("Slabwright"));
        QCOMPARE(h.office.connections, 0);
        QVERIFY(!window->isSplitting());
    }

    // The pieces of the whole run are counted first (one connection per file, the caption naming
    // the file being counted), then the bar counts them as they are stored, its caption naming the
    // file and the pieces done.
    void runShowsProgressAndEndsWithDone()
    {
        // Mode 4 cuts every row, so each two-row source gives two pieces, six in all.
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4);
        // "%p" in a name matters because QProgressBar's format replaces %p with the percentage;
        // the expected captions must still show it literally.
        for (const char* name : {"a.ods", "b.ods", "50%p c.ods"})
            window->listView1()->appendPath(addSource(name, 2));
        QList<int> values;
        QStringList texts;
        QList<int> pointers;
        QStringList buttons;
        // Called at each office connection, sampling the bar, pointer and button at that moment of
        // the run.
        h.onConnect = [&] {
            values << window->progressBar1()->value();
            texts << window->progressBar1()->text();
            pointers << window->pointer();
            buttons << window->pushButton(2)->text();
        };
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        // Three counting connections leave the bar at 0. The splitting connections then see 0, 2
        // and 4 of 6 pieces done: 2/6 gives 33 and 4/6 gives 66, so the percentage is cut, not
        // rounded.
        QCOMPARE(values, (QList<int>{0, 0, 0, 0, 33, 66}));
        QCOMPARE(texts, (QStringList{"Processing: a.ods", "Processing: b.ods", "Processing: 50%p c.ods",
                                     "Processing: a.ods (0 of 6 pieces)", "Processing: b.ods (2 of 6 pieces)",
                                     "Processing: 50%p c.ods (4 of 6 pieces)"}));
        // All six connections see the same pointer value, so the busy pointer holds through
        // counting and splitting alike.
        QCOMPARE(pointers, (QList<int>(6, 11)));
        QCOMPARE(buttons, QStringList(6, "Stop Splitting"));
        QCOMPARE(h.office.connections, 6);
        QCOMPARE(h.office.stored.size(), 6);
        // A piece name is the source's base name, a hyphen and a four-digit number, spaces and
        // percent signs kept as they are.
        QVERIFY(h.office.stored.contains(h.dir->filePath("50%p c-0002.ods")));
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
        // After the run, the bar, its caption, the pointer and the button text all return to their
        // idle state.
        QCOMPARE(window->progressBar1()->value(), 0);
        QCOMPARE(window->progressBar1()->text(), QString("Progress Bar"));
        QCOMPARE(window->pointer(), MainWindow::DefaultPointer);
        QCOMPARE(window->pushButton(2)->text(), QString("Start Splitting"));
        QVERIFY(!window->isSplitting());
    }

    // "Stop Splitting" ends the run after the piece being made; the button starts again after.
    void stopEndsTheRunAfterThePiece()
    {
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4);
        for (const char* name : {"a.ods", "b.ods", "c.ods"})
            window->listView1()->appendPath(addSource(name, 2));
        int connects = 0;
        h.onConnect = [&] {
            // The fifth connection opens b for splitting, after a's two pieces.
            if (++connects == 5)
                QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        };
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        // None of b's pieces is stored, so the stop takes hold before b's first piece.
        QCOMPARE(h.office.stored.keys(),
                 (QStringList{h.dir->filePath("a-0001.ods"), h.dir->filePath("a-0002.ods")}));
        QCOMPARE(h.office.connections, 5);
        // The folder in the message has native separators and a trailing separator, though text1
        // was set without one.
        QCOMPARE(h.dialogs->messages(), QStringList{"Stopped.\r\n2 piece(s) were stored in " +
                                                    QDir::toNativeSeparators(h.dir->path() + "/") + "."});
        QCOMPARE(h.dialogs->shown().last().title, QString("Slabwright"));
        QCOMPARE(window->pushButton(2)->text(), QString("Start Splitting"));
        QVERIFY(!window->isSplitting());
        // A new run starts as usual.
        h.onConnect = nullptr;
        h.dialogs->clearShown();
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        // Six, not eight: stored is keyed by path, so a's two pieces from the first run are
        // replaced, not added.
        QCOMPARE(h.office.stored.size(), 6);
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
    }

    // A mode chosen during the run applies from the next file on; that file is counted again.
    void modeChosenDuringARunAppliesToTheNextFile()
    {
        // Connections go: 1 count a, 2 count b, 3 split a, 4 count b again, 5 split b.
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4); // every row
        window->listView1()->appendPath(addSource("a.ods", 2));
        window->listView1()->appendPath(addSource("b.ods", 4));
        int connects = 0;
        QString caption;
        h.onConnect = [&] {
            ++connects;
            if (connects == 3)                        // a's split
                window->combo1()->setCurrentIndex(5); // every 2 rows
            if (connects == 5)                        // b's split, after b was counted again
                caption = window->progressBar1()->text();
        };
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QCOMPARE(connects, 5);
        // b's four rows in pairs give 2 pieces, so the total drops from 2 + 4 = 6 to 2 + 2 = 4,
        // and a's two are already done.
        QCOMPARE(caption, QString("Processing: b.ods (2 of 4 pieces)"));
        QCOMPARE(h.office.stored.size(), 4);
        // a's single rows, then b's pairs of rows.
        QCOMPARE(h.office.selectedRanges(), (QStringList{"A1:A1", "A2:A2", "A1:A2", "A3:A4"}));
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
    }

    // The output folder is settled when the run starts: a folder half typed during the run
    // receives nothing, though the box and its setting follow the typing.
    void folderSettledAtTheStart()
    {
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4);
        window->listView1()->appendPath(addSource("a.ods", 2));
        window->listView1()->appendPath(addSource("b.ods", 2));
        const QString half = h.dir->filePath("ha");
        // The folder really exists, so a run that read the box again would succeed in storing
        // there, and the test could not tell.
        QVERIFY(QDir().mkpath(half));
        h.onConnect = [&] {
            window->text1()->setText(half);
        };
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QCOMPARE(h.office.stored.keys(),
                 (QStringList{h.dir->filePath("a-0001.ods"), h.dir->filePath("a-0002.ods"),
                              h.dir->filePath("b-0001.ods"), h.dir->filePath("b-0002.ods")}));
        // The setting follows the box even while the run keeps its starting folder.
        QCOMPARE(h.settings->read("Text1", ""), half);
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
    }

    // Cancel at any prompt passes that file over; the run goes on with the next file.
    void cancelPassesTheFileOver_data()
    {
        QTest::addColumn<int>("mode");
        // Answers are consumed in order, a's first; a null QVariant answers Cancel.
        QTest::addColumn<QVariantList>("answers"); // null for Cancel
        QTest::addColumn<QStringList>("stored");
        // Cancel on a's prompt; b's "2" cuts its 4 rows into two pieces.
        QTest::newRow("every x rows")
            << 7 << QVariantList{QVariant(), "2"} << QStringList{"b-0001.ods", "b-0002.ods"};
        QTest::newRow("every x columns") << 3 << QVariantList{QVariant(), "1"} << QStringList{"b-0001.ods"};
        QTest::newRow("x by y, rows")
            << 12 << QVariantList{QVariant(), "4", "1"} << QStringList{"b-0001.ods"};
        QTest::newRow("x by y, columns")
            << 12 << QVariantList{"4", QVariant(), "4", "1"} << QStringList{"b-0001.ods"};
        // b has no texts in column A, so its single value is blank and its piece is named
        // "(blank)".
        QTest::newRow("key column") << 14 << QVariantList{QVariant(), "A"} << QStringList{"b-(blank).ods"};
    }
    void cancelPassesTheFileOver()
    {
        QFETCH(int, mode);
        QFETCH(QVariantList, answers);
        QFETCH(QStringList, stored);
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(mode);
        window->listView1()->appendPath(addSource("a.ods", 4));
        window->listView1()->appendPath(addSource("b.ods", 4));
        for (const QVariant& answer : answers)
            h.dialogs->setNextAnswer(answer);
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        // Every prepared answer was used: the file after a Cancel is still asked, and no prompt
        // beyond those listed appears.
        QVERIFY(!h.dialogs->hasPreparedAnswer());
        QStringList names;
        for (const QString& path : h.office.stored.keys())
            names << QFileInfo(path).fileName();
        QCOMPARE(names, stored);
        // a is never loaded: the prompts come before a file is opened, and Cancel keeps it closed.
        QCOMPARE(h.office.calls.filter("load " + h.dir->filePath("a.ods")), QStringList());
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
    }

    // The piece options are remembered under their own keys and come back at the next start.
    void pieceOptionsAreRemembered()
    {
        auto window = startWindow();
        QVERIFY(!window->showOfficeBox()->isChecked());
        QCOMPARE(window->showOfficeBox()->text(), QString("Show the office while splitting"));
        window->headerRowsBox()->setValue(2);
        window->headerColumnsBox()->setValue(1);
        window->formatBox()->setCurrentIndex(window->formatBox()->findText("CSV"));
        window->valuesOnlyBox()->setChecked(true);
        window->showOfficeBox()->setChecked(true);
        // Each option is written as soon as it changes, under its own key.
        QCOMPARE(h.settings->read("HeaderRows", ""), QString("2"));
        QCOMPARE(h.settings->read("HeaderColumns", ""), QString("1"));
        // The format is stored in lower case, though the box shows "CSV".
        QCOMPARE(h.settings->read("Format", ""), QString("csv"));
        QCOMPARE(h.settings->read("ValuesOnly", ""), QString("true"));
        QCOMPARE(h.settings->read("ShowOffice", ""), QString("true"));
        window->showOfficeBox()->setChecked(false);
        QCOMPARE(h.settings->read("ShowOffice", ""), QString("false"));
        window.reset();
        window = startWindow();
        QCOMPARE(window->headerRowsBox()->value(), 2);
        QCOMPARE(window->headerColumnsBox()->value(), 1);
        QCOMPARE(window->formatBox()->currentText(), QString("CSV"));
        QVERIFY(window->valuesOnlyBox()->isChecked());
        QVERIFY(!window->showOfficeBox()->isChecked());
    }

    // Header rows go to the modes that cut rows, header columns to those that cut columns.
    void headersApplyWhereTheModeHasThem_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("ranges");
        // 4 rows by 3 columns; 1 header row and 1 header column chosen.
        QTest::newRow("every row") << 4 << QStringList{"A1:C1", "A2:C2", "A1:C1", "A3:C3", "A1:C1", "A4:C4"};
        // Every column: header column A is joined to B, then to C, over all four rows; header row
        // 1 is not taken out.
        QTest::newRow("every column") << 0 << QStringList{"A1:A4", "B1:B4", "A1:A4", "C1:C4"};
    }
    void headersApplyWhereTheModeHasThem()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, ranges);
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(mode);
        window->headerRowsBox()->setValue(1);
        window->headerColumnsBox()->setValue(1);
        const QString a = addSource("a.ods", 4);
        // endColumn 2 widens a to columns A to C.
        h.office.sources[a][0].endColumn = 2;
        window->listView1()->appendPath(a);
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QCOMPARE(h.office.selectedRanges(), ranges);
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
    }

    // Enter presses the push button that has the keyboard; a long path keeps its file name in view.
    void keyboardAndLongPaths()
    {
        auto window = startWindow();
        window->show();
        // pushButton(5) empties the list, which is how the key presses are seen to reach it.
        window->listView1()->appendPath("/a.ods");
        window->pushButton(5)->setFocus();
        QTest::keyClick(window->pushButton(5), Qt::Key_Return);
        QCOMPARE(window->listView1()->topLevelItemCount(), 0);
        window->listView1()->appendPath("/a.ods");
        // The keypad Enter has to act like Return.
        QTest::keyClick(window->pushButton(5), Qt::Key_Enter);
        QCOMPARE(window->listView1()->topLevelItemCount(), 0);
        // Middle elision keeps both the start of the path and the file name visible.
        QCOMPARE(window->listView1()->textElideMode(), Qt::ElideMiddle);
    }

    void closingDuringARunStopsAfterThePiece()
    {
        auto window = startWindow();
        window->show();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4);
        window->listView1()->appendPath(addSource("a.ods", 3));
        window->listView1()->appendPath(addSource("b.ods", 3));
        // Closes the window at the first connection, while a is being opened for counting.
        h.onConnect = [&] {
            window->close();
        };
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        // Closed while the first file was being opened: no piece is started, the source is
        // closed again and no further file is opened.
        QVERIFY(h.office.stored.isEmpty());
        // One connection and a final close of the first document: b is never opened.
        QCOMPARE(h.office.connections, 1);
        QCOMPARE(h.office.calls.last(), QString("close #0 false"));
        QVERIFY(!window->isVisible());
        QVERIFY(!window->isSplitting());
    }

    // During a run the hourglass covers every control, also the list (which sets a pointer of its
    // own when pressed) and the folder box; afterwards each control shows its own pointer again.
    void hourglassOverEveryControl()
    {
        auto window = startWindow();
        window->show();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4);
        window->listView1()->appendPath(addSource("a.ods", 2));
        QList<Qt::CursorShape> shown;
        h.onConnect = [&] {
            // A press on the list would normally set the list's own pointer; the override cursor
            // must still win.
            QTest::mousePress(
                window->listView1()->viewport(), Qt::LeftButton, {},
                window->listView1()->visualItemRect(window->listView1()->topLevelItem(0)).center());
            QTest::mouseRelease(window->listView1()->viewport(), Qt::LeftButton);
            // BitmapCursor stands for "no override set", a shape this test never expects.
            shown << (QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                                        : Qt::BitmapCursor);
        };
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        // Once while the pieces are counted, once while they are made.
        QCOMPARE(shown, (QList<Qt::CursorShape>{Qt::WaitCursor, Qt::WaitCursor}));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The folder box shows its own I-beam again once the override is gone.
        QCOMPARE(window->text1()->cursor().shape(), Qt::IBeamCursor);
    }

    // A piece is never stored over a listed file: the clash is reported and the run goes on.
    void listedFilesAreNeverOverwritten()
    {
        auto window = startWindow();
        // With the trailing slash the clash path must still come out as the folder, one slash and
        // the name, matching `clash` exactly.
        window->text1()->setText(h.dir->path() + "/");
        window->combo1()->setCurrentIndex(4); // every row
        const QString a = addSource("a.ods", 3);
        // a-0001.ods is both a listed file and the name of a's first piece.
        const QString clash = addSource("a-0001.ods", 2);
        for (const QString& path : {a, clash}) {
            QFile file(path);
            // Opening for writing creates an empty file on disk, so the clash is a real file.
            QVERIFY(file.open(QIODevice::WriteOnly));
            window->listView1()->appendPath(path);
        }
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        const QStringList messages = h.dialogs->messages();
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.first().startsWith("The piece \"" + clash +
                                             "\" was not stored: it would replace \"" + clash + "\""),
                 qPrintable(messages.first()));
        QCOMPARE(messages.last(), QString("Done."));
        // a's first piece is skipped and its others stored, and the listed a-0001 is split as
        // usual into a-0001-0001 and a-0001-0002.
        QCOMPARE(h.office.stored.keys(),
                 (QStringList{h.dir->filePath("a-0001-0001.ods"), h.dir->filePath("a-0001-0002.ods"),
                              h.dir->filePath("a-0002.ods"), h.dir->filePath("a-0003.ods")}));
    }

    void noModePassesFilesOver()
    {
        // -1 leaves no mode chosen at start.
        h.settings->write("Combo1", "-1");
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->listView1()->appendPath(addSource("a.ods", 2));
        window->listView1()->appendPath(addSource("b.ods", 2));
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        // With no mode, no file is opened, yet the run still ends with "Done.".
        QCOMPARE(h.office.connections, 0);
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
    }

    // The modes with sizes ask for them file by file, each prompt naming its file, and ask again
    // until the entry is a whole number of at least 1.
    void sizesAskedPerFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("prompts"); // title|text|default, with %1 for the file
        QTest::addColumn<QStringList>("ranges");
        // Each prompt is encoded as title, text and default joined by "|"; %1 is filled with the
        // file's path below.
        const QString rows = "Input No Of Rows|%1\r\nEnter no of rows:|1";
        const QString columns = "Input No Of Columns|%1\r\nEnter no of columns:|1";
        // a: 2 rows by 1 column gives A1:A2, A3:A4; b: 4 rows by 3 columns gives A1:C4.
        QTest::newRow("x by y blocks") << 12 << QStringList{"abc", "2", "1", "", "4", "3"}
                                       << QStringList{rows, rows, columns, rows, rows, columns}
                                       << QStringList{"A1:A2", "A3:A4", "A1:C4"};
        const QString x = "Slabwright|%1\r\nSplit at every x number of rows:|3";
        // "0.4" and "" are rejected, then a gets 2 and b gets 3: a's 4 rows give A1:A2 and A3:A4,
        // b's give A1:A3 and A4:A6.
        QTest::newRow("every x rows") << 7 << QStringList{"0.4", "", "2", "3"} << QStringList{x, x, x, x}
                                      << QStringList{"A1:A2", "A3:A4", "A1:A3", "A4:A6"};
        const QString xc = "Slabwright|%1\r\nSplit at every x number of columns:|3";
        // "-2" is rejected; a gets 2 columns, A1:B4, and b gets 3, A1:C4.
        QTest::newRow("every x columns")
            << 3 << QStringList{"-2", "2", "3"} << QStringList{xc, xc, xc} << QStringList{"A1:B4", "A1:C4"};
    }
    void sizesAskedPerFile()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, prompts);
        QFETCH(QStringList, ranges);
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(mode);
        const QString a = addSource("a.ods", 4);
        const QString b = addSource("b.ods", 4);
        window->listView1()->appendPath(a);
        window->listView1()->appendPath(b);
        for (const QString& answer : answers)
            h.dialogs->setNextAnswer(answer);
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QStringList shown;
        for (const auto& dialog : h.dialogs->shown())
            if (dialog.kind == PreparedDialogs::Kind::Input)
                shown << dialog.title + "|" + dialog.text + "|" + dialog.defaultText;
        // The last prompts of the list belong to b, the ones before to a.
        QStringList expected;
        // b's answers are never rejected, so the last three (mode 12) or the last one belong to b.
        // In "x by y blocks" this is 6 − 3 = 3 prompts for a.
        const int forA = answers.size() - (mode == 12 ? 3 : 1);
        for (int i = 0; i < prompts.size(); ++i)
            expected << prompts[i].arg(i < forA ? a : b);
        QCOMPARE(shown, expected);
        QCOMPARE(h.office.selectedRanges(), ranges);
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
    }

    // The by-value mode asks for the key column file by file, until the entry names a column;
    // Cancel passes that file over and the run goes on.
    void keyColumnAskedPerFile()
    {
        // Answers are "" and "A1", both rejected, then "B" for a, Cancel for b, and "1" for c.
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(14);
        const QString a = addSource("a.ods", 3);
        const QString b = addSource("b.ods", 3);
        const QString c = addSource("c.ods", 3);
        for (const QString& path : {a, b, c})
            window->listView1()->appendPath(path);
        // a is widened to columns A and B so that B is a used column.
        h.office.sources[a][0].endColumn = 1;
        // Keys are column then zero-based row: column B holds a header and two regions.
        h.office.sources[a][0].texts = {{{1, 0}, "Region"}, {{1, 1}, "North"}, {{1, 2}, "South"}};
        h.office.sources[c][0].texts = {{{0, 0}, "Key"}, {{0, 1}, "x"}, {{0, 2}, "x"}};
        for (const QVariant& answer :
             {QVariant(""), QVariant("A1"), QVariant("B"), QVariant(), QVariant("1")})
            h.dialogs->setNextAnswer(answer);
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        QStringList prompts;
        for (const auto& shown : h.dialogs->shown())
            if (shown.kind == PreparedDialogs::Kind::Input)
                prompts << shown.title + "|" + shown.text + "|" + shown.defaultText;
        const QString prompt = "Slabwright|%1\r\nEnter the column (letter or number):|A";
        // Five prompts for three files: a is asked three times within one run, and the answers are
        // kept for the split phase, which asks nothing.
        QCOMPARE(prompts,
                 (QStringList{prompt.arg(a), prompt.arg(a), prompt.arg(a), prompt.arg(b), prompt.arg(c)}));
        // Counted first, then split.
        QCOMPARE(h.office.calls.filter("load "),
                 (QStringList{"load " + a, "load " + c, "load " + a, "load " + c}));
        // Column 1 for a's "B" and column 0 for c's "1" (numbers count from 1), each read over
        // zero-based rows 1 to 2 in both phases.
        QCOMPARE(h.office.calls.filter("columnTexts "),
                 (QStringList{"columnTexts 1 1 to 2", "columnTexts 0 1 to 2", "columnTexts 1 1 to 2",
                              "columnTexts 0 1 to 2"}));
        // One header row: a's two regions give two pieces, c's one value one.
        QCOMPARE(h.office.stored.keys(),
                 (QStringList{h.dir->filePath("a-North.ods"), h.dir->filePath("a-South.ods"),
                              h.dir->filePath("c-x.ods")}));
        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
    }

    // A key column past the used columns is said once per file, naming the file and the column.
    void keyColumnBeyondTheSheetIsSaidOnce()
    {
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(14);
        const QString a = addSource("a.ods", 3);
        // a gains a second sheet reaching column B; C lies beyond both its sheets, while b's
        // endColumn 2 reaches C.
        h.office.sources[a].append(FakeSheet{2, 1, {}});
        const QString b = addSource("b.ods", 3);
        h.office.sources[b][0].endColumn = 2;
        window->listView1()->appendPath(a);
        window->listView1()->appendPath(b);
        h.dialogs->setNextAnswer("C");
        h.dialogs->setNextAnswer("C");
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        const QStringList messages = h.dialogs->messages();
        // One message for a despite its two sheets, and none for b.
        QCOMPARE(messages.size(), 2);
        QVERIFY2(
            messages.first().startsWith("The key column C lies beyond the used columns of \"" + a + "\""),
            qPrintable(messages.first()));
        QCOMPARE(messages.last(), QString("Done."));
    }

    // A message box is wide enough for its title, however short its text: the title in the
    // window manager's bold font and the title bar's buttons beside it.
    void messageBoxesShowTheirTitle()
    {
        QtDialogs dialogs;
        const QString title = "Slabwright: a title well longer than the text of the box";
        int width = 0;
        int needed = 0;
        // The timer fires inside the modal loop of showMessage, measures the box and accepts it so
        // that showMessage returns.
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            width = box->width();
            QFont bold = box->font();
            bold.setBold(true);
            needed = QFontMetrics(bold).horizontalAdvance(title);
            box->accept();
        });
        dialogs.showMessage("Done.", title, UserDialogs::Icon::None);
        // 120 pixels are allowed beside the bold title for the title bar's buttons.
        QVERIFY2(width >= needed + 120, qPrintable(QString("%1 for %2").arg(width).arg(needed)));
    }

    void askAgainUntilAcceptable()
    {
        PreparedDialogs dialogs;
        // "abc", 0, -2, 0.4 and "" are all refused; "2.5" is taken as 2, after six prompts.
        for (const char* answer : {"abc", "0", "-2", "0.4", "", "2.5"})
            dialogs.setNextAnswer(QString(answer));
        QCOMPARE(askWholeCount(dialogs, "p", "t", "3"), 2);
        QCOMPARE(dialogs.shown().size(), 6);
        for (const auto& shown : dialogs.shown())
            QCOMPARE(shown.defaultText, QString("3"));
        QVERIFY(!dialogs.hasPreparedAnswer());
    }

    void listRemovalAndClearing()
    {
        auto window = startWindow();
        FileListWidget* list = window->listView1();
        list->appendPath("/a.ods");
        list->setCurrentItem(list->topLevelItem(0));
        // Delete removes the current row; a second Delete on the empty list must do nothing.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->topLevelItemCount(), 0);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->topLevelItemCount(), 0);

        for (const char* path : {"/a.ods", "/b.ods", "/c.ods"})
            list->appendPath(path);
        list->setCurrentItem(list->topLevelItem(1));
        // While busy, Delete, double-click and the clear button leave the list as it is.
        window->setBusy(true);
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->topLevelItem(0)).center());
        QTest::mouseClick(window->pushButton(5), Qt::LeftButton);
        QCOMPARE(list->paths(), (QStringList{"/a.ods", "/b.ods", "/c.ods"}));
        window->setBusy(false);
        // The click makes row 0 current before the double-click removes it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(0)).center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->topLevelItem(0)).center());
        QCOMPARE(list->paths(), (QStringList{"/b.ods", "/c.ods"}));
        QTest::mouseClick(window->pushButton(5), Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 0);
    }

    void carryingARowExchangesTexts()
    {
        auto window = startWindow();
        window->show();
        FileListWidget* list = window->listView1();
        // "/2" appears twice, so a move onto an equal text can be tested.
        for (const char* path : {"/1", "/2", "/3", "/4", "/5", "/6", "/2"})
            list->appendPath(path);
        const auto centre = [&](int row) {
            return list->visualItemRect(list->topLevelItem(row)).center();
        };
        // A press on a row starts carrying it; here row 1, "/2".
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre(1));
        QVERIFY(list->rowMoveActive());
        // Moving onto row 5 exchanges the two texts only; rows 2 to 4 keep their places, and row 5
        // becomes current.
        list->rowMoveStep(centre(5), 340);
        QCOMPARE(list->paths(), (QStringList{"/1", "/6", "/3", "/4", "/5", "/2", "/2"}));
        QCOMPARE(list->currentItem(), list->topLevelItem(5));
        // The same text below: nothing to exchange.
        list->rowMoveStep(centre(6), 340);
        QCOMPARE(list->paths(), (QStringList{"/1", "/6", "/3", "/4", "/5", "/2", "/2"}));
        // Carried on to row 0, the "/2" in row 5 is exchanged with "/1".
        list->rowMoveStep(centre(0), 300);
        QCOMPARE(list->paths(), (QStringList{"/2", "/6", "/3", "/4", "/5", "/1", "/2"}));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(0));
        QVERIFY(!list->rowMoveActive());
        // After the release, steps no longer move anything.
        list->rowMoveStep(centre(3), 340);
        QCOMPARE(list->paths(), (QStringList{"/2", "/6", "/3", "/4", "/5", "/1", "/2"}));
    }

    void browseSetsTheOutputFolder()
    {
        // The browse dialog starts from LastFolder.
        h.settings->write("LastFolder", "/start/here");
        auto window = startWindow();
        h.dialogs->setNextAnswer(QString("/chosen/folder"));
        QTest::mouseClick(window->pushButton(6), Qt::LeftButton);
        QCOMPARE(h.dialogs->shown().last().defaultText, QString("/start/here"));
        // The chosen folder gets a trailing slash in the box and in Text1, while LastFolderDot
        // keeps it without one.
        QCOMPARE(window->text1()->text(), QString("/chosen/folder/"));
        QCOMPARE(h.settings->read("Text1", ""), QString("/chosen/folder/"));
        QCOMPARE(h.settings->read("LastFolderDot", ""), QString("/chosen/folder"));

        // An empty answer is a cancel and leaves the folder unchanged.
        h.dialogs->setNextAnswer(QString());
        QTest::mouseClick(window->pushButton(6), Qt::LeftButton);
        QCOMPARE(window->text1()->text(), QString("/chosen/folder/"));
        h.dialogs->setNextAnswer(QString("/"));
        QTest::mouseClick(window->pushButton(6), Qt::LeftButton);
        // The root already ends with a slash, so none is added.
        QCOMPARE(window->text1()->text(), QString("/"));
    }

    void skinFileIsApplied()
    {
        QVERIFY(QDir(h.dir->path()).mkpath("x"));
        // The skin file is read from under the harness folder and applied as the window's style
        // sheet.
        QFile skin(h.dir->filePath("x/o.cjs"));
        QVERIFY(skin.open(QIODevice::WriteOnly));
        skin.write("QPushButton { color: rgb(1, 2, 3); }");
        skin.close();
        auto window = startWindow();
        QVERIFY(window->styleSheet().contains("rgb(1, 2, 3)"));
        const QColor face = QApplication::palette().color(QPalette::Button);
        // With a skin, the window's background takes the application's button colour instead of
        // white.
        QCOMPARE(window->palette().color(QPalette::Window), face);
        QVERIFY(h.dialogs->shown().isEmpty());
    }

    // The pointer the window shows: the hand over buttons, the arrow elsewhere, the hourglass
    // while busy whatever the mouse passes over.
    void pointerPolicy()
    {
        QImage hand(16, 16, QImage::Format_ARGB32);
        hand.fill(Qt::red);
        // A plain red image stands in for the hand pointer file; red at its centre shows the
        // window loaded it.
        QVERIFY(hand.save(h.dir->filePath("HAND-M.CUR"), "PNG"));
        auto window = startWindow();
        const auto shown = [&] {
            return window->cursor().shape();
        };
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(window->pushButton(1), &enter);
        QCOMPARE(window->pointer(), MainWindow::HandPointer);
        QCOMPARE(shown(), Qt::BitmapCursor);
        QCOMPARE(window->cursor().pixmap().toImage().pixelColor(8, 8), QColor(Qt::red));
        // A point the test treats as over no control, where the pointer returns to the arrow.
        QTest::mouseMove(window.get(), QPoint(530, 435));
        QCoreApplication::sendEvent(window.get(), &enter);
        QMouseEvent move(QEvent::MouseMove, QPointF(530, 435), QPointF(530, 435), Qt::NoButton, Qt::NoButton,
                         {});
        QCoreApplication::sendEvent(window.get(), &move);
        QCOMPARE(window->pointer(), MainWindow::DefaultPointer);
        QCOMPARE(shown(), Qt::ArrowCursor);
        QCoreApplication::sendEvent(window->pushButton(3), &enter);
        QCOMPARE(shown(), Qt::BitmapCursor);
        QMouseEvent overList(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton, Qt::NoButton,
                             {});
        // Moving over the list also gives the arrow.
        QCoreApplication::sendEvent(window->listView1()->viewport(), &overList);
        QCOMPARE(window->pointer(), MainWindow::DefaultPointer);
        QCOMPARE(shown(), Qt::ArrowCursor);
        // While busy, entering a button gives the hourglass and not the hand.
        window->setBusy(true);
        QCoreApplication::sendEvent(window->pushButton(2), &enter);
        QCOMPARE(window->pointer(), MainWindow::BusyPointer);
        QCOMPARE(shown(), Qt::WaitCursor);
    }

    void missingFileIsReportedAndTheRunGoesOn()
    {
        auto window = startWindow();
        window->text1()->setText(h.dir->path());
        window->combo1()->setCurrentIndex(4);
        // gone.ods is never given to the fake office, so it is reported and passed over; b still
        // gives its 2 pieces.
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
        QStandardPaths::setTestModeEnabled(true);
        auto& office = testOffice();
        // Wraps the real office and kills its process at the first piece store, just before that
        // call goes through.
        struct DiesOnce : ForwardingOffice
        {
            using ForwardingOffice::ForwardingOffice;
            OfficeInstance* instance = nullptr;
            // Points at the test's own flag, so a wrapper built by the factory for the new office
            // will not kill it again.
            bool* killed = nullptr;
            void around(const char* operation, const std::function<void()>& call) override
            {
                if (!*killed && QByteArray(operation) == "storePiece") {
                    *killed = true;
                    instance->kill();
                }
                call();
            }
        };
        bool killed = false;
        // Called once for the first office and again for its replacement, each time wrapping a
        // fresh UnoOffice over the same instance.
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
        // The first file gets the lost-connection report, and then the run ends with "Done.".
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.first().contains("connection to the office was lost"),
                 qPrintable(messages.first()));
        QCOMPARE(messages.last(), QString("Done."));
        // The first file leaves no piece; the second is split in full by the new office.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files),
                 (QStringList{"second-0001.ods", "second-0002.ods"}));
        QVERIFY(!window->isSplitting());
        QCOMPARE(window->pointer(), MainWindow::DefaultPointer);
        QCOMPARE(endTestOffice(), QStringList());
    }

    // Files the office cannot open are reported by the program itself, each with its reason, and
    // the run goes on: the office is never left to ask the user (a visible one would wait on a
    // dialog the window cannot reach).
    void unopenableFilesAreReportedByTheProgram()
    {
        QStandardPaths::setTestModeEnabled(true);
        auto& office = testOffice();
        auto window = makeWindow(UnoOffice::factory(office));
        QVERIFY(window->startUp());
        QTemporaryDir out;
        window->text1()->setText(out.path() + "/");
        window->combo1()->setCurrentIndex(4); // every row
        const QString junk = h.dir->filePath("junk.ods");
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Content the office cannot open as a spreadsheet, under an .ods name.
        file.write("PK\x03\x04 this is no zip at all");
        file.close();
        const QString secret = h.dir->filePath("secret.ods");
        // An encrypted spreadsheet, which the office would ask a password for.
        writeEncryptedSpreadsheet(office, secret, {{"S", {{"A1", "hidden"}}}}, "s3cret");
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
        // The reports use the "Application Error" title.
        QCOMPARE(h.dialogs->shown().first().title, QString("Application Error"));
        QCOMPARE(messages.last(), QString("Done."));
        // good has one row, so in every-row mode it gives one piece.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"good-0001.ods"});
        QCOMPARE(endTestOffice(), QStringList());
    }

    // Two files split for real by a headless office through the window.
    void realOfficeEndToEnd()
    {
        QStandardPaths::setTestModeEnabled(true);
        auto& office = testOffice();
        auto window = makeWindow(UnoOffice::factory(office));
        QVERIFY(window->startUp());
        QTemporaryDir out;
        window->text1()->setText(out.path() + "/");
        // Three rows in pairs give two pieces per file: rows 1 to 2, then row 3.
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
        QCOMPARE(endTestOffice(), QStringList());
    }
};

// QTEST_MAIN makes the QApplication and runs every private slot; the moc include is needed because
// this Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
