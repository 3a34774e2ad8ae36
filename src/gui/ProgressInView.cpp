#include "gui/ProgressInView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <xcb/xcb.h>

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

// Whether the window that has the keyboard is one of the office's: nothing when that cannot be
// told (no X display).
std::optional<bool> keyboardWithOffice()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    };
    const auto property = [&](xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        QByteArray value;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, 256), nullptr);
        if (reply) {
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
            free(reply);
        }
        return value;
    };
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t activeAtom = atom("_NET_ACTIVE_WINDOW");
    if (!screen || activeAtom == XCB_ATOM_NONE)
        return std::nullopt;
    const QByteArray active = property(screen->root, activeAtom, XCB_ATOM_WINDOW);
    if (active.size() < int(sizeof(xcb_window_t)))
        return std::nullopt;
    xcb_window_t window = 0;
    memcpy(&window, active.constData(), sizeof window);
    if (window == 0)
        return false;
    // WM_CLASS holds the instance and the class name; the office names itself after its program.
    const QByteArray windowClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).toLower();
    return windowClass.contains("libreoffice") || windowClass.contains("soffice");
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
}

QRect ProgressInView::officeWindowOpening(OfficeWindow kind)
{
    if (QThread::currentThread() == thread())
        return placeOfficeWindow(kind);
    QRect place;
    QMetaObject::invokeMethod(
        this, [&] { place = placeOfficeWindow(kind); }, Qt::BlockingQueuedConnection);
    return place;
}

void ProgressInView::officeWindowShown()
{
    if (QThread::currentThread() == thread())
        officeWindowAppeared();
    else
        QMetaObject::invokeMethod(
            this, [this] { officeWindowAppeared(); }, Qt::BlockingQueuedConnection);
}

QRect ProgressInView::placeOfficeWindow(OfficeWindow kind)
{
    if (!m_window.isVisible())
        return {};
    // The keyboard counts as the window's while an office window holds what it took from it.
    m_hadKeyboard = m_window.isActiveWindow() || (m_hadKeyboard && keyboardWithOffice().value_or(false));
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

void ProgressInView::officeWindowAppeared()
{
    if (!m_window.isVisible())
        return;
    m_sinceOfficeWindow.start();
    // Only what the office took from the window is taken back: a user who works in another
    // program is left there.
    if (m_hadKeyboard && keyboardWithOffice().value_or(true))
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
            if (QGuiApplication::focusWindow())
                return;
            // Where the display cannot say who has the keyboard, a window that had it before
            // the office window opened takes it back.
            if (m_hadKeyboard && keyboardWithOffice().value_or(true))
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

} // namespace slabwright
