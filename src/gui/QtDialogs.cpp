#include "gui/QtDialogs.h"

#include <QApplication>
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

// A box that asks something during a run shows the ordinary pointer over itself, not the
// hourglass that covers the window.
class OrdinaryPointer
{
public:
    OrdinaryPointer() : m_active(QApplication::overrideCursor() != nullptr)
    {
        if (m_active)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~OrdinaryPointer()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
    }
    OrdinaryPointer(const OrdinaryPointer&) = delete;
    OrdinaryPointer& operator=(const OrdinaryPointer&) = delete;

private:
    bool m_active;
};
} // namespace

void QtDialogs::showMessage(const QString& text, const QString& title, Icon icon)
{
    QMessageBox box(icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, title,
                    displayText(text), QMessageBox::Ok, m_parent);
    const OrdinaryPointer pointer;
    box.exec();
}

bool QtDialogs::askYesNo(const QString& text, const QString& title)
{
    // Questions carry no icon.
    QMessageBox box(QMessageBox::NoIcon, title, displayText(text), QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    const OrdinaryPointer pointer;
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::inputText(const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const OrdinaryPointer pointer;
    const QString text =
        QInputDialog::getText(m_parent, title, displayText(prompt), QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}

std::optional<QString> QtDialogs::askForText(const QString& prompt, const QString& title,
                                             const QString& defaultText)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_parent, title, displayText(prompt), QLineEdit::Normal, defaultText, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

QStringList QtDialogs::openFileNames(const QString& title, const QString& filter)
{
    const OrdinaryPointer pointer;
    return QFileDialog::getOpenFileNames(m_parent, title, QString(), filter);
}

QString QtDialogs::browseForFolder(const QString& prompt, const QString& startFolder)
{
    const OrdinaryPointer pointer;
    return QFileDialog::getExistingDirectory(m_parent, displayText(prompt), startFolder);
}

} // namespace slabwright
