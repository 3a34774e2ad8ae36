#pragma once

#include "splitting/SplitRun.h"
#include "splitting/Splitters.h"

namespace slabwright {

// Cuts each sheet's used area into blocks of rows × columns, column band by column band; a band
// of rows or of columns is a block that spans the whole used area the other way.
class BlockWalker
{
public:
    explicit BlockWalker(SplitRun& run) : m_run(run) {}

    // Bands of size rows (rows) or columns; bands of rows repeat header rows, bands of columns
    // header columns.
    void splitBands(qint64 size, bool rows, const Headers& headers);
    void splitBlocks(qint64 rows, qint64 columns, const Headers& headers);

private:
    // Walks the used area in blocks, storing each block. Blocks never reach past the sheet's own
    // limits. The first headerRows rows and headerColumns columns are copied to the top and to the
    // left of every block, and the bands start after them.
    void walk(const Extent& extent, qint64 rowsPerBlock, qint64 columnsPerBlock,
              statements::Numbering numbering, const Headers& headers);
    void copyBlock(qint64 column, qint64 row, qint64 lastColumn, qint64 lastRow,
                   statements::Numbering numbering, const Headers& headers);

    SplitRun& m_run;
};

} // namespace slabwright
