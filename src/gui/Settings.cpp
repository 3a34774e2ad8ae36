/*
 * Reads and writes the user's choices in an INI file, opening it afresh on each call so that every
 * read sees the last write. It also supplies a default output folder ending in a separator. It
 * turns a stored mode text into a checked mode index, throwing a short description when the text
 * does not fit.
 */
#include "gui/Settings.h"

#include "base/TypedNumber.h"
#include "splitting/SplitModes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <stdexcept>

namespace slabwright {

namespace {
// Every key is stored under this section, as "Slabwright/<key>".
const QString kSection = QStringLiteral("Slabwright");
}

Settings::Settings(QString iniPath) : m_path(std::move(iniPath))
{
    // An empty path selects Quillmark.ini in the user's generic configuration folder.
    if (m_path.isEmpty())
        m_path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/Quillmark.ini");
}

QString Settings::read(const QString& key, const QString& defaultValue) const
{
    QSettings store(m_path, QSettings::IniFormat);
    return store.value(kSection + QLatin1Char('/') + key, defaultValue).toString();
}

void Settings::write(const QString& key, const QString& value)
{
    QSettings store(m_path, QSettings::IniFormat);
    store.setValue(kSection + QLatin1Char('/') + key, value);
    // sync writes the file now and sets the status, so a file that cannot be written is reported
    // here by the exception.
    store.sync();
    if (store.status() != QSettings::NoError)
        throw std::runtime_error("The setting " + key.toStdString() + " could not be stored in " +
                                 m_path.toStdString());
}

bool Settings::contains(const QString& key) const
{
    QSettings store(m_path, QSettings::IniFormat);
    return store.contains(kSection + QLatin1Char('/') + key);
}

QString desktopFolder()
{
    // A bare system may name a desktop folder that does not exist; the first run would then fail
    // on a missing output folder. The home folder serves instead.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return (QFileInfo(desktop).isDir() ? desktop : QDir::homePath()) + QLatin1Char('/');
}

int modeIndexFromSetting(const QString& text)
{
    static const QRegularExpression numeric(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    // Hexadecimal (&H) and octal (&O) forms, whole numbers of 16 bits, or 32 when longer.
    static const QRegularExpression radix(QStringLiteral(R"(^\s*&([hH][0-9a-fA-F]+|[oO][0-7]+)\s*$)"));
    double value = 0;
    // Decimal text may carry a sign, a fraction, an exponent and surrounding blanks. Any other
    // text must be an &H or &O form, or it is a Type mismatch.
    if (numeric.match(text).hasMatch())
        value = roundHalfEven(text.trimmed().toDouble());
    else if (radix.match(text).hasMatch())
        value = leadingNumber(text);
    else
        throw std::runtime_error("Type mismatch");
    // The 16-bit test comes first: "40000" throws Overflow. "-2" passes that test and then throws
    // Invalid property value, while -1 is allowed.
    if (value < -32768 || value > 32767)
        throw std::runtime_error("Overflow");
    if (value < -1 || value >= splitModeCount())
        throw std::runtime_error("Invalid property value");
    return static_cast<int>(value);
}

} // namespace slabwright
