/*
 * Builds every control of the window at fixed positions: the file list, the progress bar, six
 * numbered push buttons, two group boxes holding the mode combo and the output folder line with
 * its browse button, and the piece options band. Positions are given in twips and turned into
 * pixels by twips(). Every button, both frames and the piece options get mouse tracking and the
 * window's event filter, so the window's pointer handling sees movement over them. Clicks go to
 * the window's slots, and the mode index and folder text are written to the settings as they
 * change.
 */
#include "gui/MainWindow.h"

// The window's controls, laid out as the window has always had them.

#include "base/ErrorTrap.h"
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
// Layout measures are in twips; 15 twips are one pixel.
QRect twips(int left, int top, int width, int height)
{
    // Integer division drops any remainder, so 800 twips give 53 pixels, not 53.33; 7800 give
    // exactly 520.
    return {left / 15, top / 15, width / 15, height / 15};
}

const QString kListTooltip =
    QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                   "to right and out of window to reveal full names.");
} // namespace

void MainWindow::buildLayout()
{
    // The piece options take a band below the window's first layout.
    setFixedSize(536, 530);
    // One white palette serves the window, both frames and the piece options, so they all share
    // one background.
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
    // The list asks at the time of each check, reading m_pointer then, so it follows later setBusy
    // calls without being told.
    m_list->setBusyCheck([this] { return m_pointer == BusyPointer; });
    connect(m_list, &FileListWidget::pointerOverList, this, &MainWindow::pointerOverBackground);

    m_progress = new CaptionProgressBar(this);
    m_progress->setGeometry(twips(120, 6075, 7800, 405));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setCaption(QStringLiteral("Progress Bar"));

    // Stores each button under its number in m_buttons; only 1 to 6 are used, so slot 0 stays
    // null. The object name follows the same number, as in PushButton3.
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
    // Creation order does not decide keyboard order here; the setTabOrder chain below fixes it.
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
    // A child of m_frame2, so its position is inside the frame: 6960 and 300 twips put it at 464,
    // 20 within the group box.
    button(6, "...", twips(6960, 300, 600, 345), m_frame2);
    // The frames are child widgets, so each needs the white palette and background fill of its
    // own.
    for (QGroupBox* frame : {m_frame1, m_frame2}) {
        frame->setAutoFillBackground(true);
        frame->setPalette(white);
        frame->setMouseTracking(true);
        frame->installEventFilter(this);
    }
    // Without tracking, mouseMoveEvent would only see moves while a button is held.
    setMouseTracking(true);

    QWidget::setTabOrder(m_list, m_progress);
    QWidget::setTabOrder(m_progress, m_buttons[1]);
    QWidget::setTabOrder(m_buttons[1], m_buttons[4]);
    QWidget::setTabOrder(m_buttons[4], m_buttons[5]);
    QWidget::setTabOrder(m_buttons[5], m_buttons[2]);
    QWidget::setTabOrder(m_buttons[2], m_modes);
    QWidget::setTabOrder(m_modes, m_buttons[3]);
    QWidget::setTabOrder(m_buttons[3], m_folder);
    QWidget::setTabOrder(m_folder, m_buttons[6]);
    // Dereferences m_services.settings, which must be set before buildLayout runs. This band is
    // placed in pixels, not twips: from y 440 to 524, below the progress bar that ends at 432 and
    // inside the fixed height of 530.
    m_options = new PieceOptions(*m_services.settings, this);
    m_options->setGeometry(8, 440, 520, 84);
    m_options->setFont(text);
    m_options->setAutoFillBackground(true);
    m_options->setPalette(white);
    m_options->setMouseTracking(true);
    m_options->installEventFilter(this);
    QWidget::setTabOrder(m_buttons[6], m_options->first());

    connect(m_buttons[1], &QPushButton::clicked, this, &MainWindow::addFiles);
    connect(m_buttons[2], &QPushButton::clicked, this, &MainWindow::startSplitting);
    connect(m_buttons[3], &QPushButton::clicked, this, &MainWindow::loadSamples);
    connect(m_buttons[4], &QPushButton::clicked, this, &MainWindow::addFolder);
    connect(m_list, &FileListWidget::pathsDropped, this, &MainWindow::addPaths);
    connect(m_buttons[5], &QPushButton::clicked, this, &MainWindow::clearList);
    connect(m_buttons[6], &QPushButton::clicked, this, &MainWindow::browseOutputFolder);
    // The mode index is stored as a decimal string, so a choice of the third mode writes "2".
    connect(m_modes, &QComboBox::currentIndexChanged, this, [this](int index) {
        try {
            m_services.settings->write(QStringLiteral("Combo1"), QString::number(index));
        } catch (const std::exception&) {
            // A store that cannot be written loses the choice; the window stays usable.
        }
    });
    // Written on every edit, so each keystroke in the folder line stores the whole text.
    connect(m_folder, &QLineEdit::textChanged, this, [this](const QString& text) {
        try {
            m_services.settings->write(QStringLiteral("Text1"), text);
        } catch (const std::exception&) {
        }
    });
}

} // namespace slabwright
