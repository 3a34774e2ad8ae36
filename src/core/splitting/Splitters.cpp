#include "splitting/Splitters.h"

#include "base/NativePath.h"
#include "office/OutputNames.h"
#include "office/SheetAddressing.h"
#include "splitting/PieceStore.h"
#include "splitting/SplitStatements.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>
#include <sys/statvfs.h>
#include <utility>

namespace slabwright {

namespace {

using namespace statements;

// Bands this long never part a sheet: a band holds the whole of it.
constexpr qint64 kWholeSheet = qint64(1) << 40;

// A lost office's report names the file it was splitting: with several offices at work, its
// words alone would not tell which.
QString withFile(QString description, const QString& path)
{
    if (description.endsWith(QLatin1Char('.')))
        description.chop(1);
    return QStringLiteral("%1 while splitting \"%2\".").arg(description, path);
}

// Measured used area of a sheet: zero-based end row and column.
struct Extent
{
    int endRow = 0;
    int endColumn = 0;
    QString a1;
    bool oneCell() const { return endRow == 0 && endColumn == 0; }
};

// One splitter call: its connection, the open source and the running piece number.
class SplitRun
{
public:
    SplitRun(const SplitEnvironment& environment, const QString& path, const Procedure& procedure)
        : m_env(environment), m_observer(environment.observer), m_path(path), m_procedure(procedure),
          m_trap([this](const ErrorReport& report) { m_observer.problem(m_path, report); },
                 QString::fromLatin1(procedure.location)),
          m_store(environment, path,
                  [this](int line, const QString& description) { report(line, description); }),
          m_extension(formatName(environment.format)), m_names(path, m_extension)
    {
    }

    ~SplitRun()
    {
        if (m_env.outcome) {
            const bool gaveUp =
                ((m_connectionLost && !m_recoverable) || m_store.unusable()) && !m_env.stop.stop_requested();
            *m_env.outcome = {gaveUp ? m_leftAt : m_pieceNumber, gaveUp, m_trap.location(), m_lastReportLine,
                              m_store.unusableReason()};
        }
    }
    SplitRun(const SplitRun&) = delete;
    SplitRun& operator=(const SplitRun&) = delete;

    int failures()
    {
        m_store.sayUnstored();
        return m_trap.reportCount();
    }
    int sheetCount() const { return m_sheetCount; }

    // The statement number a failure of step reports under the procedure's numbering.
    int lineOf(OfficeStep step) const { return statementOf(m_procedure.numbering, step); }

    // Runs one office operation. A failure is reported under the statement number of the step
    // that failed; a lost office ends the call, unless it was ended for not answering: then a new
    // office takes over before the next piece.
    template <class Operation> bool step(Numbering numbering, Operation&& operation)
    {
        if (m_connectionLost)
            return false;
        m_failedStep = OfficeStep::None;
        try {
            operation();
            return true;
        } catch (const OfficeError& e) {
            m_failedStep = e.step();
            const int line = statementOf(numbering, e.step());
            if (!e.connectionLost()) {
                report(line, e.message());
                return false;
            }
            m_connectionLost = true;
            // A piece already stored (its document was being closed) is made.
            const bool pieceMade = m_inPiece && m_pieceStored;
            m_leftAt = m_pieceNumber + (pieceMade ? 1 : 0);
            // An office ended on purpose to stop the run has not failed this file.
            if (m_env.stop.stop_requested())
                return false;
            if (e.timedOut() && m_inPiece && !pieceMade)
                report(line, QStringLiteral("%1 Piece %2 of \"%3\" was not made.")
                                 .arg(e.message())
                                 .arg(m_pieceNumber)
                                 .arg(m_path));
            else
                report(line, withFile(e.message(), m_path));
            m_recoverable = e.timedOut() && !m_recovering && m_recoveries < kMostRecoveries;
        } catch (...) {
            report(0, ErrorTrap::describe(std::current_exception()));
        }
        return false;
    }
    template <class Operation> bool step(Operation&& operation)
    {
        return step(m_procedure.numbering, std::forward<Operation>(operation));
    }

    // Connects and opens the source. A source that cannot be opened is reported once. Only a
    // splitter that copies ranges selects them in the source's view.
    bool open(bool selecting)
    {
        m_selecting = selecting;
        // An office ended for not answering while the source opens gets one more try, with a new
        // office; any other failure ends the file here.
        for (bool retried = false;; retried = true) {
            m_office = m_env.office();
            if (step([&] { m_sheetCount = m_office->openSource(m_path, selecting); }))
                return true;
            if (retried || !m_recoverable || m_env.stop.stop_requested()) {
                close();
                return false;
            }
            m_recoverable = false;
            m_connectionLost = false;
        }
    }

    void close()
    {
        if (m_office)
            step([&] { m_office->closeSource(); });
        m_office.reset();
    }

    // The sheet the next pieces come from, as they report it.
    void setSheet(int index, const Sheet& sheet)
    {
        m_sheetIndex = index;
        m_sheet = sheet;
        m_sheetFetched = true;
        m_readied.reset();
    }

    // Fetches and measures a sheet, after a yield; with readA1, a one-cell area's A1 is read too.
    bool fetchSheet(int index, bool readA1, Sheet& sheet, Extent& extent)
    {
        m_sheetIndex = index;
        m_readied.reset();
        m_observer.yield();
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

    // A measured sheet with something to cut, or nothing when it is empty or failed.
    std::optional<Extent> measure(int index, Sheet& sheet)
    {
        Extent extent;
        if (!fetchSheet(index, true, sheet, extent))
            return std::nullopt;
        // A1 alone and an empty sheet measure alike; A1's text tells them apart.
        if (extent.oneCell() && extent.a1.isEmpty())
            return std::nullopt;
        return extent;
    }

    // Readies the sheet once before its first copy (see Office::readySheet), reporting under the
    // numbering of its pieces. A sheet that cannot be readied would give
    // wrong pieces: it is reported, and its pieces are left out under the numbers they would have
    // had, so the later pieces keep theirs.
    // A sheet copied whole is readied with cuts only where its pieces part it (cuts): a merged
    // area reaching past the used area stays whole.
    bool prepare(const Sheet& sheet, const PieceGrid& grid, Numbering numbering,
                 std::optional<PieceGrid> cuts = std::nullopt)
    {
        m_readied = Readied{grid, numbering, cuts.value_or(grid)};
        if (m_env.planOnly || step(numbering, [&] { m_office->readySheet(sheet, grid, m_readied->cuts); }))
            return true;
        m_readied.reset();
        m_pieceNumber += std::max<qint64>(grid.rowBand(grid.endRow) + 1, 0) *
                         std::max<qint64>(grid.columnBand(grid.endColumn) + 1, 0);
        return false;
    }

    // Walks the used area in blocks, column band by column band, storing each block. Blocks
    // never reach past the sheet's own limits. The first headerRows rows and headerColumns columns
    // are copied to the top and to the left of every block, and the bands start after them.
    void walkBlocks(const Extent& extent, qint64 rowsPerBlock, qint64 columnsPerBlock, Numbering numbering,
                    int headerRows = 0, int headerColumns = 0)
    {
        const qint64 lastRow = extent.endRow + 1;
        const qint64 lastColumn = extent.endColumn + 1;
        std::optional<SheetLimits> limits;
        for (qint64 c = headerColumns + 1, j = 1; c <= lastColumn && !stopped(); c += columnsPerBlock, ++j) {
            m_observer.yield();
            for (qint64 r = headerRows + 1, k = 1; r <= lastRow && !stopped(); r += rowsPerBlock, ++k) {
                qint64 blockLastColumn = headerColumns + j * columnsPerBlock;
                qint64 blockLastRow = headerRows + k * rowsPerBlock;
                if (blockLastRow > lastRow || blockLastColumn > lastColumn) {
                    if (!limits && !step(numbering, [&] { limits = m_office->sheetLimits(m_sheet); }))
                        return;
                    blockLastRow = std::min<qint64>(blockLastRow, limits->lastRow + 1);
                    blockLastColumn = std::min<qint64>(blockLastColumn, limits->lastColumn + 1);
                }
                // The headers' corner, the header rows over the block, the header columns beside
                // it, then the block, each where it lands in the piece.
                QList<PiecePart> parts;
                if (headerRows > 0 && headerColumns > 0)
                    parts.append({rangeName(1, 1, headerColumns, headerRows), 0, 0});
                if (headerRows > 0)
                    parts.append({rangeName(int(c), 1, int(blockLastColumn), headerRows), headerColumns, 0});
                if (headerColumns > 0)
                    parts.append({rangeName(1, int(r), headerColumns, int(blockLastRow)), 0, headerRows});
                const QString block = rangeName(int(c), int(r), int(blockLastColumn), int(blockLastRow));
                parts.append({block, headerColumns, headerRows});
                copyPiece(block, parts, numbering);
            }
        }
    }

    // Walks the cells of the used area that hold something, row by row, storing each one that
    // shows something. Only those cells: a far cell must not make the walk visit every empty cell
    // before it.
    void walkCells(const Extent& extent)
    {
        QList<FilledCell> cells;
        if (!step([&] { cells = m_office->filledCells(m_sheet, extent.endRow, extent.endColumn); }))
            return;
        for (const FilledCell& cell : std::as_const(cells)) {
            if (stopped())
                break;
            m_observer.yield();
            if (!cell.text.isEmpty())
                copyCell(cell);
        }
    }

    // The piece cycle: a new document, the ranges copied into it, stored, closed.
    void copyPiece(const QString& range, const QList<PiecePart>& parts, Numbering numbering)
    {
        if (notMadeHere(range))
            return;
        m_observer.yield();
        m_inPiece = true;
        m_pieceStored = false;
        Piece piece;
        // A piece whose copy failed is never stored: it would hold nothing, or another band.
        if (step(numbering, [&] { m_office->makeRangePiece(m_sheet, parts, piece); }))
            store(piece, range, numbering);
        finishPiece(piece, numbering);
    }

    // A piece that holds a whole sheet, or the rows of it listed in keptRows (all when empty),
    // stored under a name of its own (see NamedPieces).
    void copySheetPiece(const QString& range, const QStringList& nameParts, const QList<int>& keptRows,
                        int lastRow)
    {
        const QString fileName = m_names.take(nameParts);
        if (notMadeHere(range, fileName))
            return;
        m_observer.yield();
        m_inPiece = true;
        m_pieceStored = false;
        Piece piece;
        if (step([&] { m_office->makeSheetPiece(m_sheet, keptRows, lastRow, piece); }))
            store(piece, range, m_procedure.numbering, fileName);
        finishPiece(piece, m_procedure.numbering);
    }

    // Reports a problem of the file that no office call raised.
    void reportAt(int line, const QString& description) { report(line, description); }

    // The sheet's name, or its number where it cannot be read.
    QString nameOf(const Sheet& sheet, int index)
    {
        QString name;
        if (!step([&] { name = m_office->sheetName(sheet); }))
            name = QString::number(index + 1);
        return name;
    }

    // What the key column shows from firstRow to lastRow.
    QStringList keys(const Sheet& sheet, int column, int firstRow, int lastRow)
    {
        QStringList texts;
        step([&] { texts = m_office->columnTexts(sheet, column, firstRow, lastRow); });
        return texts;
    }

    // The each-cell piece: what the cell shows, written into A1 of a new document.
    void copyCell(const FilledCell& source)
    {
        const QString cell = columnLetters(source.column + 1) + QString::number(source.row + 1);
        if (notMadeHere(cell))
            return;
        m_inPiece = true;
        m_pieceStored = false;
        Piece piece;
        if (step([&] { m_office->makeCellPiece(source.text, piece); }))
            store(piece, cell, m_procedure.numbering);
        finishPiece(piece, m_procedure.numbering);
    }

private:
    PieceInfo piece(const QString& range, const QString& path) const
    {
        return {m_path, m_sheetIndex, range, m_pieceNumber, path};
    }

    // Where the piece goes: the output folder and its numbered name, or the name given.
    QString pathOf(const QString& folder, const QString& fileName) const
    {
        if (fileName.isEmpty())
            return outputPath(folder, m_path, m_pieceNumber, m_extension);
        return collapseSeparators(collapseSeparators(folder + kSeparator + fileName));
    }

    // A piece this call only numbers: in a planning run it is announced under the number it
    // would get; a piece of another share is left to the office that makes it.
    bool notMadeHere(const QString& range, const QString& fileName = {})
    {
        if (m_env.planOnly)
            m_observer.piecePlanned(piece(range, pathOf(m_observer.outputFolder(), fileName)));
        else if (m_env.share.owns(m_pieceNumber))
            return false;
        ++m_pieceNumber;
        // The offices making the other pieces learn how far this walk has come.
        if (!m_env.planOnly)
            m_observer.progress(m_pieceNumber);
        return true;
    }

    void report(int line, const QString& description)
    {
        m_lastReportLine = line;
        m_trap.report(line, description);
    }

    // Stores a filled piece at its output path.
    void store(const Piece& made, const QString& range, Numbering numbering, const QString& fileName = {})
    {
        const int saveLine = statementOf(numbering, OfficeStep::Save);
        const QString folder = m_observer.outputFolder();
        const QString path = pathOf(folder, fileName);
        m_observer.yield();
        if (!m_store.mayStore(path, saveLine))
            return;
        deleteFileIfPresent(path);
        bool saved = false;
        if (!step(numbering, [&] { saved = m_office->storePiece(made, path); }))
            return;
        if (m_store.answer(saved, folder, path, m_pieceNumber, saveLine)) {
            m_observer.pieceStored(piece(range, path));
            m_pieceStored = true;
        } else if (m_store.unusable()) {
            m_leftAt = m_store.firstUnstored();
            // A share leaves saying why to the run, at the line of this store.
            if (!m_store.unusableReason().isEmpty())
                m_lastReportLine = saveLine;
        }
    }

    void finishPiece(const Piece& piece, Numbering numbering)
    {
        if (piece)
            step(numbering, [&] { m_office->closePiece(piece); });
        m_inPiece = false;
        ++m_pieceNumber;
        m_observer.progress(m_pieceNumber);
    }

    // After an office was ended for not answering, a new one opens the source again and readies
    // the sheet being cut as before, so the walk goes on with the next piece.
    bool recover()
    {
        m_recoverable = false;
        m_recovering = true;
        ++m_recoveries;
        m_connectionLost = false;
        m_office = m_env.office();
        bool ready = step([&] { m_office->openSource(m_path, m_selecting); });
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
            m_leftAt = m_pieceNumber;
        }
        return ready;
    }

public:
    // True when this file can go no further: its office is lost for good, its output folder is
    // unusable, or the run is stopping. An office ended for not answering is replaced here.
    bool stopped()
    {
        if (m_connectionLost && m_recoverable && !m_env.stop.stop_requested())
            recover();
        return m_connectionLost || m_store.unusable() || m_env.stop.stop_requested();
    }

private:
    const SplitEnvironment& m_env;
    SplitObserver& m_observer;
    QString m_path;
    const Procedure& m_procedure;
    ErrorTrap m_trap;
    PieceStore m_store;
    std::unique_ptr<Office> m_office;
    // The step the last failed operation failed in.
    OfficeStep m_failedStep = OfficeStep::None;
    int m_sheetCount = 0;
    int m_sheetIndex = 0;
    qint64 m_pieceNumber = 1;
    bool m_connectionLost = false;
    int m_lastReportLine = 0;
    // The piece being made, or the next one, when the file was left.
    qint64 m_leftAt = 0;
    QString m_extension;
    NamedPieces m_names;
    // What recovering from an office that stopped answering needs: how the source was opened, the
    // sheet being cut and how it was readied.
    struct Readied
    {
        PieceGrid grid;
        Numbering numbering;
        PieceGrid cuts;
    };
    static constexpr int kMostRecoveries = 5;
    bool m_selecting = false;
    Sheet m_sheet;
    // A sheet was fetched: a new office fetches the sheet being cut again.
    bool m_sheetFetched = false;
    std::optional<Readied> m_readied;
    bool m_inPiece = false;
    // The piece being made is stored; what is left of it is closing its document.
    bool m_pieceStored = false;
    bool m_recoverable = false;
    bool m_recovering = false;
    int m_recoveries = 0;
};

enum class Direction
{
    Rows,
    Columns
};

int splitIntoBands(const SplitEnvironment& environment, const QString& path, qint64 size, Direction direction,
                   const Headers& headers)
{
    const bool rows = direction == Direction::Rows;
    const Procedure& procedure = rows ? kSplitFileByRow : kSplitFileByColumn;
    SplitRun run(environment, path, procedure);
    if (run.open(true)) {
        for (int s = 0; s < run.sheetCount() && !run.stopped(); ++s) {
            Sheet sheet;
            const auto extent = run.measure(s, sheet);
            if (!extent)
                continue;
            const Numbering numbering = extent->oneCell() ? procedure.oneCell : procedure.numbering;
            // Bands of rows repeat header rows, bands of columns header columns.
            const int headerRows = rows ? headers.rows : 0;
            const int headerColumns = rows ? 0 : headers.columns;
            const qint64 rowsPerPiece = rows ? size : extent->endRow + 1 - headerRows;
            const qint64 columnsPerPiece = rows ? extent->endColumn + 1 - headerColumns : size;
            if (run.prepare(sheet,
                            {extent->endRow, extent->endColumn, rowsPerPiece, columnsPerPiece, headerRows,
                             headerColumns},
                            numbering))
                run.walkBlocks(*extent, rowsPerPiece, columnsPerPiece, numbering, headerRows, headerColumns);
        }
        run.close();
    }
    return run.failures();
}

} // namespace

int splitFileByRow(const SplitEnvironment& environment, const QString& path, qint64 rowsPerPiece,
                   const Headers& headers)
{
    return splitIntoBands(environment, path, rowsPerPiece, Direction::Rows, headers);
}

int splitFileByColumn(const SplitEnvironment& environment, const QString& path, qint64 columnsPerPiece,
                      const Headers& headers)
{
    return splitIntoBands(environment, path, columnsPerPiece, Direction::Columns, headers);
}

int splitFileByEveryXRowYCol(const SplitEnvironment& environment, const QString& path, qint64 rows,
                             qint64 columns, const Headers& headers)
{
    const Procedure& procedure = kSplitFileByEveryXRowYCol;
    SplitRun run(environment, path, procedure);
    if (run.open(true)) {
        for (int s = 0; s < run.sheetCount() && !run.stopped(); ++s) {
            Sheet sheet;
            const auto extent = run.measure(s, sheet);
            if (!extent)
                continue;
            // A1 alone: one block, row 1 across the block's columns.
            const qint64 rowsPerPiece = extent->oneCell() ? 1 : rows;
            const Numbering numbering = extent->oneCell() ? procedure.oneCell : procedure.numbering;
            if (run.prepare(
                    sheet,
                    {extent->endRow, extent->endColumn, rowsPerPiece, columns, headers.rows, headers.columns},
                    numbering))
                run.walkBlocks(*extent, rowsPerPiece, columns, numbering, headers.rows, headers.columns);
        }
        run.close();
    }
    return run.failures();
}

int splitFileByEachCell(const SplitEnvironment& environment, const QString& path)
{
    const Procedure& procedure = kSplitFileByEachCell;
    SplitRun run(environment, path, procedure);
    if (run.open(false)) {
        for (int s = 0; s < run.sheetCount() && !run.stopped(); ++s) {
            Sheet sheet;
            Extent extent;
            if (run.fetchSheet(s, false, sheet, extent))
                run.walkCells(extent);
        }
        run.close();
    }
    return run.failures();
}

int splitFileBySheet(const SplitEnvironment& environment, const QString& path)
{
    const Procedure& procedure = kSplitFileBySheet;
    SplitRun run(environment, path, procedure);
    if (run.open(true)) {
        for (int s = 0; s < run.sheetCount() && !run.stopped(); ++s) {
            Sheet sheet;
            const auto extent = run.measure(s, sheet);
            if (!extent)
                continue;
            const QString name = run.nameOf(sheet, s);
            // The whole sheet is one piece.
            const PieceGrid whole{extent->endRow, extent->endColumn, extent->endRow + 1,
                                  extent->endColumn + 1};
            if (run.prepare(sheet, whole, procedure.numbering,
                            PieceGrid{extent->endRow, extent->endColumn, kWholeSheet, kWholeSheet}))
                run.copySheetPiece(rangeName(1, 1, extent->endColumn + 1, extent->endRow + 1), {name}, {},
                                   extent->endRow);
        }
        run.close();
    }
    return run.failures();
}

namespace {
// The rows listed, as ranges over the sheet's used columns ("A1:E1,A3:E4").
QString rowsAsRanges(const QList<int>& rows, int endColumn)
{
    QStringList ranges;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        ranges << rangeName(1, rows[i] + 1, endColumn + 1, rows[j] + 1);
        i = j + 1;
    }
    return ranges.join(QLatin1Char(','));
}
} // namespace

int splitFileByValue(const SplitEnvironment& environment, const QString& path, int keyColumn, int headerRows)
{
    const Procedure& procedure = kSplitFileByValue;
    SplitRun run(environment, path, procedure);
    if (run.open(true)) {
        // Names carry the sheet's name only when more than one sheet holds something.
        struct Measured
        {
            int index;
            Sheet sheet;
            Extent extent;
        };
        QList<Measured> sheets;
        for (int s = 0; s < run.sheetCount() && !run.stopped(); ++s) {
            Sheet sheet;
            if (const auto extent = run.measure(s, sheet))
                sheets.append({s, sheet, *extent});
        }
        const bool namedBySheet = sheets.size() > 1;
        bool keyMissing = false;
        for (const Measured& measured : sheets) {
            if (run.stopped())
                break;
            const Extent& extent = measured.extent;
            run.setSheet(measured.index, measured.sheet);
            if (extent.endRow < headerRows)
                continue; // headers alone: no rows to group
            const QString sheetName = namedBySheet ? run.nameOf(measured.sheet, measured.index) : QString();
            // Each row its own band below the headers: a row is moved up in its piece as the others go.
            const PieceGrid rowByRow{extent.endRow, extent.endColumn, 1, extent.endColumn + 1, headerRows, 0};
            if (keyColumn > extent.endColumn) {
                // Every row would go to one piece of blanks: the file is reported once instead.
                if (!keyMissing) {
                    const QString where = namedBySheet
                                              ? QStringLiteral("\"%1\" (sheet \"%2\")").arg(path, sheetName)
                                              : QStringLiteral("\"%1\"").arg(path);
                    run.reportAt(run.lineOf(OfficeStep::ColumnTexts),
                                 QStringLiteral("The key column %1 lies beyond the used columns of %2; its "
                                                "rows were not split.")
                                     .arg(columnLetters(keyColumn + 1), where));
                }
                keyMissing = true;
                continue;
            }
            // The keys are read before readying cuts the merged areas that span rows: a row a
            // merged key cell covers goes with the value that cell shows.
            const QStringList keys = run.keys(measured.sheet, keyColumn, headerRows, extent.endRow);
            if (!run.prepare(measured.sheet, rowByRow, procedure.numbering,
                             PieceGrid{extent.endRow, extent.endColumn, 1, kWholeSheet, headerRows, 0}))
                continue;
            // The values in order of first appearance, with their rows in source order.
            QStringList values;
            QHash<QString, QList<int>> rowsOf;
            for (int row = headerRows; row <= extent.endRow; ++row) {
                const QString key = keys.value(row - headerRows);
                auto found = rowsOf.find(key);
                if (found == rowsOf.end()) {
                    values << key;
                    found = rowsOf.insert(key, {});
                }
                found->append(row);
            }
            for (const QString& value : values) {
                if (run.stopped())
                    break;
                QList<int> kept;
                for (int row = 0; row < headerRows; ++row)
                    kept << row;
                kept << rowsOf[value];
                const QString part = value.isEmpty() ? QStringLiteral("(blank)") : value;
                run.copySheetPiece(rowsAsRanges(kept, extent.endColumn),
                                   namedBySheet ? QStringList{sheetName, part} : QStringList{part}, kept,
                                   extent.endRow);
            }
        }
        run.close();
    }
    return run.failures();
}

int splitFile(const SplitEnvironment& environment, const QString& path, const SplitSettings& settings)
{
    const Headers headers{settings.headerRows, settings.headerColumns};
    switch (settings.kind) {
    case SplitKind::Columns:
        return splitFileByColumn(environment, path, settings.columns, headers);
    case SplitKind::Rows:
        return splitFileByRow(environment, path, settings.rows, headers);
    case SplitKind::EachCell:
        return splitFileByEachCell(environment, path);
    case SplitKind::Blocks:
        return splitFileByEveryXRowYCol(environment, path, settings.rows, settings.columns, headers);
    case SplitKind::Sheets:
        return splitFileBySheet(environment, path);
    case SplitKind::ByValue:
        return splitFileByValue(environment, path, settings.keyColumn, settings.headerRows);
    }
    return 0;
}

QString splitterLocation(SplitKind kind)
{
    switch (kind) {
    case SplitKind::Columns:
        return QString::fromLatin1(kSplitFileByColumn.location);
    case SplitKind::Rows:
        return QString::fromLatin1(kSplitFileByRow.location);
    case SplitKind::EachCell:
        return QString::fromLatin1(kSplitFileByEachCell.location);
    case SplitKind::Blocks:
        return QString::fromLatin1(kSplitFileByEveryXRowYCol.location);
    case SplitKind::Sheets:
        return QString::fromLatin1(kSplitFileBySheet.location);
    case SplitKind::ByValue:
        return QString::fromLatin1(kSplitFileByValue.location);
    }
    return {};
}

} // namespace slabwright
