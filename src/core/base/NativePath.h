#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

class QFile;

// File names on Linux are bytes, most often UTF-8 but not always (old archives carry names in
// other encodings). Qt reads every name as UTF-8 and turns each byte that is not part of valid
// UTF-8 into U+FFFD, so such a file can never be reached again by the name read. Here such a
// byte is kept as a lone surrogate code unit, U+DC80 to U+DCFF for the bytes 0x80 to 0xFF (as
// Python's "surrogateescape" keeps it), and given back exactly: valid UTF-8 can never yield a
// lone surrogate, so no two byte strings read alike. QString keeps these code units through its
// string operations; toUtf8(), QFile::encodeName and Qt's file classes do not, so every system
// call on a user's path goes through toNativeBytes.
namespace slabwright {

// The name the bytes spell; each byte that is not part of valid UTF-8 becomes U+DC80 + (byte -
// 0x80). A leading byte-order mark is kept, as part of the name.
QString fromNativeBytes(QByteArrayView bytes);
// The bytes of a name read by fromNativeBytes. A surrogate that no byte gave (one half of a pair
// alone, or one below U+DC80) is written as toUtf8() writes it.
QByteArray toNativeBytes(QStringView name);
// Whether the name holds a byte that is not valid UTF-8.
bool hasEscapedBytes(QStringView name);
// The byte that text[i] keeps, or -1 when it is a character.
int escapedByteAt(QStringView text, qsizetype i);
// The name with each such byte written as "\xe9", for messages meant to be read.
QString escapedBytesShown(QStringView text);
// The name with each such byte replaced by one character ('_' by default): valid UTF-16 (and
// UTF-8), which the office and regular expressions take.
QString escapedBytesReplaced(QStringView name, QChar replacement = QLatin1Char('_'));

// The path made absolute against the current folder and cleaned as QFileInfo::absoluteFilePath
// makes it, keeping the bytes that are not valid UTF-8 (which QFileInfo loses on the way).
QString absolutePathOf(const QString& path);

// What the file system tells of a path, following links, read through toNativeBytes; the calls
// answer as QFileInfo's of the same name do for a name that is valid UTF-8.
class FileStatus
{
public:
    explicit FileStatus(const QString& path);
    bool exists() const { return m_exists; }
    bool isDir() const { return m_dir; }
    bool isFile() const { return m_file; }
    bool isReadable() const;
    bool isWritable() const;
    // 0 when there is no such file.
    qint64 size() const { return m_size; }

private:
    QByteArray m_native;
    bool m_exists = false;
    bool m_dir = false;
    bool m_file = false;
    qint64 m_size = 0;
};

// Opens the file at path with QFile for reading, by its bytes. On failure the file is left
// closed and errno tells why.
bool openForReading(QFile& file, const QString& path);

} // namespace slabwright
