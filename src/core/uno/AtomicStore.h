#pragma once

#include "base/StagingFolder.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace slabwright {

// Stores pieces so that a piece's name holds a complete piece or nothing: each is written into a
// staging folder beside its place and moved to its name once complete.
class AtomicStore
{
public:
    // Stores a piece at path: write stores it at the staged path it is given and returns whether
    // the office reports it as written. Returns whether the piece is at path.
    bool store(const QString& path, const std::function<bool(const QString& staged)>& write);
    // Removes the staging folders that nothing of the office's is left in.
    void removeStaging() { m_staging.clear(); }

private:
    // Folders in output folders that pieces were written into before being moved to their
    // names; each goes once nothing of the office's is left in it, wherever its output folder
    // has gone by then.
    std::vector<std::unique_ptr<StagingFolder>> m_staging;
};

} // namespace slabwright
