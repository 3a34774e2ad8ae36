#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <sys/types.h>
#include <utility>

namespace slabwright {

// The files a run splits, known by what they are on disk (device and inode, taken when the run
// starts) rather than by their names: a piece must never be stored over one of them, under
// whatever name it is reached.
class InputFiles
{
public:
    InputFiles() = default;
    explicit InputFiles(const QStringList& paths);

    // The listed input that path leads to, if any.
    std::optional<QString> inputAt(const QString& path) const;

private:
    std::map<std::pair<dev_t, ino_t>, QString> m_files;
};

} // namespace slabwright
