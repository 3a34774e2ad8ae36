#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace slabwright {

// The private profile an office of ours runs in: one slot of the profile root, which no other
// running office uses, with its own temporary folder. Everything in it is the user's alone.
//
// No name that the office is going to listen on can be known to anyone else before the office
// listens on it: the pipe name and the profile's location (which names the office's
// single-instance pipe) are handed over in the profile and the environment, never on the command
// line, and the slot's folder gets a new random name for every start. A socket that someone else
// made under such a name would otherwise keep the office from starting, or take its connections.
class OfficeProfile
{
public:
    // root: the parent folder of the slots; empty for the user's data folder.
    explicit OfficeProfile(QString root);
    ~OfficeProfile();
    OfficeProfile(const OfficeProfile&) = delete;
    OfficeProfile& operator=(const OfficeProfile&) = delete;

    // Takes a free slot, unless one is held already, and clears what an office of an earlier
    // holder left there. Throws OfficeError when every slot is taken.
    void take();
    bool isTaken() const { return m_lock != nullptr; }
    void release();

    // Readies the slot for an office that is to accept connections on pipeName: a fresh folder
    // name, the accept setting, an empty temporary folder, and the office's pipes recorded so
    // that they are removed even when this program does not see the office end.
    void prepareStart(const QString& pipeName);
    // Removes what the office left once it has ended: its pipe sockets and temporary files.
    void officeEnded();

    // The profile folder of the office being started or running, its URL as the office is given
    // it, and the folder the office keeps its temporary files in.
    QString folder() const { return m_folder; }
    QString url() const;
    QString temporaryFolder() const;
    // The socket files of the running office's pipes.
    QStringList pipeSockets() const { return m_sockets; }

    // Takes from others any access the office's umask gave them to its single-instance pipe,
    // which sits in /tmp itself, where the office alone chooses its place.
    void makeSingleInstancePipePrivate() const;

    // The socket file of an office pipe of this user's with the given name. A name of the form
    // <folder>/<name> puts the socket in a folder of its own, which prepareStart() makes private.
    static QString pipeSocketPath(const QString& pipeName);
    // The name of the pipe by which an office on the profile at url finds a second start of
    // itself: the office derives it from the profile's URL.
    static QString singleInstancePipeName(const QString& url);

private:
    QString root() const;
    void forgetPipes();

    QString m_root;
    std::unique_ptr<QLockFile> m_lock;
    QString m_slot;   // the slot's name prefix: <root>/profile-<n>
    QString m_folder; // <slot>-<random>
    QStringList m_sockets;
};

} // namespace slabwright
