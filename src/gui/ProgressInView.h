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
// windows are placed beside it, the window is kept above them, and it takes the keyboard back
// when a new office window takes it. While it lives, the office host places its windows through
// it; when it ends, the window is stacked as before.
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
    void keepAbove(bool above);
    void takeFocusBack();

    QWidget& m_window;
    QWidget& m_progressBar;
    OfficeHost* m_office;
    bool m_keptAbove = false;
    QElapsedTimer m_sinceOfficeWindow;
};

} // namespace slabwright
