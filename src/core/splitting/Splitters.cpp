#include "splitting/Splitters.h"

#include "office/OutputNames.h"
#include "office/SheetAddressing.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <sys/statvfs.h>

namespace slabwright {

namespace {

// The statement numbers that a splitter's error reports name, by procedure.
struct OpenStatements
{
    int serviceManager, desktop, load, dispatcher, controller, frame, sheets, close;
};
struct SheetStatements
{
    int sheetAt, endRow, endColumn, cellText;
    // Readying the sheet before its first copy (the each-cell splitter: finding its filled cells).
    int prepare;
};
// The piece cycle of the band and block walks.
struct PieceStatements
{
    int newDocument, frame, range, select, copy, paste, deleteFile, save, close, progress;
};
struct WalkProcedure
{
    const char* location;
    OpenStatements open;
    SheetStatements sheet;
    PieceStatements piece;        // a used area larger than A1
    PieceStatements oneCellPiece; // A1 alone: the second copy of the walk
};

constexpr OpenStatements kBandOpen{.serviceManager = 110,
                                   .desktop = 112,
                                   .load = 114,
                                   .dispatcher = 116,
                                   .controller = 118,
                                   .frame = 120,
                                   .sheets = 122,
                                   .close = 242};
constexpr SheetStatements kBandSheet{
    .sheetAt = 130, .endRow = 134, .endColumn = 136, .cellText = 190, .prepare = 138};
constexpr PieceStatements kBandPiece{.newDocument = 148,
                                     .frame = 150,
                                     .range = 152,
                                     .select = 154,
                                     .copy = 156,
                                     .paste = 160,
                                     .deleteFile = 170,
                                     .save = 176,
                                     .close = 178,
                                     .progress = 184};
constexpr PieceStatements kBandOneCellPiece{.newDocument = 200,
                                            .frame = 202,
                                            .range = 204,
                                            .select = 206,
                                            .copy = 208,
                                            .paste = 212,
                                            .deleteFile = 222,
                                            .save = 228,
                                            .close = 230,
                                            .progress = 236};

// The row and column splitters are twins with the same statement numbers.
constexpr WalkProcedure kSplitFileByRow{"in Kerfmill2021/08/31.Calc.SplitFileByRow ", kBandOpen, kBandSheet,
                                        kBandPiece, kBandOneCellPiece};
constexpr WalkProcedure kSplitFileByColumn{"in Kerfmill2021/08/31.Calc.SplitFileByColumn ", kBandOpen,
                                           kBandSheet, kBandPiece, kBandOneCellPiece};

constexpr WalkProcedure kSplitFileByEveryXRowYCol{
    "in Kerfmill2021/08/31.Calc.SplitFileByEveryXRowYCol ",
    {.serviceManager = 100,
     .desktop = 102,
     .load = 104,
     .dispatcher = 106,
     .controller = 108,
     .frame = 110,
     .sheets = 112,
     .close = 244},
    {.sheetAt = 120, .endRow = 124, .endColumn = 126, .cellText = 192, .prepare = 128},
    {.newDocument = 146,
     .frame = 148,
     .range = 150,
     .select = 152,
     .copy = 154,
     .paste = 158,
     .deleteFile = 168,
     .save = 174,
     .close = 176,
     .progress = 182},
    {.newDocument = 202,
     .frame = 204,
     .range = 206,
     .select = 208,
     .copy = 210,
     .paste = 214,
     .deleteFile = 224,
     .save = 230,
     .close = 232,
     .progress = 238}};

struct EachCellProcedure
{
    const char* location;
    OpenStatements open;
    SheetStatements sheet;
    int newDocument, frame, pieceSheet, setText, deleteFile, save, close, progress;
};

// The each-cell splitter keeps no controller; its cellText is the test of each cell.
constexpr EachCellProcedure kSplitFileByEachCell{
    .location = "in Kerfmill2021/08/31.Calc.SplitFileByEachCell ",
    .open = {.serviceManager = 100,
             .desktop = 102,
             .load = 104,
             .dispatcher = 106,
             .controller = 0,
             .frame = 108,
             .sheets = 110,
             .close = 174},
    .sheet = {.sheetAt = 118, .endRow = 122, .endColumn = 124, .cellText = 134, .prepare = 130},
    .newDocument = 136,
    .frame = 138,
    .pieceSheet = 140,
    .setText = 142,
    .deleteFile = 152,
    .save = 158,
    .close = 160,
    .progress = 166};

bool folderWritable(const QString& folder)
{
    return folderExists(folder) && QFileInfo(folder).isWritable();
}

// Whether the disk of folder lacks the room for a piece of about pieceSize bytes. A failed store
// leaves the disk with less than the piece it was writing, and pieces of one file are alike.
bool diskFull(const QString& folder, qint64 pieceSize)
{
    struct statvfs disk;
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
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
                 QString::fromLatin1(location))
    {
    }

    int failures() const { return m_trap.reportCount(); }
    int sheetCount() const { return m_sheetCount; }

    // Runs one numbered office statement. A failure is reported; a lost office ends the call.
    template <class Statement> bool step(int line, Statement&& statement)
    {
        if (m_connectionLost)
            return false;
        try {
            statement();
            return true;
        } catch (const OfficeError& e) {
            if (!e.connectionLost()) {
                m_trap.report(line, e.message());
                return false;
            }
            m_connectionLost = true;
            // An office ended on purpose to stop the run has not failed this file.
            if (!m_env.stop.stop_requested())
                m_trap.report(line, withFile(e.message(), m_path));
        } catch (...) {
            m_trap.report(line, ErrorTrap::describe(std::current_exception()));
        }
        return false;
    }

    // Connects and opens the source. A source that cannot be opened is reported once.
    bool open(const OpenStatements& lines, bool wantController)
    {
        m_closeLine = lines.close;
        m_office = m_env.office();
        if (!step(lines.serviceManager, [&] { m_office->startServiceManager(); }) ||
            !step(lines.desktop, [&] { m_office->createDesktop(); }) ||
            !step(lines.load, [&] { m_source = m_office->loadDocument(m_path); }))
            return false;
        const bool ready =
            step(lines.dispatcher, [&] { m_office->createDispatcher(); }) &&
            (!wantController ||
             step(lines.controller, [&] { m_controller = m_office->controllerOf(m_source); })) &&
            step(lines.frame, [&] { m_frame = m_office->frameOf(m_source); }) &&
            step(lines.sheets, [&] { m_sheetCount = m_office->sheetCount(m_source); });
        if (!ready)
            close();
        return ready;
    }

    void close()
    {
        if (m_source)
            step(m_closeLine, [&] { m_office->closeDocument(m_source, false); });
        m_source = {};
        m_office.reset();
    }

    // Fetches and measures a sheet, after a yield before each of the two.
    bool fetchSheet(int index, const SheetStatements& lines, Sheet& sheet, Extent& extent)
    {
        m_sheetIndex = index;
        m_observer.yield();
        if (!step(lines.sheetAt, [&] { sheet = m_office->sheetAt(m_source, index); }))
            return false;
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
    bool prepare(const Sheet& sheet, const PieceGrid& grid, int freezeLine, int prepareLine)
    {
        if (m_env.planOnly ||
            (step(freezeLine, [&] { m_office->freezeFormulasLeavingPieces(sheet, grid); }) &&
             step(prepareLine, [&] { m_office->prepareSheet(sheet, grid); })))
            return true;
        const auto pieces = [](qint64 end, qint64 per) {
            return end / std::max<qint64>(per, 1) + 1;
        };
        m_pieceNumber +=
            pieces(grid.endRow, grid.rowsPerPiece) * pieces(grid.endColumn, grid.columnsPerPiece);
        return false;
    }

    // Walks the used area in blocks, column band by column band, storing each block. Blocks
    // never reach past the sheet's own limits.
    void walkBlocks(const Sheet& sheet, const Extent& extent, qint64 rowsPerBlock, qint64 columnsPerBlock,
                    const PieceStatements& lines)
    {
        const qint64 lastRow = extent.endRow + 1;
        const qint64 lastColumn = extent.endColumn + 1;
        std::optional<SheetLimits> limits;
        for (qint64 c = 1, j = 1; c <= lastColumn && !stopped(); c += columnsPerBlock, ++j) {
            m_observer.yield();
            for (qint64 r = 1, k = 1; r <= lastRow && !stopped(); r += rowsPerBlock, ++k) {
                qint64 blockLastColumn = j * columnsPerBlock;
                qint64 blockLastRow = k * rowsPerBlock;
                if (blockLastRow > lastRow || blockLastColumn > lastColumn) {
                    if (!limits && !step(lines.range, [&] { limits = m_office->sheetLimits(sheet); }))
                        return;
                    blockLastRow = std::min<qint64>(blockLastRow, limits->lastRow + 1);
                    blockLastColumn = std::min<qint64>(blockLastColumn, limits->lastColumn + 1);
                }
                copyPiece(sheet, rangeName(int(c), int(r), int(blockLastColumn), int(blockLastRow)), lines);
            }
        }
    }

    // Walks the cells of the used area that hold something, row by row, storing each one that
    // shows something. Only those cells: a far cell must not make the walk visit every empty cell
    // before it.
    void walkCells(const Sheet& sheet, const Extent& extent, const EachCellProcedure& lines)
    {
        QList<CellPosition> cells;
        if (!step(lines.sheet.prepare,
                  [&] { cells = m_office->filledCells(sheet, extent.endRow, extent.endColumn); }))
            return;
        for (const auto [row, column] : cells) {
            if (stopped())
                break;
            m_observer.yield();
            QString text;
            if (!step(lines.sheet.cellText, [&] { text = m_office->cellText(sheet, column, row); }) ||
                text.isEmpty())
                continue;
            copyCell(sheet, column, row, lines);
        }
    }

    // The piece cycle: a new document, the range copied into it, stored, closed.
    void copyPiece(const Sheet& sheet, const QString& range, const PieceStatements& lines)
    {
        if (planned(range))
            return;
        m_observer.yield();
        Document piece;
        Frame pieceFrame;
        CellRange source;
        const bool filled = step(lines.newDocument, [&] { piece = m_office->newCalcDocument(); }) &&
                            step(lines.frame, [&] { pieceFrame = m_office->frameOf(piece); }) &&
                            step(lines.range, [&] { source = m_office->rangeByName(sheet, range); }) &&
                            step(lines.select, [&] { m_office->selectRange(m_controller, source); }) &&
                            step(lines.copy, [&] { m_office->copySelection(m_frame); }) &&
                            step(lines.paste, [&] { m_office->pasteClipboard(pieceFrame); });
        // A piece whose copy failed is never stored: it would hold nothing, or another band.
        if (filled)
            store(pieceFrame, range, lines.save);
        finishPiece(piece, lines.close);
    }

    // The each-cell piece: the cell's text, read again, written into A1 of a new document.
    void copyCell(const Sheet& sheet, int column, int row, const EachCellProcedure& lines)
    {
        const QString cell = columnLetters(column + 1) + QString::number(row + 1);
        if (planned(cell))
            return;
        Document piece;
        Frame pieceFrame;
        Sheet pieceSheet;
        const bool filled =
            step(lines.newDocument, [&] { piece = m_office->newCalcDocument(); }) &&
            step(lines.frame, [&] { pieceFrame = m_office->frameOf(piece); }) &&
            step(lines.pieceSheet, [&] { pieceSheet = m_office->sheetAt(piece, 0); }) &&
            step(lines.setText,
                 [&] { m_office->setCellText(pieceSheet, 0, 0, m_office->cellText(sheet, column, row)); });
        if (filled)
            store(pieceFrame, cell, lines.save);
        finishPiece(piece, lines.close);
    }

private:
    PieceInfo piece(const QString& range, const QString& path) const
    {
        return {m_path, m_sheetIndex, range, m_pieceNumber, path};
    }

    // In a planning run a piece is only announced, under the number it would get.
    bool planned(const QString& range)
    {
        if (!m_env.planOnly)
            return false;
        m_observer.piecePlanned(piece(range, outputPath(m_observer.outputFolder(), m_path, m_pieceNumber)));
        ++m_pieceNumber;
        return true;
    }

    // Stores a filled piece at its output path.
    void store(const Frame& pieceFrame, const QString& range, int saveLine)
    {
        const QString folder = m_observer.outputFolder();
        const QString path = outputPath(folder, m_path, m_pieceNumber);
        m_observer.yield();
        if (const auto input = m_env.inputs ? m_env.inputs->inputAt(path) : std::nullopt) {
            m_trap.report(saveLine,
                          QStringLiteral("The piece \"%1\" was not stored: it would replace \"%2\", "
                                         "which is being split in this run.")
                              .arg(path, *input));
            return;
        }
        deleteFileIfPresent(path);
        bool saved = false;
        if (!step(saveLine, [&] { saved = m_office->saveDocumentAs(pieceFrame, path); }))
            return;
        if (saved) {
            m_largestPiece = std::max(m_largestPiece, QFileInfo(path).size());
            m_observer.pieceStored(piece(range, path));
        } else if (!folderWritable(folder)) {
            // Every further piece would fail alike: say so once and leave this file.
            m_trap.report(saveLine,
                          QStringLiteral("The output folder \"%1\" cannot be written to. Pieces of \"%2\" "
                                         "from number %3 on were not stored.")
                              .arg(folder, m_path)
                              .arg(m_pieceNumber));
            m_outputUnusable = true;
        } else if (diskFull(folder, m_largestPiece)) {
            m_trap.report(saveLine,
                          QStringLiteral("The disk of the output folder \"%1\" is full. Pieces of \"%2\" "
                                         "from number %3 on were not stored.")
                              .arg(folder, m_path)
                              .arg(m_pieceNumber));
            m_outputUnusable = true;
        } else {
            m_trap.report(saveLine, QStringLiteral("The piece \"%1\" could not be stored.").arg(path));
        }
    }

    void finishPiece(const Document& piece, int closeLine)
    {
        if (piece)
            step(closeLine, [&] { m_office->closeDocument(piece, true); });
        ++m_pieceNumber;
        m_observer.progress(QString::number(m_pieceNumber));
    }

public:
    bool stopped() const { return m_connectionLost || m_outputUnusable || m_env.stop.stop_requested(); }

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
};

enum class Direction
{
    Rows,
    Columns
};

int splitIntoBands(const SplitEnvironment& environment, const QString& path, qint64 size, Direction direction)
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
            const qint64 rowsPerPiece = rows ? size : extent->endRow + 1;
            const qint64 columnsPerPiece = rows ? extent->endColumn + 1 : size;
            if (run.prepare(sheet, {extent->endRow, extent->endColumn, rowsPerPiece, columnsPerPiece},
                            lines.range, procedure.sheet.prepare))
                run.walkBlocks(sheet, *extent, rowsPerPiece, columnsPerPiece, lines);
        }
        run.close();
    }
    return run.failures();
}

} // namespace

int splitFileByRow(const SplitEnvironment& environment, const QString& path, qint64 rowsPerPiece)
{
    return splitIntoBands(environment, path, rowsPerPiece, Direction::Rows);
}

int splitFileByColumn(const SplitEnvironment& environment, const QString& path, qint64 columnsPerPiece)
{
    return splitIntoBands(environment, path, columnsPerPiece, Direction::Columns);
}

int splitFileByEveryXRowYCol(const SplitEnvironment& environment, const QString& path, qint64 rows,
                             qint64 columns)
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
            if (run.prepare(sheet, {extent->endRow, extent->endColumn, rowsPerPiece, columns}, lines.range,
                            procedure.sheet.prepare))
                run.walkBlocks(sheet, *extent, rowsPerPiece, columns, lines);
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
                run.walkCells(sheet, extent, procedure);
        }
        run.close();
    }
    return run.failures();
}

int splitFile(const SplitEnvironment& environment, const QString& path, const SplitSettings& settings)
{
    switch (settings.kind) {
    case SplitKind::Columns:
        return splitFileByColumn(environment, path, settings.columns);
    case SplitKind::Rows:
        return splitFileByRow(environment, path, settings.rows);
    case SplitKind::EachCell:
        return splitFileByEachCell(environment, path);
    case SplitKind::Blocks:
        return splitFileByEveryXRowYCol(environment, path, settings.rows, settings.columns);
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
    }
    return {};
}

} // namespace slabwright
