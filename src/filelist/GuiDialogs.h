#pragma once

#include "filelist/UserDialogs.h"

class QWidget;

namespace slabwright {

// The program's dialogs. Answers prepared in advance are used first (once each); otherwise,
// when interactive, the real Qt dialog is shown. A non-interactive instance never blocks on a
// message box, so tests can drive the real window.
class GuiDialogs : public PreparedDialogs
{
public:
    explicit GuiDialogs(bool interactive) : m_interactive(interactive) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }

protected:
    void present(const Shown& shown) override;
    QVariant unanswered(const Shown& shown) override;

private:
    bool m_interactive;
    QWidget* m_parent = nullptr;
};

} // namespace slabwright
