#pragma once

#include <QString>
#include <QStringList>

namespace slabwright {

class Settings;

// The key "Snapshot" is scrambled with. It is a setting ("SnapshotKey") rather than a constant in
// the program; this is its value when the setting is absent.
inline constexpr char kDefaultSnapshotKey[] = "marigold";
QString snapshotKey(const Settings& settings);

// Scrambling of the stored sample list: each byte of the text's UTF-8 form is shifted by the
// key's bytes in turn, within 1..255, so every text round-trips.
QString scrambleText(const QString& text, const QString& key);
QString unscrambleText(const QString& text, const QString& key);

// Where the sample documents are: "Samples" beside the program (the build tree), or the
// installed data folder (share/slabwright/Samples beside the program's bin folder).
QString samplesFolder(const QString& programFolder);

// Records the samples in samplesFolder(), scrambled, as "Snapshot".
void buildSampleList(Settings& settings, const QString& programFolder);
// The recorded sample paths.
QStringList sampleList(const Settings& settings);

} // namespace slabwright
