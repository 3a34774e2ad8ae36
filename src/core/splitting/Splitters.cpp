#include "splitting/Splitters.h"

#include "base/NativePath.h"
#include "office/OutputNames.h"
#include "office/SheetAddressing.h"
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

bool folderWritable(const QString& folder)
{
    // The office takes a file URL only as Unicode: it cannot store into a folder whose path is
    // not UTF-8.
    return folderExists(folder) && !hasEscapedBytes(folder) && FileStatus(folder).isWritable();
}

// Whether the disk of folder lacks the room for a piece of about pieceSize bytes. A failed store
// leaves the disk with less than the piece it was writing, and pieces of one file are alike.
bool diskFull(const QString& folder, qint64 pieceSize)
{
    struct statvfs disk;
    if (::statvfs(toNativeBytes(folder).constData(), &disk) != 0)
        return false;
    const qint64 room = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    return room < std::max<qint64>(pieceSize, 1024 * 1024);
}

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
    bool oneCell() const { return endRow == 0 && endColumn == 0; }
};

// One splitter call: its connection, the open source and the running piece number.
class SplitRun
{
public:
    SplitRun(const SplitEnvironment& environment, const QString& path, const char* location)
        : m_env(environment), m_observer(environment.observer), m_path(path),
          m_trap([this](const ErrorReport& report) { m_observer.problem(m_path, report); },
                 QString::fromLatin1(location)),
          m_extension(formatName(environment.format)), m_names(path, m_extension)
    {
    }

    ~SplitRun()
    {
        if (m_env.outcome) {
            const bool gaveUp =
                ((m_connectionLost && !m_recoverable) || m_outputUnusable) && !m_env.stop.stop_requested();
            *m_env.outcome = {gaveUp ? m_leftAt : m_pieceNumber, gaveUp, m_trap.location(), m_lastReportLine,
                              m_unusableReason};
        }
    }
    SplitRun(const SplitRun&) = delete;
    SplitRun& operator=(const SplitRun&) = delete;

    int failures()
    {
        sayUnstored();
        return m_trap.reportCount();
    }
    int sheetCount() const { return m_sheetCount; }

    // Runs one numbered office statement. A failure is reported; a lost office ends the call,
    // unless it was ended for not answering: then a new office takes over before the next piece.
    template <class Statement> bool step(int line, Statement&& statement)
    {
        if (m_connectionLost)
            return false;
        try {
            statement();
            return true;
        } catch (const OfficeError& e) {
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
            report(line, ErrorTrap::describe(std::current_exception()));
        }
        return false;
    }

    // Connects and opens the source. A source that cannot be opened is reported once.
    bool open(const OpenStatements& lines, bool wantController)
    {
        m_openLines = lines;
        m_wantController = wantController;
        m_closeLine = lines.close;
        // An office ended for not answering while the source opens gets one more try, with a new
        // office; any other failure ends the file here.
        for (bool retried = false;; retried = true) {
            m_office = m_env.office();
            bool ready = step(lines.serviceManager, [&] { m_office->startServiceManager(); }) &&
                         step(lines.desktop, [&] { m_office->createDesktop(); }) &&
                         step(lines.load, [&] { m_source = m_office->loadDocument(m_path); });
            if (ready) {
                ready = step(lines.dispatcher, [&] { m_office->createDispatcher(); }) &&
                        (!wantController ||
                         step(lines.controller, [&] { m_controller = m_office->controllerOf(m_source); })) &&
                        step(lines.frame, [&] { m_frame = m_office->frameOf(m_source); }) &&
                        step(lines.sheets, [&] { m_sheetCount = m_office->sheetCount(m_source); });
                if (ready)
                    return true;
            }
            if (retried || !m_recoverable || m_env.stop.stop_requested()) {
                close();
                return false;
            }
            m_recoverable = false;
            m_connectionLost = false;
            m_source = {};
            m_controller = {};
            m_frame = {};
        }
    }

    void close()
    {
        if (m_source)
            step(m_closeLine, [&] { m_office->closeDocument(m_source, false); });
        m_source = {};
        m_office.reset();
    }

    // The sheet the next pieces come from, as they report it.
    void setSheet(int index, const Sheet& sheet)
    {
        m_sheetIndex = index;
        m_sheet = sheet;
        m_readied.reset();
    }

    // Fetches and measures a sheet, after a yield before each of the two.
    bool fetchSheet(int index, const SheetStatements& lines, Sheet& sheet, Extent& extent)
    {
        m_sheetIndex = index;
        m_readied.reset();
        m_observer.yield();
        if (!step(lines.sheetAt, [&] { sheet = m_office->sheetAt(m_source, index); }))
            return false;
        m_sheet = sheet;
        m_sheetLines = lines;
        m_observer.yield();
        return step(lines.endRow, [&] { extent.endRow = m_office->usedAreaEndRow(sheet); }) &&
               step(lines.endColumn, [&] { extent.endColumn = m_office->usedAreaEndColumn(sheet); });
    }

    // A measured sheet with something to cut, or nothing when it is empty or failed.
    std::optional<Extent> measure(int index, const SheetStatements& lines, Sheet& sheet)
    {
        Extent extent;
        if (!fetchSheet(index, lines, sheet, extent))
            return std::nullopt;
        if (extent.oneCell()) {
            // A1 alone and an empty sheet measure alike; A1's text tells them apart.
            QString a1;
            if (!step(lines.cellText, [&] { a1 = m_office->cellText(sheet, 0, 0); }) || a1.isEmpty())
                return std::nullopt;
        }
        return extent;
    }

    // Readies the sheet once before its first copy: formulas that would reach outside their
    // piece keep the source's values (see Office::freezeFormulasLeavingPieces), then the sheet is
    // readied for copying (see Office::prepareSheet). A sheet that cannot be readied would give
    // wrong pieces: it is reported, and its pieces are left out under the numbers they would have
    // had, so the later pieces keep theirs.
    // A sheet copied whole is readied with cuts only where its pieces part it (cuts): a merged
    // area reaching past the used area stays whole.
    bool prepare(const Sheet& sheet, const PieceGrid& grid, int freezeLine, int prepareLine,
                 std::optional<PieceGrid> cuts = std::nullopt)
    {
        m_readied = Readied{grid, freezeLine, prepareLine, cuts.value_or(grid)};
        if (m_env.planOnly ||
            (step(freezeLine, [&] { m_office->freezeFormulasLeavingPieces(sheet, grid); }) &&
             step(prepareLine, [&] { m_office->prepareSheet(sheet, m_readied->cuts); })))
            return true;
        m_readied.reset();
        m_pieceNumber += std::max<qint64>(grid.rowBand(grid.endRow) + 1, 0) *
                         std::max<qint64>(grid.columnBand(grid.endColumn) + 1, 0);
        return false;
    }

    // Walks the used area in blocks, column band by column band, storing each block. Blocks
    // never reach past the sheet's own limits. The first headerRows rows and headerColumns columns
    // are copied to the top and to the left of every block, and the bands start after them.
    void walkBlocks(const Extent& extent, qint64 rowsPerBlock, qint64 columnsPerBlock,
                    const PieceStatements& lines, int headerRows = 0, int headerColumns = 0)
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
                    if (!limits && !step(lines.range, [&] { limits = m_office->sheetLimits(m_sheet); }))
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
                copyPiece(block, parts, lines);
            }
        }
    }

    // Walks the cells of the used area that hold something, row by row, storing each one that
    // shows something. Only those cells: a far cell must not make the walk visit every empty cell
    // before it.
    void walkCells(const Extent& extent, const EachCellProcedure& lines)
    {
        QList<FilledCell> cells;
        if (!step(lines.sheet.prepare,
                  [&] { cells = m_office->filledCells(m_sheet, extent.endRow, extent.endColumn); }))
            return;
        for (const FilledCell& cell : std::as_const(cells)) {
            if (stopped())
                break;
            m_observer.yield();
            if (!cell.text.isEmpty())
                copyCell(cell, lines);
        }
    }

    // A range of the source and where it lands in the piece (zero-based column and row).
    struct PiecePart
    {
        QString range;
        int column = 0;
        int row = 0;
    };

    // The piece cycle: a new document, the ranges copied into it, stored, closed.
    void copyPiece(const QString& range, const QList<PiecePart>& parts, const PieceStatements& lines)
    {
        if (notMadeHere(range))
            return;
        m_observer.yield();
        m_inPiece = true;
        m_pieceStored = false;
        Document piece;
        Frame pieceFrame;
        bool filled = step(lines.newDocument, [&] { piece = m_office->newCalcDocument(); }) &&
                      step(lines.frame, [&] { pieceFrame = m_office->frameOf(piece); });
        for (const PiecePart& part : parts) {
            CellRange source;
            filled = filled &&
                     step(lines.range, [&] { source = m_office->rangeByName(m_sheet, part.range); }) &&
                     step(lines.select, [&] { m_office->selectRange(m_controller, source); }) &&
                     step(lines.copy, [&] { m_office->copySelection(m_frame); }) &&
                     ((part.column == 0 && part.row == 0) ||
                      step(lines.paste,
                           [&] { m_office->selectPasteTarget(pieceFrame, part.column, part.row); })) &&
                     step(lines.paste, [&] { m_office->pasteClipboard(pieceFrame); });
        }
        // A piece whose copy failed is never stored: it would hold nothing, or another band.
        if (filled)
            store(pieceFrame, range, lines.save);
        finishPiece(piece, lines.close);
    }

    // A piece that holds a whole sheet, or the rows of it listed in keptRows (all when empty),
    // stored under a name of its own (see NamedPieces).
    void copySheetPiece(const QString& range, const QStringList& nameParts, const QList<int>& keptRows,
                        int lastRow, const WholeSheetProcedure& lines)
    {
        const QString fileName = m_names.take(nameParts);
        if (notMadeHere(range, fileName))
            return;
        m_observer.yield();
        m_inPiece = true;
        m_pieceStored = false;
        Document piece;
        Frame pieceFrame;
        const bool filled = step(lines.newDocument, [&] { piece = m_office->newDocumentWithoutView(); }) &&
                            step(lines.frame, [&] { pieceFrame = m_office->frameOf(piece); }) &&
                            step(lines.copySheet, [&] { m_office->copyWholeSheet(m_sheet, piece); }) &&
                            (keptRows.isEmpty() ||
                             step(lines.keepRows, [&] { m_office->keepRows(piece, keptRows, lastRow); }));
        if (filled)
            store(pieceFrame, range, lines.save, fileName);
        finishPiece(piece, lines.close);
    }

    // Reports a problem of the file that no office call raised.
    void reportAt(int line, const QString& description) { report(line, description); }

    // The sheet's name, or its number where it cannot be read.
    QString nameOf(const Sheet& sheet, int index, int line)
    {
        QString name;
        if (!step(line, [&] { name = m_office->sheetName(sheet); }))
            name = QString::number(index + 1);
        return name;
    }

    // What the key column shows from firstRow to lastRow.
    QStringList keys(const Sheet& sheet, int column, int firstRow, int lastRow, int line)
    {
        QStringList texts;
        step(line, [&] { texts = m_office->columnTexts(sheet, column, firstRow, lastRow); });
        return texts;
    }

    // The each-cell piece: what the cell shows, written into A1 of a new document.
    void copyCell(const FilledCell& source, const EachCellProcedure& lines)
    {
        const QString cell = columnLetters(source.column + 1) + QString::number(source.row + 1);
        if (notMadeHere(cell))
            return;
        m_inPiece = true;
        m_pieceStored = false;
        Document piece;
        Frame pieceFrame;
        Sheet pieceSheet;
        const bool filled =
            step(lines.newDocument, [&] { piece = m_office->newCalcDocument(); }) &&
            step(lines.frame, [&] { pieceFrame = m_office->frameOf(piece); }) &&
            step(lines.pieceSheet, [&] { pieceSheet = m_office->sheetAt(piece, 0); }) &&
            step(lines.setText, [&] { m_office->setCellText(pieceSheet, 0, 0, source.text); });
        if (filled)
            store(pieceFrame, cell, lines.save);
        finishPiece(piece, lines.close);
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

    // Every further piece would fail alike: the file is left here. A share's own pieces are not
    // the ones from here on, and every share of the file runs into the same folder: the run says
    // why once, with the pieces by number, when every share of the file is done.
    void outputUnusable(int saveLine, const QString& reason)
    {
        // A piece that failed just before was the first the folder cost.
        const qint64 first = m_unstored ? std::exchange(m_unstored, std::nullopt)->number : m_pieceNumber;
        m_outputUnusable = true;
        m_leftAt = first;
        if (m_env.share.count > 1 && m_env.outcome) {
            m_lastReportLine = saveLine;
            m_unusableReason = reason;
            return;
        }
        report(saveLine, QStringLiteral("%1 Pieces of \"%2\" from number %3 on were not stored.")
                             .arg(reason, m_path, QString::number(first)));
    }

    // A piece that could not be stored for no reason seen yet is said at the next store or the
    // end of the file: a folder being removed fails a store before it is gone, and the piece is
    // then one of those the folder cost, said once with them.
    void sayUnstored()
    {
        if (const auto unstored = std::exchange(m_unstored, std::nullopt))
            report(unstored->line,
                   QStringLiteral("The piece \"%1\" could not be stored.").arg(unstored->path));
    }

    // Stores a filled piece at its output path.
    void store(const Frame& pieceFrame, const QString& range, int saveLine, const QString& fileName = {})
    {
        const QString folder = m_observer.outputFolder();
        const QString path = pathOf(folder, fileName);
        m_observer.yield();
        if (const auto input = m_env.inputs ? m_env.inputs->inputAt(path) : std::nullopt) {
            report(saveLine, QStringLiteral("The piece \"%1\" was not stored: it would replace \"%2\", "
                                            "which is being split in this run.")
                                 .arg(path, *input));
            return;
        }
        if (const auto other = m_env.claims ? m_env.claims->claim(m_path, path, m_env.stop) : std::nullopt) {
            report(saveLine,
                   QStringLiteral("The piece \"%1\" of \"%2\" was not stored: \"%3\" gave a piece of "
                                  "that name in this run.")
                       .arg(path, m_path, *other));
            return;
        }
        deleteFileIfPresent(path);
        bool saved = false;
        if (!step(saveLine, [&] { saved = m_office->saveDocumentAs(pieceFrame, path); }))
            return;
        if (saved) {
            sayUnstored();
            m_largestPiece = std::max(m_largestPiece, FileStatus(path).size());
            m_observer.pieceStored(piece(range, path));
            m_pieceStored = true;
        } else if (!folderWritable(folder)) {
            // Every further piece would fail alike: say so once and leave this file.
            outputUnusable(saveLine,
                           QStringLiteral("The output folder \"%1\" cannot be written to.").arg(folder));
        } else if (diskFull(folder, m_largestPiece)) {
            outputUnusable(saveLine,
                           QStringLiteral("The disk of the output folder \"%1\" is full.").arg(folder));
        } else {
            sayUnstored();
            m_unstored = Unstored{saveLine, m_pieceNumber, path};
        }
    }

    void finishPiece(const Document& piece, int closeLine)
    {
        if (piece)
            step(closeLine, [&] { m_office->closeDocument(piece, true); });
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
        m_source = {};
        m_controller = {};
        m_frame = {};
        m_connectionLost = false;
        m_office = m_env.office();
        const OpenStatements& lines = m_openLines;
        bool ready = step(lines.serviceManager, [&] { m_office->startServiceManager(); }) &&
                     step(lines.desktop, [&] { m_office->createDesktop(); }) &&
                     step(lines.load, [&] { m_source = m_office->loadDocument(m_path); }) &&
                     step(lines.dispatcher, [&] { m_office->createDispatcher(); }) &&
                     (!m_wantController ||
                      step(lines.controller, [&] { m_controller = m_office->controllerOf(m_source); })) &&
                     step(lines.frame, [&] { m_frame = m_office->frameOf(m_source); });
        if (ready && m_sheet) {
            Sheet sheet;
            ready = step(m_sheetLines.sheetAt, [&] { sheet = m_office->sheetAt(m_source, m_sheetIndex); });
            if (ready) {
                m_sheet = sheet;
                if (m_readied)
                    ready = step(m_readied->freezeLine,
                                 [&] { m_office->freezeFormulasLeavingPieces(m_sheet, m_readied->grid); }) &&
                            step(m_readied->prepareLine,
                                 [&] { m_office->prepareSheet(m_sheet, m_readied->cuts); });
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
        return m_connectionLost || m_outputUnusable || m_env.stop.stop_requested();
    }

private:
    const SplitEnvironment& m_env;
    SplitObserver& m_observer;
    QString m_path;
    ErrorTrap m_trap;
    int m_closeLine = 0;
    std::unique_ptr<Office> m_office;
    Document m_source;
    Controller m_controller;
    Frame m_frame;
    int m_sheetCount = 0;
    int m_sheetIndex = 0;
    qint64 m_pieceNumber = 1;
    qint64 m_largestPiece = 0;
    bool m_connectionLost = false;
    bool m_outputUnusable = false;
    QString m_unusableReason;
    struct Unstored
    {
        int line = 0;
        qint64 number = 0;
        QString path;
    };
    std::optional<Unstored> m_unstored;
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
        int freezeLine = 0;
        int prepareLine = 0;
        PieceGrid cuts;
    };
    static constexpr int kMostRecoveries = 5;
    OpenStatements m_openLines{};
    bool m_wantController = false;
    Sheet m_sheet;
    SheetStatements m_sheetLines{};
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
    const WalkProcedure& procedure = rows ? kSplitFileByRow : kSplitFileByColumn;
    SplitRun run(environment, path, procedure.location);
    if (run.open(procedure.open, true)) {
        for (int s = 0; s < run.sheetCount() && !run.stopped(); ++s) {
            Sheet sheet;
            const auto extent = run.measure(s, procedure.sheet, sheet);
            if (!extent)
                continue;
            const PieceStatements& lines = extent->oneCell() ? procedure.oneCellPiece : procedure.piece;
            // Bands of rows repeat header rows, bands of columns header columns.
            const int headerRows = rows ? headers.rows : 0;
            const int headerColumns = rows ? 0 : headers.columns;
            const qint64 rowsPerPiece = rows ? size : extent->endRow + 1 - headerRows;
            const qint64 columnsPerPiece = rows ? extent->endColumn + 1 - headerColumns : size;
            if (run.prepare(sheet,
                            {extent->endRow, extent->endColumn, rowsPerPiece, columnsPerPiece, headerRows,
                             headerColumns},
                            lines.range, procedure.sheet.prepare))
                run.walkBlocks(*extent, rowsPerPiece, columnsPerPiece, lines, headerRows, headerColumns);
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
    const WalkProcedure& procedure = kSplitFileByEveryXRowYCol;
    SplitRun run(environment, path, procedure.location);
    if (run.open(procedure.open, true)) {
        for (int s = 0; s < run.sheetCount() && !run.stopped(); ++s) {
            Sheet sheet;
            const auto extent = run.measure(s, procedure.sheet, sheet);
            if (!extent)
                continue;
            // A1 alone: one block, row 1 across the block's columns.
            const qint64 rowsPerPiece = extent->oneCell() ? 1 : rows;
            const PieceStatements& lines = extent->oneCell() ? procedure.oneCellPiece : procedure.piece;
            if (run.prepare(
                    sheet,
                    {extent->endRow, extent->endColumn, rowsPerPiece, columns, headers.rows, headers.columns},
                    lines.range, procedure.sheet.prepare))
                run.walkBlocks(*extent, rowsPerPiece, columns, lines, headers.rows, headers.columns);
        }
        run.close();
    }
    return run.failures();
}

int splitFileByEachCell(const SplitEnvironment& environment, const QString& path)
{
    const EachCellProcedure& procedure = kSplitFileByEachCell;
    SplitRun run(environment, path, procedure.location);
    if (run.open(procedure.open, false)) {
        for (int s = 0; s < run.sheetCount() && !run.stopped(); ++s) {
            Sheet sheet;
            Extent extent;
            if (run.fetchSheet(s, procedure.sheet, sheet, extent))
                run.walkCells(extent, procedure);
        }
        run.close();
    }
    return run.failures();
}

int splitFileBySheet(const SplitEnvironment& environment, const QString& path)
{
    const WholeSheetProcedure& procedure = kSplitFileBySheet;
    SplitRun run(environment, path, procedure.location);
    if (run.open(procedure.open, true)) {
        for (int s = 0; s < run.sheetCount() && !run.stopped(); ++s) {
            Sheet sheet;
            const auto extent = run.measure(s, procedure.sheet, sheet);
            if (!extent)
                continue;
            const QString name = run.nameOf(sheet, s, procedure.sheetName);
            // The whole sheet is one piece.
            const PieceGrid whole{extent->endRow, extent->endColumn, extent->endRow + 1,
                                  extent->endColumn + 1};
            if (run.prepare(sheet, whole, procedure.copySheet, procedure.sheet.prepare,
                            PieceGrid{extent->endRow, extent->endColumn, kWholeSheet, kWholeSheet}))
                run.copySheetPiece(rangeName(1, 1, extent->endColumn + 1, extent->endRow + 1), {name}, {},
                                   extent->endRow, procedure);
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
    const WholeSheetProcedure& procedure = kSplitFileByValue;
    SplitRun run(environment, path, procedure.location);
    if (run.open(procedure.open, true)) {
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
            if (const auto extent = run.measure(s, procedure.sheet, sheet))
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
            const QString sheetName =
                namedBySheet ? run.nameOf(measured.sheet, measured.index, procedure.sheetName) : QString();
            // Each row its own band below the headers: a row is moved up in its piece as the others go.
            const PieceGrid rowByRow{extent.endRow, extent.endColumn, 1, extent.endColumn + 1, headerRows, 0};
            if (keyColumn > extent.endColumn) {
                // Every row would go to one piece of blanks: the file is reported once instead.
                if (!keyMissing) {
                    const QString where = namedBySheet
                                              ? QStringLiteral("\"%1\" (sheet \"%2\")").arg(path, sheetName)
                                              : QStringLiteral("\"%1\"").arg(path);
                    run.reportAt(procedure.keyColumn,
                                 QStringLiteral("The key column %1 lies beyond the used columns of %2; its "
                                                "rows were not split.")
                                     .arg(columnLetters(keyColumn + 1), where));
                }
                keyMissing = true;
                continue;
            }
            // The keys are read before readying cuts the merged areas that span rows: a row a
            // merged key cell covers goes with the value that cell shows.
            const QStringList keys =
                run.keys(measured.sheet, keyColumn, headerRows, extent.endRow, procedure.keyColumn);
            if (!run.prepare(measured.sheet, rowByRow, procedure.copySheet, procedure.sheet.prepare,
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
                                   extent.endRow, procedure);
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
