/*
 * Keeps one splitter call's running piece number and tells the observer about each piece.
 * notMadeHere numbers the pieces this call skips. beginPiece, pieceStored and finishPiece bracket
 * each piece it makes. lostPiece and leaveAt set the number writeOutcome gives when the file is
 * left early.
 */
#include "splitting/PieceLedger.h"

#include "base/PathRules.h"
#include "office/OutputNames.h"

namespace slabwright {

PieceLedger::PieceLedger(const SplitEnvironment& environment, const QString& path, const char* location)
    : m_env(environment), m_observer(environment.observer), m_path(path),
      m_trap([this](const ErrorReport& report) { m_observer.problem(m_path, report); },
             QString::fromLatin1(location)),
      m_extension(formatName(environment.format))
{
}

void PieceLedger::report(int line, const QString& description)
{
    m_lastReportLine = line;
    m_trap.report(line, description);
}

bool PieceLedger::notMadeHere(const QString& range, const QString& fileName)
{
    // A planning run announces each piece and skips it. Otherwise a piece of this call's share
    // returns false, so it gets made.
    if (m_env.planOnly)
        m_observer.piecePlanned(info(range, pathOf(m_observer.outputFolder(), fileName)));
    else if (m_env.share.owns(m_pieceNumber))
        return false;
    ++m_pieceNumber;
    // The offices making the other pieces learn how far this walk has come.
    if (!m_env.planOnly)
        m_observer.progress(m_pieceNumber);
    return true;
}

void PieceLedger::beginPiece()
{
    m_inPiece = true;
    m_pieceStored = false;
}

QString PieceLedger::pathOf(const QString& folder, const QString& fileName) const
{
    // Without a given name, the piece takes its numbered name from the current number.
    if (fileName.isEmpty())
        return outputPath(folder, m_path, m_pieceNumber, m_extension);
    return collapseSeparators(collapseSeparators(folder + kSeparator + fileName));
}

void PieceLedger::pieceStored(const QString& range, const QString& path)
{
    m_observer.pieceStored(info(range, path));
    m_pieceStored = true;
}

void PieceLedger::finishPiece()
{
    m_inPiece = false;
    ++m_pieceNumber;
    m_observer.progress(m_pieceNumber);
}

bool PieceLedger::lostPiece()
{
    const bool pieceMade = m_inPiece && m_pieceStored;
    // If the office is lost while piece 7 is stored but still closing, leftAt is 8 and the result
    // is false. Lost before storing, it is 7 and true.
    m_leftAt = m_pieceNumber + (pieceMade ? 1 : 0);
    return m_inPiece && !pieceMade;
}

void PieceLedger::writeOutcome(bool gaveUp, const QString& reason) const
{
    if (m_env.outcome)
        *m_env.outcome = {gaveUp ? m_leftAt : m_pieceNumber, gaveUp, m_trap.location(), m_lastReportLine,
                          reason};
}

PieceInfo PieceLedger::info(const QString& range, const QString& path) const
{
    return {m_path, m_sheetIndex, range, m_pieceNumber, path};
}

} // namespace slabwright
