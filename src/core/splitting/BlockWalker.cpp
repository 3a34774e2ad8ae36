/*
 * Cuts each sheet into rectangular pieces. splitBands turns a band size into blocks that span the
 * whole used area the other way, while splitBlocks passes its sizes through. Both pass the grid to
 * the run's prepare and then to walk. walk goes column band by column band and, within each, row
 * by row. copyBlock puts the header corner, header rows, header columns and the block together
 * into one piece. Each block takes a piece number, even one this call does not make.
 */
#include "splitting/BlockWalker.h"

#include "office/SheetAddressing.h"

#include <algorithm>

namespace slabwright {

using namespace statements;

void BlockWalker::splitBands(qint64 size, bool rows, const Headers& headers)
{
    const Procedure& procedure = m_run.procedure();
    m_run.cutEachSheet([&](int, const Sheet& sheet, const Extent& extent) {
        const Numbering numbering = extent.oneCell() ? procedure.oneCell : procedure.numbering;
        // A band of rows repeats only header rows, and a band of columns only header columns. The
        // other count is zero, so the band spans from the sheet's edge.
        const Headers kept{rows ? headers.rows : 0, rows ? 0 : headers.columns};
        const qint64 rowsPerPiece = rows ? size : extent.endRow + 1 - kept.rows;
        const qint64 columnsPerPiece = rows ? extent.endColumn + 1 - kept.columns : size;
        if (m_run.prepare(
                sheet,
                {extent.endRow, extent.endColumn, rowsPerPiece, columnsPerPiece, kept.rows, kept.columns},
                numbering))
            walk(extent, rowsPerPiece, columnsPerPiece, numbering, kept);
    });
}

void BlockWalker::splitBlocks(qint64 rows, qint64 columns, const Headers& headers)
{
    const Procedure& procedure = m_run.procedure();
    m_run.cutEachSheet([&](int, const Sheet& sheet, const Extent& extent) {
        // A1 alone: one block, row 1 across the block's columns.
        const qint64 rowsPerPiece = extent.oneCell() ? 1 : rows;
        const Numbering numbering = extent.oneCell() ? procedure.oneCell : procedure.numbering;
        if (m_run.prepare(
                sheet,
                {extent.endRow, extent.endColumn, rowsPerPiece, columns, headers.rows, headers.columns},
                numbering))
            walk(extent, rowsPerPiece, columns, numbering, headers);
    });
}

void BlockWalker::walk(const Extent& extent, qint64 rowsPerBlock, qint64 columnsPerBlock, Numbering numbering,
                       const Headers& headers)
{
    OfficeSession& session = m_run.session();
    // The extent holds zero-based ends, and ranges are one-based.
    const qint64 lastRow = extent.endRow + 1;
    const qint64 lastColumn = extent.endColumn + 1;
    // The sheet's limits are fetched at most once per walk, and only when a block overshoots the
    // used area.
    std::optional<SheetLimits> limits;
    for (qint64 c = headers.columns + 1, j = 1; c <= lastColumn && !m_run.stopped();
         c += columnsPerBlock, ++j) {
        m_run.observer().yield();
        for (qint64 r = headers.rows + 1, k = 1; r <= lastRow && !m_run.stopped(); r += rowsPerBlock, ++k) {
            // j and k count blocks from one past the headers. With 2 header rows and 10 rows per
            // block, k = 3 ends at row 32.
            qint64 blockLastColumn = headers.columns + j * columnsPerBlock;
            qint64 blockLastRow = headers.rows + k * rowsPerBlock;
            if (blockLastRow > lastRow || blockLastColumn > lastColumn) {
                // If fetching the limits fails, the whole walk ends.
                if (!limits &&
                    !session.step(numbering, [&] { limits = session.office().sheetLimits(session.sheet()); }))
                    return;
                // The block is clipped to the sheet's own limits, not to the used area. An
                // overshooting block keeps its full size unless the sheet ends first.
                blockLastRow = std::min<qint64>(blockLastRow, limits->lastRow + 1);
                blockLastColumn = std::min<qint64>(blockLastColumn, limits->lastColumn + 1);
            }
            copyBlock(c, r, blockLastColumn, blockLastRow, numbering, headers);
        }
    }
}

void BlockWalker::copyBlock(qint64 column, qint64 row, qint64 lastColumn, qint64 lastRow, Numbering numbering,
                            const Headers& headers)
{
    const QString block = rangeName(int(column), int(row), int(lastColumn), int(lastRow));
    // A block that is only planned, or that belongs to another share, is numbered but not copied.
    if (m_run.ledger().notMadeHere(block))
        return;
    // The headers' corner, the header rows over the block, the header columns beside it, then the
    // block, each where it lands in the piece.
    QList<PiecePart> parts;
    // The corner lands at the piece's top-left only when there are both header rows and header
    // columns.
    if (headers.rows > 0 && headers.columns > 0)
        parts.append({rangeName(1, 1, headers.columns, headers.rows), 0, 0});
    if (headers.rows > 0)
        parts.append({rangeName(int(column), 1, int(lastColumn), headers.rows), headers.columns, 0});
    if (headers.columns > 0)
        parts.append({rangeName(1, int(row), headers.columns, int(lastRow)), 0, headers.rows});
    // The block sits right of the header columns and below the header rows.
    parts.append({block, headers.columns, headers.rows});
    m_run.observer().yield();
    OfficeSession& session = m_run.session();
    m_run.makePiece(block, numbering, {},
                    [&](Piece& piece) { session.office().makeRangePiece(session.sheet(), parts, piece); });
}

} // namespace slabwright
