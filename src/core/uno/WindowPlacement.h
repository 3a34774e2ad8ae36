#pragma once

#include "office/Office.h"

#include <QRect>

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XInterface.hpp>

namespace slabwright {

// Places the windows a visible office opens where the program's window asks, and tells it
// when each is shown; without a program's window to ask, the office places its windows.
class WindowPlacement
{
public:
    explicit WindowPlacement(ProgressWindow* window) : m_window(window) {}

    // Tells the program's window that an office window is about to open and asks where it goes.
    QRect announce(ProgressWindow::OfficeWindow kind) const
    {
        return m_window ? m_window->officeWindowOpening(kind) : QRect();
    }

    // Moves a document's window to area, shows it and tells the program's window it is there.
    // Placement is for the user's eyes only: a window that cannot be moved is shown where the
    // office puts it, and the split goes on.
    void showPlaced(const css::uno::Reference<css::uno::XInterface>& component, const QRect& area) const;

private:
    ProgressWindow* m_window;
};

} // namespace slabwright
