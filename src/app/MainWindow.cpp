/*
 * The main window lays out a fixed-size form from twip measures: a file list, a progress bar, six
 * numbered buttons, a mode box and an output folder field. Each button handler and startUp run
 * their steps as numbered statements of an ErrorTrap, so a failing step is reported and the next
 * one still runs. The window also serves as the job's view for runSplitJob: it supplies the output
 * folder, the files, the mode, progress and event-loop yields. One pointer state (busy, hand or
 * default) is shared between the hover filter, setBusy and the file list's busy check. A close
 * asked for during a split is held back until the run returns.
 */
#include "app/MainWindow.h"

#include "app/CaptionProgressBar.h"
#include "app/ErrorTrap.h"
#include "app/SampleFiles.h"
#include "app/Settings.h"
#include "filelist/FileListWidget.h"
#include "filelist/GuiDialogs.h"
#include "job/SplitModes.h"
#include "office/OutputNames.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace slabwright {

namespace {
// Layout measures are in twips; 15 twips are one pixel.
QRect twips(int left, int top, int width, int height)
{
    // Each value is divided with integer truncation, so 7800 twips give 520 pixels and 405 give
    // 27.
    return {left / 15, top / 15, width / 15, height / 15};
}

const QString kListTooltip =
    QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                   "to right and out of window to reveal full names.");
} // namespace

// The dialogs pointer must not be null; it is parented to the window before any widget exists.
MainWindow::MainWindow(Services services, QWidget* parent) : QWidget(parent), m_services(std::move(services))
{
    m_services.dialogs->setParentWidget(this);
    buildLayout();
}

MainWindow::~MainWindow() = default;

QPushButton* MainWindow::pushButton(int number) const
{
    // Buttons are stored under their own number from 1 to 6; any other number yields nullptr.
    return number >= 1 && number <= 6 ? m_buttons[number] : nullptr;
}

void MainWindow::buildLayout()
{
    setFixedSize(536, 440);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    QFont text(QStringLiteral("Arial"));
    text.setPointSizeF(9);
    text.setBold(true);
    QFont buttons(QStringLiteral("Arial"));
    buttons.setPointSizeF(11.25);
    buttons.setBold(true);
    setFont(text);

    m_list = new FileListWidget(this);
    m_list->setGeometry(twips(120, 120, 7800, 2565));
    m_list->setToolTip(kListTooltip);
    // The list asks the window whether the busy pointer is showing, so both follow one pointer
    // state.
    m_list->setBusyCheck([this] { return m_pointer == BusyPointer; });
    connect(m_list, &FileListWidget::pointerOverList, this, &MainWindow::pointerOverBackground);

    m_progress = new CaptionProgressBar(this);
    m_progress->setGeometry(twips(120, 6075, 7800, 405));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setCaption(QStringLiteral("Progress Bar"));

    // Every button goes through the window's event filter with mouse tracking on, which is what
    // lets hovering switch to the hand pointer.
    const auto button = [&](int number, const char* caption, QRect geometry, QWidget* parent) {
        auto* b = new QPushButton(QString::fromLatin1(caption), parent);
        b->setGeometry(geometry);
        b->setFont(buttons);
        b->setObjectName(QStringLiteral("PushButton%1").arg(number));
        b->setMouseTracking(true);
        b->installEventFilter(this);
        m_buttons[number] = b;
        return b;
    };
    button(1, "Add ODS File(s)", twips(120, 2775, 3840, 405), this);
    button(4, "Add All ODS File(s) In Folder", twips(4080, 2775, 3840, 405), this);
    button(5, "Clear List", twips(120, 3285, 3840, 405), this);
    button(2, "Start Splitting", twips(120, 5550, 7800, 405), this);

    m_frame1 = new QGroupBox(QStringLiteral("Split By Options"), this);
    m_frame1->setGeometry(twips(120, 3750, 7800, 800));
    m_modes = new QComboBox(m_frame1);
    m_modes->setGeometry(twips(240, 300, 7305, 345));

    button(3, "Load Sample/Example Files", twips(4080, 3285, 3840, 405), this);

    m_frame2 = new QGroupBox(QStringLiteral("Save Results To This Folder"), this);
    m_frame2->setGeometry(twips(120, 4620, 7800, 810));
    m_folder = new QLineEdit(m_frame2);
    m_folder->setGeometry(twips(240, 300, 6630, 345));
    button(6, "...", twips(6960, 300, 600, 345), m_frame2);
    // The frames are filtered too, so moving from a button onto a frame puts the default pointer
    // back.
    for (QGroupBox* frame : {m_frame1, m_frame2}) {
        frame->setAutoFillBackground(true);
        frame->setPalette(white);
        frame->setMouseTracking(true);
        frame->installEventFilter(this);
    }
    setMouseTracking(true);

    // Buttons are created in the order 1, 4, 5, 2, 3, 6, so the tab order is set explicitly to
    // follow the screen instead.
    QWidget::setTabOrder(m_list, m_progress);
    QWidget::setTabOrder(m_progress, m_buttons[1]);
    QWidget::setTabOrder(m_buttons[1], m_buttons[4]);
    QWidget::setTabOrder(m_buttons[4], m_buttons[5]);
    QWidget::setTabOrder(m_buttons[5], m_buttons[2]);
    QWidget::setTabOrder(m_buttons[2], m_modes);
    QWidget::setTabOrder(m_modes, m_buttons[3]);
    QWidget::setTabOrder(m_buttons[3], m_folder);
    QWidget::setTabOrder(m_folder, m_buttons[6]);

    connect(m_buttons[1], &QPushButton::clicked, this, &MainWindow::addFiles);
    connect(m_buttons[2], &QPushButton::clicked, this, &MainWindow::startSplitting);
    connect(m_buttons[3], &QPushButton::clicked, this, &MainWindow::loadSamples);
    connect(m_buttons[4], &QPushButton::clicked, this, &MainWindow::addFolder);
    connect(m_list, &FileListWidget::pathsDropped, this, &MainWindow::addDroppedPaths);
    connect(m_buttons[5], &QPushButton::clicked, this, &MainWindow::clearList);
    connect(m_buttons[6], &QPushButton::clicked, this, &MainWindow::browseOutputFolder);
    // Every index change is stored at once, and a write that throws is swallowed.
    connect(m_modes, &QComboBox::currentIndexChanged, this, [this](int index) {
        try {
            m_services.settings->write(QStringLiteral("Combo1"), QString::number(index));
        } catch (const std::exception&) {
            // A store that cannot be written loses the choice; the window stays usable.
        }
    });
    connect(m_folder, &QLineEdit::textChanged, this, [this](const QString& text) {
        try {
            m_services.settings->write(QStringLiteral("Text1"), text);
        } catch (const std::exception&) {
        }
    });
}

bool MainWindow::startUp()
{
    // The numbers 100 to 118 name the statements in reports. Each later statement runs even when
    // an earlier one failed.
    ErrorTrap trap(*m_services.dialogs, QStringLiteral("in Kerfmill2021/08/31.Form1.Form_Load "));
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
        // The sample list is built only while the setting "Snapshot" is empty, so a store with any
        // text there skips it.
        if (settings.read(QStringLiteral("Snapshot"), QString()).isEmpty())
            buildSampleList(settings, m_services.programFolder);
    });
    trap.run(106, [&] {
        setWindowTitle(QString::fromLatin1(kProductTitle));
        setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    });
    trap.run(108, [&] { QApplication::setApplicationDisplayName(applicationTitle()); });
    trap.run(110, [&] {
        m_list->setHeaderLabels({QStringLiteral("ODS File(s) To Be Split")});
        m_list->setColumnWidth(0, 7000 / 15);
    });
    trap.run(112, [&] {
        // The blocker keeps both filling the box and clearing it to -1 from writing "Combo1".
        const QSignalBlocker quiet(m_modes);
        m_modes->addItems(splitModeCaptions());
        m_modes->setCurrentIndex(-1);
    });
    trap.run(114, [&] {
        // This change is not blocked. Moving from -1 to any valid index fires the handler, which
        // stores the index back.
        m_modes->setCurrentIndex(modeIndexFromSetting(
            settings.read(QStringLiteral("Combo1"), QString::number(kDefaultSplitMode))));
    });
    trap.run(116, [&] {
        // Only a text that differs from the box's runs the change handler and is stored back.
        m_folder->setText(settings.read(QStringLiteral("Text1"), desktopFolder()));
    });
    bool officeFound = true;
    // If this statement itself throws, officeFound keeps its true value and startUp reports
    // success.
    trap.run(118, [&] { officeFound = checkOfficeInstalled(); });
    return officeFound;
}

void MainWindow::applySkin()
{
    // The palette changes before the file is read, so a read that fails leaves the recolouring in
    // place; the throw is reported by startUp's statement 100.
    const QString skin = m_services.programFolder + QStringLiteral("/x/o.cjs");
    if (!QFileInfo(skin).isFile())
        return;
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    for (QWidget* w : std::initializer_list<QWidget*>{this, m_frame1, m_frame2}) {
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
    // The callback is optional. When it is missing or answers false, the box is shown and false is
    // returned.
    if (m_services.officeAvailable && m_services.officeAvailable())
        return true;
    const QString text =
        QStringLiteral(
            "Error 214878392\r\n\r\nOpenOffice is required to run this software. It is not installed on "
            "this computer.\r\rWoud you like to open this site now?\r\n\r\n(If you think this error is a "
            "mistake and you have OpenOffice installed, please email a screenshot of this error message and "
            "a screenshot of the OpenOffice 'About' window to ") +
        QString::fromLatin1(kSupportEmail) + QLatin1Char(')');
    // The download page opens only after a yes and only if an openLocation callback was supplied.
    if (m_services.dialogs->askYesNo(text, applicationTitle()) && m_services.openLocation)
        m_services.openLocation(QString::fromLatin1(kDownloadPage));
    return false;
}

// JobWindow

QString MainWindow::outputFolder()
{
    return m_folder->text();
}

void MainWindow::setProgressText(const QString& text)
{
    m_progress->setCaption(text);
}

void MainWindow::yield()
{
    QCoreApplication::processEvents();
}

UserDialogs& MainWindow::dialogs()
{
    return *m_services.dialogs;
}

int MainWindow::fileCount()
{
    return m_list->topLevelItemCount();
}

QString MainWindow::fileAt(int row)
{
    const auto* item = m_list->topLevelItem(row);
    // A negative row or one at or past the end throws instead of returning an empty name.
    if (!item)
        throw std::out_of_range("Invalid row");
    return item->text(0);
}

int MainWindow::modeIndex()
{
    return m_modes->currentIndex();
}

void MainWindow::setProgressValue(int value)
{
    m_progress->setValue(value);
}

void MainWindow::setBusy(bool busy)
{
    setPointer(busy ? BusyPointer : DefaultPointer);
}

// Pointer policy

void MainWindow::setPointer(Pointer pointer)
{
    // The state is stored before the cursor changes, so the list's busy check sees it at once.
    m_pointer = pointer;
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
    // While busy, hovering never replaces the wait cursor.
    if (m_pointer != BusyPointer)
        setPointer(DefaultPointer);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Both Enter and MouseMove are handled: buttons take the hand pointer and any other watched
    // widget the default one. The event always continues to QWidget's handler.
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
    // m_isSplitting is handed to the run. A close asked for while it is set is only recorded, then
    // carried out here once the run has returned.
    runSplitJob(*this, m_isSplitting, m_services.office);
    if (m_closeRequested)
        close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_isSplitting) {
        // Closing ends the program, but only once the piece being stored is complete: the run
        // stops after it and closes the window again.
        m_closeRequested = true;
        hide();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::clearList()
{
    ErrorTrap trap(*m_services.dialogs, QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton5_Click "));
    trap.run(100, [&] { m_list->clearRows(); });
}

void MainWindow::browseOutputFolder()
{
    ErrorTrap trap(*m_services.dialogs, QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton6_Click "));
    Settings& settings = *m_services.settings;
    QString last;
    // A cancelled or failed folder choice leaves the folder empty, which ends the handler before
    // anything is stored.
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
    ErrorTrap trap(*m_services.dialogs, QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton1_Click "));
    QStringList chosen;
    trap.run(100, [&] {
        chosen = m_services.dialogs->openFileNames(
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
            QStringLiteral("ODS Files (*.ods)"));
    });
    // Each file has its own trap statement, so one failing append does not stop the rest. A single
    // chosen file goes in as returned, while several go through normalizeBackslashes.
    for (const QString& path : chosen)
        trap.run(102, [&] { m_list->appendPath(chosen.size() == 1 ? path : normalizeBackslashes(path)); });
}

FolderScanHooks MainWindow::scanHooks()
{
    // Yields are throttled. The dialogs are passed so the scan can use them.
    return {throttledYield([] { QCoreApplication::processEvents(); }), m_services.dialogs};
}

void MainWindow::appendFilesInFolders(const QStringList& folders, const QString& pattern)
{
    addFilesInFolders(
        folders, pattern, [this](const QString& path) { m_list->appendPath(path); }, scanHooks());
}

void MainWindow::addFolder()
{
    ErrorTrap trap(*m_services.dialogs, QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton4_Click "));
    Settings& settings = *m_services.settings;
    QString extension;
    trap.run(100, [&] {
        extension = m_services.dialogs->inputText(
            QStringLiteral(
                "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
                "files, etc.)"),
            applicationTitle(), settings.read(QStringLiteral("Extension"), QStringLiteral("ods")));
    });
    // An empty answer is treated as cancel, and the extension is not stored.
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
    // The busy pointer is set at 110 and cleared at 116. Because a failure in between is trapped,
    // statement 116 still runs and the pointer is restored.
    trap.run(110, [&] { setBusy(true); });
    // The root folder already ends in a separator; a second one would survive as a leading "//".
    QStringList folders{withTrailingSeparator(folder)};
    trap.run(112, [&] { getSubDirectories2016(folders, true, scanHooks()); });
    // The pattern is built from the answer: "ods" gives "*.ods" and "*" gives "*.*".
    trap.run(114, [&] { appendFilesInFolders(folders, QStringLiteral("*.") + extension); });
    trap.run(116, [&] { setBusy(false); });
}

void MainWindow::addDroppedPaths(const QStringList& paths)
{
    // A dropped folder is searched with its subfolders for every "*.*" file; any other path goes
    // into the list as it is. No trap guards these steps.
    for (const QString& path : paths) {
        if (folderExists(path)) {
            QStringList folders{withTrailingSeparator(path)};
            getSubDirectories2016(folders, true, scanHooks());
            appendFilesInFolders(folders, QStringLiteral("*.*"));
        } else {
            m_list->appendPath(path);
        }
    }
}

void MainWindow::loadSamples()
{
    ErrorTrap trap(*m_services.dialogs, QStringLiteral("in Kerfmill2021/08/31.Form1.PushButton3_Click "));
    // loaded is false only when listing the samples throws, and then the question is skipped.
    // Paths that are missing or already listed are passed over.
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
                applicationTitle()) &&
            m_services.openLocation)
            m_services.openLocation(m_services.programFolder + QStringLiteral("/Samples/"));
    });
}

} // namespace slabwright
