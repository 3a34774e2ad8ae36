#include "gui/QtDialogs.h"

#include "base/ErrorTrap.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>

namespace slabwright {

namespace {
// The window's message texts are written with "\r\n" and "\r" between their lines; a box takes
// "\n". Every text a box shows passes here, the core's reports (already in plain lines) too.
QString displayText(const QString& text)
{
    return plainLineBreaks(text);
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
// A box is as wide as its title needs: a short text such as "Done." would otherwise leave the
// window manager too little room to show the title.
void fitTitle(QMessageBox& box, const QString& title)
{
    QFont font = box.font();
    font.setBold(true);
    // Room for the title bar's icon and buttons beside the title.
    const int width = QFontMetrics(font).horizontalAdvance(title) + 160;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
}
} // namespace

void QtDialogs::showMessage(const QString& text, const QString& title, Icon icon)
{
    QMessageBox box(icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, title,
                    displayText(text), QMessageBox::Ok, m_parent);
    fitTitle(box, title);
    const OrdinaryPointer pointer;
    box.exec();
}

bool QtDialogs::askYesNo(const QString& text, const QString& title)
{
    // Questions carry no icon.
    QMessageBox box(QMessageBox::NoIcon, title, displayText(text), QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    fitTitle(box, title);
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
    const OrdinaryPointer pointer;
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
