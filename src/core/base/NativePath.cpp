/*
 * Converts between native file-name bytes and QString, keeping each byte that is not part of valid
 * UTF-8 as one code unit from U+DC80 to U+DCFF, so toNativeBytes gives back exactly the bytes
 * fromNativeBytes read. sequenceLength checks one multi-byte sequence. isEscape tells such a unit
 * from the low half of a real surrogate pair, and the other helpers detect, show or replace these
 * units. absolutePathOf, FileStatus and openForReading hand paths to the system through
 * toNativeBytes, so escaped bytes reach stat, access and open unchanged.
 */
#include "base/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace slabwright {

namespace {

// One unit for each of the 128 bytes 0x80 to 0xFF: byte 0xE9 becomes U+DC80 + (0xE9 - 0x80) =
// U+DCE9.
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes (a lead byte from 0x80 on), or 0 when there is
// none: a stray continuation byte, a sequence cut short, an overlong form, an encoded surrogate
// or a code point past U+10FFFF.
int sequenceLength(const unsigned char* bytes, qsizetype available, char32_t& code)
{
    const unsigned char lead = bytes[0];
    int length = 0;
    // For example, E0 80 80 would spell U+0000 in three bytes, so after lead 0xE0 the second byte
    // must be at least 0xA0. ED A0 80 would spell the surrogate U+D800, so after 0xED it must be
    // at most 0x9F.
    unsigned char low = 0x80;  // the range the second byte must lie in, which rules out the
    unsigned char high = 0xBF; // overlong forms, the surrogates and what lies past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The available count is tested first, so a sequence cut off at the end of the buffer never
    // reads past it.
    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return 0;
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    return length;
}

bool isEscape(QStringView text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    // The second half of a pair is a character, not a byte.
    return unit >= kFirstEscape && unit <= kLastEscape && (i == 0 || !text[i - 1].isHighSurrogate());
}

// The current folder as the file system names it.
QString currentFolder()
{
    QByteArray buffer(4096, Qt::Uninitialized);
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles until the name
    // fits; any other error falls back to QDir::currentPath.
    while (!::getcwd(buffer.data(), size_t(buffer.size()))) {
        if (errno != ERANGE)
            return QDir::currentPath();
        buffer.resize(buffer.size() * 2);
    }
    // A view built from a char pointer stops at the NUL that getcwd wrote, not at the end of the
    // larger buffer.
    return fromNativeBytes(QByteArrayView(buffer.constData()));
}

} // namespace

QString fromNativeBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size();) {
        if (data[i] < 0x80) {
            name.append(QChar(char16_t(data[i])));
            ++i;
            continue;
        }
        char32_t code = 0;
        const int length = sequenceLength(data + i, bytes.size() - i, code);
        // Only the one bad byte is escaped and the scan goes on from the next byte. With "\xC3(",
        // C3 becomes U+DCC3 because '(' is no continuation byte, and '(' is then read on its own.
        if (length == 0) {
            name.append(QChar(char16_t(kFirstEscape + (data[i] - 0x80))));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            name.append(QChar(QChar::highSurrogate(code)));
            name.append(QChar(QChar::lowSurrogate(code)));
        } else {
            name.append(QChar(char16_t(code)));
        }
        i += length;
    }
    return name;
}

QByteArray toNativeBytes(QStringView name)
{
    if (!hasEscapedBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    // UTF-8 never needs more than three bytes per UTF-16 unit.
    bytes.reserve(name.size() * 3);
    qsizetype plain = 0; // the start of the text since the last escaped byte
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscape(name, i))
            continue;
        // Stretches between escapes go through toUtf8 whole, and isEscape never stops between the
        // two halves of a pair, so no pair is split.
        bytes += name.mid(plain, i - plain).toUtf8();
        bytes += char(name[i].unicode() - kFirstEscape + 0x80);
        plain = i + 1;
    }
    bytes += name.mid(plain).toUtf8();
    return bytes;
}

bool hasEscapedBytes(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isEscape(name, i))
            return true;
    return false;
}

int escapedByteAt(QStringView text, qsizetype i)
{
    return isEscape(text, i) ? int(text[i].unicode() - kFirstEscape + 0x80) : -1;
}

QString escapedBytesShown(QStringView text)
{
    if (!hasEscapedBytes(text))
        return text.toString();
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscape(text, i))
            shown += QStringLiteral("\\x%1").arg(text[i].unicode() - kFirstEscape + 0x80, 2, 16);
        else
            shown += text[i];
    }
    return shown;
}

QString escapedBytesReplaced(QStringView name, QChar replacement)
{
    QString replaced = name.toString();
    for (qsizetype i = 0; i < replaced.size(); ++i)
        if (isEscape(name, i))
            replaced[i] = replacement;
    return replaced;
}

QString absolutePathOf(const QString& path)
{
    const bool relative = !path.startsWith(QLatin1Char('/'));
    const QString current = relative ? currentFolder() : QString();
    if (!hasEscapedBytes(path) && !hasEscapedBytes(current))
        return QFileInfo(path).absoluteFilePath();
    // As QFileInfo does it, on the text rather than on the native bytes it would lose.
    QString joined = current;
    if (!path.isEmpty() && path != QLatin1String(".")) {
        if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('/')))
            joined += QLatin1Char('/');
        joined += path;
    }
    if (joined == QLatin1String("/"))
        return joined;
    QString cleaned = QDir::cleanPath(joined);
    // cleanPath drops a trailing slash ("a/b/" becomes "a/b"), so it is put back to keep the
    // trailing slash the joined text had.
    if (joined.endsWith(QLatin1Char('/')) && !cleaned.endsWith(QLatin1Char('/')))
        cleaned += QLatin1Char('/');
    return cleaned;
}

FileStatus::FileStatus(const QString& path) : m_native(toNativeBytes(path))
{
    struct stat info = {};
    // An empty name is never passed to stat, and a failed stat leaves every flag false and the
    // size 0.
    if (m_native.isEmpty() || ::stat(m_native.constData(), &info) != 0)
        return;
    m_exists = true;
    m_dir = S_ISDIR(info.st_mode);
    m_file = S_ISREG(info.st_mode);
    m_size = m_dir ? 0 : qint64(info.st_size);
}

bool FileStatus::isReadable() const
{
    return m_exists && ::access(m_native.constData(), R_OK) == 0;
}

bool FileStatus::isWritable() const
{
    return m_exists && ::access(m_native.constData(), W_OK) == 0;
}

bool openForReading(QFile& file, const QString& path)
{
    const int fd = ::open(toNativeBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    // errno is saved across close so that the caller still sees why QFile refused the descriptor.
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
}

} // namespace slabwright
