/*
 * Holds the shared state of one splitter call: the piece ledger, the store that decides whether a
 * piece may be written, and the office session. The walkers call prepare before a sheet's first
 * copy, and makePiece for each piece, which runs store and then finishPiece. The destructor
 * records how the call ended.
 */
#include "splitting/SplitRun.h"

#include "base/PathRules.h"

#include <algorithm>

namespace slabwright {

using namespace statements;

// Members are built in declaration order: the ledger first, then the store, whose report writes
// into the ledger, then the session that takes the ledger.
SplitRun::SplitRun(const SplitEnvironment& environment, const QString& path, const Procedure& procedure)
    : m_env(environment), m_procedure(procedure), m_ledger(environment, path, procedure.location),
      m_store(environment, path,
              [this](int line, const QString& description) { m_ledger.report(line, description); }),
      m_session(environment, procedure, m_ledger)
{
}

SplitRun::~SplitRun()
{
    // A requested stop does not count as giving up, so pieces left unmade by a stop are not
    // reported as lost.
    const bool gaveUp = (m_session.lostForGood() || m_store.unusable()) && !m_env.stop.stop_requested();
    m_ledger.writeOutcome(gaveUp, m_store.unusableReason());
}

int SplitRun::failures()
{
    // A pending unstored piece is reported first so that it is included in the count.
    m_store.sayUnstored();
    return m_ledger.reportCount();
}

bool SplitRun::stopped()
{
    return m_session.lost() || m_store.unusable() || m_env.stop.stop_requested();
}

bool SplitRun::prepare(const Sheet& sheet, const PieceGrid& grid, Numbering numbering,
                       std::optional<PieceGrid> cuts)
{
    if (m_session.ready(sheet, grid, numbering, cuts))
        return true;
    // Every piece the sheet would have had is skipped, so later pieces keep their numbers: last
    // row band 2 and last column band 0 give 3 × 1 = 3 skipped; a band index below 0 counts as
    // none.
    m_ledger.skip(std::max<qint64>(grid.rowBand(grid.endRow) + 1, 0) *
                  std::max<qint64>(grid.columnBand(grid.endColumn) + 1, 0));
    return false;
}

QString SplitRun::nameOf(const Sheet& sheet, int index)
{
    QString name;
    if (!m_session.step([&] { name = m_session.office().sheetName(sheet); }))
        name = QString::number(index + 1);
    return name;
}

void SplitRun::store(const Piece& made, const QString& range, Numbering numbering, const QString& fileName)
{
    const int saveLine = statementOf(numbering, OfficeStep::Save);
    const QString folder = m_env.observer.outputFolder();
    const QString path = m_ledger.pathOf(folder, fileName);
    m_env.observer.yield();
    // This check comes before the delete, so a file that mayStore refuses is never removed.
    if (!m_store.mayStore(path, saveLine))
        return;
    deleteFileIfPresent(path);
    bool saved = false;
    // A failed save step is reported by the session, and the store gets no answer for it.
    if (!m_session.step(numbering, [&] { saved = m_session.office().storePiece(made, path); }))
        return;
    if (m_store.answer(saved, folder, path, m_ledger.number(), saveLine)) {
        m_ledger.pieceStored(range, path);
    } else if (m_store.unusable()) {
        m_ledger.leaveAt(m_store.firstUnstored());
        // A share leaves saying why to the run, at the line of this store.
        if (!m_store.unusableReason().isEmpty())
            m_ledger.pointAt(saveLine);
    }
}

void SplitRun::finishPiece(const Piece& piece, Numbering numbering)
{
    // Only an existing document is closed, but the ledger's finishPiece always runs, matching the
    // beginPiece in makePiece.
    if (piece)
        m_session.step(numbering, [&] { m_session.office().closePiece(piece); });
    m_ledger.finishPiece();
}

} // namespace slabwright
