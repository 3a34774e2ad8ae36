#include "uno/OfficeProfile.h"

#include "office/Office.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace slabwright {

namespace {

constexpr int kSlots = 256;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Makes every missing folder of path readable by the user alone, whatever the umask; folders
// that exist already are left as they are.
void makePrivatePath(const QString& path)
{
    QString current;
    for (const QString& part :
         QDir::cleanPath(QDir().absoluteFilePath(path)).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + part;
        if (::mkdir(native(current).constData(), 0700) != 0 && errno != EEXIST)
            throw OfficeError(QStringLiteral("The folder \"%1\" could not be made: %2")
                                  .arg(current, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// Folders of older versions, or made under a loose umask, are made private again.
void makePrivate(const QString& folder)
{
    struct stat info;
    if (::stat(native(folder).constData(), &info) == 0 && info.st_uid == ::getuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(native(folder).constData(), 0700);
}

QString randomName()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// Removes a socket of this user's that nobody listens on any more. A live one stays: it is not
// the ended office's.
void removeDeadSocket(const QString& path)
{
    const QByteArray file = native(path);
    struct stat info;
    if (::lstat(file.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(file.size()) >= sizeof(address.sun_path))
        return;
    std::memcpy(address.sun_path, file.constData(), std::size_t(file.size()));
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return;
    const bool listening =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(probe);
    if (!listening)
        ::unlink(file.constData());
}

// A pipe's own folder (see pipeSocketPath()) goes once it is empty; /tmp itself never does.
void removePipeFolder(const QString& socket)
{
    const QFileInfo folder(QFileInfo(socket).path());
    struct stat info;
    if (folder.fileName().startsWith(QLatin1String("OSL_PIPE_")) &&
        ::lstat(native(folder.filePath()).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid())
        ::rmdir(native(folder.filePath()).constData());
}

void emptyFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    makePrivatePath(folder);
}

QString socketsRecord(const QString& folder)
{
    return folder + QStringLiteral("/sockets");
}

// Sets the pipe the office accepts connections on in the profile's own settings, where only the
// user can read it. The settings file holds one item a line.
void acceptConnectionsOn(const QString& profile, const QString& pipeName)
{
    makePrivatePath(profile + QStringLiteral("/user"));
    const QString path = profile + QStringLiteral("/user/registrymodifications.xcu");
    QList<QByteArray> lines;
    QFile current(path);
    if (current.open(QIODevice::ReadOnly))
        lines = current.readAll().split('\n');
    current.close();
    lines.removeIf([](const QByteArray& line) { return line.contains("\"ooSetupConnectionURL\""); });
    qsizetype end = -1;
    for (qsizetype i = 0; i < lines.size() && end < 0; ++i)
        if (lines[i].contains("</oor:items>"))
            end = i;
    if (end < 0) {
        lines = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                 "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                 "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">",
                 "</oor:items>", ""};
        end = 2;
    }
    lines.insert(end,
                 "<item oor:path=\"/org.openoffice.Setup/Office\"><prop oor:name=\"ooSetupConnectionURL\" "
                 "oor:op=\"fuse\"><value>pipe,name=" +
                     pipeName.toUtf8() + ";urp;StarOffice.ComponentContext</value></prop></item>");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines.join('\n')) < 0 ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || !file.commit())
        throw OfficeError(QStringLiteral("The office profile \"%1\" could not be written.").arg(path));
}

} // namespace

OfficeProfile::OfficeProfile(QString root) : m_root(std::move(root)) {}

OfficeProfile::~OfficeProfile()
{
    release();
}

QString OfficeProfile::root() const
{
    if (!m_root.isEmpty())
        return m_root;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Slabwright/office-profiles");
}

void OfficeProfile::take()
{
    if (m_lock)
        return;
    const QString parent = root();
    makePrivatePath(parent);
    makePrivate(parent);
    // Profiles are reused between runs (a fresh one costs seconds at start) but never shared by
    // two running offices.
    for (int slot = 0; slot < kSlots; ++slot) {
        auto lock = std::make_unique<QLockFile>(QStringLiteral("%1/profile-%2.lock").arg(parent).arg(slot));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            continue;
        m_lock = std::move(lock);
        m_slot = QStringLiteral("%1/profile-%2").arg(parent).arg(slot);
        // The slot's folder: profile-<n>-<random>, or profile-<n> as older versions named it.
        const QString name = QFileInfo(m_slot).fileName();
        const QStringList found =
            QDir(parent).entryList({name, name + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        m_folder = found.isEmpty() ? QString() : parent + QLatin1Char('/') + found.first();
        for (qsizetype i = 1; i < found.size(); ++i)
            QDir(parent + QLatin1Char('/') + found[i]).removeRecursively();
        if (!m_folder.isEmpty()) {
            // An earlier holder may have ended without seeing its office end.
            QFile record(socketsRecord(m_folder));
            if (record.open(QIODevice::ReadOnly))
                m_sockets = QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            officeEnded();
        }
        return;
    }
    throw OfficeError(QStringLiteral("No free office profile under %1.").arg(parent));
}

void OfficeProfile::release()
{
    m_lock.reset();
}

QString OfficeProfile::url() const
{
    return QUrl::fromLocalFile(m_folder).toString(QUrl::FullyEncoded);
}

QString OfficeProfile::temporaryFolder() const
{
    return m_folder + QStringLiteral("/tmp");
}

QString OfficeProfile::pipeSocketPath(const QString& pipeName)
{
    return QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(pipeName);
}

void OfficeProfile::makeSingleInstancePipePrivate() const
{
    // The office makes it in /tmp with the umask it was given; lstat() and the sticky /tmp make
    // sure that what is changed is the office's own socket, not something put in its place.
    if (m_sockets.size() < 2)
        return;
    const QByteArray socket = native(m_sockets[1]);
    struct stat info;
    if (::lstat(socket.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(socket.constData(), 0700);
}

QString OfficeProfile::singleInstancePipeName(const QString& url)
{
    // A digest of the URL's UTF-16 code units, each byte in hexadecimal without leading zeros.
    const QByteArray units(reinterpret_cast<const char*>(url.utf16()),
                           url.size() * qsizetype(sizeof(char16_t)));
    QString hex;
    for (const char byte : QCryptographicHash::hash(units, QCryptographicHash::Md5))
        hex += QString::number(static_cast<unsigned char>(byte), 16);
    return QStringLiteral("SingleOfficeIPC_") + hex;
}

void OfficeProfile::prepareStart(const QString& pipeName)
{
    take();
    const QString fresh = m_slot + QLatin1Char('-') + randomName();
    if (m_folder.isEmpty() || ::rename(native(m_folder).constData(), native(fresh).constData()) != 0)
        makePrivatePath(fresh);
    m_folder = fresh;
    makePrivate(m_folder);
    m_sockets = {pipeSocketPath(pipeName), pipeSocketPath(singleInstancePipeName(url()))};
    // The office makes its pipe with the user's umask, which may let others in; in a folder that
    // only the user can enter, nobody else reaches it whatever its own permissions. A folder of
    // that name that is there already is someone else's doing.
    const QByteArray pipeFolder = native(QFileInfo(m_sockets.first()).path());
    if (::mkdir(pipeFolder.constData(), 0700) != 0)
        throw OfficeError(
            QStringLiteral("The folder \"%1\" for the office's pipe could not be made: %2")
                .arg(QFile::decodeName(pipeFolder), QString::fromLocal8Bit(std::strerror(errno))));
    QSaveFile record(socketsRecord(m_folder));
    if (!record.open(QIODevice::WriteOnly) || record.write(m_sockets.join(QLatin1Char('\n')).toUtf8()) < 0 ||
        !record.commit())
        throw OfficeError(QStringLiteral("The office profile \"%1\" could not be written.").arg(m_folder));
    acceptConnectionsOn(m_folder, pipeName);
    emptyFolder(temporaryFolder());
}

void OfficeProfile::officeEnded()
{
    forgetPipes();
    if (!m_folder.isEmpty())
        QDir(temporaryFolder()).removeRecursively();
}

void OfficeProfile::forgetPipes()
{
    for (const QString& socket : std::as_const(m_sockets)) {
        removeDeadSocket(socket);
        removePipeFolder(socket);
    }
    m_sockets.clear();
    if (!m_folder.isEmpty())
        QFile::remove(socketsRecord(m_folder));
}

} // namespace slabwright
