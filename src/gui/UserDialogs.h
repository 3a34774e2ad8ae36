#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace slabwright {

// Everything that asks or tells the user goes through here, so that tests can answer in
// advance what the window asks.
class UserDialogs
{
public:
    enum class Icon
    {
        None,
        Exclamation
    };

    virtual ~UserDialogs() = default;

    // A message box with an OK button.
    virtual void showMessage(const QString& text, const QString& title, Icon icon) = 0;
    // A question with Yes and No buttons; true for Yes.
    virtual bool askYesNo(const QString& text, const QString& title) = 0;
    // An input box; Cancel gives empty text.
    virtual QString inputText(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    // An input box whose Cancel is told apart from an empty entry: nothing for Cancel.
    virtual std::optional<QString> askForText(const QString& prompt, const QString& title,
                                              const QString& defaultText) = 0;
    // The open-file dialog with several files allowed; empty when cancelled.
    virtual QStringList openFileNames(const QString& title, const QString& filter) = 0;
    // The folder dialog starting at startFolder; empty when cancelled.
    virtual QString browseForFolder(const QString& prompt, const QString& startFolder) = 0;
};

} // namespace slabwright
