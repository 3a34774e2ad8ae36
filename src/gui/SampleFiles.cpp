/*
 * Stores and recovers the list of sample documents as a single setting. Paths found in the samples
 * folder are joined with '|', byte-shifted by a key read from the settings, and written as Latin-1
 * text under "Snapshot". Reading reverses each step. Both directions read the key from
 * "SnapshotKey", so the list comes back only when both see the same key.
 */
#include "gui/SampleFiles.h"

#include "base/FolderScan.h"
#include "gui/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace slabwright {

namespace {
// The scrambled form keeps one character per byte (Latin-1), so it stores as text.
QByteArray shift(const QByteArray& bytes, const QByteArray& key, int direction)
{
    QByteArray result(bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int a = static_cast<unsigned char>(bytes[i]);
        const int k = static_cast<unsigned char>(key[i % key.size()]);
        // Sums are kept within 1..255 by wrapping over 255, not 256. With a byte of 200 and a key
        // byte of 100, 300 becomes 45; unshifting gives 45 - 100 = -55, which wraps back to 200.
        int s = a + direction * k;
        if (s > 255)
            s -= 255;
        if (s < 1)
            s += 255;
        result[i] = static_cast<char>(s);
    }
    return result;
}
} // namespace

QString scrambleText(const QString& text, const QString& key)
{
    // fromLatin1 maps each shifted byte to one character, so toLatin1 in unscrambleText gets the
    // same bytes back.
    return QString::fromLatin1(shift(text.toUtf8(), key.toUtf8(), +1));
}

QString unscrambleText(const QString& text, const QString& key)
{
    return QString::fromUtf8(shift(text.toLatin1(), key.toUtf8(), -1));
}

QString snapshotKey(const Settings& settings)
{
    // An empty key would leave nothing to shift by; fall back to the usual one.
    const QString key = settings.read(QStringLiteral("SnapshotKey"), QLatin1String(kDefaultSnapshotKey));
    return key.isEmpty() ? QLatin1String(kDefaultSnapshotKey) : key;
}

QString samplesFolder(const QString& programFolder)
{
    const QString beside = programFolder + QStringLiteral("/Samples");
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/slabwright/Samples"));
    // The folder beside the program wins unless it is missing and the installed one exists. When
    // neither exists, the path beside the program is still returned.
    return !QFileInfo(beside).isDir() && QFileInfo(installed).isDir() ? installed : beside;
}

void buildSampleList(Settings& settings, const QString& programFolder)
{
    const QString folder = samplesFolder(programFolder);
    QStringList paths;
    for (const QString& name : listFiles(folder, QStringLiteral("*.*")))
        paths << folder + QLatin1Char('/') + name;
    // Every file the scan lists is recorded by its full path, and the whole list replaces any
    // earlier one.
    settings.write(QStringLiteral("Snapshot"),
                   scrambleText(paths.join(QLatin1Char('|')), snapshotKey(settings)));
}

QStringList sampleList(const Settings& settings)
{
    const QString text =
        unscrambleText(settings.read(QStringLiteral("Snapshot"), QString()), snapshotKey(settings));
    // Empty text gives no paths, rather than the single empty path that split would give.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('|'));
}

} // namespace slabwright
