#include "gui/ProgressInView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace slabwright {

namespace {

// Below this an office window shows too little of a sheet to follow the selection.
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 200;
// Kept free between the office's windows and the program's, so that a window manager that
// places decorations a little differently still leaves the frame clear.
constexpr int kGap = 4;
// How long after an office window appeared a loss of the keyboard is put down to it.
constexpr std::chrono::milliseconds kFocusGrace(1500);

bool roomy(const QRect& area)
{
    return area.width() >= kMinimumWidth && area.height() >= kMinimumHeight;
}

qint64 surface(const QRect& area)
{
    return area.isEmpty() ? 0 : qint64(area.width()) * area.height();
}

QRect largest(std::initializer_list<QRect> areas)
{
    QRect best;
    for (const QRect& area : areas)
        if (surface(area) > surface(best))
            best = area;
    return best;
}

// The screen's pixels from logical ones: the office knows nothing of the program's scaling.
QRect toDevicePixels(const QRect& area, qreal ratio)
{
    return QRect(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio),
                 qRound(area.height() * ratio));
}

} // namespace

OfficeWindowAreas officeWindowAreas(const QRect& screen, const QRect& windowFrame, const QRect& progressBar)
{
    const QRect clear = windowFrame.adjusted(-kGap, -kGap, kGap, kGap);
    const QRect left(QPoint(screen.left(), screen.top()), QPoint(clear.left() - 1, screen.bottom()));
    const QRect right(QPoint(clear.right() + 1, screen.top()), QPoint(screen.right(), screen.bottom()));
    const QRect above(QPoint(screen.left(), screen.top()), QPoint(screen.right(), clear.top() - 1));
    const QRect below(QPoint(screen.left(), clear.bottom() + 1), QPoint(screen.right(), screen.bottom()));
    QRect area;
    for (const QRect& side : {left, right, above, below}) {
        const QRect free = side.intersected(screen);
        if (roomy(free) && surface(free) > surface(area))
            area = free;
    }
    if (area.isEmpty()) {
        // No room beside the window: the office's windows share the screen with it, but never the
        // band that holds the progress bar.
        const QRect overBar(QPoint(screen.left(), screen.top()),
                            QPoint(screen.right(), progressBar.top() - kGap - 1));
        const QRect underBar(QPoint(screen.left(), progressBar.bottom() + kGap + 1),
                             QPoint(screen.right(), screen.bottom()));
        area = largest({overBar.intersected(screen), underBar.intersected(screen)});
    }
    if (area.isEmpty())
        return {};

    // The source's window shows each piece's range selected; a piece's window beside it keeps
    // that selection in sight.
    const bool tall = area.height() >= area.width();
    QRect first = area;
    QRect second = area;
    if (tall) {
        first.setHeight(area.height() / 2);
        second.setTop(first.bottom() + 1);
    } else {
        first.setWidth(area.width() / 2);
        second.setLeft(first.right() + 1);
    }
    if (!roomy(first) || !roomy(second))
        return {area, area};
    return {first, second};
}

ProgressInView::ProgressInView(QWidget& window, QWidget& progressBar, OfficeHost* office)
    : m_window(window), m_progressBar(progressBar), m_office(office)
{
    if (m_office)
        m_office->placeWindowsFor(this);
    m_window.installEventFilter(this);
}

ProgressInView::~ProgressInView()
{
    m_window.removeEventFilter(this);
    if (m_office)
        m_office->placeWindowsFor(nullptr);
    if (m_keptAbove)
        keepAbove(false);
}

QRect ProgressInView::officeWindowOpening(OfficeWindow kind)
{
    if (!m_window.isVisible())
        return {};
    // Above the office's windows from the first one's first moment.
    if (!m_keptAbove) {
        keepAbove(true);
        m_keptAbove = true;
    }
    // Where a program cannot learn where its window is on screen, there is nothing to place the
    // office's windows by.
    QScreen* screen = m_window.screen();
    if (!screen || QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return {};
    const QRect bar(m_progressBar.mapToGlobal(QPoint(0, 0)), m_progressBar.size());
    const QRect frame = m_window.frameGeometry();
    const OfficeWindowAreas areas = officeWindowAreas(screen->availableGeometry(), frame, bar);
    const QRect area = kind == OfficeWindow::Source ? areas.source : areas.piece;
    if (area.isEmpty())
        return {};
    // The office places a window's contents; the window manager puts decorations around them,
    // most likely the same as around this window.
    const QRect inner = m_window.geometry();
    const QRect contents = area.adjusted(inner.left() - frame.left(), inner.top() - frame.top(),
                                         inner.right() - frame.right(), inner.bottom() - frame.bottom());
    return toDevicePixels(contents, screen->devicePixelRatio());
}

void ProgressInView::officeWindowShown()
{
    if (!m_window.isVisible())
        return;
    m_sinceOfficeWindow.start();
    m_window.raise();
    takeFocusBack();
}

bool ProgressInView::eventFilter(QObject* watched, QEvent* event)
{
    // A window manager may hand the keyboard to a new office window only after the request to
    // give it back, and the office may grab it a moment later on its own. Only focus lost right
    // after an office window appeared is taken back: a window the user turns to later keeps it.
    if (watched == &m_window && event->type() == QEvent::WindowDeactivate && m_sinceOfficeWindow.isValid() &&
        m_sinceOfficeWindow.elapsed() < kFocusGrace.count()) {
        // Decided once the deactivation is through: focus that went to one of the program's own
        // windows, a message box for example, stays there.
        QTimer::singleShot(0, this, [this] {
            if (!QGuiApplication::focusWindow())
                takeFocusBack();
        });
    }
    return QObject::eventFilter(watched, event);
}

void ProgressInView::takeFocusBack()
{
    // A window the user has minimized stays so.
    if (m_window.isVisible() && !m_window.isMinimized())
        m_window.activateWindow();
}

void ProgressInView::keepAbove(bool above)
{
    // Through the native window, which asks the window manager at once; the widget's own flag
    // would hide the window and show it again.
    if (QWindow* handle = m_window.windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, above);
}

} // namespace slabwright
