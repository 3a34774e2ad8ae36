/*
 * Makes one piece per cell that holds text. split opens the source without selecting and fetches
 * each sheet in turn. walk asks the office only for the filled cells up to the measured end, and
 * copyCell numbers and stores each one.
 */
#include "splitting/CellWalker.h"

#include "office/SheetAddressing.h"

namespace slabwright {

void CellWalker::split()
{
    OfficeSession& session = m_run.session();
    if (!session.open(false))
        return;
    for (int s = 0; s < session.sheetCount() && !m_run.stopped(); ++s) {
        Sheet sheet;
        Extent extent;
        // A sheet that cannot be fetched is skipped.
        if (session.fetchSheet(s, false, sheet, extent))
            walk(extent);
    }
    session.close();
}

void CellWalker::walk(const Extent& extent)
{
    OfficeSession& session = m_run.session();
    QList<FilledCell> cells;
    if (!session.step(
            [&] { cells = session.office().filledCells(session.sheet(), extent.endRow, extent.endColumn); }))
        return;
    for (const FilledCell& cell : std::as_const(cells)) {
        if (m_run.stopped())
            break;
        m_run.observer().yield();
        // A filled cell with empty text makes no piece and takes no number.
        if (!cell.text.isEmpty())
            copyCell(cell);
    }
}

void CellWalker::copyCell(const FilledCell& source)
{
    // Turns zero-based coordinates into an A1 name: column 2, row 4 gives "C5".
    const QString cell = columnLetters(source.column + 1) + QString::number(source.row + 1);
    if (m_run.ledger().notMadeHere(cell))
        return;
    OfficeSession& session = m_run.session();
    m_run.makePiece(cell, m_run.procedure().numbering, {},
                    [&](Piece& piece) { session.office().makeCellPiece(source.text, piece); });
}

} // namespace slabwright
