#include "uno/AtomicStore.h"

#include "uno/OfficeInstance.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace slabwright {

namespace {
// The permissions a new file of the user's gets. The office's umask is not the user's (it is
// never stricter than 022); a piece gets what the user's umask gives any new file.
mode_t userFileMode()
{
    return mode_t(0666 & ~userUmask());
}
} // namespace

bool AtomicStore::store(const QString& path, const std::function<bool(const QString& staged)>& write)
{
    // The piece is written into a folder of its own beside its final place and moved to its name
    // once it is complete: a store that fails or is cut short leaves nothing under the piece's
    // name, and the office's temporary files of the store go with that folder.
    const QFileInfo target(path);
    auto made = StagingFolder::create(target.absolutePath());
    if (!made)
        return false; // the folder is gone or cannot be written to
    const StagingFolder& staging = *made;
    m_staging.push_back(std::move(made));
    const QByteArray pattern = QFile::encodeName(staging.path());
    const QString staged = staging.path() + QLatin1Char('/') + target.fileName();
    // The office makes the folders of a path it stores to: an output folder removed or moved
    // during the store would come back, and the pieces after it would go on into the new one.
    const QByteArray outputFolder = QFile::encodeName(target.absolutePath());
    bool stored = false;
    try {
        stored = write(staged);
    } catch (...) {
        removeStaging();
        throw;
    }
    const QByteArray final = QFile::encodeName(target.absoluteFilePath());
    if (stored && !staging.inPlace()) {
        const bool folderMadeAgain = !staging.folderInPlace();
        removeStaging();
        // What the store put in the folder the office made again is none of the run's.
        removeStagingFolderAt(staging.path());
        // An output folder the store alone made again goes too, so that it is seen as gone.
        if (folderMadeAgain)
            ::rmdir(outputFolder.constData());
        return false;
    }
    if (stored && ::rename(QFile::encodeName(staged).constData(), final.constData()) == 0) {
        ::chmod(final.constData(), userFileMode());
        // A document stored with the save dispatch now lives in the staging folder, which may
        // hold its lock until it is closed; the folder goes then.
        return true;
    }
    removeStaging();
    return false;
}

} // namespace slabwright
