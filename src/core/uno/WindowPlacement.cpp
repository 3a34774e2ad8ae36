/*
 * Shows a newly opened office document's window at the area the program's window gave for it, then
 * reports it shown.
 */
#include "uno/WindowPlacement.h"

#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>

using namespace css;

namespace slabwright {

void WindowPlacement::showPlaced(const uno::Reference<uno::XInterface>& component, const QRect& area) const
{
    ProgressWindow* const watcher = m_window;
    if (!watcher)
        return;
    // Each step from model to controller, frame and container window may be missing; if any is,
    // the window is neither moved nor shown and nothing is reported.
    const uno::Reference<frame::XModel> model(component, uno::UNO_QUERY);
    const auto controller = model.is() ? model->getCurrentController() : nullptr;
    const auto frame = controller.is() ? controller->getFrame() : nullptr;
    const auto window = frame.is() ? frame->getContainerWindow() : nullptr;
    if (!window.is())
        return;
    try {
        // An empty area leaves the position to the office but the window is still shown.
        if (!area.isEmpty()) {
            // A maximized window ignores a new size; the office opens its windows maximized
            // when its profile has no window size stored.
            if (const uno::Reference<awt::XTopWindow2> top(window, uno::UNO_QUERY); top.is())
                top->setIsMaximized(false);
            window->setPosSize(area.x(), area.y(), area.width(), area.height(), awt::PosSize::POSSIZE);
        }
    } catch (const lang::DisposedException&) {
        // A disposed window cannot be shown either, so that failure reaches the caller; any other
        // runtime error only skips the placement.
        throw;
    } catch (const uno::RuntimeException&) {
    }
    window->setVisible(true);
    watcher->officeWindowShown();
}

} // namespace slabwright
