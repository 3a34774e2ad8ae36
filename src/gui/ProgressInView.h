#pragma once

#include "office/Office.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>

class QWidget;

namespace slabwright {

// Where the office's windows go so that they leave the program's window free: the largest part
// of the screen beside the window's frame, shared by the source's window and the piece's window
// when it is large enough for both. On a screen the window nearly fills, they take the part above
// or below the progress bar instead, and the window is kept above them.
struct OfficeWindowAreas
{
    QRect source;
    QRect piece;
};
OfficeWindowAreas officeWindowAreas(const QRect& screen, const QRect& windowFrame, const QRect& progressBar);

// Keeps a window and its progress bar in view while a run opens office windows: the office's
// windows are placed beside it, and it takes the keyboard back when a new office window takes
// it, never from another program. It is never kept above other windows: the user may work in
// another program during a run. While it lives, the office host places its windows through it.
// The office may ask from a worker's thread; the answers come from the window's thread.
class ProgressInView : public QObject, public ProgressWindow
{
public:
    ProgressInView(QWidget& window, QWidget& progressBar, OfficeHost* office);
    ~ProgressInView() override;
    ProgressInView(const ProgressInView&) = delete;
    ProgressInView& operator=(const ProgressInView&) = delete;

    QRect officeWindowOpening(OfficeWindow kind) override;
    void officeWindowShown() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect placeOfficeWindow(OfficeWindow kind);
    void officeWindowAppeared();
    void takeFocusBack();

    QWidget& m_window;
    QWidget& m_progressBar;
    OfficeHost* m_office;
    // The window had the keyboard when the last office window was about to open.
    bool m_hadKeyboard = false;
    QElapsedTimer m_sinceOfficeWindow;
};

} // namespace slabwright
