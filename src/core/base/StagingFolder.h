#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <sys/types.h>

namespace slabwright {

// A hidden folder of a piece's own beside the piece's final place (".slabwright-XXXXXX"), where
// the office stores it before it is moved to its name. The folder is held through a descriptor
// of the output folder it was made in, so it is removed wherever that folder has gone meanwhile
// (moved to the trash, say), and it carries a note of the run that owns it, so that a later run
// into the same folder can tell one whose run died (killed, or the machine went down) from one
// that is still in use.
class StagingFolder
{
public:
    // Makes a staging folder in folder; nothing when the folder is gone or takes no new entry.
    static std::unique_ptr<StagingFolder> create(const QString& folder);
    // Removes the folder and everything in it.
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Where the folder was made.
    QString path() const;
    // The folder is still the one made, in the output folder it was made in, and both are still
    // at their paths.
    bool inPlace() const;
    // The output folder at the path it had is still the one the staging folder was made in.
    bool folderInPlace() const;

private:
    StagingFolder(int parent, QByteArray name, QString path);

    int m_parent = -1; // the output folder, wherever it is now
    QByteArray m_name;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// Removes the staging folders in folder that belong to this user and whose run has ended without
// removing them: the process named in the folder's note is gone (on this machine, since its last
// start). Folders of runs still going, of other users, of other machines or containers, or without
// a note are kept.
void removeAbandonedStagingFolders(const QString& folder);

// Removes the staging folder at path (a folder of the output folder at path's folder) and what it
// holds, never following a link: a name that a stranger made a link in its place loses only the
// link.
void removeStagingFolderAt(const QString& path);

// The note a staging folder carries: "pid start boot host space", the start being the process's
// start time in clock ticks since boot, as /proc/PID/stat gives it, and the space the process
// numbers' (a container's own, say), as /proc/self/ns/pid names it.
QByteArray stagingOwnerNote(pid_t pid);

} // namespace slabwright
