#include "splitting/OfficeSession.h"

namespace slabwright {

using namespace statements;

namespace {

// A lost office's report names the file it was splitting: with several offices at work, its
// words alone would not tell which.
QString withFile(QString description, const QString& path)
{
    if (description.endsWith(QLatin1Char('.')))
        description.chop(1);
    return QStringLiteral("%1 while splitting \"%2\".").arg(description, path);
}

} // namespace

OfficeSession::OfficeSession(const SplitEnvironment& environment, const Procedure& procedure,
                             PieceLedger& ledger)
    : m_env(environment), m_procedure(procedure), m_ledger(ledger)
{
}

void OfficeSession::failed(Numbering numbering, const OfficeError& e)
{
    m_failedStep = e.step();
    const int line = statementOf(numbering, e.step());
    if (!e.connectionLost()) {
        m_ledger.report(line, e.message());
        return;
    }
    m_connectionLost = true;
    const bool pieceLost = m_ledger.lostPiece();
    // An office ended on purpose to stop the run has not failed this file.
    if (m_env.stop.stop_requested())
        return;
    const QString& path = m_ledger.path();
    if (e.timedOut() && pieceLost)
        m_ledger.report(line, QStringLiteral("%1 Piece %2 of \"%3\" was not made.")
                                  .arg(e.message())
                                  .arg(m_ledger.number())
                                  .arg(path));
    else
        m_ledger.report(line, withFile(e.message(), path));
    m_recoverable = e.timedOut() && !m_recovering && m_recoveries < kMostRecoveries;
}

bool OfficeSession::open(bool selecting)
{
    m_selecting = selecting;
    // An office ended for not answering while the source opens gets one more try, with a new
    // office; any other failure ends the file here.
    for (bool retried = false;; retried = true) {
        m_office = m_env.office();
        if (step([&] { m_sheetCount = m_office->openSource(m_ledger.path(), selecting); }))
            return true;
        if (retried || !m_recoverable || m_env.stop.stop_requested()) {
            close();
            return false;
        }
        m_recoverable = false;
        m_connectionLost = false;
    }
}

void OfficeSession::close()
{
    if (m_office)
        step([&] { m_office->closeSource(); });
    m_office.reset();
}

void OfficeSession::setSheet(int index, const Sheet& sheet)
{
    m_sheetIndex = index;
    m_ledger.setSheet(index);
    m_sheet = sheet;
    m_sheetFetched = true;
    m_readied.reset();
}

bool OfficeSession::fetchSheet(int index, bool readA1, Sheet& sheet, Extent& extent)
{
    m_sheetIndex = index;
    m_ledger.setSheet(index);
    m_readied.reset();
    m_env.observer.yield();
    MeasuredSheet measured;
    const bool fetched = step([&] { measured = m_office->measureSheet(index, readA1); });
    // A sheet fetched before its measuring failed is fetched again by a new office.
    if (fetched || (m_failedStep != OfficeStep::SheetAt && m_failedStep != OfficeStep::None))
        m_sheetFetched = true;
    if (!fetched)
        return false;
    m_sheet = sheet = measured.sheet;
    extent = {measured.endRow, measured.endColumn, measured.a1};
    return true;
}

std::optional<Extent> OfficeSession::measure(int index, Sheet& sheet)
{
    Extent extent;
    if (!fetchSheet(index, true, sheet, extent))
        return std::nullopt;
    // A1 alone and an empty sheet measure alike; A1's text tells them apart.
    if (extent.oneCell() && extent.a1.isEmpty())
        return std::nullopt;
    return extent;
}

bool OfficeSession::ready(const Sheet& sheet, const PieceGrid& grid, Numbering numbering,
                          std::optional<PieceGrid> cuts)
{
    m_readied = Readied{grid, numbering, cuts.value_or(grid)};
    if (m_env.planOnly || step(numbering, [&] { m_office->readySheet(sheet, grid, m_readied->cuts); }))
        return true;
    m_readied.reset();
    return false;
}

bool OfficeSession::lost()
{
    if (m_connectionLost && m_recoverable && !m_env.stop.stop_requested())
        recover();
    return m_connectionLost;
}

// After an office was ended for not answering, a new one opens the source again and readies the
// sheet being cut as before, so the walk goes on with the next piece.
bool OfficeSession::recover()
{
    m_recoverable = false;
    m_recovering = true;
    ++m_recoveries;
    m_connectionLost = false;
    m_office = m_env.office();
    bool ready = step([&] { m_office->openSource(m_ledger.path(), m_selecting); });
    if (ready && m_sheetFetched) {
        Sheet sheet;
        ready = step([&] { sheet = m_office->sheetAt(m_sheetIndex); });
        if (ready) {
            m_sheet = sheet;
            if (m_readied)
                ready = step(m_readied->numbering,
                             [&] { m_office->readySheet(m_sheet, m_readied->grid, m_readied->cuts); });
        }
    }
    m_recovering = false;
    if (!ready) {
        m_connectionLost = true;
        m_ledger.leaveAt(m_ledger.number());
    }
    return ready;
}

} // namespace slabwright
