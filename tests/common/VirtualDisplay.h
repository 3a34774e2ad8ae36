#pragma once

#include <QSize>
#include <QString>

#include <sys/types.h>

namespace slabwright::testing {

// An X display of the test program's own: Xvfb with a window manager on it, so that windows are
// framed, stacked and focused as on a desktop. Both are ended by their process ids. It is started
// before the QApplication, which then connects to it.
class VirtualDisplay
{
public:
    // Starts nothing when Xvfb or the window manager is not installed; unavailable() says which.
    explicit VirtualDisplay(QString windowManager = QStringLiteral("openbox"), QSize size = {1280, 1024});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isRunning() const { return m_server > 0; }
    // ":N"
    QString name() const { return m_name; }
    // Why there is no display: a program not installed; empty when it runs.
    QString unavailable() const { return m_unavailable; }

    // Waits until the window manager has taken the screen (it announces itself on the root
    // window); needs the QApplication. False when it has not within the time.
    bool waitForWindowManager(int milliseconds = 20000);

    // Ends the window manager and the server, and reports whether both are gone.
    bool stop();

private:
    pid_t m_server = 0;
    pid_t m_manager = 0;
    QString m_name;
    QString m_unavailable;
};

// Runs a small X tool to its end and gives its standard output; empty when it failed.
QString runTool(const QString& program, const QStringList& arguments, bool* ok = nullptr);

} // namespace slabwright::testing
