#pragma once

#include "splitting/SplitRun.h"

namespace slabwright {

// Makes one piece of each cell that shows something, its text in A1 of a new document.
class CellWalker
{
public:
    explicit CellWalker(SplitRun& run) : m_run(run) {}

    void split();

private:
    // Only the cells that hold something are visited: a far cell must not make the walk visit
    // every empty cell before it.
    void walk(const Extent& extent);
    void copyCell(const FilledCell& source);

    SplitRun& m_run;
};

} // namespace slabwright
