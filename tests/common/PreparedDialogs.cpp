/*
 * Implements scripted dialogs. Every dialog is appended to the shown list first. The ones that ask
 * a question then take the oldest prepared answer from the queue and convert it to the type they
 * return.
 */
#include "PreparedDialogs.h"

#include <cstdio>
#include <cstdlib>

namespace slabwright::testing {

QStringList PreparedDialogs::messages() const
{
    QStringList texts;
    for (const Shown& s : m_shown)
        if (s.kind == Kind::Message)
            texts << s.text;
    return texts;
}

QVariant PreparedDialogs::answer(const Shown& shown)
{
    m_shown << shown;
    // Aborts instead of returning a default, so a test cannot pass on an answer nobody prepared.
    if (m_answers.empty()) {
        std::fprintf(stderr, "Unexpected dialog with no prepared answer: %s\n", qPrintable(shown.text));
        std::abort();
    }
    QVariant next = m_answers.front();
    m_answers.pop_front();
    return next;
}

void PreparedDialogs::showMessage(const QString& text, const QString& title, Icon icon)
{
    m_shown << Shown{Kind::Message, text, title, icon, {}};
}

bool PreparedDialogs::askYesNo(const QString& text, const QString& title)
{
    return answer({Kind::YesNo, text, title, Icon::None, {}}).toBool();
}

QString PreparedDialogs::inputText(const QString& prompt, const QString& title, const QString& defaultText)
{
    return answer({Kind::Input, prompt, title, Icon::None, defaultText}).toString();
}

std::optional<QString> PreparedDialogs::askForText(const QString& prompt, const QString& title,
                                                   const QString& defaultText)
{
    const QVariant given = answer({Kind::Input, prompt, title, Icon::None, defaultText});
    // Only a null QVariant means Cancel; any other answer is converted with toString().
    return given.isNull() ? std::nullopt : std::optional<QString>(given.toString());
}

QStringList PreparedDialogs::openFileNames(const QString& title, const QString& filter)
{
    // The title fills both text and title, and the filter is kept in defaultText so a test can
    // check it.
    return answer({Kind::OpenFiles, title, title, Icon::None, filter}).toStringList();
}

QString PreparedDialogs::browseForFolder(const QString& prompt, const QString& startFolder)
{
    // The prompt goes into text, the title stays empty, and the start folder is kept in
    // defaultText.
    return answer({Kind::Folder, prompt, {}, Icon::None, startFolder}).toString();
}

} // namespace slabwright::testing
