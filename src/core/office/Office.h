#pragma once

#include "base/ErrorTrap.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace slabwright {

// The steps the office's operations take, one by one. An operation that fails names the step it
// failed in: the splitters report each step under a statement number of its own.
enum class OfficeStep
{
    None,
    // Opening the source: the connection, then the document and what its view needs.
    ServiceManager,
    Desktop,
    Load,
    Dispatcher,
    Controller,
    SourceFrame,
    SheetCount,
    // Measuring and readying a sheet of the source.
    SheetAt,
    EndRow,
    EndColumn,
    CellText,
    Freeze,
    Prepare,
    FilledCells,
    SheetLimits,
    SheetName,
    ColumnTexts,
    // Making a piece.
    NewDocument,
    PieceFrame,
    PieceSheet,
    SetCellText,
    Range,
    Select,
    Copy,
    PasteTarget,
    Paste,
    CopySheet,
    KeepRows,
    Save,
    ClosePiece,
    CloseSource,
};

// Thrown by every office operation that fails; the message is meant for the user.
class OfficeError : public std::runtime_error
{
public:
    explicit OfficeError(const QString& message, bool connectionLost = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_connectionLost(connectionLost)
    {
    }
    // A call that outlived its deadline. The office was ended for it, so the connection is lost
    // as well; the next connection starts a fresh office.
    static OfficeError timedOut(const QString& message)
    {
        OfficeError error(message, true);
        error.m_timedOut = true;
        return error;
    }

    QString message() const { return m_message; }
    // The office went away (or never answered): nothing more can be done on this connection.
    bool connectionLost() const { return m_connectionLost; }
    // The office stopped answering in the middle of a call and was ended; the message names the step.
    bool timedOut() const { return m_timedOut; }
    // The step of the operation that failed.
    OfficeStep step() const { return m_step; }
    // Names the failed step, unless a step inside it has already named itself.
    void setStep(OfficeStep step)
    {
        if (m_step == OfficeStep::None)
            m_step = step;
    }

private:
    QString m_message;
    bool m_connectionLost;
    bool m_timedOut = false;
    OfficeStep m_step = OfficeStep::None;
};

// Runs one step of an operation: whatever it throws leaves as an OfficeError that names the step.
template <class F> auto inStep(OfficeStep step, F&& work) -> decltype(work())
{
    try {
        return work();
    } catch (OfficeError& e) {
        e.setStep(step);
        throw;
    } catch (...) {
        OfficeError error(ErrorTrap::describe(std::current_exception()));
        error.setStep(step);
        throw error;
    }
}

// Something that lives in the office. Each implementation of Office keeps its own kind of
// object behind a handle: the real office a UNO reference, a test fake whatever it records.
class OfficeObject
{
public:
    virtual ~OfficeObject() = default;
};

// A handle of one kind. Handles of different kinds do not convert into each other, so a piece
// cannot be passed where a sheet is expected.
template <class Kind> class OfficeHandle
{
public:
    OfficeHandle() = default;
    explicit OfficeHandle(std::shared_ptr<OfficeObject> object) : m_object(std::move(object)) {}

    explicit operator bool() const { return m_object != nullptr; }
    // The implementation's object behind the handle; null when it is of another type.
    template <class Object> Object* as() const { return dynamic_cast<Object*>(m_object.get()); }
    const std::shared_ptr<OfficeObject>& object() const { return m_object; }

private:
    std::shared_ptr<OfficeObject> m_object;
};

// A sheet of the open source.
using Sheet = OfficeHandle<struct SheetKind>;
// A piece document being made, until it is closed.
using Piece = OfficeHandle<struct PieceKind>;

struct SheetLimits
{
    int lastRow = 0;
    int lastColumn = 0;
};

// The program's window that shows a run's progress while the office shows its own windows. The
// office asks it where each window it opens may go and tells it when one has appeared, so that
// the progress stays in view and the keyboard stays with the program.
class ProgressWindow
{
public:
    // The source's window stays open for the whole file and shows each piece's range selected;
    // a piece's window lives only while that piece is made.
    enum class OfficeWindow
    {
        Source,
        Piece
    };

    virtual ~ProgressWindow() = default;
    // An office window of that kind is about to open. Returns where its contents go, in the
    // display's pixels; the window manager's decorations go around them. An empty rectangle
    // leaves the placement to the office.
    virtual QRect officeWindowOpening(OfficeWindow kind) = 0;
    // The office window has been shown and placed.
    virtual void officeWindowShown() = 0;
};

// Told of every office call a run makes, on the thread that makes it: the step a stalled run is
// waiting on can then be shown.
class OfficeActivity
{
public:
    virtual ~OfficeActivity() = default;
    virtual void callStarted(const QString& step) = 0;
    virtual void callEnded() = 0;
};

// How a splitter cuts a sheet: pieces of rowsPerPiece × columnsPerPiece cells walked over the
// used area up to (endRow, endColumn), zero-based and inclusive. The first headerRows rows and
// headerColumns columns are headers, repeated at the top and to the left of every piece; the
// bands start after them. Every other cell of the area belongs to exactly one piece.
struct PieceGrid
{
    int endRow = 0;
    int endColumn = 0;
    qint64 rowsPerPiece = 1;
    qint64 columnsPerPiece = 1;
    int headerRows = 0;
    int headerColumns = 0;

    // The band a row or column falls in: -1 for the headers, 0 for the first band after them.
    qint64 rowBand(qint64 row) const { return band(row, headerRows, rowsPerPiece); }
    qint64 columnBand(qint64 column) const { return band(column, headerColumns, columnsPerPiece); }
    // A band's first and last row or column (for -1, the headers').
    qint64 firstRowOf(qint64 band) const { return band < 0 ? 0 : headerRows + band * per(rowsPerPiece); }
    qint64 lastRowOf(qint64 band) const
    {
        return band < 0 ? headerRows - 1 : headerRows + (band + 1) * per(rowsPerPiece) - 1;
    }
    qint64 firstColumnOf(qint64 band) const
    {
        return band < 0 ? 0 : headerColumns + band * per(columnsPerPiece);
    }
    qint64 lastColumnOf(qint64 band) const
    {
        return band < 0 ? headerColumns - 1 : headerColumns + (band + 1) * per(columnsPerPiece) - 1;
    }
    // Where a band's first row or column lands in its piece: the headers stay where they are,
    // and a band comes right after them.
    qint64 pieceRowOf(qint64 band) const { return band < 0 ? 0 : headerRows; }
    qint64 pieceColumnOf(qint64 band) const { return band < 0 ? 0 : headerColumns; }

private:
    static qint64 per(qint64 size) { return size < 1 ? 1 : size; }
    static qint64 band(qint64 index, int header, qint64 size)
    {
        return index < header ? -1 : (index - header) / per(size);
    }
};

// A cell that holds something (zero-based row and column), and what it shows.
struct FilledCell
{
    int row = 0;
    int column = 0;
    QString text;
};

// The format pieces are stored in.
enum class PieceFormat
{
    Ods,
    Xlsx,
    Csv,
};

// How pieces are made. The window shows every document, copies through the clipboard and stores
// with the save dispatch; the command line's fast path makes the same pieces without windows.
struct OfficeOptions
{
    // Piece documents are made without a visible window.
    bool hiddenPieces = false;
    // The source is opened without a visible window too.
    bool hiddenSource = false;
    // Copy and paste hand the selection from view to view directly instead of through the
    // clipboard: the same transfer the clipboard would carry, private to this connection.
    bool directTransfer = false;
    // Pieces are written with the document's own store call instead of the ".uno:SaveAs"
    // dispatch: the same filter and content, without the dispatch's window bookkeeping.
    bool directStore = false;
    PieceFormat format = PieceFormat::Ods;
    // Every formula of a piece is stored as its value, with its formats.
    bool valuesOnly = false;
    // The least time a call that makes a piece (new document, select, copy, paste, store, close)
    // is given before the office is taken for stuck and ended.
    std::chrono::milliseconds pieceDeadline{std::chrono::seconds(60)};
    // With hidden pieces handed over and stored directly: one piece document serves the pieces of
    // plain cells one after the other, emptied between them, instead of a new document each.
    // The pieces are the same either way.
    bool reusePieceDocuments = false;
    // Told about every window the office shows; null when nobody watches them.
    ProgressWindow* progressWindow = nullptr;
    // Told of every office call; null when nobody watches.
    OfficeActivity* activity = nullptr;

    static OfficeOptions fastPath()
    {
        OfficeOptions options{true, true, true, true};
        options.reusePieceDocuments = true;
        return options;
    }
};

// A sheet fetched from the open source and its used area, zero-based and inclusive.
struct MeasuredSheet
{
    Sheet sheet;
    int endRow = 0;
    int endColumn = 0;
    // What A1 shows, read only where A1 is the whole used area (A1 alone and an empty sheet
    // measure alike).
    QString a1;
};

// A range of the source and where it lands in its piece (zero-based column and row).
struct PiecePart
{
    QString range;
    int column = 0;
    int row = 0;
};

// Everything the splitters ask of the office, in the steps a split takes. One instance serves one
// splitter call: it is the call's connection with the one source it opens, and it is dropped when
// the call ends. Operations throw OfficeError when the office refuses or fails, naming the step
// that failed.
class Office
{
public:
    virtual ~Office() = default;

    // Connects, loads the source and readies what selecting in its view needs (selecting is
    // false for a splitter that only reads cells). Returns the source's number of sheets.
    virtual int openSource(const QString& path, bool selecting) = 0;
    // Closes the source, if it was loaded.
    virtual void closeSource() = 0;
    // Fetches a sheet of the source.
    virtual Sheet sheetAt(int index) = 0;
    // Fetches a sheet and measures its used area from A1; with readA1, what a one-cell area's A1
    // shows is read as well.
    virtual MeasuredSheet measureSheet(int index, bool readA1) = 0;

    // Readies a sheet before its first piece is copied, changing only the loaded document in
    // memory; the splitters never store the source. First every formula is made to give its
    // piece the value the source shows: a formula that, pasted at A1 of its piece, would reach
    // outside the piece (another cell of the sheet, another sheet or file, a name), would give
    // another result there (its position, the time, chance, hidden rows) or would fetch anything,
    // is replaced by its value, keeping its formatting; formulas whose references all stay inside
    // their piece (cut by grid) stay formulas. Then the sheet is readied so that copying its
    // pieces copies what it holds: a hidden sheet is shown (a view cannot select on it), rows a
    // filter hides are released from the filter (they stay hidden, like rows and columns hidden
    // by hand, and are copied like those), and a merged area that crosses a border of cuts is cut
    // there (it would reach past the piece).
    virtual void readySheet(const Sheet& sheet, const PieceGrid& grid, const PieceGrid& cuts) = 0;

    // The cells of A1 to (endRow, endColumn) that hold a value, a text or a formula, row by row,
    // left to right, with what each shows (which may be nothing). Found and read in bulk: the work
    // grows with these cells, not with the area, and takes a few calls per band of rows.
    virtual QList<FilledCell> filledCells(const Sheet& sheet, int endRow, int endColumn) = 0;
    // The last zero-based row and column index a sheet of this office can hold.
    virtual SheetLimits sheetLimits(const Sheet& sheet) = 0;
    // The sheet's name.
    virtual QString sheetName(const Sheet& sheet) = 0;
    // What the cells of one column show, from firstRow to lastRow.
    virtual QStringList columnTexts(const Sheet& sheet, int column, int firstRow, int lastRow) = 0;

    // Each piece maker sets piece as soon as the piece's document exists, so that a piece that
    // fails half made is still closed.
    // A new piece with each part of the sheet copied to where it lands.
    virtual void makeRangePiece(const Sheet& sheet, const QList<PiecePart>& parts, Piece& piece) = 0;
    // A new piece whose A1 holds text.
    virtual void makeCellPiece(const QString& text, Piece& piece) = 0;
    // A new piece whose only sheet is a copy of a source's sheet: its cells, formats, column
    // widths, row heights, merged areas and name, shown even where the sheet is hidden in the
    // source. With keptRows, every row up to lastRow but those (zero-based, ascending) is removed,
    // and the rows kept close up in their order.
    virtual void makeSheetPiece(const Sheet& sheet, const QList<int>& keptRows, int lastRow,
                                Piece& piece) = 0;
    // Stores the piece at path. Returns whether the office reports the piece as written.
    virtual bool storePiece(const Piece& piece, const QString& path) = 0;
    virtual void closePiece(const Piece& piece) = 0;
};

// Makes a new connection for one splitter call.
using OfficeFactory = std::function<std::unique_ptr<Office>()>;

// An office process of the program's own that connections are made to. Each command-line worker
// owns one for its whole life.
class OfficeHost
{
public:
    virtual ~OfficeHost() = default;
    virtual OfficeFactory connections() = 0;
    // True when the office can be started and answers within the deadline; never throws.
    virtual bool answers(std::chrono::milliseconds deadline) = 0;
    // Ends the office; further connections start it again.
    virtual void shutdown() = 0;
    // Ends the office at once, from any thread: calls under way fail as a lost connection.
    virtual void abandon() {}
    // The windows a visible office opens from now on are placed through window and reported to
    // it; null ends that. An office that shows no windows has nothing to place.
    virtual void placeWindowsFor(ProgressWindow* window) {}
};

// Starts an office host on the calling thread (an office started by a thread ends with it).
using OfficeHostFactory = std::function<std::unique_ptr<OfficeHost>(const OfficeOptions& options)>;

} // namespace slabwright
