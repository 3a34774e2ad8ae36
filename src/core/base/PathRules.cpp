#include "base/PathRules.h"

#include "base/NativePath.h"

#include <filesystem>
#include <unistd.h>

namespace slabwright {

QString folderOf(const QString& path)
{
    const qsizetype at = path.lastIndexOf(kSeparator);
    return at < 0 ? QString() : path.left(at + 1);
}

QString fileNameOf(const QString& path)
{
    const qsizetype at = path.lastIndexOf(kSeparator);
    return at < 0 ? path : path.mid(at + 1);
}

QString baseNameOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

namespace {
QString collapsePairs(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text[i]);
        if (text[i] == kSeparator && i + 1 < text.size() && text[i + 1] == kSeparator)
            ++i;
    }
    return result;
}
} // namespace

QString collapseSeparators(const QString& path)
{
    // A leading run of two or more separators is kept as exactly two (a network-style path);
    // a single leading separator is the ordinary root of an absolute path and stays single.
    if (!path.startsWith(QString(2, kSeparator)))
        return collapsePairs(path);
    qsizetype first = 1;
    while (first < path.size() && path[first] == kSeparator)
        ++first;
    return QString(2, kSeparator) + collapsePairs(path.mid(first));
}

QString withTrailingSeparator(const QString& folder)
{
    return folder.endsWith(kSeparator) ? folder : folder + kSeparator;
}

void deleteFileIfPresent(const QString& path)
{
    const QByteArray native = toNativeBytes(path);
    std::error_code error;
    if (std::filesystem::is_directory(native.constData(), error))
        return;
    // unlink removes a read-only file too (what counts is the folder's permission).
    ::unlink(native.constData());
}

bool folderExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code error;
    return std::filesystem::is_directory(toNativeBytes(path).constData(), error);
}

} // namespace slabwright
