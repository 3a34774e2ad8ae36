/*
 * Maps the device and inode that stat reports for each listed path (following links) to that path,
 * so a later path is matched by the file it reaches rather than by how it is spelled.
 */
#include "base/InputFiles.h"

#include "base/NativePath.h"

#include <sys/stat.h>

namespace slabwright {

namespace {
std::optional<std::pair<dev_t, ino_t>> identity(const QString& path)
{
    struct stat info;
    if (::stat(toNativeBytes(path).constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return std::nullopt;
    return std::pair(info.st_dev, info.st_ino);
}
} // namespace

InputFiles::InputFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        if (const auto id = identity(path))
            m_files.try_emplace(*id, path);
}

std::optional<QString> InputFiles::inputAt(const QString& path) const
{
    if (m_files.empty())
        return std::nullopt;
    const auto id = identity(path);
    if (!id)
        return std::nullopt;
    const auto found = m_files.find(*id);
    return found == m_files.end() ? std::nullopt : std::optional<QString>(found->second);
}

} // namespace slabwright
