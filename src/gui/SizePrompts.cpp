/*
 * Asks the user for counts and columns through UserDialogs, repeating each question until the
 * entry is accepted. The variants built on askForText let Cancel end the question with nothing.
 * The one built on inputText has no way out but an accepted entry.
 */
#include "gui/SizePrompts.h"

#include "base/ErrorTrap.h"
#include "base/TypedNumber.h"
#include "gui/UserDialogs.h"
#include "office/SheetAddressing.h"

namespace slabwright {

int askWholeCount(UserDialogs& dialogs, const QString& prompt, const QString& title,
                  const QString& defaultText)
{
    for (;;) {
        // The same prompt and default come back until wholeCount accepts what inputText returned.
        if (const auto count = wholeCount(dialogs.inputText(prompt, title, defaultText)))
            return *count;
    }
}

std::optional<qint64> askCountOrCancel(UserDialogs& dialogs, const QString& prompt, const QString& title,
                                       const QString& defaultText)
{
    for (;;) {
        const std::optional<QString> entry = dialogs.askForText(prompt, title, defaultText);
        // Only Cancel ends the loop empty. An entry that wholeCount rejects brings the same box
        // back with the same default.
        if (!entry)
            return std::nullopt;
        if (const auto count = wholeCount(*entry))
            return *count;
    }
}

namespace {
QString piecesQuestion(SizePrompt prompt, const QString& path)
{
    // The "\r\n" matches the window's message texts; QtDialogs turns it into a plain line break
    // when it shows the prompt.
    return path + QStringLiteral("\r\n") +
           (prompt == SizePrompt::RowsPerPiece ? QStringLiteral("Split at every x number of rows:")
                                               : QStringLiteral("Split at every x number of columns:"));
}
} // namespace

std::optional<qint64> askPiecesOrCancel(UserDialogs& dialogs, SizePrompt prompt, const QString& path)
{
    // The box opens with "3" filled in.
    return askCountOrCancel(dialogs, piecesQuestion(prompt, path), applicationTitle(), QStringLiteral("3"));
}

std::optional<int> askKeyColumn(UserDialogs& dialogs, const QString& path)
{
    const QString prompt = path + QStringLiteral("\r\nEnter the column (letter or number):");
    for (;;) {
        const std::optional<QString> entry =
            dialogs.askForText(prompt, applicationTitle(), QStringLiteral("A"));
        if (!entry)
            return std::nullopt;
        // columnIndexFromText decides what names a column, and any entry it refuses asks again
        // with "A" as the default.
        if (const auto column = columnIndexFromText(*entry))
            return column;
    }
}

} // namespace slabwright
