#include "gui/QtDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace slabwright {

namespace {
QString displayText(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

void QtDialogs::showMessage(const QString& text, const QString& title, Icon icon)
{
    QMessageBox box(icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, title,
                    displayText(text), QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtDialogs::askYesNo(const QString& text, const QString& title)
{
    // Questions carry no icon.
    QMessageBox box(QMessageBox::NoIcon, title, displayText(text), QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::inputText(const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_parent, title, displayText(prompt), QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}

QStringList QtDialogs::openFileNames(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(m_parent, title, QString(), filter);
}

QString QtDialogs::browseForFolder(const QString& prompt, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(m_parent, displayText(prompt), startFolder);
}

} // namespace slabwright
