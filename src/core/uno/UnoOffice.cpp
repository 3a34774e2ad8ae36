/*
 * Carries out the cutting program's office operations against a running office over UNO: opening
 * the source, measuring and readying its sheets, making piece documents, copying ranges into them,
 * then storing and closing them. Each public method wraps its private work in inStep with an
 * OfficeStep, and the private methods make their office calls through d->calls under a deadline,
 * with sheet-wide work given kSheetDeadline. Private holds the state the operations share: the
 * context, desktop and dispatch helper, the piece maker, transfer and saver chosen once in its
 * constructor, and the selected and transferred ranges that let a paste carry column and row
 * sizes. openSource has to run first, since it connects and creates the desktop and dispatch
 * helper that later calls need.
 */
#include "uno/UnoOffice.h"

#include "base/NativePath.h"
#include "uno/AtomicStore.h"
#include "uno/ColumnTexts.h"
#include "uno/DeadlineCalls.h"
#include "uno/DocumentSettings.h"
#include "uno/FilledCells.h"
#include "uno/FormulaFreezer.h"
#include "uno/FormulaValues.h"
#include "uno/KeptPieceDocument.h"
#include "uno/LiftedNotes.h"
#include "uno/LoadedSources.h"
#include "uno/OfficeInstance.h"
#include "uno/PieceMaker.h"
#include "uno/PieceSaver.h"
#include "uno/PieceTransfer.h"
#include "uno/PlainAreas.h"
#include "uno/SheetPieces.h"
#include "uno/SheetReadying.h"
#include "uno/SilentInteractionHandler.h"
#include "uno/SourceDocument.h"
#include "uno/SourceSizes.h"
#include "uno/UnoObject.h"
#include "uno/ValidationLists.h"
#include "uno/WindowPlacement.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <osl/file.hxx>
#include <rtl/ref.hxx>

using namespace css;

namespace slabwright {

namespace {

using AnyRef = uno::Reference<uno::XInterface>;

// A range of a sheet whose plain areas are known, with whether it lies in one.
struct AssessedRange : UnoObject
{
    AssessedRange(AnyRef reference, bool plainCells, uno::Reference<sheet::XSpreadsheet> sheetOfRange,
                  const table::CellRangeAddress& rangeAddress)
        : UnoObject(std::move(reference)), plain(plainCells), sheet(std::move(sheetOfRange)),
          address(rangeAddress)
    {
    }
    // Read by selectRange: a range not lying in a plain area makes the selection non-plain,
    // whatever the transfer could otherwise do.
    bool plain;
    // Kept so that selectRange needs no further office calls to learn the range's sheet and
    // address.
    uno::Reference<sheet::XSpreadsheet> sheet;
    table::CellRangeAddress address;
};

// Work on a whole sheet (measuring, readying, settling its formulas) grows with the sheet, not
// with a piece; it happens once per sheet.
constexpr std::chrono::milliseconds kSheetDeadline = std::chrono::minutes(10);

// Throws if document is no spreadsheet document or has no sheet at index 0.
uno::Reference<sheet::XSpreadsheet> firstSheetOf(const uno::Reference<uno::XInterface>& document)
{
    const uno::Reference<container::XIndexAccess> sheets(
        uno::Reference<sheet::XSpreadsheetDocument>(document, uno::UNO_QUERY_THROW)->getSheets(),
        uno::UNO_QUERY_THROW);
    return uno::Reference<sheet::XSpreadsheet>(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
}

} // namespace

// Relative paths are resolved against the current directory before conversion; a path the office's
// conversion rejects becomes an OfficeError that names the path as given.
QString fileUrlFromPath(const QString& path)
{
    rtl::OUString url;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (osl::FileBase::getFileURLFromSystemPath(toOUString(absolute), url) != osl::FileBase::E_None)
        throw OfficeError(QStringLiteral("The path \"%1\" cannot be handed to the office.").arg(path));
    return toQString(url);
}

struct UnoOffice::Private
{
    // keepsPieceDocuments is true only when reuse, hidden pieces, direct store and direct transfer
    // are all on and formulas are not reduced to values.
    Private(OfficeInstance& officeInstance, UnoOffice::Options officeOptions)
        : instance(officeInstance), options(std::move(officeOptions)),
          keepsPieceDocuments(options.reusePieceDocuments && options.hiddenPieces && options.directStore &&
                              options.directTransfer && !options.valuesOnly),
          calls(officeInstance, options.activity, options.pieceDeadline), windows(options.progressWindow)
    {
        // The ways of this connection are chosen once, here; each operation then takes them as
        // they are.
        const auto connection = [this] {
            return context;
        };
        const auto desktopLoader = [this] {
            return loader();
        };
        // The piece maker gets lambdas rather than the context and loader themselves: both are
        // empty now and are only filled by startServiceManager and createDesktop, so each is read
        // at the moment it is needed.
        pieces = PieceMaker::choose({calls, options, windows, source, connection, desktopLoader},
                                    keepsPieceDocuments);
        // Without direct transfer, cells go through the office's clipboard by dispatching a
        // command on a frame with no arguments.
        transfer = options.directTransfer
                       ? PieceTransfer::direct()
                       : PieceTransfer::throughClipboard([this](const AnyRef& frame, const char* command) {
                             dispatch(frame, command, {});
                         });
        // The saver dispatches its commands through the same helper and receives what the dispatch
        // returns.
        saver.emplace(options, [this](const AnyRef& frame, const char* command,
                                      const uno::Sequence<beans::PropertyValue>& args) {
            return dispatch(frame, command, args);
        });
    }

    OfficeInstance& instance;
    UnoOffice::Options options;
    // One piece document serves the pieces of plain cells one after the other (see
    // KeptPieceDocument): hidden pieces handed over and stored directly, their formulas kept.
    const bool keepsPieceDocuments;
    // Filled by startServiceManager; empty until then, which the destructor and the create methods
    // check.
    uno::Reference<uno::XComponentContext> context;
    uno::Reference<frame::XDesktop2> desktop;
    uno::Reference<frame::XDispatchHelper> dispatcher;
    // Every call is made under a deadline.
    DeadlineCalls calls;
    // Where the office's windows go, as the program's window asks.
    WindowPlacement windows;
    // The sources loaded: the last is the one whose sheets are readied for copying.
    SourceDocument source;
    // The documents this connection loaded and what is kept of their sheets.
    LoadedSources sources;
    // How piece documents are made, how a piece's cells go from view to view and how a piece is
    // stored.
    std::unique_ptr<PieceMaker> pieces;
    std::unique_ptr<PieceTransfer> transfer;
    std::optional<PieceSaver> saver;
    // Pieces go through staging folders beside their places; each folder goes once nothing of the
    // office's is left in it.
    AtomicStore pieceStore;
    // Whether the selection and the transfer taken from it hold plain cells only.
    bool selectionPlain = false;
    // The range selected, the range the transfer was taken from and where the next paste lands:
    // a paste carries cells, not the sizes of their columns and rows, which follow it.
    struct SourceRange
    {
        uno::Reference<sheet::XSpreadsheet> sheet;
        table::CellRangeAddress address;
    };
    // selectRange sets selectedRange, copySelection copies it into transferRange, and
    // pasteClipboard reads it; pasteColumn and pasteRow are set by selectPasteTarget and reset to
    // zero by every paste, so a paste with no target chosen carries sizes from A1.
    std::optional<SourceRange> selectedRange;
    std::optional<SourceRange> transferRange;
    int pasteColumn = 0;
    int pasteRow = 0;
    SourceSizes sizes;

    // Throws until createDesktop has run; the desktop itself serves as the component loader.
    uno::Reference<frame::XComponentLoader> loader() const
    {
        if (!desktop.is())
            throw OfficeError(QStringLiteral("The office desktop is not available."));
        return uno::Reference<frame::XComponentLoader>(desktop.get());
    }

    // Throws until createDispatcher has run; runs command through the frame's dispatch provider
    // with no target frame name and no search flags.
    uno::Any dispatch(const AnyRef& frame, const char* command,
                      const uno::Sequence<beans::PropertyValue>& args)
    {
        if (!dispatcher.is())
            throw OfficeError(QStringLiteral("The office dispatch helper is not available."));
        return dispatcher->executeDispatch(
            uno::Reference<frame::XDispatchProvider>(frame, uno::UNO_QUERY_THROW),
            rtl::OUString::createFromAscii(command), rtl::OUString(), 0, args);
    }
};

UnoOffice::UnoOffice(OfficeInstance& instance, Options options) : d(new Private{instance, options}) {}

// Pieces are closed only if a connection was ever made; they are closed before the staging folders
// are removed so that nothing of the office's is left in them, and lock files of lost sources go
// last.
UnoOffice::~UnoOffice()
{
    if (d->context.is())
        d->pieces->closeAtEnd();
    d->pieceStore.removeStaging();
    d->source.removeLostLocks();
}

namespace {
// A piece being made: its document, and its frame once it has one.
struct UnoPiece : OfficeObject
{
    explicit UnoPiece(Document made) : document(std::move(made)) {}
    // The document is set at creation; frame stays empty until the maker's next step sets it.
    Document document;
    Frame frame;
};

// A new piece around its new document, set as soon as the document exists.
UnoPiece& startPiece(const Document& document, Piece& piece)
{
    // The piece holds the new object before any further step runs, so if a later step throws,
    // closePiece can still reach the document through piece.
    auto made = std::make_shared<UnoPiece>(document);
    UnoPiece& object = *made;
    piece = Piece(std::move(made));
    return object;
}

// Throws for a piece that holds no UnoPiece, such as an empty one.
UnoPiece& pieceObject(const Piece& piece)
{
    UnoPiece* const object = piece.as<UnoPiece>();
    if (!object)
        throw OfficeError(QStringLiteral("No piece is being made."));
    return *object;
}
} // namespace

// Returns an empty Document when the piece holds no UnoPiece.
Document UnoOffice::documentOf(const Piece& piece)
{
    const UnoPiece* const object = piece.as<UnoPiece>();
    return object ? object->document : Document();
}

// Order matters: connect, create the desktop, load, then create the dispatch helper. The
// controller is fetched only when selecting, since range pieces select through it. Returns the
// number of sheets in the source.
int UnoOffice::openSource(const QString& path, bool selecting)
{
    inStep(OfficeStep::ServiceManager, [&] { startServiceManager(); });
    inStep(OfficeStep::Desktop, [&] { createDesktop(); });
    m_source = inStep(OfficeStep::Load, [&] { return loadDocument(path); });
    inStep(OfficeStep::Dispatcher, [&] { createDispatcher(); });
    if (selecting)
        m_controller = inStep(OfficeStep::Controller, [&] { return controllerOf(m_source); });
    m_sourceFrame = inStep(OfficeStep::SourceFrame, [&] { return frameOf(m_source); });
    return inStep(OfficeStep::SheetCount, [&] { return sheetCount(m_source); });
}

void UnoOffice::closeSource()
{
    // std::exchange empties m_source before the close, so a close that throws does not leave the
    // closed document as the source.
    if (const Document source = std::exchange(m_source, {}))
        inStep(OfficeStep::CloseSource, [&] { closeDocument(source, false); });
    m_controller = {};
    m_sourceFrame = {};
}

Sheet UnoOffice::sheetAt(int index)
{
    // Reads from the open source; the overload taking a document does the work.
    return inStep(OfficeStep::SheetAt, [&] { return sheetAt(m_source, index); });
}

MeasuredSheet UnoOffice::measureSheet(int index, bool readA1)
{
    MeasuredSheet measured;
    measured.sheet = sheetAt(index);
    measured.endRow = inStep(OfficeStep::EndRow, [&] { return usedAreaEndRow(measured.sheet); });
    measured.endColumn = inStep(OfficeStep::EndColumn, [&] { return usedAreaEndColumn(measured.sheet); });
    // A used area ending at A1 leaves open whether A1 holds anything, so its text is read when
    // asked.
    if (readA1 && measured.endRow == 0 && measured.endColumn == 0)
        measured.a1 = inStep(OfficeStep::CellText, [&] { return cellText(measured.sheet, 0, 0); });
    return measured;
}

void UnoOffice::readySheet(const Sheet& sheet, const PieceGrid& grid, const PieceGrid& cuts)
{
    // Formulas are frozen before the sheet is prepared; grid drives the freeze and cuts drive the
    // preparation.
    inStep(OfficeStep::Freeze, [&] { freezeFormulasLeavingPieces(sheet, grid); });
    inStep(OfficeStep::Prepare, [&] { prepareSheet(sheet, cuts); });
}

QList<FilledCell> UnoOffice::filledCells(const Sheet& sheet, int endRow, int endColumn)
{
    return inStep(OfficeStep::FilledCells, [&] { return findFilledCells(sheet, endRow, endColumn); });
}

SheetLimits UnoOffice::sheetLimits(const Sheet& sheet)
{
    return inStep(OfficeStep::SheetLimits, [&] { return limitsOf(sheet); });
}

QString UnoOffice::sheetName(const Sheet& sheet)
{
    return inStep(OfficeStep::SheetName, [&] { return nameOf(sheet); });
}

QStringList UnoOffice::columnTexts(const Sheet& sheet, int column, int firstRow, int lastRow)
{
    return inStep(OfficeStep::ColumnTexts, [&] { return textsOfColumn(sheet, column, firstRow, lastRow); });
}

// Each part is selected in the source, copied from the source frame and pasted into the piece. A
// paste target is chosen only for parts not starting at A1; for the others pasteColumn and
// pasteRow stay at zero, since every paste resets them.
void UnoOffice::makeRangePiece(const Sheet& sheet, const QList<PiecePart>& parts, Piece& piece)
{
    UnoPiece& made = startPiece(inStep(OfficeStep::NewDocument, [&] { return newCalcDocument(); }), piece);
    made.frame = inStep(OfficeStep::PieceFrame, [&] { return frameOf(made.document); });
    for (const PiecePart& part : parts) {
        const CellRange range = inStep(OfficeStep::Range, [&] { return rangeByName(sheet, part.range); });
        inStep(OfficeStep::Select, [&] { selectRange(m_controller, range); });
        inStep(OfficeStep::Copy, [&] { copySelection(m_sourceFrame); });
        if (part.column != 0 || part.row != 0)
            inStep(OfficeStep::PasteTarget, [&] { selectPasteTarget(made.frame, part.column, part.row); });
        inStep(OfficeStep::Paste, [&] { pasteClipboard(made.frame); });
    }
}

// A piece of a single cell: text is written into A1 of the new document's first sheet instead of
// being copied, and reading that sheet marks a kept piece document as not clean.
void UnoOffice::makeCellPiece(const QString& text, Piece& piece)
{
    UnoPiece& made = startPiece(inStep(OfficeStep::NewDocument, [&] { return newCalcDocument(); }), piece);
    made.frame = inStep(OfficeStep::PieceFrame, [&] { return frameOf(made.document); });
    const Sheet first = inStep(OfficeStep::PieceSheet, [&] { return sheetAt(made.document, 0); });
    inStep(OfficeStep::SetCellText, [&] { setCellText(first, 0, 0, text); });
}

// The whole sheet is copied into a document made without a view; when keptRows is not empty, the
// other rows up to lastRow are then left out.
void UnoOffice::makeSheetPiece(const Sheet& sheet, const QList<int>& keptRows, int lastRow, Piece& piece)
{
    UnoPiece& made =
        startPiece(inStep(OfficeStep::NewDocument, [&] { return newDocumentWithoutView(); }), piece);
    made.frame = inStep(OfficeStep::PieceFrame, [&] { return frameOf(made.document); });
    inStep(OfficeStep::CopySheet, [&] { copyWholeSheet(sheet, made.document); });
    if (!keptRows.isEmpty())
        inStep(OfficeStep::KeepRows, [&] { keepRows(made.document, keptRows, lastRow); });
}

bool UnoOffice::storePiece(const Piece& piece, const QString& path)
{
    return inStep(OfficeStep::Save, [&] { return saveDocumentAs(pieceObject(piece).frame, path); });
}

void UnoOffice::closePiece(const Piece& piece)
{
    inStep(OfficeStep::ClosePiece, [&] { closeDocument(pieceObject(piece).document, true); });
}

// The factory captures instance by reference and options by copy, so instance has to outlive every
// UnoOffice it makes.
OfficeFactory UnoOffice::factory(OfficeInstance& instance, Options options)
{
    return [&instance, options] {
        return std::make_unique<UnoOffice>(instance, options);
    };
}

// Both kinds of failure are rethrown as an OfficeError whose second argument is true; a UNO
// failure keeps the office's message.
void UnoOffice::startServiceManager()
{
    try {
        d->context = d->instance.connect();
    } catch (const OfficeError& e) {
        throw OfficeError(e.message(), true);
    } catch (const uno::Exception& e) {
        throw OfficeError(QStringLiteral("The office could not be reached: %1").arg(toQString(e.Message)),
                          true);
    }
}

void UnoOffice::createDesktop()
{
    if (!d->context.is())
        throw OfficeError(QStringLiteral("There is no connection to the office."));
    // The desktop is created under the default deadline and replaces any desktop made before.
    d->desktop = d->calls.call(QStringLiteral("Creating the office desktop"),
                               [&] { return frame::Desktop::create(d->context); });
}

void UnoOffice::createDispatcher()
{
    if (!d->context.is())
        throw OfficeError(QStringLiteral("There is no connection to the office."));
    d->dispatcher = d->calls.call(QStringLiteral("Creating the dispatch helper"),
                                  [&] { return frame::DispatchHelper::create(d->context); });
}

// The program reads the file itself first, so a missing, unreadable or empty file fails before the
// office is asked, and its size sets the load deadline. Inside the call, the loaded component is
// registered with SourceDocument and LoadedSources before its window is placed.
Document UnoOffice::loadDocument(const QString& path)
{
    const QByteArray bytes = SourceDocument::readBytes(path);
    const QString what = QStringLiteral("The file \"%1\" could not be opened").arg(path);
    return d->calls.call(
        QStringLiteral("Opening \"%1\"").arg(path),
        [&] {
            // A source window that is placed opens hidden and is shown once it is in place.
            const QRect area =
                d->options.hiddenSource ? QRect() : d->windows.announce(ProgressWindow::OfficeWindow::Source);
            // The office loads the source hidden when hiddenSource or a progress window is asked
            // for; in the latter case, without hiddenSource, showPlaced then shows it in the
            // announced area.
            const auto component =
                SourceDocument::load(d->context, d->loader(), path, bytes,
                                     d->options.hiddenSource || d->options.progressWindow, what,
                                     d->instance.temporaryFolder());
            d->source.opened(component, path, d->instance.profileUrl(), bytes.size());
            d->sources.loaded(component);
            if (!d->options.hiddenSource)
                d->windows.showPlaced(component, area);
            return wrap<Document>(component);
        },
        SourceDocument::loadDeadline(bytes.size()), what);
}

Document UnoOffice::newCalcDocument()
{
    // Both ways of making a piece document, and finding a frame, belong to the piece maker chosen
    // in Private.
    return d->pieces->newDocument();
}

Document UnoOffice::newDocumentWithoutView()
{
    return d->pieces->newDocumentWithoutView();
}

Controller UnoOffice::controllerOf(const Document& document)
{
    return d->calls.call(QStringLiteral("Reading the document's controller"), [&] {
        return wrap<Controller>(as<frame::XModel>(document)->getCurrentController());
    });
}

Frame UnoOffice::frameOf(const Document& document)
{
    return d->pieces->frameOf(document);
}

int UnoOffice::sheetCount(const Document& document)
{
    return d->calls.call(QStringLiteral("Counting the sheets"), [&] {
        const uno::Reference<container::XIndexAccess> sheets(
            as<sheet::XSpreadsheetDocument>(document)->getSheets(), uno::UNO_QUERY_THROW);
        return static_cast<int>(sheets->getCount());
    });
}

// Each sheet handed out is recorded with its document in sources; the later lookups by sheet
// (ownerOf, plainAreasOf, freezerOf, notesOf) rely on that record. The index is zero-based; the
// message shows it one-based.
Sheet UnoOffice::sheetAt(const Document& document, int index)
{
    // Cells written straight into the piece's sheet can bring formats that undoing the writes
    // leaves behind (a text that looks like a number keeps the text format): its document serves
    // that piece alone.
    if (KeptPieceDocument* const kept = d->pieces->kept(document.object().get()))
        kept->clean = false;
    return d->calls.call(QStringLiteral("Reading sheet %1").arg(index + 1), [&] {
        const auto owner = as<sheet::XSpreadsheetDocument>(document);
        const uno::Reference<container::XIndexAccess> sheets(owner->getSheets(), uno::UNO_QUERY_THROW);
        const uno::Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(index), uno::UNO_QUERY_THROW);
        d->sources.handedOut(sheet, owner);
        return wrap<Sheet>(sheet);
    });
}

CellRange UnoOffice::rangeByName(const Sheet& sheet, const QString& name)
{
    // When prepareSheet has recorded plain areas for this sheet, the range comes back as an
    // AssessedRange with its address and whether it is plain; otherwise it is wrapped as it is. An
    // invalid name fails with its own message under the piece deadline.
    return d->calls.call(
        QStringLiteral("Finding the range %1").arg(name),
        [&] {
            const auto range = as<table::XCellRange>(sheet)->getCellRangeByName(toOUString(name));
            const PlainAreas* const areas = d->sources.plainAreasOf(as<sheet::XSpreadsheet>(sheet));
            if (!areas)
                return wrap<CellRange>(range);
            const auto address =
                uno::Reference<sheet::XCellRangeAddressable>(range, uno::UNO_QUERY_THROW)->getRangeAddress();
            return CellRange(std::make_shared<AssessedRange>(range, areas->isPlain(address),
                                                             as<sheet::XSpreadsheet>(sheet), address));
        },
        d->calls.pieceDeadline(), QStringLiteral("The range %1 is not valid").arg(name));
}

QString UnoOffice::cellText(const Sheet& sheet, int column, int row)
{
    return d->calls.call(QStringLiteral("Reading a cell"), [&] {
        const uno::Reference<text::XTextRange> cell(
            as<table::XCellRange>(sheet)->getCellByPosition(column, row), uno::UNO_QUERY_THROW);
        return toQString(cell->getString());
    });
}

void UnoOffice::setCellText(const Sheet& sheet, int column, int row, const QString& text)
{
    d->calls.call(QStringLiteral("Writing a cell"), [&] {
        const uno::Reference<text::XTextRange> cell(
            as<table::XCellRange>(sheet)->getCellByPosition(column, row), uno::UNO_QUERY_THROW);
        cell->setString(toOUString(text));
    });
}

// selectionPlain is cleared before anything else, so a refused or failing select leaves it false.
// A range that is no sheet cell range clears selectedRange, so the next paste carries no sizes.
void UnoOffice::selectRange(const Controller& controller, const CellRange& range)
{
    d->calls.call(QStringLiteral("Selecting a range"), [&] {
        const uno::Reference<uno::XInterface> target = refOf(range);
        d->selectionPlain = false;
        if (!as<view::XSelectionSupplier>(controller)->select(uno::Any(target)))
            throw OfficeError(QStringLiteral("The office refused to select the range."));
        const auto* assessed = range.as<AssessedRange>();
        // The fast path knows the range's sheet and address already; each is a call otherwise.
        if (assessed)
            d->selectedRange = Private::SourceRange{assessed->sheet, assessed->address};
        else if (const uno::Reference<sheet::XSheetCellRange> cells(target, uno::UNO_QUERY); cells.is())
            d->selectedRange = Private::SourceRange{
                cells->getSpreadsheet(),
                uno::Reference<sheet::XCellRangeAddressable>(cells, uno::UNO_QUERY_THROW)->getRangeAddress()};
        else
            d->selectedRange.reset();
        // Only an assessed range in a plain area counts as plain; any other range takes the
        // general transfer.
        d->selectionPlain = assessed && assessed->plain;
    });
}

// transferRange is updated only after take succeeds, so a failed copy keeps the earlier one.
void UnoOffice::copySelection(const Frame& frame)
{
    d->calls.call(QStringLiteral("Copying the selection"), [&] {
        d->transfer->take(refOf(frame), d->selectionPlain);
        d->transferRange = d->selectedRange;
    });
}

// The paste position is taken and reset to zero first. A kept document stays clean only while
// every transfer put into it is plain, and counts its pastes. Example: after
// selectPasteTarget(frame, 4, 10), a transfer taken from B2:C3 has its sizes carried to piece
// columns 4..5 and rows 10..11.
void UnoOffice::pasteClipboard(const Frame& frame)
{
    d->calls.call(QStringLiteral("Pasting"), [&] {
        const int column = std::exchange(d->pasteColumn, 0);
        const int row = std::exchange(d->pasteRow, 0);
        KeptPieceDocument* const kept = d->pieces->kept(frame.object().get());
        if (kept) {
            kept->clean = kept->clean && d->transfer->plain();
            d->transfer->put(refOf(frame), kept->view);
            ++kept->pastes;
        } else {
            d->transfer->put(refOf(frame), nullptr);
        }
        // Sizes set on the kept piece document are undone with its paste.
        if (d->transferRange)
            d->sizes.carry(d->transferRange->sheet, d->transferRange->address,
                           kept ? kept->firstSheet
                                : firstSheetOf(as<frame::XFrame>(frame)->getController()->getModel()),
                           column, row);
    });
}

bool UnoOffice::saveDocumentAs(const Frame& frame, const QString& path)
{
    // The piece is written to a staged path, which AtomicStore hands in; the saver gets that path,
    // not the final one.
    return d->pieceStore.store(path, [&](const QString& staged) {
        return d->calls.call(QStringLiteral("Saving \"%1\"").arg(path), [&] {
            const KeptPieceDocument* const kept = d->pieces->kept(frame.object().get());
            // A viewless document serves as its own frame, so its handle is queried directly for
            // the model.
            const bool withoutView = frame.as<ViewlessDocument>();
            const auto model = kept          ? kept->model
                               : withoutView ? as<frame::XModel>(frame)
                                             : as<frame::XFrame>(frame)->getController()->getModel();
            // The last argument is twice the largest source loaded, with 1 << 20 bytes as the
            // floor: a 3 MiB source gives 6 MiB, a 100 KiB source gives 1 MiB.
            return d->saver->save(model, refOf(frame), withoutView, staged,
                                  std::max<qint64>(1 << 20, 2 * d->source.largestSize()));
        });
    });
}

// A kept piece document is not closed here but passed to the maker's release; staging is removed
// whether that succeeds or throws. Other documents are forgotten by sources, closed if closeable
// (deliverOwnership goes to close) or disposed otherwise, then dropped from SourceDocument's open
// sources.
void UnoOffice::closeDocument(const Document& document, bool deliverOwnership)
{
    if (d->pieces->kept(document.object().get())) {
        try {
            d->pieces->release();
        } catch (...) {
            d->pieceStore.removeStaging();
            throw;
        }
        d->pieceStore.removeStaging();
        return;
    }
    d->calls.call(QStringLiteral("Closing a document"), [&] {
        const auto ref = refOf(document);
        d->sources.forget(uno::Reference<sheet::XSpreadsheetDocument>(ref, uno::UNO_QUERY));
        if (const uno::Reference<util::XCloseable> closeable(ref, uno::UNO_QUERY); closeable.is())
            closeable->close(deliverOwnership);
        else
            as<lang::XComponent>(document)->dispose();
    });
    d->source.closed(refOf(document).get());
    d->pieceStore.removeStaging();
}

namespace {
// The cursor starts at A1, so the end row and column are indices on the sheet, not offsets within
// the used area.
table::CellRangeAddress usedArea(const Sheet& sheet)
{
    // A cursor of its own from A1, expanded to the end of the used area.
    const auto spreadsheet = as<sheet::XSpreadsheet>(sheet);
    const uno::Reference<sheet::XSheetCellRange> origin(spreadsheet->getCellByPosition(0, 0),
                                                        uno::UNO_QUERY_THROW);
    const auto cursor = spreadsheet->createCursorByRange(origin);
    uno::Reference<sheet::XUsedAreaCursor>(cursor, uno::UNO_QUERY_THROW)->gotoEndOfUsedArea(true);
    return uno::Reference<sheet::XCellRangeAddressable>(cursor, uno::UNO_QUERY_THROW)->getRangeAddress();
}
} // namespace

// Each of the two measures builds a fresh cursor, so the used area is walked once per call.
int UnoOffice::usedAreaEndRow(const Sheet& sheet)
{
    return d->calls.call(
        QStringLiteral("Measuring the used area"), [&] { return static_cast<int>(usedArea(sheet).EndRow); },
        kSheetDeadline);
}

int UnoOffice::usedAreaEndColumn(const Sheet& sheet)
{
    return d->calls.call(
        QStringLiteral("Measuring the used area"),
        [&] { return static_cast<int>(usedArea(sheet).EndColumn); }, kSheetDeadline);
}

// The sheet's index in its document comes from its own range address; the freezer is the one
// sources keeps for this sheet. The thirty-minute limit is longer than the other sheet-wide work
// gets.
void UnoOffice::freezeFormulasLeavingPieces(const Sheet& sheet, const PieceGrid& grid)
{
    d->calls.call(
        QStringLiteral("Keeping the formulas' values"),
        [&] {
            const int index =
                static_cast<int>(as<sheet::XCellRangeAddressable>(sheet)->getRangeAddress().Sheet);
            d->sources.freezerOf(as<sheet::XSpreadsheet>(sheet)).freezeSheet(index, grid);
        },
        std::chrono::minutes(30));
}

// A sheet's own range address spans the whole sheet, so its ends are the last row and column the
// sheet can hold.
SheetLimits UnoOffice::limitsOf(const Sheet& sheet)
{
    return d->calls.call(QStringLiteral("Reading the sheet's size"), [&] {
        const auto address = as<sheet::XCellRangeAddressable>(sheet)->getRangeAddress();
        return SheetLimits{static_cast<int>(address.EndRow), static_cast<int>(address.EndColumn)};
    });
}

// lastRow and lastColumn are worked out from the grid's ends and the sheet's limits; everything
// below runs up to them. Plain areas are recorded only when piece documents are kept, since only
// then does rangeByName assess ranges.
void UnoOffice::prepareSheet(const Sheet& sheet, const PieceGrid& grid)
{
    d->calls.call(
        QStringLiteral("Preparing the sheet for copying"),
        [&] {
            const auto spreadsheet = as<sheet::XSpreadsheet>(sheet);
            const auto limits = as<sheet::XCellRangeAddressable>(sheet)->getRangeAddress();
            const int lastRow = coveredEndRow(grid, grid.endRow, limits.EndRow);
            const int lastColumn = coveredEndColumn(grid, grid.endColumn, limits.EndColumn);
            showSheet(spreadsheet, uno::Reference<util::XProtectable>(d->source.current(), uno::UNO_QUERY));
            // Only a sheet copied whole takes the rows' hidden state with it.
            if (grid.columnsPerPiece > limits.EndColumn)
                showFilteredRows(spreadsheet, lastRow, limits.EndColumn);
            // Filtered rows are released whether or not their hidden state was shown above.
            releaseFilteredRows(spreadsheet, lastRow);
            cutMergedAreas(spreadsheet, grid, lastRow, lastColumn);
            const auto owner = d->sources.ownerOf(spreadsheet);
            // Validation lists are looked up in the sheet's own document when sources knows it,
            // otherwise in the current source.
            keepValidationListsOfOtherSheets(owner.is() ? uno::Reference<uno::XInterface>(owner)
                                                        : d->source.current(),
                                             spreadsheet, lastRow, lastColumn);
            if (d->keepsPieceDocuments)
                d->sources.setPlainAreas(spreadsheet,
                                         std::make_shared<PlainAreas>(spreadsheet, lastRow, lastColumn));
        },
        kSheetDeadline);
}

// A controller is passed only when the sheet's document is known; otherwise it stays null.
QList<FilledCell> UnoOffice::findFilledCells(const Sheet& sheet, int endRow, int endColumn)
{
    return d->calls.call(
        QStringLiteral("Finding the filled cells"),
        [&] {
            const auto spreadsheet = as<sheet::XSpreadsheet>(sheet);
            uno::Reference<frame::XController> controller;
            if (const auto owner = d->sources.ownerOf(spreadsheet); owner.is())
                controller =
                    uno::Reference<frame::XModel>(owner, uno::UNO_QUERY_THROW)->getCurrentController();
            return filledCellsOf(spreadsheet, controller, endRow, endColumn);
        },
        kSheetDeadline);
}

} // namespace slabwright

namespace slabwright {

// The target is a one-cell range on the piece's first sheet; the position is remembered only after
// the select succeeds, for the next paste to carry sizes to.
void UnoOffice::selectPasteTarget(const Frame& frame, int column, int row)
{
    d->calls.call(QStringLiteral("Choosing where to paste"), [&] {
        const auto controller = as<frame::XFrame>(frame)->getController();
        const auto target =
            firstSheetOf(controller->getModel())->getCellRangeByPosition(column, row, column, row);
        if (!uno::Reference<view::XSelectionSupplier>(controller, uno::UNO_QUERY_THROW)
                 ->select(uno::Any(target)))
            throw OfficeError(QStringLiteral("The office refused to select where to paste."));
        d->pasteColumn = column;
        d->pasteRow = row;
    });
}

QString UnoOffice::nameOf(const Sheet& sheet)
{
    return d->calls.call(QStringLiteral("Reading the sheet's name"),
                         [&] { return toQString(as<container::XNamed>(sheet)->getName()); });
}

// A column of many rows grows with the sheet, so it gets the sheet deadline rather than the
// default.
QStringList UnoOffice::textsOfColumn(const Sheet& sheet, int column, int firstRow, int lastRow)
{
    return d->calls.call(
        QStringLiteral("Reading a column"),
        [&] { return columnTextsOf(as<sheet::XSpreadsheet>(sheet), column, firstRow, lastRow); },
        kSheetDeadline);
}

// The copy takes the document sources recorded for the sheet and the notes sources keeps for it.
void UnoOffice::copyWholeSheet(const Sheet& sheet, const Document& piece)
{
    d->calls.call(
        QStringLiteral("Copying the sheet"),
        [&] {
            const auto spreadsheet = as<sheet::XSpreadsheet>(sheet);
            copySheetInto(d->sources.knownOwnerOf(spreadsheet), spreadsheet, as<frame::XModel>(piece),
                          d->sources.notesOf(spreadsheet));
        },
        kSheetDeadline);
}

// Rows are kept on the piece's first sheet, which after copyWholeSheet holds the copied sheet.
void UnoOffice::keepRows(const Document& piece, const QList<int>& rows, int lastRow)
{
    d->calls.call(
        QStringLiteral("Leaving out the other rows"),
        [&] { keepOnlyRows(firstSheetOf(refOf(piece)), rows, lastRow); }, kSheetDeadline);
}

} // namespace slabwright
