/*
 * Declares the Qt implementation of UserDialogs. Every box it opens is parented to the widget last
 * given to setParentWidget, and until that call its boxes open with no parent window.
 */
#pragma once

#include "gui/UserDialogs.h"

class QWidget;

namespace slabwright {

// The program's dialogs: Qt's message, input, file and folder dialogs over the main window.
class QtDialogs : public UserDialogs
{
public:
    // main hands the main window here only after constructing it, so any box shown before that
    // call has no parent.
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    void showMessage(const QString& text, const QString& title, Icon icon) override;
    bool askYesNo(const QString& text, const QString& title) override;
    QString inputText(const QString& prompt, const QString& title, const QString& defaultText) override;
    std::optional<QString> askForText(const QString& prompt, const QString& title,
                                      const QString& defaultText) override;
    QStringList openFileNames(const QString& title, const QString& filter) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;

private:
    QWidget* m_parent = nullptr;
};

} // namespace slabwright
