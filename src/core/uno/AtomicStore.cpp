#include "uno/AtomicStore.h"

#include "base/NativePath.h"
#include "base/UserUmask.h"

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
    if (hasEscapedBytes(target.absolutePath()))
        return false; // the office takes a file URL only as Unicode: it could not store there
    auto made = StagingFolder::create(target.absolutePath());
    if (!made)
        return false; // the folder is gone or cannot be written to
    const StagingFolder& staging = *made;
    m_staging.push_back(std::move(made));
    const QString stagingPath = staging.path();
    // A name that is not UTF-8 is stored under a stand-in of UTF-8 and gets its own bytes with
    // the move to its place.
    const QString staged = stagingPath + QLatin1Char('/') + escapedBytesReplaced(target.fileName());
    // The office makes the folders of a path it stores to: an output folder removed or moved
    // during the store would come back, and the pieces after it would go on into the new one.
    const QByteArray outputFolder = toNativeBytes(target.absolutePath());
    bool stored = false;
    try {
        stored = write(staged);
    } catch (...) {
        removeStaging();
        throw;
    }
    const QByteArray final = toNativeBytes(target.absoluteFilePath());
    if (stored && !staging.inPlace()) {
        const bool folderMadeAgain = !staging.folderInPlace();
        // Removing the run's staging folders ends the one staging refers to: its path was kept.
        removeStaging();
        // What the store put in the folder the office made again is none of the run's.
        removeStagingFolderAt(stagingPath);
        // An output folder the store alone made again goes too, so that it is seen as gone.
        if (folderMadeAgain)
            ::rmdir(outputFolder.constData());
        return false;
    }
    if (stored && ::rename(toNativeBytes(staged).constData(), final.constData()) == 0) {
        ::chmod(final.constData(), userFileMode());
        // A document stored with the save dispatch now lives in the staging folder, which may
        // hold its lock until it is closed; the folder goes then.
        return true;
    }
    removeStaging();
    return false;
}

} // namespace slabwright
