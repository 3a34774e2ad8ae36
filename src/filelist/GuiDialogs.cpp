/*
 * Shows messages and questions in Qt dialogs when interactive, and otherwise leaves answering to
 * the prepared answers of the base class.
 */
#include "filelist/GuiDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace slabwright {

namespace {
QString displayText(QString text)
{
    // Both CRLF and lone CR line ends become LF.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

void GuiDialogs::present(const Shown& shown)
{
    if (!m_interactive)
        return;
    QMessageBox box(shown.icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, shown.title,
                    displayText(shown.text), QMessageBox::Ok, m_parent);
    box.exec();
}

QVariant GuiDialogs::unanswered(const Shown& shown)
{
    if (!m_interactive)
        return PreparedDialogs::unanswered(shown);
    switch (shown.kind) {
    case Kind::YesNo: {
        // Questions carry no icon.
        QMessageBox box(QMessageBox::NoIcon, shown.title, displayText(shown.text),
                        QMessageBox::Yes | QMessageBox::No, m_parent);
        return box.exec() == QMessageBox::Yes;
    }
    case Kind::Input: {
        bool ok = false;
        const QString text = QInputDialog::getText(m_parent, shown.title, displayText(shown.text),
                                                   QLineEdit::Normal, shown.defaultText, &ok);
        // A cancelled input gives an empty string rather than the typed text.
        return ok ? text : QString();
    }
    case Kind::OpenFiles:
        // defaultText serves as the file-type filter here; the dialog starts in its own default
        // folder.
        return QFileDialog::getOpenFileNames(m_parent, shown.title, QString(), shown.defaultText);
    case Kind::Folder:
        // Here the text is the dialog's caption and defaultText the folder it opens in.
        return QFileDialog::getExistingDirectory(m_parent, displayText(shown.text), shown.defaultText);
    case Kind::Message:
        break;
    }
    // Messages give an empty QVariant.
    return {};
}

} // namespace slabwright
