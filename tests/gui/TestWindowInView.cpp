#include "SpreadsheetFixture.h"
#include "TestOffice.h"
#include "VirtualDisplay.h"
#include "WindowHarness.h"
#include "gui/CaptionProgressBar.h"
#include "gui/FileListWidget.h"
#include "gui/MainWindow.h"
#include "gui/ProgressInView.h"
#include "uno/UnoOfficeHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace slabwright;
using namespace slabwright::testing;

namespace {

VirtualDisplay* g_display = nullptr;

// The office's windows on screen, decorations included, as the X server and the window manager
// have them; nothing when a tool failed (a window closed while it was being looked at).
std::optional<QList<QRect>> officeWindowsOnScreen()
{
    bool ok = false;
    const QString ids = runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--class"), QStringLiteral("libreoffice")},
                                &ok);
    // xdotool ends with status 1 when it finds nothing.
    if (!ok && !ids.isEmpty())
        return std::nullopt;
    QList<QRect> frames;
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &ok);
        if (!ok)
            return std::nullopt;
        const auto number = [&](const char* label) {
            const auto match =
                QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return match.hasMatch() ? match.captured(1).toInt() : 0;
        };
        if (!info.contains(QLatin1String("IsViewable")))
            continue;
        QRect frame(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                    number("Height"));
        // left, right, top, bottom
        const QString extents = runTool(QStringLiteral("xprop"),
                                        {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
        const auto match =
            QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
        if (match.hasMatch())
            frame.adjust(-match.captured(1).toInt(), -match.captured(3).toInt(), match.captured(2).toInt(),
                         match.captured(4).toInt());
        frames << frame;
    }
    return frames;
}

bool keptAbove(const QWidget& window)
{
    return runTool(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_STATE")})
        .contains(QLatin1String("_NET_WM_STATE_ABOVE"));
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

// The real window and a real office on an X display with a window manager, as on a desktop.
class TestWindowInView : public QObject
{
    Q_OBJECT

    WindowHarness h;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() { h.reset(); }

    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // The office's windows go beside the window where there is room, the source's and a piece's
    // side by side when both fit, and elsewhere never over the band of the progress bar.
    void officeWindowAreasLeaveTheWindowFree_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("bar");
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QRect>("piece");
        // The largest free part is left of the window, 4 pixels off its frame.
        QTest::newRow("room beside") << QRect(0, 0, 1280, 1024) << QRect(372, 292, 538, 461)
                                     << QRect(381, 717, 520, 27) << QRect(0, 0, 368, 512)
                                     << QRect(0, 512, 368, 512);
        QTest::newRow("room above") << QRect(0, 0, 1280, 1024) << QRect(372, 560, 538, 461)
                                    << QRect(381, 985, 520, 27) << QRect(0, 0, 640, 556)
                                    << QRect(640, 0, 640, 556);
        // No part beside the window is large enough: the part above the bar is taken.
        QTest::newRow("small screen")
            << QRect(0, 0, 800, 600) << QRect(132, 80, 538, 461) << QRect(141, 497, 520, 27)
            << QRect(0, 0, 400, 493) << QRect(400, 0, 400, 493);
        QTest::newRow("too small to share")
            << QRect(0, 0, 600, 480) << QRect(0, 0, 538, 461) << QRect(9, 425, 520, 27)
            << QRect(0, 0, 600, 421) << QRect(0, 0, 600, 421);
        QTest::newRow("bar at the top")
            << QRect(0, 0, 600, 480) << QRect(0, 0, 538, 461) << QRect(9, 10, 520, 27)
            << QRect(0, 41, 600, 439) << QRect(0, 41, 600, 439);
    }

    void officeWindowAreasLeaveTheWindowFree()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, frame);
        QFETCH(QRect, bar);
        QFETCH(QRect, source);
        QFETCH(QRect, piece);
        const OfficeWindowAreas areas = officeWindowAreas(screen, frame, bar);
        QCOMPARE(areas.source, source);
        QCOMPARE(areas.piece, piece);
    }

    // During a run the progress bar is never under an office window, the window is never kept
    // above other windows, and a program the user works in keeps the keyboard; hidden (the
    // default), the office shows no window at all.
    void progressStaysInView_data()
    {
        QTest::addColumn<bool>("showOffice");
        QTest::newRow("office shown") << true;
        QTest::newRow("hidden by default") << false;
    }

    void progressStaysInView()
    {
        QFETCH(bool, showOffice);
        if (!g_display->isRunning())
            QSKIP(qPrintable(
                QStringLiteral("No display with a window manager: %1").arg(g_display->unavailable())));
        for (const char* tool : {"xdotool", "xwininfo", "xprop", "xmessage"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        QVERIFY2(g_display->waitForWindowManager(), "The window manager did not take the display");
        constexpr int kRows = 24;
        const QString source = h.dir->filePath("rows.ods");
        QList<FixtureCell> cells;
        for (int row = 1; row <= kRows; ++row)
            cells << FixtureCell{QStringLiteral("A%1").arg(row), QStringLiteral("row %1").arg(row)};
        writeSpreadsheet(testOffice(), source, {{"Rows", cells}});

        // The run's offices as the program starts them: on the display only when shown. A fresh
        // profile: the office stores where its windows were and would open them there.
        const QString profiles = h.dir->filePath("profiles");
        h.runOffices = [profiles](const OfficeOptions& options) {
            OfficeInstance::Options office;
            office.headless = options.hiddenSource && options.hiddenPieces;
            office.profileRoot = profiles;
            return std::make_unique<UnoOfficeHost>(office, options);
        };
        if (!showOffice)
            QVERIFY(!h.settings->contains("ShowOffice"));
        else
            h.settings->write("ShowOffice", "true");
        auto window = h.startWindow();
        QVERIFY(window);
        QCOMPARE(window->showOfficeBox()->isChecked(), showOffice);
        QTemporaryDir out;
        window->text1()->setText(out.path() + "/");
        window->combo1()->setCurrentIndex(4); // every row
        window->listView1()->appendPath(source);
        window->move(window->screen()->availableGeometry().center() - window->rect().center());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Framed by the window manager.
        QTRY_VERIFY(window->frameGeometry() != window->geometry());

        // Another program, which the user works in during the whole run.
        QProcess other;
        other.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("other-program"),
                                                 QStringLiteral("typing here")});
        QVERIFY(other.waitForStarted());
        const QString otherId =
            runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                QStringLiteral("--name"), QStringLiteral("other-program")})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                .value(0);
        QVERIFY(!otherId.isEmpty());
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherId});
        const auto activeWindow = [] {
            return runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
        };
        QTRY_COMPARE(activeWindow(), otherId);

        struct Moment
        {
            QString caption;
            QRect progressBar;
            QList<QRect> officeWindows;
            bool above = false;
            QString active;
        };
        QList<Moment> moments;
        QTimer sampler;
        sampler.setInterval(250);
        connect(&sampler, &QTimer::timeout, [&] {
            if (!window->isSplitting())
                return;
            const auto officeWindows = officeWindowsOnScreen();
            if (!officeWindows)
                return;
            const CaptionProgressBar* bar = window->progressBar1();
            moments << Moment{bar->text(), QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()), *officeWindows,
                              keptAbove(*window), activeWindow()};
        });
        sampler.start();
        QTest::mouseClick(window->pushButton(2), Qt::LeftButton);
        sampler.stop();
        other.kill();
        other.waitForFinished();

        QCOMPARE(h.dialogs->messages(), QStringList{"Done."});
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), kRows);
        const QList<SheetContent> last = readSpreadsheet(testOffice(), out.filePath("rows-0024.ods"));
        QCOMPARE(last.size(), 1);
        QCOMPARE(last.first().texts, (QList<QStringList>{{"row 24"}}));

        QStringList captions;
        int withOfficeWindows = 0;
        for (const Moment& moment : moments) {
            if (!captions.contains(moment.caption))
                captions << moment.caption;
            if (!moment.officeWindows.isEmpty())
                ++withOfficeWindows;
            for (const QRect& officeWindow : moment.officeWindows)
                QVERIFY2(!officeWindow.intersects(moment.progressBar),
                         qPrintable(
                             QStringLiteral("An office window at %1 covers the progress bar at %2 (%3)")
                                 .arg(describe(officeWindow), describe(moment.progressBar), moment.caption)));
            QVERIFY2(!moment.above, "The window was kept above the other windows");
            // The keyboard stays with the program the user works in (an office window may hold
            // it for a moment as it opens; the window never takes it).
            QVERIFY2(moment.active != QString::number(window->winId()),
                     "The window took the keyboard from another program");
        }
        QVERIFY2(moments.size() >= 2, qPrintable(QStringLiteral("%1 moments").arg(moments.size())));
        QVERIFY2(captions.size() >= 2, qPrintable(captions.join(", ")));
        if (showOffice)
            QVERIFY2(withOfficeWindows >= 2, qPrintable(QStringLiteral("%1 moments").arg(withOfficeWindows)));
        else
            QCOMPARE(withOfficeWindows, 0);
    }
};

int main(int argc, char* argv[])
{
    int status = 0;
    VirtualDisplay display;
    g_display = &display;
    if (display.isRunning()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", display.name().toLocal8Bit());
    }
    {
        QApplication app(argc, argv);
        TestWindowInView test;
        status = QTest::qExec(&test, argc, argv);
    }
    // The office is gone with the window; the display goes after the application that used it.
    if (!display.stop()) {
        qWarning("The display's processes did not end");
        status = status ? status : 1;
    }
    return status;
}

#include "TestWindowInView.moc"
