#pragma once

#include "splitting/PieceLedger.h"
#include "splitting/SplitStatements.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace slabwright {

// Measured used area of a sheet: zero-based end row and column.
struct Extent
{
    int endRow = 0;
    int endColumn = 0;
    QString a1;
    bool oneCell() const { return endRow == 0 && endColumn == 0; }
};

// One splitter call's office: the open source, the sheet being cut, and each operation run on
// them, whose failure is reported at the statement number the procedure's numbering gives it. An
// office ended for not answering is replaced, at most kMostRecoveries times, and the new one is
// brought to where the old one was.
class OfficeSession
{
public:
    OfficeSession(const SplitEnvironment& environment, const statements::Procedure& procedure,
                  PieceLedger& ledger);
    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    // Valid only between a successful open() and close().
    Office& office() { return *m_office; }
    int sheetCount() const { return m_sheetCount; }
    // The sheet the next pieces come from; a new office fetches it again.
    const Sheet& sheet() const { return m_sheet; }
    // The statement number a failure of step reports under the procedure's numbering.
    int lineOf(OfficeStep step) const { return statementOf(m_procedure.numbering, step); }

    // Runs one office operation. A failure is reported under the statement number of the step
    // that failed; a lost office ends the call, unless it was ended for not answering: then a new
    // office takes over before the next piece.
    template <class Operation> bool step(statements::Numbering numbering, Operation&& operation)
    {
        if (m_connectionLost)
            return false;
        m_failedStep = OfficeStep::None;
        try {
            operation();
            return true;
        } catch (const OfficeError& e) {
            failed(numbering, e);
        } catch (...) {
            m_ledger.report(0, ErrorTrap::describe(std::current_exception()));
        }
        return false;
    }
    template <class Operation> bool step(Operation&& operation)
    {
        return step(m_procedure.numbering, std::forward<Operation>(operation));
    }

    // Connects and opens the source. A source that cannot be opened is reported once. Only a
    // splitter that copies ranges selects them in the source's view.
    bool open(bool selecting);
    void close();

    // The sheet the next pieces come from, as they report it.
    void setSheet(int index, const Sheet& sheet);
    // Fetches and measures a sheet, after a yield; with readA1, a one-cell area's A1 is read too.
    bool fetchSheet(int index, bool readA1, Sheet& sheet, Extent& extent);
    // A measured sheet with something to cut, or nothing when it is empty or failed.
    std::optional<Extent> measure(int index, Sheet& sheet);
    // Readies the sheet once before its first copy (see Office::readySheet); a new office readies
    // it again the same way. cuts defaults to grid.
    bool ready(const Sheet& sheet, const PieceGrid& grid, statements::Numbering numbering,
               std::optional<PieceGrid> cuts);

    // The office is lost for good: it was not ended for not answering, or was replaced too often.
    bool lostForGood() const { return m_connectionLost && !m_recoverable; }
    // True when the office is lost; one ended for not answering is replaced here first.
    bool lost();

private:
    static constexpr int kMostRecoveries = 5;

    void failed(statements::Numbering numbering, const OfficeError& error);
    bool recover();

    const SplitEnvironment& m_env;
    const statements::Procedure& m_procedure;
    PieceLedger& m_ledger;
    std::unique_ptr<Office> m_office;
    // The step the last failed operation failed in.
    OfficeStep m_failedStep = OfficeStep::None;
    int m_sheetCount = 0;
    bool m_connectionLost = false;
    bool m_recoverable = false;
    bool m_recovering = false;
    int m_recoveries = 0;
    // What recovering from an office that stopped answering needs: how the source was opened, the
    // sheet being cut and how it was readied.
    struct Readied
    {
        PieceGrid grid;
        statements::Numbering numbering;
        PieceGrid cuts;
    };
    bool m_selecting = false;
    int m_sheetIndex = 0;
    Sheet m_sheet;
    // A sheet was fetched: a new office fetches the sheet being cut again.
    bool m_sheetFetched = false;
    std::optional<Readied> m_readied;
};

} // namespace slabwright
