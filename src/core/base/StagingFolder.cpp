#include "base/StagingFolder.h"

#include "base/NativePath.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace slabwright {

namespace {

constexpr char kPrefix[] = ".slabwright-";
constexpr int kRandomLength = 6;
// The note's name has no extension, so no piece can take it.
constexpr char kNoteName[] = "owner";

QByteArray readSmallFile(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? QByteArray(buffer, got) : QByteArray();
}

QByteArray bootId()
{
    static const QByteArray id = readSmallFile(AT_FDCWD, "/proc/sys/kernel/random/boot_id").trimmed();
    return id;
}

QByteArray hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QByteArrayLiteral("-");
    QByteArray host(name);
    host.replace(' ', '_');
    return host.isEmpty() ? QByteArrayLiteral("-") : host;
}

// The process-number space this process sees, so that a number of another container on the same
// machine is never taken for one of its own.
QByteArray pidSpace()
{
    char link[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    return length > 0 ? QByteArray(link, length) : QByteArrayLiteral("-");
}

// The start time of a process, in clock ticks since boot; empty when there is no such process.
QByteArray startTimeOf(pid_t pid)
{
    const QByteArray stat = readSmallFile(AT_FDCWD, QByteArray("/proc/" + QByteArray::number(pid) + "/stat"));
    // The name in parentheses may hold spaces; the start is the 20th field after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

// Removes name in folder and, for a folder, everything below it, never following a link.
void removeTree(int folder, const char* name)
{
    if (::unlinkat(folder, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0)
        return;
    DIR* listing = ::fdopendir(inner);
    if (!listing) {
        ::close(inner);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray entryName(entry->d_name);
        if (entryName != "." && entryName != "..")
            removeTree(inner, entry->d_name);
    }
    ::closedir(listing);
    ::unlinkat(folder, name, AT_REMOVEDIR);
}

bool isStagingName(const char* name)
{
    const QByteArray text(name);
    return text.startsWith(kPrefix) && text.size() == qsizetype(sizeof kPrefix - 1 + kRandomLength);
}

} // namespace

QByteArray stagingOwnerNote(pid_t pid)
{
    return QByteArray::number(pid) + ' ' + startTimeOf(pid) + ' ' + bootId() + ' ' + hostName() + ' ' +
           pidSpace() + '\n';
}

StagingFolder::StagingFolder(int parent, QByteArray name, QString path)
    : m_parent(parent), m_name(std::move(name)), m_path(std::move(path))
{
    struct stat info = {};
    if (::fstatat(m_parent, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
}

std::unique_ptr<StagingFolder> StagingFolder::create(const QString& folder)
{
    const int parent = ::open(toNativeBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return nullptr;
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, int(sizeof letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name(kPrefix);
        for (int i = 0; i < kRandomLength; ++i)
            name += letters[pick(random)];
        if (::mkdirat(parent, name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        std::unique_ptr<StagingFolder> staging(
            new StagingFolder(parent, name, folder + QLatin1Char('/') + fromNativeBytes(name)));
        // The note goes in before anything else; a folder without one is never taken for
        // abandoned, so a run that looks in meanwhile leaves it be.
        const QByteArray note = stagingOwnerNote(::getpid());
        const int inner = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int fd =
            inner < 0 ? -1 : ::openat(inner, kNoteName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool noted = fd >= 0 && ::write(fd, note.constData(), note.size()) == note.size();
        if (fd >= 0)
            ::close(fd);
        if (inner >= 0)
            ::close(inner);
        if (!noted)
            return nullptr; // the disk is full or the folder went: removed as it goes
        return staging;
    }
    ::close(parent);
    return nullptr;
}

StagingFolder::~StagingFolder()
{
    // Only the folder made: another one may have taken its name in a folder made again.
    struct stat info = {};
    if (::fstatat(m_parent, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == m_device &&
        info.st_ino == m_inode)
        removeTree(m_parent, m_name.constData());
    ::close(m_parent);
}

QString StagingFolder::path() const
{
    return m_path;
}

bool StagingFolder::inPlace() const
{
    // Looked up through the output folder held, so that a folder removed and made again, whose
    // inode number may come back, is never taken for the one made.
    struct stat info = {};
    if (!folderInPlace() || ::fstatat(m_parent, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        info.st_dev != m_device || info.st_ino != m_inode)
        return false;
    return ::stat(toNativeBytes(m_path).constData(), &info) == 0 && info.st_dev == m_device &&
           info.st_ino == m_inode;
}

bool StagingFolder::folderInPlace() const
{
    // A removed folder held open keeps its inode, so no new folder can have its number.
    struct stat held = {};
    struct stat atPath = {};
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    return ::fstat(m_parent, &held) == 0 && held.st_nlink > 0 &&
           ::stat(toNativeBytes(m_path.left(std::max<qsizetype>(slash, 1))).constData(), &atPath) == 0 &&
           atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino;
}

void removeStagingFolderAt(const QString& path)
{
    const QByteArray encoded = toNativeBytes(path);
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray name = encoded.mid(slash + 1);
    if (slash < 0 || !isStagingName(name.constData()))
        return;
    const QByteArray parentPath = slash == 0 ? QByteArray("/") : encoded.left(slash);
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    removeTree(parent, name.constData());
    ::close(parent);
}

void removeAbandonedStagingFolders(const QString& folder)
{
    const int fd = ::open(toNativeBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    const QByteArray boot = bootId();
    const QByteArray host = hostName();
    const QByteArray space = pidSpace();
    while (const dirent* entry = ::readdir(listing)) {
        if (!isStagingName(entry->d_name))
            continue;
        struct stat info = {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        const int inner = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0)
            continue;
        const QList<QByteArray> note = readSmallFile(inner, kNoteName).trimmed().split(' ');
        ::close(inner);
        if (note.size() != 5 || note[3] != host || note[4] != space || boot.isEmpty())
            continue;
        bool ok = false;
        const pid_t pid = pid_t(note[0].toLongLong(&ok));
        if (!ok || pid <= 0)
            continue;
        // A process of that number now may be another one: its start time tells.
        const bool ownerGone = note[2] != boot || startTimeOf(pid).isEmpty() || startTimeOf(pid) != note[1];
        if (ownerGone)
            removeTree(fd, entry->d_name);
    }
    ::closedir(listing);
}

} // namespace slabwright
