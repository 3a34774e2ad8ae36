#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>

namespace slabwright {

// Everything that asks or tells the user goes through here, so that the window, the command
// line and the tests can each answer in their own way.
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
    // The open-file dialog with several files allowed; empty when cancelled.
    virtual QStringList openFileNames(const QString& title, const QString& filter) = 0;
    // The folder dialog starting at startFolder; empty when cancelled.
    virtual QString browseForFolder(const QString& prompt, const QString& startFolder) = 0;
};

// Dialogs whose answers are prepared in advance, each used once and then gone. What was shown
// is kept in shown(). A dialog that needs an answer when none is prepared goes to unanswered(),
// which by default stops the program: an unexpected question in a test is a fault.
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
    QStringList openFileNames(const QString& title, const QString& filter) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;

protected:
    virtual void present(const Shown& shown) {}
    virtual QVariant unanswered(const Shown& shown);

private:
    QVariant answer(const Shown& shown);

    std::deque<QVariant> m_answers;
    QList<Shown> m_shown;
};

} // namespace slabwright
