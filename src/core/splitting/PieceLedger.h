#pragma once

#include "base/ErrorTrap.h"
#include "splitting/SplitObserver.h"

#include <QString>

namespace slabwright {

// The account one splitter call keeps of its file: the running piece number, which pieces this
// call makes (a share makes only its own; a plan only announces them), the problems it reported,
// and where the file was left, written to the call's outcome at the end.
class PieceLedger
{
public:
    PieceLedger(const SplitEnvironment& environment, const QString& path, const char* location);
    PieceLedger(const PieceLedger&) = delete;
    PieceLedger& operator=(const PieceLedger&) = delete;

    const QString& path() const { return m_path; }
    qint64 number() const { return m_pieceNumber; }

    // The sheet the next pieces come from, as they report it.
    void setSheet(int index) { m_sheetIndex = index; }

    void report(int line, const QString& description);
    // The outcome points at line without a report here: the run says it later, once for every
    // share of the file.
    void pointAt(int line) { m_lastReportLine = line; }
    int reportCount() const { return m_trap.reportCount(); }

    // A piece this call only numbers: in a planning run it is announced under the number it
    // would get; a piece of another share is left to the office that makes it.
    bool notMadeHere(const QString& range, const QString& fileName = {});
    // A sheet that cannot be readied keeps the numbers of its count pieces, so the later pieces
    // keep theirs.
    void skip(qint64 count) { m_pieceNumber += count; }

    void beginPiece();
    // Where the piece goes: the output folder and its numbered name, or the name given.
    QString pathOf(const QString& folder, const QString& fileName) const;
    void pieceStored(const QString& range, const QString& path);
    void finishPiece();

    // The office was lost: returns whether it took the piece being made with it. A piece already
    // stored (its document was being closed) is made.
    bool lostPiece();
    // The piece being made, or the next one, when the file was left.
    void leaveAt(qint64 number) { m_leftAt = number; }

    // Fills in the call's outcome, if it asks for one; gaveUp: the file was left before its end.
    void writeOutcome(bool gaveUp, const QString& reason) const;

private:
    PieceInfo info(const QString& range, const QString& path) const;

    const SplitEnvironment& m_env;
    SplitObserver& m_observer;
    QString m_path;
    ErrorTrap m_trap;
    QString m_extension;
    int m_sheetIndex = 0;
    qint64 m_pieceNumber = 1;
    int m_lastReportLine = 0;
    qint64 m_leftAt = 0;
    bool m_inPiece = false;
    // The piece being made is stored; what is left of it is closing its document.
    bool m_pieceStored = false;
};

} // namespace slabwright
