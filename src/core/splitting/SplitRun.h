#pragma once

#include "splitting/OfficeSession.h"
#include "splitting/PieceLedger.h"
#include "splitting/PieceStore.h"
#include "splitting/SplitStatements.h"

#include <QString>

#include <optional>

namespace slabwright {

// One splitter call: its office session, its piece ledger and where its pieces are stored, and
// the piece cycle the walkers share: a new document, filled, stored, closed.
class SplitRun
{
public:
    SplitRun(const SplitEnvironment& environment, const QString& path,
             const statements::Procedure& procedure);
    // Writes the call's outcome, however its walk ended.
    ~SplitRun();
    SplitRun(const SplitRun&) = delete;
    SplitRun& operator=(const SplitRun&) = delete;

    const statements::Procedure& procedure() const { return m_procedure; }
    const SplitEnvironment& environment() const { return m_env; }
    SplitObserver& observer() { return m_env.observer; }
    OfficeSession& session() { return m_session; }
    PieceLedger& ledger() { return m_ledger; }
    const QString& path() const { return m_ledger.path(); }

    int failures();

    // True when this file can go no further: its office is lost for good, its output folder is
    // unusable, or the run is stopping. An office ended for not answering is replaced here.
    bool stopped();

    // Readies the sheet once before its first copy (see Office::readySheet), reporting under the
    // numbering of its pieces. A sheet that cannot be readied would give wrong pieces: it is
    // reported, and its pieces are left out under the numbers they would have had, so the later
    // pieces keep theirs.
    // A sheet copied whole is readied with cuts only where its pieces part it (cuts): a merged
    // area reaching past the used area stays whole.
    bool prepare(const Sheet& sheet, const PieceGrid& grid, statements::Numbering numbering,
                 std::optional<PieceGrid> cuts = std::nullopt);

    // The sheet's name, or its number where it cannot be read.
    QString nameOf(const Sheet& sheet, int index);

    // Opens the source, hands cut each sheet with something to cut (its index, the sheet and its
    // measured extent) until the file can go no further, and closes the source.
    template <class Cut> void cutEachSheet(Cut&& cut)
    {
        if (!m_session.open(true))
            return;
        for (int s = 0; s < m_session.sheetCount() && !stopped(); ++s) {
            Sheet sheet;
            if (const auto extent = m_session.measure(s, sheet))
                cut(s, sheet, *extent);
        }
        m_session.close();
    }

    // Makes the piece that fill (given the new piece to fill) makes, stores it at its numbered
    // name or at fileName, and closes it. Call only for a piece the ledger says is made here.
    template <class Fill>
    void makePiece(const QString& range, statements::Numbering numbering, const QString& fileName,
                   Fill&& fill)
    {
        m_ledger.beginPiece();
        Piece piece;
        // A piece whose copy failed is never stored: it would hold nothing, or another band.
        if (m_session.step(numbering, [&] { fill(piece); }))
            store(piece, range, numbering, fileName);
        finishPiece(piece, numbering);
    }

private:
    // Stores a filled piece at its output path.
    void store(const Piece& made, const QString& range, statements::Numbering numbering,
               const QString& fileName);
    void finishPiece(const Piece& piece, statements::Numbering numbering);

    const SplitEnvironment& m_env;
    const statements::Procedure& m_procedure;
    PieceLedger m_ledger;
    PieceStore m_store;
    OfficeSession m_session;
};

} // namespace slabwright
