#pragma once

#include <QString>

namespace slabwright {

// The user's remembered choices: text values under application "Quillmark", section
// "Slabwright", kept in an INI file in the user's configuration folder. Every value is written
// the moment it changes.
class Settings
{
public:
    // iniPath empty: the user's own file.
    explicit Settings(QString iniPath = {});

    QString read(const QString& key, const QString& defaultValue) const;
    void write(const QString& key, const QString& value);
    bool contains(const QString& key) const;
    QString filePath() const { return m_path; }

private:
    QString m_path;
};

// The user's desktop folder followed by one separator; the home folder when there is no desktop
// folder.
QString desktopFolder();

// The mode index a stored "Combo1" text stands for: numeric text rounded half to even, or an &H
// (hexadecimal) or &O (octal) number, within 16 bits and within -1..12. Throws std::runtime_error with a
// description otherwise.
int modeIndexFromSetting(const QString& text);

} // namespace slabwright
