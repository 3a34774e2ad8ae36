#pragma once

#include "gui/UserDialogs.h"

#include <QList>
#include <QVariant>

#include <deque>

namespace slabwright::testing {

// Dialogs whose answers are prepared in advance, each used once and then gone. What was shown
// is kept in shown(). A dialog that needs an answer when none is prepared stops the program: an
// unexpected question in a test is a fault.
class PreparedDialogs : public UserDialogs
{
public:
    enum class Kind
    {
        Message,
        YesNo,
        Input,
        OpenFiles,
        Folder
    };
    struct Shown
    {
        Kind kind;
        QString text;
        QString title;
        Icon icon = Icon::None;
        QString defaultText;
    };

    void setNextAnswer(const QVariant& answer) { m_answers.push_back(answer); }
    bool hasPreparedAnswer() const { return !m_answers.empty(); }
    void clearPreparedAnswers() { m_answers.clear(); }
    const QList<Shown>& shown() const { return m_shown; }
    void clearShown() { m_shown.clear(); }
    // Texts of the message boxes shown so far, in order.
    QStringList messages() const;

    void showMessage(const QString& text, const QString& title, Icon icon) override;
    bool askYesNo(const QString& text, const QString& title) override;
    QString inputText(const QString& prompt, const QString& title, const QString& defaultText) override;
    // A null answer (QVariant()) stands for Cancel.
    std::optional<QString> askForText(const QString& prompt, const QString& title,
                                      const QString& defaultText) override;
    QStringList openFileNames(const QString& title, const QString& filter) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;

private:
    QVariant answer(const Shown& shown);

    std::deque<QVariant> m_answers;
    QList<Shown> m_shown;
};

} // namespace slabwright::testing
