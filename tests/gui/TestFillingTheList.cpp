/*
 * Drives the real main window through WindowHarness and checks each way of filling the file list:
 * scanning a folder for one extension, picking files, dropping URLs, paths given as program
 * arguments (including names whose bytes are not UTF-8) and the bundled samples. PreparedDialogs
 * replaces every prompt. Answers are queued before the click that consumes them, in the order the
 * window asks, and every shown dialog is recorded for checking. Settings, the temporary folder and
 * the list of folders opened live in the harness, and `init` resets them before each test.
 */
#include "PreparedDialogs.h"
#include "RecordingOffice.h"
#include "WindowHarness.h"
#include "base/NativePath.h"
#include "gui/FileListWidget.h"
#include "gui/MainWindow.h"
#include "gui/Settings.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

using namespace slabwright;
using namespace slabwright::testing;

namespace {
// Makes an empty file, creating its parent folders first so nested paths such as "tree/sub/c.ods"
// work.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Returns a heap-allocated QMimeData that the caller owns; the tests hold it in a unique_ptr.
QMimeData* urls(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QString& path : paths)
        list << QUrl::fromLocalFile(path);
    data->setUrls(list);
    return data;
}
} // namespace

// The ways of filling the list, through the real window with answers prepared in advance.
class TestFillingTheList : public QObject
{
    Q_OBJECT

    WindowHarness h;

    std::unique_ptr<MainWindow> startWindow() { return h.startWindow(); }

    // Resolves a relative name inside the harness's temporary folder, so tests never touch fixed
    // locations.
    QString path(const QString& relative) const { return h.dir->filePath(relative); }

private slots:
    // Test mode makes QStandardPaths use separate test locations, so the user's real settings are
    // never read or written.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before every test slot, so no settings, answers or files carry over between tests.
    void init()
    {
        h.reset();
        // The sample tests rely on this, because they expect the samples under "program/Samples".
        h.programFolder = h.dir->filePath("program");
    }

    void addFolder()
    {
        // Only a.ods and sub/c.ods should be listed: b.txt has the wrong extension, ~x.ods starts
        // with a tilde, and the sub folder is scanned too.
        for (const char* file : {"tree/a.ods", "tree/b.txt", "tree/sub/c.ods", "tree/~x.ods"})
            touch(path(file));
        // Preset so the folder prompt's default can be checked below.
        h.settings->write("LastFolder", "/somewhere");
        auto window = startWindow();
        // Queued in the order asked: the extension prompt comes first, then the folder picker.
        h.dialogs->setNextAnswer(QString("ods"));
        h.dialogs->setNextAnswer(path("tree"));
        QTest::mouseClick(window->pushButton(4), Qt::LeftButton);
        const auto& shown = h.dialogs->shown();
        QCOMPARE(shown[0].text,
                 QString("Enter file extension to load:\r\r(* for all files, txt for all txt files, "
                         "doc for all doc files, etc.)"));
        // "ods" is offered even though no Extension setting was written.
        QCOMPARE(shown[0].defaultText, QString("ods"));
        QCOMPARE(shown[1].text, QString("Please select folder:"));
        QCOMPARE(shown[1].defaultText, QString("/somewhere"));
        QCOMPARE(window->listView1()->paths(), (QStringList{path("tree/a.ods"), path("tree/sub/c.ods")}));
        // The chosen folder becomes the next default for the folder prompt.
        QCOMPARE(h.settings->read("LastFolder", ""), path("tree"));
        // The busy pointer shown during the scan must be restored when it ends.
        QCOMPARE(window->pointer(), MainWindow::DefaultPointer);

        // Cancelling the folder keeps the typed extension as the next default.
        h.dialogs->setNextAnswer(QString("txt"));
        // An empty string answers the folder picker as Cancel.
        h.dialogs->setNextAnswer(QString());
        QTest::mouseClick(window->pushButton(4), Qt::LeftButton);
        QCOMPARE(h.settings->read("Extension", ""), QString("txt"));
        // The two rows from the first scan remain, and nothing is added.
        QCOMPARE(window->listView1()->topLevelItemCount(), 2);
        // Cancelling the extension ends the click at once.
        h.dialogs->setNextAnswer(QString());
        QTest::mouseClick(window->pushButton(4), Qt::LeftButton);
        // The last recorded dialog is still the input prompt, which shows that the folder picker
        // never opened.
        QCOMPARE(h.dialogs->shown().last().kind, PreparedDialogs::Kind::Input);
        QCOMPARE(h.settings->read("Extension", ""), QString("txt"));

        // The list keeps what it is given: a folder scanned again adds its files again.
        h.dialogs->setNextAnswer(QString("ods"));
        h.dialogs->setNextAnswer(path("tree"));
        QTest::mouseClick(window->pushButton(4), Qt::LeftButton);
        // No duplicate check is made, so the same two paths appear twice, in scan order.
        QCOMPARE(window->listView1()->paths(), (QStringList{path("tree/a.ods"), path("tree/sub/c.ods"),
                                                            path("tree/a.ods"), path("tree/sub/c.ods")}));
    }

    void addFiles()
    {
        auto window = startWindow();
        // A QStringList answer is taken by the file picker; the paths need not exist.
        h.dialogs->setNextAnswer(QStringList{"/data/report.ods"});
        QTest::mouseClick(window->pushButton(1), Qt::LeftButton);
        QCOMPARE(h.dialogs->shown().last().title,
                 QString("Add File(s) - Hold Ctrl to select multiple files"));
        // Other spreadsheets can be chosen too; their pieces are .ods documents.
        QCOMPARE(h.dialogs->shown().last().defaultText,
                 QString("ODS Files (*.ods);;Spreadsheets (*.ods *.xlsx *.xls *.csv *.fods)"));
        h.dialogs->setNextAnswer(QStringList{"/data/b.ods", "/data/a.ods"});
        QTest::mouseClick(window->pushButton(1), Qt::LeftButton);
        // An empty selection counts as Cancel and adds nothing.
        h.dialogs->setNextAnswer(QStringList{});
        QTest::mouseClick(window->pushButton(1), Qt::LeftButton);
        h.dialogs->setNextAnswer(QStringList{"/data/report.ods"});
        QTest::mouseClick(window->pushButton(1), Qt::LeftButton);
        // Rows keep the order in which they were chosen (b before a), and repeats are kept.
        QCOMPARE(window->listView1()->paths(),
                 (QStringList{"/data/report.ods", "/data/b.ods", "/data/a.ods", "/data/report.ods"}));
    }

    void drop()
    {
        for (const char* file : {"drop/x.ods", "drop/y.txt", "drop/sub/z.ods"})
            touch(path(file));
        auto window = startWindow();
        FileListWidget* list = window->listView1();

        std::unique_ptr<QMimeData> files(urls({"/in/b.ods", "/in/a.ods"}));
        // The return value says whether the drop was accepted; local file URLs are taken without
        // checking that they exist.
        QVERIFY(list->takeDrop(files.get()));
        QCOMPARE(list->paths(), (QStringList{"/in/b.ods", "/in/a.ods"}));

        list->clearRows();
        // A dropped folder is expanded in place, and the file dropped after it keeps its position
        // at the end.
        std::unique_ptr<QMimeData> mixed(urls({path("drop"), "/in/late.ods"}));
        QVERIFY(list->takeDrop(mixed.get()));
        QStringList paths = list->paths();
        // Four rows: x.ods, y.txt, sub/z.ods and late.ods. A dropped folder takes every file,
        // whatever its extension.
        QCOMPARE(paths.size(), 4);
        QCOMPARE(paths.last(), QString("/in/late.ods"));
        QCOMPARE(paths[2], path("drop/sub/z.ods"));
        // The order of files within one folder is not fixed, so the first two rows are compared as
        // a set, while the file from the sub folder comes after them.
        QCOMPARE(QSet<QString>(paths.begin(), paths.begin() + 2),
                 (QSet<QString>{path("drop/x.ods"), path("drop/y.txt")}));

        // Plain text is refused, and the pointer shows it.
        QMimeData text;
        text.setText("just words");
        QVERIFY(!list->takeDrop(&text));
        // Plain text must also be refused at drag-enter time, so the pointer shows that nothing
        // can be dropped.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        std::unique_ptr<QMimeData> remote(new QMimeData);
        // Non-local URLs are refused.
        remote->setUrls({QUrl("https://example.com/a.ods")});
        QVERIFY(!list->takeDrop(remote.get()));
        // The refused drops left the four earlier rows untouched.
        QCOMPARE(list->topLevelItemCount(), 4);
    }

    // Files given to the program (a desktop entry's %F) join the list; folders are scanned.
    void filesFromTheCommandLine()
    {
        touch(path("given/one two.ods"));
        touch(path("given/folder/three.ods"));
        auto window = startWindow();
        // Relative arguments such as "folder" are resolved against the current directory.
        QDir::setCurrent(path("given"));
        // The first argument is a file URL with an encoded space, as a desktop entry passes it.
        // The second is a relative folder that gets scanned.
        window->addPaths(MainWindow::pathsFromArguments(
            {QUrl::fromLocalFile(path("given/one two.ods")).toString(), "folder"}));
        QCOMPARE(window->listView1()->paths(),
                 (QStringList{path("given/one two.ods"), path("given/folder/three.ods")}));
    }

    // A name that is not UTF-8, given or found in a folder, keeps its bytes in the list.
    void namesThatAreNotUtf8FromTheCommandLine()
    {
        QVERIFY(QDir().mkpath(path("bytes/folder")));
        // The names end in bytes that are not valid UTF-8, so they are built as raw bytes rather
        // than QStrings.
        const QByteArray given = QFile::encodeName(path("bytes")) + "/caf\xe9.ods";
        const QByteArray found = QFile::encodeName(path("bytes")) + "/folder/na\xefve.ods";
        for (const QByteArray& file : {given, found}) {
            // POSIX open creates the file with exactly these bytes, without any QString round
            // trip.
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        // QTemporaryDir cannot reach these to remove them.
        const auto remove = qScopeGuard([&] {
            ::unlink(given.constData());
            ::unlink(found.constData());
        });
        auto window = startWindow();
        QDir::setCurrent(path("bytes"));
        // The argument arrives as a QString made from the raw bytes, as a real command line would
        // deliver it.
        window->addPaths(MainWindow::pathsFromArguments({fromNativeBytes("caf\xe9.ods"), "folder"}));
        QList<QByteArray> listed;
        for (const QString& file : window->listView1()->paths())
            listed << toNativeBytes(file);
        QCOMPARE(listed, (QList<QByteArray>{given, found}));
    }

    void samples()
    {
        for (const char* file : {"program/Samples/one.ods", "program/Samples/two.ods"})
            touch(path(file));
        auto window = startWindow();
        // Starting the window records a snapshot of the samples present in the settings.
        QVERIFY(!h.settings->read("Snapshot", "").isEmpty());
        // False answers No to opening the samples folder.
        h.dialogs->setNextAnswer(false);
        QTest::mouseClick(window->pushButton(3), Qt::LeftButton);
        h.dialogs->setNextAnswer(false);
        QTest::mouseClick(window->pushButton(3), Qt::LeftButton);
        QStringList rows = window->listView1()->paths();
        rows.sort();
        // After two clicks each sample is still listed only once; sorting removes any dependence
        // on scan order.
        QCOMPARE(rows, (QStringList{path("program/Samples/one.ods"), path("program/Samples/two.ods")}));
        QCOMPARE(
            h.dialogs->shown().last().text,
            QString("Would you like this software to open the folder where these sample files are stored (so "
                    "that you can view them before working with them)?"));
        // Answering No opens nothing.
        QVERIFY(h.opened.isEmpty());

        // A sample deleted is skipped, one added later is not offered; Yes opens the folder.
        QFile::remove(path("program/Samples/one.ods"));
        touch(path("program/Samples/three.ods"));
        // The window is restarted, but the snapshot stays in the settings, so three.ods, added
        // after it, is not offered.
        window.reset();
        window = startWindow();
        h.dialogs->setNextAnswer(true);
        QTest::mouseClick(window->pushButton(3), Qt::LeftButton);
        QCOMPARE(window->listView1()->paths(), QStringList{path("program/Samples/two.ods")});
        // The folder is opened by path with a trailing slash.
        QCOMPARE(h.opened, QStringList{path("program") + "/Samples/"});
    }

    // "Yes" where nothing can open the folder is answered with the reason, not with silence.
    void samplesFolderWithoutAFileManager()
    {
        touch(path("program/Samples/one.ods"));
        auto window = startWindow();
        // Makes the harness's open call report failure.
        h.openSucceeds = false;
        h.dialogs->setNextAnswer(true);
        QTest::mouseClick(window->pushButton(3), Qt::LeftButton);
        QCOMPARE(h.opened, QStringList{path("program") + "/Samples/"});
        QCOMPARE(h.dialogs->messages(), QStringList{"No file manager is available to open the folder \"" +
                                                    path("program") + "/Samples/\"."});
        QCOMPARE(h.dialogs->shown().last().title, QString("Slabwright"));
    }

    void emptySamplesFolderStillAsks()
    {
        auto window = startWindow();
        // With no samples present, the snapshot is stored as an empty value, not left unset (the
        // "x" default is not returned).
        QCOMPARE(h.settings->read("Snapshot", "x"), QString());
        h.dialogs->setNextAnswer(false);
        QTest::mouseClick(window->pushButton(3), Qt::LeftButton);
        QCOMPARE(window->listView1()->topLevelItemCount(), 0);
        // The question is still asked once, even though no rows were added.
        QCOMPARE(h.dialogs->shown().size(), 1);
    }
};

// A class with Q_OBJECT declared in a .cpp file needs its moc output included here.
QTEST_MAIN(TestFillingTheList)
#include "TestFillingTheList.moc"
