/*
 * Splits a spreadsheet into separate Calc documents, one per row band, column band, block or
 * non-empty cell, by driving an Office connection made from the factory. Each public split
 * function builds a SplitRun, which opens the source, measures each sheet, then walks its used
 * area and runs the piece cycle for every piece: new document, select, copy, paste, store, close.
 * Every office call goes through SplitRun::step, which reports a failure under a statement number;
 * once the connection is lost, all later steps fail without further reports. One piece number runs
 * across all sheets of a file, and in a planning run pieces are only announced. Each split returns
 * the count of reported errors.
 */
#include "splitters/Splitters.h"

#include "app/ErrorTrap.h"
#include "filelist/UserDialogs.h"
#include "office/OutputNames.h"
#include "office/SheetAddressing.h"
#include "splitters/SplitContext.h"
#include "splitters/TypedNumber.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace slabwright {

namespace {

// Statement numbers of one splitter, as its error reports name them.
struct OpenLines
{
    // Each field is the statement number that step() is given for the matching open call; close is
    // kept in m_openLines so that close() can number the source's closing later.
    int serviceManager, desktop, load, dispatcher, controller, frame, sheets, close;
};
struct SheetLines
{
    int sheetAt, endRow, endColumn, cellText;
};
struct PieceLines
{
    // The statement numbers of the piece cycle; range also numbers the formula freeze and the
    // sheet limits query in walkBlocks.
    int newDocument, frame, range, select, copy, paste, deleteFile, save, close, progress;
};

// For example, 148 gives newDocument 148, frame 150, range 152, select 154, copy 156, paste 160,
// deleteFile 170, save 176, close 178 and progress 184.
constexpr PieceLines pieceLinesFrom(int newDocument)
{
    // The piece cycles of the band and block walks number their steps alike from the new document on.
    return {newDocument,      newDocument + 2,  newDocument + 4,  newDocument + 6,  newDocument + 8,
            newDocument + 12, newDocument + 22, newDocument + 28, newDocument + 30, newDocument + 36};
}

bool folderWritable(const QString& folder)
{
    // Both conditions are checked only after a failed save, to tell an unusable folder from a
    // single failed piece.
    return folderExists(folder) && QFileInfo(folder).isWritable();
}

// One splitter call: its connection, the open source and the running piece number.
class SplitRun
{
public:
    SplitRun(SplitContext& context, const OfficeFactory& factory, const QString& path, const char* procedure)
        : m_context(context), m_factory(factory), m_path(path),
          m_trap(context.dialogs(),
                 QStringLiteral("in Kerfmill2021/08/31.Calc.%1 ").arg(QLatin1String(procedure)))
    {
    }

    // Runs one numbered office statement. A failure is reported; a lost office ends the call.
    template <class Statement> bool step(int line, Statement&& statement)
    {
        // After a lost connection every further step fails at once without a report, so one lost
        // office yields one report rather than one per remaining statement.
        if (m_connectionLost)
            return false;
        try {
            statement();
            return true;
        } catch (const OfficeError& e) {
            m_trap.report(line, e.message());
            if (e.connectionLost())
                m_connectionLost = true;
        } catch (...) {
            // Exceptions other than OfficeError are reported too, but they never mark the
            // connection as lost.
            m_trap.report(line, ErrorTrap::describe(std::current_exception()));
        }
        return false;
    }

    // Connects and opens the source. A source that cannot be opened is reported once.
    bool open(const OpenLines& lines, bool wantController)
    {
        m_openLines = lines;
        // A fresh connection per run, so runs share no office state.
        m_office = m_factory();
        // When any of these three steps fails there is no loaded source yet, so nothing needs
        // closing and close() is not called.
        if (!step(lines.serviceManager, [&] { m_office->startServiceManager(); }) ||
            !step(lines.desktop, [&] { m_office->createDesktop(); }) ||
            !step(lines.load, [&] { m_source = m_office->loadDocument(m_path); }))
            return false;
        // The controller is only fetched when a mode selects ranges; the each-cell mode passes
        // false and never uses m_controller.
        const bool ready =
            step(lines.dispatcher, [&] { m_office->createDispatcher(); }) &&
            (!wantController ||
             step(lines.controller, [&] { m_controller = m_office->controllerOf(m_source); })) &&
            step(lines.frame, [&] { m_frame = m_office->frameOf(m_source); }) &&
            step(lines.sheets, [&] { m_sheetCount = m_office->sheetCount(m_source); });
        // From here on a source is open, so a later failure closes it before returning false.
        if (!ready)
            close();
        return ready;
    }

    void close()
    {
        // The source is closed without handing over ownership, unlike the pieces in finishPiece.
        if (m_source)
            step(m_openLines.close, [&] { m_office->closeDocument(m_source, false); });
        m_source = {};
        // Dropping the Office ends this run's connection; any later step would dereference a null
        // m_office.
        m_office.reset();
    }

    // Measures a sheet: its end row and column, or nothing when it is empty or failed.
    struct Extent
    {
        int endRow = 0;
        int endColumn = 0;
    };
    std::optional<Extent> measure(int index, const SheetLines& lines, Sheet& sheet)
    {
        // Kept for planned(), which announces pieces under the sheet that is being measured.
        m_sheetIndex = index;
        m_context.yield();
        if (!step(lines.sheetAt, [&] { sheet = m_office->sheetAt(m_source, index); }))
            return std::nullopt;
        m_context.yield();
        Extent extent;
        if (!step(lines.endRow, [&] { extent.endRow = m_office->usedAreaEndRow(sheet); }) ||
            !step(lines.endColumn, [&] { extent.endColumn = m_office->usedAreaEndColumn(sheet); }))
            return std::nullopt;
        // Ends are zero-based, so 0 and 0 mean the used area is at most A1.
        if (extent.endRow == 0 && extent.endColumn == 0) {
            // A1 alone and an empty sheet measure alike; A1's text tells them apart.
            QString a1;
            // An empty A1 or a failed read skips the sheet: nullopt stands for both an empty sheet
            // and a failure.
            if (!step(lines.cellText, [&] { a1 = m_office->cellText(sheet, 0, 0); }) || a1.isEmpty())
                return std::nullopt;
        }
        return extent;
    }

    // Walks the used area in blocks, column band by column band, storing each block. Blocks
    // never reach past the sheet's own limits.
    void walkBlocks(const Sheet& sheet, const Extent& extent, qint64 rowsPerBlock, qint64 columnsPerBlock,
                    const PieceLines& lines)
    {
        // One-based counts of the used rows and columns; endRow 9 gives lastRow 10.
        const qint64 lastRow = extent.endRow + 1;
        const qint64 lastColumn = extent.endColumn + 1;
        // Formulas that would reach outside their piece once pasted keep the source's values.
        const PieceGrid grid{extent.endRow, extent.endColumn, rowsPerBlock, columnsPerBlock};
        // The freeze changes the source sheet, so a planning run skips it.
        if (!m_context.planOnly() &&
            !step(lines.range, [&] { m_office->freezeFormulasLeavingPieces(sheet, grid); }))
            return;
        std::optional<SheetLimits> limits;
        // j and k count column and row blocks from 1, so j * columnsPerBlock is the block's last
        // column before clamping.
        for (qint64 c = 1, j = 1; c <= lastColumn && !stopped(); c += columnsPerBlock, ++j) {
            m_context.yield();
            for (qint64 r = 1, k = 1; r <= lastRow && !stopped(); r += rowsPerBlock, ++k) {
                qint64 blockLastColumn = j * columnsPerBlock;
                qint64 blockLastRow = k * rowsPerBlock;
                // Only a block that overruns the used area is clamped, and only to the sheet's
                // limits: with lastRow 10 and 4 rows per block, row blocks start at 1, 5 and 9,
                // and the third ends at row 12 unless the sheet ends sooner.
                if (blockLastRow > lastRow || blockLastColumn > lastColumn) {
                    // The limits are fetched once per walk, on the first block that overruns; a
                    // failed fetch abandons the rest of the sheet.
                    if (!limits && !step(lines.range, [&] { limits = m_office->sheetLimits(sheet); }))
                        return;
                    blockLastRow = std::min<qint64>(blockLastRow, limits->lastRow + 1);
                    blockLastColumn = std::min<qint64>(blockLastColumn, limits->lastColumn + 1);
                }
                copyPiece(sheet, rangeName(int(c), int(r), int(blockLastColumn), int(blockLastRow)), lines);
            }
        }
    }

    // In a planning run a piece is only announced, under the number it would get.
    bool planned(const QString& range)
    {
        // In a planning run the number still advances, so every announced path is the one a real
        // run would use for that piece.
        if (!m_context.planOnly())
            return false;
        m_context.piecePlanned(m_sheetIndex, range,
                               outputPath(m_context.outputFolder(), m_path, m_pieceNumber));
        ++m_pieceNumber;
        return true;
    }

    // The piece cycle: a new document, the range copied into it, stored, closed.
    void copyPiece(const Sheet& sheet, const QString& range, const PieceLines& lines)
    {
        // A planned piece opens no document and does not touch the progress text.
        if (planned(range))
            return;
        m_context.yield();
        Document piece;
        Frame pieceFrame;
        CellRange source;
        // The chain stops at the first failing step; the copy always comes from the source's own
        // frame, m_frame, and the paste goes into the new piece.
        const bool filled = step(lines.newDocument, [&] { piece = m_office->newCalcDocument(); }) &&
                            step(lines.frame, [&] { pieceFrame = m_office->frameOf(piece); }) &&
                            step(lines.range, [&] { source = m_office->rangeByName(sheet, range); }) &&
                            step(lines.select, [&] { m_office->selectRange(m_controller, source); }) &&
                            step(lines.copy, [&] { m_office->copySelection(m_frame); }) &&
                            step(lines.paste, [&] { m_office->pasteClipboard(pieceFrame); });
        // A piece whose copy failed is never stored: it would hold nothing, or another band.
        if (filled)
            store(pieceFrame, lines);
        // Runs whether the cycle succeeded or not, so a document made before a failure is still
        // closed and its number is used up.
        finishPiece(piece, lines);
    }

    // Stores a filled piece at its output path.
    void store(const Frame& pieceFrame, const PieceLines& lines)
    {
        const QString folder = m_context.outputFolder();
        // The folder is read anew for each piece, so a folder changed between pieces takes effect
        // on the next store.
        const QString path = outputPath(folder, m_path, m_pieceNumber);
        m_context.yield();
        // An older file at the path is removed first, so it cannot remain there if this save
        // fails.
        deleteFileIfPresent(path);
        bool saved = false;
        // A thrown error is already reported by step(); a false return is handled below.
        if (!step(lines.save, [&] { saved = m_office->saveDocumentAs(pieceFrame, path); }))
            return;
        if (saved) {
            m_context.pieceStored(path);
        } else if (!folderWritable(folder)) {
            // Every further piece would fail alike: say so once and leave this file.
            m_trap.report(lines.save,
                          QStringLiteral("The output folder \"%1\" cannot be written to. Pieces of \"%2\" "
                                         "from number %3 on were not stored.")
                              .arg(folder, m_path)
                              .arg(m_pieceNumber));
            // stopped() now ends every walk and sheet loop of this file.
            m_outputUnusable = true;
        } else {
            m_trap.report(lines.save, QStringLiteral("The piece \"%1\" could not be stored.").arg(path));
        }
    }

    void finishPiece(const Document& piece, const PieceLines& lines)
    {
        if (piece)
            step(lines.close, [&] { m_office->closeDocument(piece, true); });
        // The number advances even for failed pieces, so one piece's failure never shifts the
        // numbers of the pieces after it; the progress text shows the number of the next piece.
        ++m_pieceNumber;
        m_context.setProgressText(QString::number(m_pieceNumber));
    }

    // Checked between pieces, so a stop request never interrupts a piece in its cycle.
    bool stopped() const { return m_connectionLost || m_outputUnusable || m_context.stopRequested(); }

    SplitContext& m_context;
    const OfficeFactory& m_factory;
    QString m_path;
    ErrorTrap m_trap;
    OpenLines m_openLines{};
    std::unique_ptr<Office> m_office;
    Document m_source;
    Controller m_controller;
    Frame m_frame;
    int m_sheetCount = 0;
    int m_sheetIndex = 0;
    // One-based and never reset between sheets, so the pieces of all sheets in a file share one
    // sequence.
    qint64 m_pieceNumber = 1;
    bool m_connectionLost = false;
    bool m_outputUnusable = false;
};

enum class Direction
{
    Rows,
    Columns
};

int splitIntoBands(SplitContext& context, const OfficeFactory& factory, const QString& path, int count,
                   Direction direction)
{
    const bool rows = direction == Direction::Rows;
    SplitRun run(context, factory, path, rows ? "SplitFileByRow" : "SplitFileByColumn");
    int x = count;
    // A count of 4 is not used as it stands: the user is asked for the band size instead, with 3
    // offered as the default.
    if (count == 4) {
        const QString prompt = path + QStringLiteral("\r\n") +
                               (rows ? QStringLiteral("Split at every x number of rows:")
                                     : QStringLiteral("Split at every x number of columns:"));
        x = askWholeCount(context.dialogs(), prompt, applicationTitle(), QStringLiteral("3"));
    }
    // The whole source must open; if it cannot, no sheet is split and only the errors are counted.
    if (run.open({110, 112, 114, 116, 118, 120, 122, 242}, true)) {
        for (int s = 0; s < run.m_sheetCount && !run.stopped(); ++s) {
            Sheet sheet;
            const auto extent = run.measure(s, {130, 134, 136, 190}, sheet);
            if (!extent)
                continue;
            // A used area larger than A1 runs the first copy of the band loop, A1 alone the second.
            const bool wide = extent->endRow > 0 || extent->endColumn > 0;
            // Only the statement numbers differ between the two cases; the walk is the same.
            const PieceLines lines = pieceLinesFrom(wide ? 148 : 200);
            // A band spans the whole used area on the other axis: for rows, one column block as
            // wide as endColumn + 1; for columns, one row block as tall as endRow + 1.
            if (rows)
                run.walkBlocks(sheet, *extent, x, extent->endColumn + 1, lines);
            else
                run.walkBlocks(sheet, *extent, extent->endRow + 1, x, lines);
        }
        run.close();
    }
    // The number of errors reported during the run, whether it finished or stopped.
    return run.m_trap.reportCount();
}

} // namespace

int splitFileByRow(SplitContext& context, const OfficeFactory& office, const QString& path, int count)
{
    return splitIntoBands(context, office, path, count, Direction::Rows);
}

int splitFileByColumn(SplitContext& context, const OfficeFactory& office, const QString& path, int count)
{
    return splitIntoBands(context, office, path, count, Direction::Columns);
}

int splitFileByEveryXRowYCol(SplitContext& context, const OfficeFactory& office, const QString& path,
                             int rows, int columns)
{
    SplitRun run(context, office, path, "SplitFileByEveryXRowYCol");
    if (run.open({100, 102, 104, 106, 108, 110, 112, 244}, true)) {
        for (int s = 0; s < run.m_sheetCount && !run.stopped(); ++s) {
            Sheet sheet;
            const auto extent = run.measure(s, {120, 124, 126, 192}, sheet);
            if (!extent)
                continue;
            // rows and columns are the block size given by the caller; each block covers up to
            // rows by columns cells.
            if (extent->endRow > 0 || extent->endColumn > 0)
                run.walkBlocks(sheet, *extent, rows, columns, pieceLinesFrom(146));
            else // A1 alone: one block, row 1 across the block's columns.
                run.walkBlocks(sheet, *extent, 1, columns, pieceLinesFrom(202));
        }
        run.close();
    }
    return run.m_trap.reportCount();
}

int splitFileByEachCell(SplitContext& context, const OfficeFactory& office, const QString& path)
{
    SplitRun run(context, office, path, "SplitFileByEachCell");
    // The controller number is 0 because no range is selected in this mode; the piece is filled by
    // writing text, not by copy and paste.
    if (run.open({100, 102, 104, 106, 0, 108, 110, 174}, false)) {
        for (int s = 0; s < run.m_sheetCount && !run.stopped(); ++s) {
            Sheet sheet;
            // Set directly because measure() is not used here; planned() reads it.
            run.m_sheetIndex = s;
            context.yield();
            if (!run.step(118, [&] { sheet = run.m_office->sheetAt(run.m_source, s); }))
                continue;
            context.yield();
            int endRow = 0;
            int endColumn = 0;
            // No A1 check is needed here: an empty sheet's only cell has empty text and is skipped
            // below.
            if (!run.step(122, [&] { endRow = run.m_office->usedAreaEndRow(sheet); }) ||
                !run.step(124, [&] { endColumn = run.m_office->usedAreaEndColumn(sheet); }))
                continue;
            for (int row = 0; row <= endRow && !run.stopped(); ++row) {
                context.yield();
                for (int column = 0; column <= endColumn && !run.stopped(); ++column) {
                    context.yield();
                    QString text;
                    // Cells that fail to read or have no text are skipped without taking a piece
                    // number.
                    if (!run.step(134, [&] { text = run.m_office->cellText(sheet, column, row); }) ||
                        text.isEmpty())
                        continue;
                    // The cell's A1-style name is built from its one-based column and row.
                    if (run.planned(columnLetters(column + 1) + QString::number(row + 1)))
                        continue;
                    Document piece;
                    Frame pieceFrame;
                    Sheet pieceSheet;
                    // Only newDocument, frame, save, close and progress are read by store and
                    // finishPiece; the zeros stand for steps this mode never runs.
                    const PieceLines lines{136, 138, 0, 0, 0, 0, 152, 158, 160, 166};
                    const bool filled =
                        run.step(136, [&] { piece = run.m_office->newCalcDocument(); }) &&
                        run.step(138, [&] { pieceFrame = run.m_office->frameOf(piece); }) &&
                        run.step(140, [&] { pieceSheet = run.m_office->sheetAt(piece, 0); }) &&
                        run.step(142, [&] {
                            // The text is read from the source again inside this step, and only
                            // text reaches the piece, written into its first sheet at A1.
                            run.m_office->setCellText(pieceSheet, 0, 0,
                                                      run.m_office->cellText(sheet, column, row));
                        });
                    // As in copyPiece, a piece that was not filled is closed and numbered but
                    // never stored.
                    if (filled)
                        run.store(pieceFrame, lines);
                    run.finishPiece(piece, lines);
                }
            }
        }
        run.close();
    }
    return run.m_trap.reportCount();
}

} // namespace slabwright
