#include "gui/MainWindow.h"

#include "base/ErrorTrap.h"
#include "base/NativePath.h"
#include "base/PathRules.h"
#include "base/WorkerCount.h"
#include "gui/CaptionProgressBar.h"
#include "gui/FileListWidget.h"
#include "gui/PieceOptions.h"
#include "gui/ProgressInView.h"
#include "gui/QueuedObserver.h"
#include "gui/SampleFiles.h"
#include "gui/Settings.h"
#include "gui/SizePrompts.h"
#include "gui/UserDialogs.h"
#include "office/OutputNames.h"
#include "splitting/SplitModes.h"
#include "splitting/Splitters.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <thread>

namespace slabwright {

namespace {
// The statements of "Start Splitting" that its error reports name.
struct StartSplittingStatements
{
    const char* location;
    int fileCount, folderExists, takePaths, progressValue, progressText, busy, split, askRows, askColumns,
        idle, progressZero, progressCaption, done, folderMissing, noFiles;
};
constexpr StartSplittingStatements kPushButton2Click{.location =
                                                         "in Kerfmill2021/08/31.Form1.PushButton2_Click ",
                                                     .fileCount = 104,
                                                     .folderExists = 106,
                                                     .takePaths = 108,
                                                     .progressValue = 112,
                                                     .progressText = 114,
                                                     .busy = 118,
                                                     .split = 120,
                                                     .askRows = 148,
                                                     .askColumns = 154,
                                                     .idle = 164,
                                                     .progressZero = 166,
                                                     .progressCaption = 168,
                                                     .done = 170,
                                                     .folderMissing = 172,
                                                     .noFiles = 174};
// The band splitters' own statement that asks for x.
constexpr int kAskPiecesStatement = 102;
} // namespace

namespace {
// The window's own office, lent to a run for its one worker; it outlives the run.
class LentOffice : public OfficeHost
{
public:
    explicit LentOffice(OfficeHost* office) : m_office(office) {}
    OfficeFactory connections() override { return m_office ? m_office->connections() : OfficeFactory(); }
    bool answers(std::chrono::milliseconds deadline) override
    {
        return m_office && m_office->answers(deadline);
    }
    void shutdown() override
    {
        if (m_office)
            m_office->shutdown();
    }
    void abandon() override
    {
        if (m_office)
            m_office->abandon();
    }
    void placeWindowsFor(ProgressWindow* window) override
    {
        if (m_office)
            m_office->placeWindowsFor(window);
    }

private:
    OfficeHost* m_office;
};
} // namespace

MainWindow::MainWindow(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    buildLayout();
}

MainWindow::~MainWindow()
{
    if (m_overridesCursor)
        QApplication::restoreOverrideCursor();
    if (m_retiring.joinable())
        m_retiring.join();
    if (m_services.office)
        m_services.office->shutdown();
}

ReportSink MainWindow::reportSink()
{
    return [this](const ErrorReport& report) {
        showErrorReport(report);
    };
}

void MainWindow::showErrorReport(const ErrorReport& report)
{
    m_services.dialogs->showMessage(report.text(), QString::fromLatin1(ErrorReport::kTitle),
                                    UserDialogs::Icon::Exclamation);
}

QPushButton* MainWindow::pushButton(int number) const
{
    return number >= 1 && number <= 6 ? m_buttons[number] : nullptr;
}

QSpinBox* MainWindow::headerRowsBox() const
{
    return m_options->headerRows();
}
QSpinBox* MainWindow::headerColumnsBox() const
{
    return m_options->headerColumns();
}
QComboBox* MainWindow::formatBox() const
{
    return m_options->format();
}
QCheckBox* MainWindow::valuesOnlyBox() const
{
    return m_options->valuesOnly();
}
QCheckBox* MainWindow::showOfficeBox() const
{
    return m_options->showOfficeBox();
}

bool MainWindow::startUp()
{
    ErrorTrap trap(reportSink(), QStringLiteral("in Kerfmill2021/08/31.Form1.Form_Load "));
    Settings& settings = *m_services.settings;
    trap.run(100, [&] { applySkin(); });
    trap.run(102, [&] {
        const QString cursorFile = m_services.programFolder + QStringLiteral("/HAND-M.CUR");
        if (QFileInfo::exists(cursorFile)) {
            const QPixmap picture(cursorFile);
            if (!picture.isNull())
                m_handCursor = QCursor(picture);
        }
        // The pointer shown while a row is carried; the arrow when the file is missing.
        const QPixmap rowMove(m_services.programFolder + QStringLiteral("/drag.ico"));
        m_list->setRowMoveCursor(rowMove.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(rowMove));
    });
    trap.run(104, [&] {
        if (settings.read(QStringLiteral("Snapshot"), QString()).isEmpty())
            buildSampleList(settings, m_services.programFolder);
    });
    trap.run(106, [&] {
        setWindowTitle(QString::fromLatin1(kProductTitle));
        setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    });
    // The application title (applicationTitle()) captions the boxes that have no title of their
    // own. It is not made Qt's application display name: on X11 Qt appends that to every window
    // title, so the boxes would not carry the titles they are given.
    trap.run(110, [&] {
        m_list->setHeaderLabels({QStringLiteral("ODS File(s) To Be Split")});
        m_list->setColumnWidth(0, 7000 / 15);
    });
    trap.run(112, [&] {
        const QSignalBlocker quiet(m_modes);
        for (const SplitMode& mode : splitModes())
            m_modes->addItem(QString::fromLatin1(mode.caption));
        m_modes->setCurrentIndex(-1);
    });
    trap.run(114, [&] {
        m_modes->setCurrentIndex(modeIndexFromSetting(
            settings.read(QStringLiteral("Combo1"), QString::number(kDefaultSplitMode))));
    });
    trap.run(116, [&] {
        // Only a text that differs from the box's runs the change handler and is stored back.
        m_folder->setText(settings.read(QStringLiteral("Text1"), desktopFolder()));
    });
    m_options->restore();
    bool officeFound = true;
    trap.run(118, [&] { officeFound = checkOfficeInstalled(); });
    // Runs start offices of their own: the one that answered is ended rather than kept idle,
    // beside the window's start instead of before it.
    if (officeFound && m_services.runOffices && m_services.office)
        m_retiring = std::thread([office = m_services.office.get()] { office->shutdown(); });
    return officeFound;
}

void MainWindow::applySkin()
{
    const QString skin = m_services.programFolder + QStringLiteral("/x/o.cjs");
    if (!QFileInfo(skin).isFile())
        return;
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    for (QWidget* w : std::initializer_list<QWidget*>{this, m_frame1, m_frame2, m_options}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, buttonFace);
        w->setPalette(p);
    }
    QFile file(skin);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The skin file could not be read");
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

bool MainWindow::checkOfficeInstalled()
{
    if (m_services.office && m_services.office->answers(std::chrono::seconds(30)))
        return true;
    const QString text =
        QStringLiteral(
            "Error 214878392\r\n\r\nOpenOffice is required to run this software. It is not installed on "
            "this computer.\r\rWoud you like to open this site now?\r\n\r\n(If you think this error is a "
            "mistake and you have OpenOffice installed, please email a screenshot of this error message and "
            "a screenshot of the OpenOffice 'About' window to ") +
        QString::fromLatin1(kSupportEmail) + QLatin1Char(')');
    if (m_services.dialogs->askYesNo(text, applicationTitle()))
        openLocation(QString::fromLatin1(kDownloadPage),
                     QStringLiteral("No web browser is available to open the page %1."));
    return false;
}

void MainWindow::openLocation(const QString& location, const QString& failure)
{
    if (!m_services.openLocation || !m_services.openLocation(location))
        m_services.dialogs->showMessage(failure.arg(location), applicationTitle(), UserDialogs::Icon::None);
}

void MainWindow::setBusy(bool busy)
{
    setPointer(busy ? BusyPointer : DefaultPointer);
}

// Pointer policy

void MainWindow::setPointer(Pointer pointer)
{
    m_pointer = pointer;
    // The hourglass covers every control, also those with a pointer of their own (the list, the
    // folder box), until the long operation ends.
    const bool busy = pointer == BusyPointer;
    if (busy != m_overridesCursor) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        m_overridesCursor = busy;
    }
    switch (pointer) {
    case BusyPointer:
        setCursor(Qt::WaitCursor);
        break;
    case HandPointer:
        setCursor(m_handCursor);
        break;
    case DefaultPointer:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void MainWindow::pointerOverBackground()
{
    if (m_pointer != BusyPointer)
        setPointer(DefaultPointer);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Return press a push button that has the keyboard, as the space bar does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        if (qobject_cast<QPushButton*>(watched)) {
            if (m_pointer != BusyPointer)
                setPointer(HandPointer);
        } else {
            pointerOverBackground();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    pointerOverBackground();
    QWidget::mouseMoveEvent(event);
}

// Buttons

void MainWindow::startSplitting()
{
    const StartSplittingStatements& lines = kPushButton2Click;
    // During a run the button reads "Stop Splitting".
    if (m_splitting) {
        requestStop();
        return;
    }
    bool stopped = false;
    m_splitting = true;
    m_stopAsked = false;
    {
        ErrorTrap trap(reportSink(), QString::fromLatin1(lines.location));
        const auto plain = [&](const QString& text) {
            m_services.dialogs->showMessage(text, applicationTitle(), UserDialogs::Icon::None);
        };
        int count = 0;
        trap.run(lines.fileCount, [&] { count = m_list->topLevelItemCount(); });
        if (count <= 0) {
            trap.run(lines.noFiles, [&] { plain(QStringLiteral("No files added.")); });
        } else if (bool exists = false;
                   trap.run(lines.folderExists, [&] { exists = folderExists(m_folder->text()); }), !exists) {
            trap.run(lines.folderMissing,
                     [&] { plain(QStringLiteral("Folder does not exist. Please select another folder.")); });
        } else {
            // The folder is settled once: what is typed into the box during the run, half a
            // folder name for example, never receives a piece.
            m_runFolder = withTrailingSeparator(QFileInfo(m_folder->text()).absoluteFilePath());
            // The paths are taken when the walk starts: rows added or exchanged during the run
            // can then neither make a file be split twice nor be skipped.
            QStringList paths;
            trap.run(lines.takePaths, [&] { paths = m_list->paths(); });
            m_buttons[2]->setText(QStringLiteral("Stop Splitting"));
            stopped = !splitListedFiles(paths);
            m_buttons[2]->setText(QStringLiteral("Start Splitting"));
            // A window closed during the run ends the program: no "Done." for a run cut short.
            if (!m_closeRequested) {
                trap.run(lines.idle, [&] { setBusy(false); });
                trap.run(lines.progressZero, [&] { m_progress->setValue(0); });
                trap.run(lines.progressCaption,
                         [&] { m_progress->setCaption(QStringLiteral("Progress Bar")); });
                if (stopped)
                    plain(QStringLiteral("Stopped.\r\n%1 piece(s) were stored in %2.")
                              .arg(m_piecesStored)
                              .arg(QDir::toNativeSeparators(m_runFolder)));
                else
                    trap.run(lines.done, [&] { plain(QStringLiteral("Done.")); });
            }
        }
    }
    m_splitting = false;
    if (m_closeRequested)
        close();
}

void MainWindow::requestStop()
{
    m_stopAsked = true;
    m_job.requestStop();
    m_progress->setCaption(QStringLiteral("Stopping after the pieces being made..."));
}

bool MainWindow::splitListedFiles(const QStringList& paths)
{
    const StartSplittingStatements& lines = kPushButton2Click;
    ErrorTrap trap(reportSink(), QString::fromLatin1(lines.location));
    m_piecesStored = 0;
    m_piecesExpected = 0;
    m_runFile.clear();
    trap.run(lines.progressValue, [&] { m_progress->setValue(0); });
    if (!paths.isEmpty())
        trap.run(lines.progressText,
                 [&] { m_progress->setCaption(QStringLiteral("Processing: ") + fileNameOf(paths.first())); });
    QCoreApplication::processEvents();
    trap.run(lines.busy, [&] { setBusy(true); });

    QList<int> modeOf;
    SplitRequest request = settleRun(paths, modeOf);
    if (request.files.isEmpty() || m_stopAsked)
        return !m_stopAsked;
    const bool shown = m_options->showOffice();
    // A mode chosen during the run applies from the next file on: a file whose mode changed
    // since it was settled is settled again, its prompts included, just before it starts.
    request.beforeFile = [this, &request, &modeOf](
                             qsizetype file, const SplitSettings& settled) -> std::optional<SplitSettings> {
        std::optional<SplitSettings> now;
        QMetaObject::invokeMethod(
            this,
            [&] {
                if (m_stopAsked)
                    return;
                const int mode = m_modes->currentIndex();
                if (mode == modeOf[file]) {
                    now = settled;
                    return;
                }
                ErrorTrap trap(reportSink(), QString::fromLatin1(kPushButton2Click.location));
                trap.run(kPushButton2Click.split, [&] { now = settleFile(request.files[file]); });
            },
            Qt::BlockingQueuedConnection);
        return now;
    };
    OfficeHostFactory offices = m_services.runOffices;
    if (!offices)
        offices = [office = m_services.office.get()](const OfficeOptions&) {
            return std::make_unique<LentOffice>(office);
        };

    // A shown office opens a window for the source and for every piece; the progress must stay
    // in view all the same.
    std::optional<ProgressInView> inView;
    if (shown) {
        inView.emplace(*this, *m_progress, m_services.runOffices ? nullptr : m_services.office.get());
        request.office.progressWindow = &*inView;
    }
    // The run's reports as message boxes, its pieces on the bar.
    QueuedObserver observer(*this, m_runFolder,
                            {[this](const ErrorReport& report) { showErrorReport(report); },
                             [this](const QString& input) {
                                 m_runFile = input;
                                 ++m_piecesStored;
                                 showRunProgress();
                             },
                             [this](const QString& input) {
                                 m_runFile = input;
                                 showRunProgress();
                             },
                             [this](qint64 count) {
                                 m_piecesExpected = count;
                                 showRunProgress();
                             }});
    QString failure;
    const SplitJob::Running held(m_job);
    if (m_stopAsked)
        m_job.requestStop();
    QEventLoop running;
    std::thread worker([&] {
        try {
            m_job.run(request, offices, observer);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        QMetaObject::invokeMethod(&running, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The window stays responsive while the workers split: the button stops the run, and
    // closing the window ends the program once the pieces being made are stored.
    running.exec();
    worker.join();
    if (!failure.isEmpty())
        trap.run(lines.split, [&] { throw std::runtime_error(failure.toStdString()); });
    return !m_stopAsked;
}

// The run's request: each listed file settled in list order before the run (its prompts first),
// with the mode it was settled in; a file cancelled at a prompt, or with no mode chosen, is passed
// over.
SplitRequest MainWindow::settleRun(const QStringList& paths, QList<int>& modeOf)
{
    ErrorTrap trap(reportSink(), QString::fromLatin1(kPushButton2Click.location));
    SplitRequest request;
    for (const QString& path : paths) {
        if (m_stopAsked)
            break;
        const int mode = m_modes->currentIndex();
        std::optional<SplitSettings> settings;
        trap.run(kPushButton2Click.split, [&] { settings = settleFile(path); });
        if (!settings)
            continue;
        request.files << path;
        request.fileSettings << *settings;
        modeOf << mode;
    }
    if (request.files.isEmpty())
        return request;
    // No piece may be stored over a file of the list, split or passed over.
    for (const QString& path : paths)
        if (!request.files.contains(path))
            request.otherInputs << path;
    request.settings = request.fileSettings.first();
    request.outputFolder = m_runFolder;
    request.office = m_options->officeOptions();
    request.countFirst = true;
    request.workers = !m_services.runOffices || m_options->showOffice() ? 1
                      : m_services.workers > 0                          ? m_services.workers
                                                                        : defaultWorkerCount();
    return request;
}

void MainWindow::showRunProgress()
{
    if (m_stopAsked)
        return;
    const QString file = fileNameOf(m_runFile);
    if (m_piecesExpected <= 0) {
        m_progress->setCaption(QStringLiteral("Processing: ") + file);
        return;
    }
    const qint64 done = std::min(m_piecesStored, m_piecesExpected);
    m_progress->setValue(int(done * 100 / m_piecesExpected));
    m_progress->setCaption(
        QStringLiteral("Processing: %1 (%2 of %3 pieces)").arg(file).arg(done).arg(m_piecesExpected));
}

// How the file is cut in the mode chosen now, with the sizes asked where the mode needs them;
// nothing when no mode is chosen or a prompt is cancelled (the file is passed over).
std::optional<SplitSettings> MainWindow::settleFile(const QString& path)
{
    const int index = m_modes->currentIndex();
    if (index < 0 || index >= splitModeCount())
        return std::nullopt;
    const SplitMode& mode = splitModes()[index];
    std::optional<qint64> rows = 0;
    std::optional<qint64> columns = 0;
    int keyColumn = 0;
    switch (mode.prompt) {
    case SizePrompt::None:
        break;
    case SizePrompt::KeyColumn: {
        std::optional<int> column;
        ErrorTrap trap(reportSink(), splitterLocation(mode.kind));
        trap.run(kAskPiecesStatement, [&] { column = askKeyColumn(*m_services.dialogs, path); });
        if (!column)
            return std::nullopt;
        keyColumn = *column;
        break;
    }
    case SizePrompt::ColumnsPerPiece:
    case SizePrompt::RowsPerPiece: {
        // The band splitters have always asked for x themselves, under their own statement number.
        ErrorTrap trap(reportSink(), splitterLocation(mode.kind));
        std::optional<qint64> x;
        trap.run(kAskPiecesStatement, [&] { x = askPiecesOrCancel(*m_services.dialogs, mode.prompt, path); });
        if (!x)
            return std::nullopt;
        (mode.prompt == SizePrompt::RowsPerPiece ? rows : columns) = x;
        break;
    }
    case SizePrompt::RowsAndColumns: {
        const StartSplittingStatements& lines = kPushButton2Click;
        ErrorTrap trap(reportSink(), QString::fromLatin1(lines.location));
        trap.run(lines.askRows, [&] {
            rows = askCountOrCancel(*m_services.dialogs, path + QStringLiteral("\r\nEnter no of rows:"),
                                    QStringLiteral("Input No Of Rows"), QStringLiteral("1"));
        });
        if (!rows)
            return std::nullopt;
        trap.run(lines.askColumns, [&] {
            columns = askCountOrCancel(*m_services.dialogs, path + QStringLiteral("\r\nEnter no of columns:"),
                                       QStringLiteral("Input No Of Columns"), QStringLiteral("1"));
        });
        if (!columns)
            return std::nullopt;
        break;
    }
    }
    return m_options->applyTo(mode, settingsFor(mode, *rows, *columns, keyColumn));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_splitting) {
        // Closing ends the program, but only once the pieces being stored are complete: the run
        // stops after them and closes the window again.
        m_closeRequested = true;
        requestStop();
        event->ignore();
        return;
    }
    if (m_services.office)
        m_services.office->shutdown();
    QWidget::closeEvent(event);
}

void MainWindow::clearList()
{
    ErrorTrap trap(reportSink(), QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton5_Click "));
    trap.run(100, [&] { m_list->clearRows(); });
}

void MainWindow::browseOutputFolder()
{
    ErrorTrap trap(reportSink(), QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton6_Click "));
    Settings& settings = *m_services.settings;
    QString last;
    trap.run(100, [&] { last = settings.read(QStringLiteral("LastFolder"), QString()); });
    QString folder;
    trap.run(102, [&] {
        folder = m_services.dialogs->browseForFolder(QStringLiteral("Please select folder:"), last);
    });
    if (folder.isEmpty())
        return;
    trap.run(104, [&] { settings.write(QStringLiteral("LastFolderDot"), folder); });
    trap.run(106, [&] { m_folder->setText(withTrailingSeparator(folder)); });
}

void MainWindow::addFiles()
{
    ErrorTrap trap(reportSink(), QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton1_Click "));
    QStringList chosen;
    trap.run(100, [&] {
        chosen = m_services.dialogs->openFileNames(
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
            QStringLiteral("ODS Files (*.ods);;Spreadsheets (*.ods *.xlsx *.xls *.csv *.fods)"));
    });
    for (const QString& path : chosen)
        trap.run(102, [&] { m_list->appendPath(chosen.size() == 1 ? path : collapseSeparators(path)); });
}

FolderScanHooks MainWindow::scanHooks()
{
    return {throttledYield([] { QCoreApplication::processEvents(); }), reportSink()};
}

void MainWindow::appendFilesInFolders(const QStringList& folders, const QString& pattern)
{
    addFilesInFolders(
        folders, pattern, [this](const QString& path) { m_list->appendPath(path); }, scanHooks());
}

void MainWindow::addFolder()
{
    ErrorTrap trap(reportSink(), QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton4_Click "));
    Settings& settings = *m_services.settings;
    QString extension;
    trap.run(100, [&] {
        extension = m_services.dialogs->inputText(
            QStringLiteral(
                "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
                "files, etc.)"),
            applicationTitle(), settings.read(QStringLiteral("Extension"), QStringLiteral("ods")));
    });
    if (extension.isEmpty())
        return;
    trap.run(102, [&] { settings.write(QStringLiteral("Extension"), extension); });
    QString last;
    trap.run(104, [&] { last = settings.read(QStringLiteral("LastFolder"), QString()); });
    QString folder;
    trap.run(106, [&] {
        folder = m_services.dialogs->browseForFolder(QStringLiteral("Please select folder:"), last);
    });
    if (folder.isEmpty())
        return;
    trap.run(108, [&] { settings.write(QStringLiteral("LastFolder"), folder); });
    trap.run(110, [&] { setBusy(true); });
    // The root folder already ends in a separator; a second one would survive as a leading "//".
    QStringList folders{withTrailingSeparator(folder)};
    trap.run(112, [&] { collectSubfolders(folders, true, scanHooks()); });
    trap.run(114, [&] { appendFilesInFolders(folders, QStringLiteral("*.") + extension); });
    trap.run(116, [&] { setBusy(false); });
}

QStringList MainWindow::pathsFromArguments(const QStringList& arguments)
{
    QStringList paths;
    for (const QString& argument : arguments) {
        const QUrl url(argument);
        // A name that is not UTF-8 keeps its bytes, which QFileInfo would lose.
        paths << absolutePathOf(url.isLocalFile() ? url.toLocalFile() : argument);
    }
    return paths;
}

void MainWindow::addPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (folderExists(path)) {
            QStringList folders{withTrailingSeparator(path)};
            collectSubfolders(folders, true, scanHooks());
            appendFilesInFolders(folders, QStringLiteral("*.*"));
        } else {
            m_list->appendPath(path);
        }
    }
}

void MainWindow::loadSamples()
{
    ErrorTrap trap(reportSink(), QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton3_Click "));
    const bool loaded = trap.run(100, [&] {
        for (const QString& path : sampleList(*m_services.settings))
            if (QFileInfo::exists(path) && !m_list->hasPath(path))
                m_list->appendPath(path);
    });
    if (!loaded)
        return;
    trap.run(102, [&] {
        if (m_services.dialogs->askYesNo(
                QStringLiteral(
                    "Would you like this software to open the folder where these sample files are stored "
                    "(so that you can view them before working with them)?"),
                applicationTitle()))
            openLocation(samplesFolder(m_services.programFolder) + QLatin1Char('/'),
                         QStringLiteral("No file manager is available to open the folder \"%1\"."));
    });
}

} // namespace slabwright
