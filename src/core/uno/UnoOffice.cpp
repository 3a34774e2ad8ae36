#include "uno/UnoOffice.h"

#include "base/NativePath.h"
#include "uno/AtomicStore.h"
#include "uno/DeadlineCalls.h"
#include "uno/DocumentSettings.h"
#include "uno/FilledCells.h"
#include "uno/FormulaFreezer.h"
#include "uno/FormulaValues.h"
#include "uno/KeptPieceDocument.h"
#include "uno/LiftedNotes.h"
#include "uno/OfficeInstance.h"
#include "uno/PieceTransfer.h"
#include "uno/PlainAreas.h"
#include "uno/SheetPieces.h"
#include "uno/SheetReadying.h"
#include "uno/SilentInteractionHandler.h"
#include "uno/SourceDocument.h"
#include "uno/SourceSizes.h"
#include "uno/ValidationLists.h"
#include "uno/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/datatransfer/DataFlavor.hpp>
#include <com/sun/star/datatransfer/XTransferable.hpp>
#include <com/sun/star/datatransfer/XTransferableSupplier.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/DispatchResultEvent.hpp>
#include <com/sun/star/frame/DispatchResultState.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/frame/XDispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/io/SequenceInputStream.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetAnnotation.hpp>
#include <com/sun/star/sheet/XSheetAnnotationAnchor.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XSpreadsheets2.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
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

// What a handle of the real office holds.
struct UnoObject : OfficeObject
{
    explicit UnoObject(AnyRef reference) : ref(std::move(reference)) {}
    AnyRef ref;
};

template <class Handle> Handle wrap(const AnyRef& ref)
{
    return Handle(std::make_shared<UnoObject>(ref));
}

// A document made without a view (see newDocumentWithoutView).
struct ViewlessDocument : UnoObject
{
    using UnoObject::UnoObject;
};

// A range of a sheet whose plain areas are known, with whether it lies in one.
struct AssessedRange : UnoObject
{
    AssessedRange(AnyRef reference, bool plainCells, uno::Reference<sheet::XSpreadsheet> sheetOfRange,
                  const table::CellRangeAddress& rangeAddress)
        : UnoObject(std::move(reference)), plain(plainCells), sheet(std::move(sheetOfRange)),
          address(rangeAddress)
    {
    }
    bool plain;
    uno::Reference<sheet::XSpreadsheet> sheet;
    table::CellRangeAddress address;
};

template <class Kind> const AnyRef& refOf(const OfficeHandle<Kind>& handle)
{
    const auto* object = handle.template as<UnoObject>();
    if (!object)
        throw OfficeError(QStringLiteral("No such office object."));
    return object->ref;
}

template <class Interface, class Kind> uno::Reference<Interface> as(const OfficeHandle<Kind>& handle)
{
    return uno::Reference<Interface>(refOf(handle), uno::UNO_QUERY_THROW);
}

// Work on a whole sheet (measuring, readying, settling its formulas) grows with the sheet, not
// with a piece; it happens once per sheet.
constexpr std::chrono::milliseconds kSheetDeadline = std::chrono::minutes(10);

beans::PropertyValue property(const char* name, const uno::Any& value)
{
    beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

// The save dispatch of a visible office shows an error box of its own, and waits on it, when a
// store fails in a way it does not ask about first (a folder it may not write to, a full disk).
// So before that dispatch the piece's path must be one this program can create, on a disk with
// room for the piece and the office's temporary copy of it.
bool storeLooksPossible(const QString& path, qint64 room)
{
    const QByteArray native = toNativeBytes(path);
    const int probe = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (probe < 0)
        return false;
    ::close(probe);
    ::unlink(native.constData());
    struct statvfs disk = {};
    if (::statvfs(toNativeBytes(QFileInfo(path).absolutePath()).constData(), &disk) != 0)
        return true;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize) >= room;
}

// The office's filter for a piece format, and its options.
struct StoreFilter
{
    const char* name;
    const char* options; // null when the filter takes none
};
StoreFilter storeFilterFor(PieceFormat format)
{
    switch (format) {
    case PieceFormat::Ods:
        return {"calc8", nullptr};
    case PieceFormat::Xlsx:
        return {"Calc MS Excel 2007 XML", nullptr};
    case PieceFormat::Csv:
        // Comma, double quotes, UTF-8; text quoted only where it needs to be; cells as shown.
        return {"Text - txt - csv (StarCalc)", "44,34,76,1,,0,false,true,true,false,false"};
    }
    return {"calc8", nullptr};
}

uno::Reference<sheet::XSpreadsheet> firstSheetOf(const uno::Reference<uno::XInterface>& document)
{
    const uno::Reference<container::XIndexAccess> sheets(
        uno::Reference<sheet::XSpreadsheetDocument>(document, uno::UNO_QUERY_THROW)->getSheets(),
        uno::UNO_QUERY_THROW);
    return uno::Reference<sheet::XSpreadsheet>(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
}

} // namespace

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
    Private(OfficeInstance& officeInstance, UnoOffice::Options officeOptions)
        : instance(officeInstance), options(std::move(officeOptions)),
          keepsPieceDocuments(options.reusePieceDocuments && options.hiddenPieces && options.directStore &&
                              options.directTransfer && !options.valuesOnly),
          calls(officeInstance, options.activity, options.pieceDeadline), windows(options.progressWindow)
    {
        transfer = options.directTransfer
                       ? PieceTransfer::direct()
                       : PieceTransfer::throughClipboard([this](const AnyRef& frame, const char* command) {
                             dispatch(frame, command, {});
                         });
    }

    OfficeInstance& instance;
    UnoOffice::Options options;
    // One piece document serves the pieces of plain cells one after the other (see
    // KeptPieceDocument): hidden pieces handed over and stored directly, their formulas kept.
    const bool keepsPieceDocuments;
    uno::Reference<uno::XComponentContext> context;
    uno::Reference<frame::XDesktop2> desktop;
    uno::Reference<frame::XDispatchHelper> dispatcher;
    // The way a piece's cells go from view to view, chosen once.
    std::unique_ptr<PieceTransfer> transfer;
    // The sources loaded: the last is the one whose sheets are readied for copying.
    SourceDocument source;
    // Pieces go through staging folders beside their places; each folder goes once nothing of the
    // office's is left in it.
    AtomicStore pieceStore;
    // The documents this connection loaded, the one each of their sheets handed out belongs to,
    // and the formulas of each.
    std::vector<uno::Reference<sheet::XSpreadsheetDocument>> loaded;
    // The notes taken off each source sheet copied whole.
    std::vector<std::pair<uno::Reference<uno::XInterface>, LiftedNotes>> liftedNotes;
    const LiftedNotes& notesOf(const uno::Reference<sheet::XSpreadsheet>& sheet)
    {
        const uno::Reference<uno::XInterface> key(sheet, uno::UNO_QUERY_THROW);
        for (const auto& [lifted, notes] : liftedNotes)
            if (lifted.get() == key.get())
                return notes;
        return liftedNotes.emplace_back(key, liftNotes(sheet)).second;
    }
    std::vector<std::pair<uno::Reference<uno::XInterface>, uno::Reference<sheet::XSpreadsheetDocument>>>
        sheetOwners;
    std::vector<std::pair<uno::Reference<sheet::XSpreadsheetDocument>, std::unique_ptr<FormulaFreezer>>>
        freezers;
    // The plain areas of each readied sheet, and whether the selection and the transfer taken
    // from it hold plain cells only.
    std::vector<std::pair<uno::Reference<uno::XInterface>, std::shared_ptr<const PlainAreas>>> plainAreas;
    bool selectionPlain = false;
    // The range selected, the range the transfer was taken from and where the next paste lands:
    // a paste carries cells, not the sizes of their columns and rows, which follow it.
    struct SourceRange
    {
        uno::Reference<sheet::XSpreadsheet> sheet;
        table::CellRangeAddress address;
    };
    std::optional<SourceRange> selectedRange;
    std::optional<SourceRange> transferRange;
    int pasteColumn = 0;
    int pasteRow = 0;
    SourceSizes sizes;

    // The fast way's piece document that serves piece after piece, while it does.
    std::optional<KeptPieceDocument> reused;
    uno::Reference<task::XInteractionHandler> storeAnswers;

    bool reusesPieces() const { return keepsPieceDocuments; }
    void dropReused() { std::exchange(reused, std::nullopt)->close(); }

    void forget(const uno::Reference<sheet::XSpreadsheetDocument>& document)
    {
        if (!document.is())
            return;
        const auto same = [&](const auto& other) {
            return other.get() == document.get();
        };
        std::erase_if(loaded, same);
        std::erase_if(sheetOwners, [&](const auto& entry) { return same(entry.second); });
        std::erase_if(freezers, [&](const auto& entry) { return same(entry.first); });
    }

    // The loaded document a sheet was handed out from; null for any other sheet.
    uno::Reference<sheet::XSpreadsheetDocument>
    ownerOf(const uno::Reference<sheet::XSpreadsheet>& sheet) const
    {
        const uno::Reference<uno::XInterface> key(sheet, uno::UNO_QUERY);
        for (const auto& [handedOut, owner] : sheetOwners)
            if (handedOut.get() == key.get())
                return owner;
        return {};
    }

    FormulaFreezer& freezerOf(const uno::Reference<uno::XInterface>& sheet)
    {
        const auto owner = std::find_if(sheetOwners.cbegin(), sheetOwners.cend(),
                                        [&](const auto& entry) { return entry.first.get() == sheet.get(); });
        if (owner == sheetOwners.cend())
            throw OfficeError(QStringLiteral("The sheet's document is not known."));
        auto found = std::find_if(freezers.begin(), freezers.end(), [&](const auto& entry) {
            return entry.first.get() == owner->second.get();
        });
        if (found == freezers.end()) {
            freezers.emplace_back(owner->second, std::make_unique<FormulaFreezer>(owner->second));
            found = std::prev(freezers.end());
        }
        return *found->second;
    }

    void removeStaging() { pieceStore.removeStaging(); }

    std::chrono::milliseconds pieceDeadline() const { return calls.pieceDeadline(); }

    // Every call is made under a deadline.
    DeadlineCalls calls;
    template <class F>
    auto call(const QString& step, F&& work, std::chrono::milliseconds limit, const QString& failure = {})
        -> decltype(work())
    {
        return calls.call(step, std::forward<F>(work), limit, failure);
    }
    template <class F> auto call(const QString& step, F&& work) -> decltype(work())
    {
        return calls.call(step, std::forward<F>(work));
    }

    uno::Reference<frame::XComponentLoader> loader() const
    {
        if (!desktop.is())
            throw OfficeError(QStringLiteral("The office desktop is not available."));
        return uno::Reference<frame::XComponentLoader>(desktop.get());
    }

    // Where the office's windows go, as the program's window asks.
    WindowPlacement windows;

    uno::Any dispatch(const Frame& frame, const char* command,
                      const uno::Sequence<beans::PropertyValue>& args)
    {
        return dispatch(refOf(frame), command, args);
    }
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

UnoOffice::~UnoOffice()
{
    if (d->reused && d->context.is()) {
        try {
            d->call(QStringLiteral("Closing a document"), [&] { d->dropReused(); });
        } catch (...) {
            // Gone with its office.
        }
    }
    d->removeStaging();
    d->source.removeLostLocks();
}

namespace {
// A piece being made: its document, and its frame once it has one.
struct UnoPiece : OfficeObject
{
    explicit UnoPiece(Document made) : document(std::move(made)) {}
    Document document;
    Frame frame;
};

// A new piece around its new document, set as soon as the document exists.
UnoPiece& startPiece(const Document& document, Piece& piece)
{
    auto made = std::make_shared<UnoPiece>(document);
    UnoPiece& object = *made;
    piece = Piece(std::move(made));
    return object;
}

UnoPiece& pieceObject(const Piece& piece)
{
    UnoPiece* const object = piece.as<UnoPiece>();
    if (!object)
        throw OfficeError(QStringLiteral("No piece is being made."));
    return *object;
}
} // namespace

Document UnoOffice::documentOf(const Piece& piece)
{
    const UnoPiece* const object = piece.as<UnoPiece>();
    return object ? object->document : Document();
}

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
    if (const Document source = std::exchange(m_source, {}))
        inStep(OfficeStep::CloseSource, [&] { closeDocument(source, false); });
    m_controller = {};
    m_sourceFrame = {};
}

Sheet UnoOffice::sheetAt(int index)
{
    return inStep(OfficeStep::SheetAt, [&] { return sheetAt(m_source, index); });
}

MeasuredSheet UnoOffice::measureSheet(int index, bool readA1)
{
    MeasuredSheet measured;
    measured.sheet = sheetAt(index);
    measured.endRow = inStep(OfficeStep::EndRow, [&] { return usedAreaEndRow(measured.sheet); });
    measured.endColumn = inStep(OfficeStep::EndColumn, [&] { return usedAreaEndColumn(measured.sheet); });
    if (readA1 && measured.endRow == 0 && measured.endColumn == 0)
        measured.a1 = inStep(OfficeStep::CellText, [&] { return cellText(measured.sheet, 0, 0); });
    return measured;
}

void UnoOffice::readySheet(const Sheet& sheet, const PieceGrid& grid, const PieceGrid& cuts)
{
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

void UnoOffice::makeCellPiece(const QString& text, Piece& piece)
{
    UnoPiece& made = startPiece(inStep(OfficeStep::NewDocument, [&] { return newCalcDocument(); }), piece);
    made.frame = inStep(OfficeStep::PieceFrame, [&] { return frameOf(made.document); });
    const Sheet first = inStep(OfficeStep::PieceSheet, [&] { return sheetAt(made.document, 0); });
    inStep(OfficeStep::SetCellText, [&] { setCellText(first, 0, 0, text); });
}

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

OfficeFactory UnoOffice::factory(OfficeInstance& instance, Options options)
{
    return [&instance, options] {
        return std::make_unique<UnoOffice>(instance, options);
    };
}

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
    d->desktop = d->call(QStringLiteral("Creating the office desktop"),
                         [&] { return frame::Desktop::create(d->context); });
}

void UnoOffice::createDispatcher()
{
    if (!d->context.is())
        throw OfficeError(QStringLiteral("There is no connection to the office."));
    d->dispatcher = d->call(QStringLiteral("Creating the dispatch helper"),
                            [&] { return frame::DispatchHelper::create(d->context); });
}

Document UnoOffice::loadDocument(const QString& path)
{
    const FileStatus info(path);
    if (!info.exists())
        throw OfficeError(QStringLiteral("The file \"%1\" does not exist.").arg(path));
    if (info.isDir())
        throw OfficeError(QStringLiteral("\"%1\" is a folder, not a spreadsheet file.").arg(path));
    // A pipe or a device would hold the office on a read that may never end.
    if (!info.isFile())
        throw OfficeError(QStringLiteral("\"%1\" is not a regular file.").arg(path));
    if (!info.isReadable())
        throw OfficeError(QStringLiteral("The file \"%1\" cannot be read.").arg(path));
    if (info.size() == 0)
        throw OfficeError(QStringLiteral("The file \"%1\" is empty.").arg(path));

    // The office opens a file it is given by its URL for writing, to learn whether the document
    // may be changed, even though it never writes it; file watchers and sync clients take that
    // for a change of the file. So it gets the file's content as a stream it can only read; the
    // URL goes along for the detection of the format (by its extension too) and for the title.
    QFile file;
    if (!openForReading(file, path))
        throw OfficeError(QStringLiteral("The file \"%1\" cannot be read.").arg(path));
    // One stream carries at most 2 GiB.
    if (file.size() > std::numeric_limits<sal_Int32>::max())
        throw OfficeError(QStringLiteral("The file \"%1\" is too large to open.").arg(path));
    const QByteArray bytes = file.read(std::numeric_limits<sal_Int32>::max());
    file.close();
    if (bytes.isEmpty())
        throw OfficeError(QStringLiteral("The file \"%1\" is empty.").arg(path));

    const QString what = QStringLiteral("The file \"%1\" could not be opened").arg(path);
    return d->call(
        QStringLiteral("Opening \"%1\"").arg(path),
        [&] {
            // A source window that is placed opens hidden and is shown once it is in place.
            const QRect area =
                d->options.hiddenSource ? QRect() : d->windows.announce(ProgressWindow::OfficeWindow::Source);
            const auto component =
                SourceDocument::load(d->context, d->loader(), path, bytes,
                                     d->options.hiddenSource || d->options.progressWindow, what,
                                     d->instance.temporaryFolder());
            d->source.opened(component, path, d->instance.profileUrl(), info.size());
            d->loaded.emplace_back(component, uno::UNO_QUERY_THROW);
            if (!d->options.hiddenSource)
                d->windows.showPlaced(component, area);
            return wrap<Document>(component);
        },
        SourceDocument::loadDeadline(info.size()), what);
}

Document UnoOffice::newCalcDocument()
{
    if (d->reusesPieces() && d->reused && !d->reused->inUse) {
        d->reused->inUse = true;
        return Document(d->reused->document);
    }
    const Document made = newPieceDocument();
    if (d->reusesPieces() && !d->reused) {
        const auto frame = frameOf(made);
        d->call(QStringLiteral("Creating a new spreadsheet"), [&] {
            d->reused.emplace(as<frame::XModel>(made), std::make_shared<UnoObject>(refOf(made)),
                              std::make_shared<UnoObject>(refOf(frame)));
        });
        return Document(d->reused->document);
    }
    return made;
}

Document UnoOffice::newPieceDocument()
{
    return d->call(QStringLiteral("Creating a new spreadsheet"), [&] {
        // A piece's window that is placed opens hidden and is shown once it is in place: it would
        // otherwise appear where the office likes first, and move only afterwards.
        const QRect area =
            d->options.hiddenPieces ? QRect() : d->windows.announce(ProgressWindow::OfficeWindow::Piece);
        uno::Sequence<beans::PropertyValue> args;
        if (d->options.hiddenPieces || d->options.progressWindow) {
            args.realloc(1);
            args.getArray()[0] = property("Hidden", uno::Any(true));
        }
        const auto component = d->loader()->loadComponentFromURL("private:factory/scalc", "_blank", 0, args);
        if (!component.is())
            throw OfficeError(QStringLiteral("The office did not create a new spreadsheet."));
        d->source.giveSettingsTo(component);
        if (!d->options.hiddenPieces)
            d->windows.showPlaced(component, area);
        return wrap<Document>(component);
    });
}

Document UnoOffice::newDocumentWithoutView()
{
    return d->call(QStringLiteral("Creating a new spreadsheet"), [&] {
        const uno::Reference<frame::XLoadable> document(
            d->context->getServiceManager()->createInstanceWithContext(
                "com.sun.star.sheet.SpreadsheetDocument", d->context),
            uno::UNO_QUERY);
        if (!document.is())
            throw OfficeError(QStringLiteral("The office did not create a new spreadsheet."));
        document->initNew();
        d->source.giveSettingsTo(document);
        return Document(std::make_shared<ViewlessDocument>(document));
    });
}

Controller UnoOffice::controllerOf(const Document& document)
{
    return d->call(QStringLiteral("Reading the document's controller"),
                   [&] { return wrap<Controller>(as<frame::XModel>(document)->getCurrentController()); });
}

Frame UnoOffice::frameOf(const Document& document)
{
    if (d->reused && document.object() == d->reused->document)
        return Frame(d->reused->frame);
    // A document made without a view stands for its own frame: saving is all it is used for.
    if (document.as<ViewlessDocument>())
        return Frame(document.object());
    return d->call(QStringLiteral("Reading the document's frame"), [&] {
        const auto controller = as<frame::XModel>(document)->getCurrentController();
        if (!controller.is())
            throw OfficeError(QStringLiteral("The document has no view."));
        return wrap<Frame>(controller->getFrame());
    });
}

int UnoOffice::sheetCount(const Document& document)
{
    return d->call(QStringLiteral("Counting the sheets"), [&] {
        const uno::Reference<container::XIndexAccess> sheets(
            as<sheet::XSpreadsheetDocument>(document)->getSheets(), uno::UNO_QUERY_THROW);
        return static_cast<int>(sheets->getCount());
    });
}

Sheet UnoOffice::sheetAt(const Document& document, int index)
{
    // Cells written straight into the piece's sheet can bring formats that undoing the writes
    // leaves behind (a text that looks like a number keeps the text format): its document serves
    // that piece alone.
    if (d->reused && document.object() == d->reused->document)
        d->reused->clean = false;
    return d->call(QStringLiteral("Reading sheet %1").arg(index + 1), [&] {
        const auto owner = as<sheet::XSpreadsheetDocument>(document);
        const uno::Reference<container::XIndexAccess> sheets(owner->getSheets(), uno::UNO_QUERY_THROW);
        const uno::Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(index), uno::UNO_QUERY_THROW);
        if (std::any_of(d->loaded.cbegin(), d->loaded.cend(),
                        [&](const auto& source) { return source.get() == owner.get(); }))
            d->sheetOwners.emplace_back(uno::Reference<uno::XInterface>(sheet, uno::UNO_QUERY_THROW), owner);
        return wrap<Sheet>(sheet);
    });
}

CellRange UnoOffice::rangeByName(const Sheet& sheet, const QString& name)
{
    return d->call(
        QStringLiteral("Finding the range %1").arg(name),
        [&] {
            const auto range = as<table::XCellRange>(sheet)->getCellRangeByName(toOUString(name));
            const uno::Reference<uno::XInterface> key(as<sheet::XSpreadsheet>(sheet), uno::UNO_QUERY_THROW);
            const auto areas =
                std::find_if(d->plainAreas.cbegin(), d->plainAreas.cend(),
                             [&](const auto& entry) { return entry.first.get() == key.get(); });
            if (areas == d->plainAreas.cend())
                return wrap<CellRange>(range);
            const auto address =
                uno::Reference<sheet::XCellRangeAddressable>(range, uno::UNO_QUERY_THROW)->getRangeAddress();
            return CellRange(std::make_shared<AssessedRange>(range, areas->second->isPlain(address),
                                                             as<sheet::XSpreadsheet>(sheet), address));
        },
        d->pieceDeadline(), QStringLiteral("The range %1 is not valid").arg(name));
}

QString UnoOffice::cellText(const Sheet& sheet, int column, int row)
{
    return d->call(QStringLiteral("Reading a cell"), [&] {
        const uno::Reference<text::XTextRange> cell(
            as<table::XCellRange>(sheet)->getCellByPosition(column, row), uno::UNO_QUERY_THROW);
        return toQString(cell->getString());
    });
}

void UnoOffice::setCellText(const Sheet& sheet, int column, int row, const QString& text)
{
    d->call(QStringLiteral("Writing a cell"), [&] {
        const uno::Reference<text::XTextRange> cell(
            as<table::XCellRange>(sheet)->getCellByPosition(column, row), uno::UNO_QUERY_THROW);
        cell->setString(toOUString(text));
    });
}

void UnoOffice::selectRange(const Controller& controller, const CellRange& range)
{
    d->call(QStringLiteral("Selecting a range"), [&] {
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
        d->selectionPlain = assessed && assessed->plain;
    });
}

void UnoOffice::copySelection(const Frame& frame)
{
    d->call(QStringLiteral("Copying the selection"), [&] {
        d->transfer->take(refOf(frame), d->selectionPlain);
        d->transferRange = d->selectedRange;
    });
}

void UnoOffice::pasteClipboard(const Frame& frame)
{
    d->call(QStringLiteral("Pasting"), [&] {
        const int column = std::exchange(d->pasteColumn, 0);
        const int row = std::exchange(d->pasteRow, 0);
        const bool reusedPiece = d->reused && frame.object() == d->reused->frame;
        if (reusedPiece) {
            d->reused->clean = d->reused->clean && d->transfer->plain();
            d->transfer->put(refOf(frame), d->reused->view);
            ++d->reused->pastes;
        } else {
            d->transfer->put(refOf(frame), nullptr);
        }
        // Sizes set on the kept piece document are undone with its paste.
        if (d->transferRange)
            d->sizes.carry(d->transferRange->sheet, d->transferRange->address,
                           reusedPiece ? d->reused->firstSheet
                                       : firstSheetOf(as<frame::XFrame>(frame)->getController()->getModel()),
                           column, row);
    });
}

bool UnoOffice::saveDocumentAs(const Frame& frame, const QString& path)
{
    return d->pieceStore.store(path, [&](const QString& staged) {
        return d->call(QStringLiteral("Saving \"%1\"").arg(path), [&] {
            const bool reusedPiece = d->reused && frame.object() == d->reused->frame;
            const uno::Reference<frame::XModel> ownModel =
                frame.as<ViewlessDocument>() ? as<frame::XModel>(frame) : uno::Reference<frame::XModel>();
            const auto model = reusedPiece     ? d->reused->model
                               : ownModel.is() ? ownModel
                                               : as<frame::XFrame>(frame)->getController()->getModel();
            if (d->options.valuesOnly)
                replaceFormulasByValues(model);
            // A store that fails gives up quietly; the splitter reports it. One handler serves
            // every store: the office keeps its own end of it instead of making one per piece.
            if (!d->storeAnswers.is())
                d->storeAnswers.set(new SilentInteractionHandler(SilentInteractionHandler::Purpose::Store));
            const uno::Reference<task::XInteractionHandler>& answers = d->storeAnswers;
            const StoreFilter filter = storeFilterFor(d->options.format);
            uno::Sequence<beans::PropertyValue> args(filter.options ? 4 : 3);
            args.getArray()[0] = property("URL", uno::Any(toOUString(fileUrlFromPath(staged))));
            args.getArray()[1] =
                property("FilterName", uno::Any(rtl::OUString::createFromAscii(filter.name)));
            args.getArray()[2] = property("InteractionHandler", uno::Any(answers));
            if (filter.options)
                args.getArray()[3] =
                    property("FilterOptions", uno::Any(rtl::OUString::createFromAscii(filter.options)));
            // Only the office's own format goes through the save dispatch the window uses: another
            // format would make it ask whether to keep that format.
            if (d->options.directStore || d->options.format != PieceFormat::Ods || ownModel.is()) {
                uno::Sequence<beans::PropertyValue> descriptor(args.getLength() - 1);
                for (sal_Int32 i = 1; i < args.getLength(); ++i)
                    descriptor.getArray()[i - 1] = args[i];
                try {
                    uno::Reference<frame::XStorable>(model, uno::UNO_QUERY_THROW)
                        ->storeToURL(args[0].Value.get<rtl::OUString>(), descriptor);
                } catch (const io::IOException&) {
                    return false;
                }
                return true;
            }
            if (!storeLooksPossible(staged, std::max<qint64>(1 << 20, 2 * d->source.largestSize())))
                return false;
            const uno::Any result = d->dispatch(frame, ".uno:SaveAs", args);
            frame::DispatchResultEvent event;
            return (result >>= event) && event.State == frame::DispatchResultState::SUCCESS;
        });
    });
}

void UnoOffice::closeDocument(const Document& document, bool deliverOwnership)
{
    if (d->reused && document.object() == d->reused->document) {
        try {
            d->call(QStringLiteral("Closing a document"), [&] {
                if (d->reused->clean)
                    d->reused->empty();
                else
                    d->dropReused();
            });
        } catch (...) {
            d->reused.reset();
            d->removeStaging();
            throw;
        }
        d->removeStaging();
        return;
    }
    d->call(QStringLiteral("Closing a document"), [&] {
        const auto ref = refOf(document);
        d->forget(uno::Reference<sheet::XSpreadsheetDocument>(ref, uno::UNO_QUERY));
        if (const uno::Reference<util::XCloseable> closeable(ref, uno::UNO_QUERY); closeable.is())
            closeable->close(deliverOwnership);
        else
            as<lang::XComponent>(document)->dispose();
    });
    d->source.closed(refOf(document).get());
    d->removeStaging();
}

namespace {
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

int UnoOffice::usedAreaEndRow(const Sheet& sheet)
{
    return d->call(
        QStringLiteral("Measuring the used area"), [&] { return static_cast<int>(usedArea(sheet).EndRow); },
        kSheetDeadline);
}

int UnoOffice::usedAreaEndColumn(const Sheet& sheet)
{
    return d->call(
        QStringLiteral("Measuring the used area"),
        [&] { return static_cast<int>(usedArea(sheet).EndColumn); }, kSheetDeadline);
}

void UnoOffice::freezeFormulasLeavingPieces(const Sheet& sheet, const PieceGrid& grid)
{
    d->call(
        QStringLiteral("Keeping the formulas' values"),
        [&] {
            const uno::Reference<uno::XInterface> key(as<sheet::XSpreadsheet>(sheet), uno::UNO_QUERY_THROW);
            const int index =
                static_cast<int>(as<sheet::XCellRangeAddressable>(sheet)->getRangeAddress().Sheet);
            d->freezerOf(key).freezeSheet(index, grid);
        },
        std::chrono::minutes(30));
}

SheetLimits UnoOffice::limitsOf(const Sheet& sheet)
{
    return d->call(QStringLiteral("Reading the sheet's size"), [&] {
        const auto address = as<sheet::XCellRangeAddressable>(sheet)->getRangeAddress();
        return SheetLimits{static_cast<int>(address.EndRow), static_cast<int>(address.EndColumn)};
    });
}

void UnoOffice::prepareSheet(const Sheet& sheet, const PieceGrid& grid)
{
    d->call(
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
            releaseFilteredRows(spreadsheet, lastRow);
            cutMergedAreas(spreadsheet, grid, lastRow, lastColumn);
            const auto owner = d->ownerOf(spreadsheet);
            keepValidationListsOfOtherSheets(owner.is() ? uno::Reference<uno::XInterface>(owner)
                                                        : d->source.current(),
                                             spreadsheet, lastRow, lastColumn);
            if (d->reusesPieces()) {
                const uno::Reference<uno::XInterface> key(spreadsheet, uno::UNO_QUERY_THROW);
                std::erase_if(d->plainAreas,
                              [&](const auto& entry) { return entry.first.get() == key.get(); });
                d->plainAreas.emplace_back(key,
                                           std::make_shared<PlainAreas>(spreadsheet, lastRow, lastColumn));
            }
        },
        kSheetDeadline);
}

QList<FilledCell> UnoOffice::findFilledCells(const Sheet& sheet, int endRow, int endColumn)
{
    return d->call(
        QStringLiteral("Finding the filled cells"),
        [&] {
            const auto spreadsheet = as<sheet::XSpreadsheet>(sheet);
            uno::Reference<frame::XController> controller;
            if (const auto owner = d->ownerOf(spreadsheet); owner.is())
                controller =
                    uno::Reference<frame::XModel>(owner, uno::UNO_QUERY_THROW)->getCurrentController();
            return filledCellsOf(spreadsheet, controller, endRow, endColumn);
        },
        kSheetDeadline);
}

} // namespace slabwright

namespace slabwright {

void UnoOffice::selectPasteTarget(const Frame& frame, int column, int row)
{
    d->call(QStringLiteral("Choosing where to paste"), [&] {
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
    return d->call(QStringLiteral("Reading the sheet's name"),
                   [&] { return toQString(as<container::XNamed>(sheet)->getName()); });
}

QStringList UnoOffice::textsOfColumn(const Sheet& sheet, int column, int firstRow, int lastRow)
{
    return d->call(
        QStringLiteral("Reading a column"),
        [&] {
            const auto spreadsheet = as<sheet::XSpreadsheet>(sheet);
            const auto textAt = [&](sal_Int32 c, sal_Int32 r) {
                return toQString(uno::Reference<text::XTextRange>(spreadsheet->getCellByPosition(c, r),
                                                                  uno::UNO_QUERY_THROW)
                                     ->getString());
            };
            QStringList texts;
            for (int row = firstRow; row <= lastRow; ++row)
                texts << textAt(column, row);
            // A cell a merged area covers shows what the merged area shows.
            if (!uno::Reference<util::XMergeable>(
                     spreadsheet->getCellRangeByPosition(column, firstRow, column, lastRow),
                     uno::UNO_QUERY_THROW)
                     ->getIsMerged())
                return texts;
            for (int row = firstRow; row <= lastRow; ++row) {
                const auto cell = spreadsheet->getCellByPosition(column, row);
                if (!uno::Reference<util::XMergeable>(cell, uno::UNO_QUERY_THROW)->getIsMerged())
                    continue;
                const auto cursor = spreadsheet->createCursorByRange(
                    uno::Reference<sheet::XSheetCellRange>(cell, uno::UNO_QUERY_THROW));
                cursor->collapseToMergedArea();
                const auto area = uno::Reference<sheet::XCellRangeAddressable>(cursor, uno::UNO_QUERY_THROW)
                                      ->getRangeAddress();
                for (int covered = row + 1; covered <= std::min<int>(area.EndRow, lastRow); ++covered)
                    texts[covered - firstRow] = texts[row - firstRow];
            }
            return texts;
        },
        kSheetDeadline);
}

void UnoOffice::copyWholeSheet(const Sheet& sheet, const Document& piece)
{
    d->call(
        QStringLiteral("Copying the sheet"),
        [&] {
            const uno::Reference<uno::XInterface> key(as<sheet::XSpreadsheet>(sheet), uno::UNO_QUERY_THROW);
            const auto owner =
                std::find_if(d->sheetOwners.cbegin(), d->sheetOwners.cend(),
                             [&](const auto& entry) { return entry.first.get() == key.get(); });
            if (owner == d->sheetOwners.cend())
                throw OfficeError(QStringLiteral("The sheet's document is not known."));
            copySheetInto(owner->second, as<sheet::XSpreadsheet>(sheet), as<frame::XModel>(piece),
                          d->notesOf(as<sheet::XSpreadsheet>(sheet)));
        },
        kSheetDeadline);
}

void UnoOffice::keepRows(const Document& piece, const QList<int>& rows, int lastRow)
{
    d->call(
        QStringLiteral("Leaving out the other rows"),
        [&] { keepOnlyRows(firstSheetOf(refOf(piece)), rows, lastRow); }, kSheetDeadline);
}

} // namespace slabwright
