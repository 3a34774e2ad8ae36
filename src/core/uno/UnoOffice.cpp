#include "uno/UnoOffice.h"

#include "base/NativePath.h"
#include "base/PathRules.h"
#include "base/StagingFolder.h"
#include "uno/DocumentSettings.h"
#include "uno/FormulaFreezer.h"
#include "uno/OfficeInstance.h"
#include "uno/PlainAreas.h"
#include "uno/SheetReadying.h"
#include "uno/SilentInteractionHandler.h"
#include "uno/SourceLoadArguments.h"
#include "uno/SourceSizes.h"
#include "uno/ValidationLists.h"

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

#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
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

// The piece deadline's multiple of the slowest call seen on the connection.
constexpr int kSlowestCallMultiple = 10;

// Loading parses the whole source. A packed megabyte of cells loads in well under ten seconds
// here; a minute per megabyte over a floor of two leaves room for a slow disk and a busy machine,
// and the longest limit still ends an office stuck on a source within half an hour.
std::chrono::milliseconds loadDeadline(qint64 bytes)
{
    using namespace std::chrono;
    const auto perMiB = minutes(1) * (bytes / (1024 * 1024));
    return duration_cast<milliseconds>(std::min<minutes>(minutes(2) + perMiB, minutes(30)));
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

// The permissions a new file of the user's gets. The office's umask is not the user's (it is
// never stricter than 022); a piece gets what the user's umask gives any new file.
mode_t userFileMode()
{
    return mode_t(0666 & ~userUmask());
}

// A load the office gave up on after asking about the document says why, where the question told.
void throwRefusal(const QString& path, SilentInteractionHandler::Refusal refusal)
{
    switch (refusal) {
    case SilentInteractionHandler::Refusal::Password:
        throw OfficeError(QStringLiteral("The file \"%1\" is protected by a password.").arg(path));
    case SilentInteractionHandler::Refusal::Format:
        throw OfficeError(QStringLiteral("The file \"%1\" is in a format the office cannot open.").arg(path));
    case SilentInteractionHandler::Refusal::Damaged:
        throw OfficeError(QStringLiteral("The file \"%1\" is damaged; the office cannot read it.").arg(path));
    case SilentInteractionHandler::Refusal::None:
    case SilentInteractionHandler::Refusal::Other:
        break;
    }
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

// The notes of a source sheet whose sheet is copied whole. Copying a sheet with its notes into
// another document loses their text, and could crash the office where the source has a view; so
// the notes are taken off the loaded copy of the source once and written into each piece.
struct LiftedNote
{
    sal_Int32 column;
    sal_Int32 row;
    rtl::OUString text;
    bool visible;
};
using LiftedNotes = std::vector<LiftedNote>;

LiftedNotes liftNotes(const uno::Reference<sheet::XSpreadsheet>& sheet)
{
    const auto annotations =
        uno::Reference<sheet::XSheetAnnotationsSupplier>(sheet, uno::UNO_QUERY_THROW)->getAnnotations();
    const uno::Reference<container::XIndexAccess> index(annotations, uno::UNO_QUERY_THROW);
    LiftedNotes notes;
    for (sal_Int32 i = 0; i < index->getCount(); ++i) {
        const uno::Reference<sheet::XSheetAnnotation> note(index->getByIndex(i), uno::UNO_QUERY_THROW);
        const auto at = note->getPosition();
        notes.push_back({at.Column, at.Row,
                         uno::Reference<text::XTextRange>(note, uno::UNO_QUERY_THROW)->getString(),
                         bool(note->getIsVisible())});
    }
    for (sal_Int32 i = index->getCount(); i-- > 0;)
        annotations->removeByIndex(i);
    return notes;
}

void putNotes(const LiftedNotes& notes, const uno::Reference<sheet::XSpreadsheet>& sheet)
{
    if (notes.empty())
        return;
    const auto annotations =
        uno::Reference<sheet::XSheetAnnotationsSupplier>(sheet, uno::UNO_QUERY_THROW)->getAnnotations();
    const sal_Int16 index =
        uno::Reference<sheet::XCellRangeAddressable>(sheet, uno::UNO_QUERY_THROW)->getRangeAddress().Sheet;
    for (const LiftedNote& note : notes) {
        annotations->insertNew(table::CellAddress(index, note.column, note.row), note.text);
        if (note.visible)
            uno::Reference<sheet::XSheetAnnotationAnchor>(sheet->getCellByPosition(note.column, note.row),
                                                          uno::UNO_QUERY_THROW)
                ->getAnnotation()
                ->setIsVisible(true);
    }
}

// Every formula of a document becomes its value, keeping the cell's formats: a piece that stands
// on its own for whoever receives it.
void replaceFormulasByValues(const uno::Reference<uno::XInterface>& document)
{
    const uno::Reference<container::XIndexAccess> sheets(
        uno::Reference<sheet::XSpreadsheetDocument>(document, uno::UNO_QUERY_THROW)->getSheets(),
        uno::UNO_QUERY_THROW);
    for (sal_Int32 s = 0; s < sheets->getCount(); ++s) {
        const uno::Reference<sheet::XCellRangesQuery> query(sheets->getByIndex(s), uno::UNO_QUERY_THROW);
        const uno::Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(s), uno::UNO_QUERY_THROW);
        // Every value is read before any is written: a formula written over changes the results
        // of those that refer to it.
        struct Block
        {
            table::CellRangeAddress address;
            uno::Reference<sheet::XCellRangeData> data;
            uno::Sequence<uno::Sequence<uno::Any>> values;
        };
        std::vector<Block> blocks;
        for (const auto& address :
             uno::Reference<sheet::XSheetCellRanges>(query->queryContentCells(sheet::CellFlags::FORMULA),
                                                     uno::UNO_QUERY_THROW)
                 ->getRangeAddresses()) {
            const uno::Reference<sheet::XCellRangeData> data(
                sheet->getCellRangeByPosition(address.StartColumn, address.StartRow, address.EndColumn,
                                              address.EndRow),
                uno::UNO_QUERY_THROW);
            blocks.push_back({address, data, data->getDataArray()});
        }
        // An error is no value: a cell holds one only as a formula's result. A formula giving an
        // error becomes the text it shows, which every reader of the piece sees as the source
        // shows it, where a value would turn it into another error or none.
        std::vector<std::pair<uno::Reference<text::XTextRange>, rtl::OUString>> errors;
        for (const auto& block :
             uno::Reference<sheet::XSheetCellRanges>(query->queryFormulaCells(sheet::FormulaResult::ERROR),
                                                     uno::UNO_QUERY_THROW)
                 ->getRangeAddresses())
            for (sal_Int32 row = block.StartRow; row <= block.EndRow; ++row)
                for (sal_Int32 column = block.StartColumn; column <= block.EndColumn; ++column) {
                    const uno::Reference<text::XTextRange> cell(sheet->getCellByPosition(column, row),
                                                                uno::UNO_QUERY_THROW);
                    errors.emplace_back(cell, cell->getString());
                }
        for (const Block& block : blocks) {
            try {
                block.data->setDataArray(block.values);
            } catch (const uno::RuntimeException&) {
                // An array formula is not written over in parts: each one in the block goes first.
                for (int row = block.address.StartRow; row <= block.address.EndRow; ++row)
                    for (int column = block.address.StartColumn; column <= block.address.EndColumn;
                         ++column) {
                        const auto cursor = sheet->createCursorByRange(uno::Reference<sheet::XSheetCellRange>(
                            sheet->getCellRangeByPosition(column, row, column, row), uno::UNO_QUERY_THROW));
                        cursor->collapseToCurrentArray();
                        const uno::Reference<sheet::XArrayFormulaRange> array(cursor, uno::UNO_QUERY_THROW);
                        if (!array->getArrayFormula().isEmpty())
                            array->setArrayFormula({});
                    }
                block.data->setDataArray(block.values);
            }
        }
        for (const auto& [cell, shown] : errors)
            cell->setString(shown);
    }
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

namespace {
// The URL a source goes to the office with. Its content comes in a stream; the URL serves the
// detection of its format (by the extension too) and its title, and the office opens it for
// reading besides. A name that is not UTF-8, which the office cannot take, goes as a stand-in of
// UTF-8 with the same extension, in a folder of the office's own that is never made, so that no
// other file is ever opened in its place.
QString sourceUrlFromPath(const QString& path, const QString& officeFolder)
{
    if (!hasEscapedBytes(path))
        return fileUrlFromPath(path);
    return fileUrlFromPath(officeFolder + QStringLiteral("/source-stand-in/") +
                           escapedBytesReplaced(fileNameOf(path)));
}
} // namespace

struct UnoOffice::Private
{
    Private(OfficeInstance& officeInstance, UnoOffice::Options officeOptions)
        : instance(officeInstance), options(std::move(officeOptions))
    {
    }

    OfficeInstance& instance;
    UnoOffice::Options options;
    uno::Reference<uno::XComponentContext> context;
    uno::Reference<frame::XDesktop2> desktop;
    uno::Reference<frame::XDispatchHelper> dispatcher;
    uno::Reference<datatransfer::XTransferable> transfer;
    // The document loaded last: the source whose sheets are readied for copying.
    uno::Reference<uno::XInterface> source;
    // Folders in output folders that pieces were written into before being moved to their
    // names; each goes once nothing of the office's is left in it, wherever its output folder
    // has gone by then.
    std::vector<std::unique_ptr<StagingFolder>> staging;
    // Sources loaded and not yet closed, with the profile of the office that loaded them.
    struct OpenSource
    {
        const void* document;
        QString path;
        QString profileUrl;
    };
    std::vector<OpenSource> sources;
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
    // The settings of the source the pieces come from, read once per source.
    std::optional<std::pair<uno::Reference<uno::XInterface>, DocumentSettings>> sourceSettings;
    // A new piece document takes its source's settings before anything is pasted into it.
    void giveSourceSettings(const uno::Reference<uno::XInterface>& piece)
    {
        if (!source.is())
            return;
        if (!sourceSettings || sourceSettings->first.get() != source.get())
            sourceSettings.emplace(source, DocumentSettings(source));
        sourceSettings->second.applyTo(piece);
    }
    // The size of the largest file loaded: a piece of it is rarely larger.
    qint64 largestSource = 0;
    std::vector<std::pair<uno::Reference<uno::XInterface>, uno::Reference<sheet::XSpreadsheetDocument>>>
        sheetOwners;
    std::vector<std::pair<uno::Reference<sheet::XSpreadsheetDocument>, std::unique_ptr<FormulaFreezer>>>
        freezers;
    // The plain areas of each readied sheet, and whether the selection and the transfer taken
    // from it hold plain cells only.
    std::vector<std::pair<uno::Reference<uno::XInterface>, std::shared_ptr<const PlainAreas>>> plainAreas;
    bool selectionPlain = false;
    bool transferPlain = false;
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

    // One piece document serves piece after piece: each paste into it is undone once the piece
    // is stored, which spares making and closing a document with its view per piece, most of a
    // small piece's cost. Only pastes of plain cells are undone like that (see PlainAreas); a
    // document that took anything else is closed after its piece, and the next piece gets a new
    // one. The splitter's handles stay those of a piece document of its own.
    struct ReusedPiece
    {
        uno::Reference<lang::XComponent> component;
        std::shared_ptr<UnoObject> document;
        std::shared_ptr<UnoObject> frame;
        bool inUse = false;
        bool clean = true;
        // Every one of these is a call to the office to find again; a piece's few milliseconds
        // have no room for them.
        uno::Reference<datatransfer::XTransferableSupplier> view;
        uno::Reference<view::XSelectionSupplier> selection;
        uno::Reference<document::XUndoManager> undo;
        uno::Any firstCell;
        uno::Reference<sheet::XSpreadsheet> firstSheet;
        uno::Reference<frame::XModel> model;
        int pastes = 0;
    };
    std::optional<ReusedPiece> reused;
    uno::Reference<task::XInteractionHandler> storeAnswers;

    bool reusesPieces() const
    {
        return options.reusePieceDocuments && options.hiddenPieces && options.directStore &&
               options.directTransfer && !options.valuesOnly;
    }
    void dropReused()
    {
        const auto component = std::exchange(reused, std::nullopt)->component;
        if (const uno::Reference<util::XCloseable> closeable(component, uno::UNO_QUERY); closeable.is())
            closeable->close(true);
    }
    // Takes every paste out of the reused piece and puts the cursor back in A1, as in a new
    // document; a piece that cannot be taken out goes with its document.
    void emptyReused()
    {
        // A paste is one undo step; the check after them catches anything else that was done.
        for (; reused->pastes > 0; --reused->pastes)
            reused->undo->undo();
        while (reused->undo->isUndoPossible())
            reused->undo->undo();
        reused->undo->clear();
        reused->selection->select(reused->firstCell);
        reused->inUse = false;
    }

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

    void removeStaging() { staging.clear(); }

    // The slowest call of this connection so far, the source's load included.
    std::chrono::steady_clock::duration slowestCall{};

    // A piece's calls take milliseconds, so one that has not returned within the floor is stuck,
    // not busy. Large sources make large pieces, but a piece never holds more than its source,
    // and storing one that holds a whole 500,000-cell source took 0.6 of that source's load
    // (2.0 s against 3.2 s on a busy machine); so the limit also stays a wide multiple of the
    // slowest call seen, the load included.
    std::chrono::milliseconds pieceDeadline() const
    {
        return std::max(options.pieceDeadline,
                        std::chrono::ceil<std::chrono::milliseconds>(kSlowestCallMultiple * slowestCall));
    }

    // Runs one office call under a deadline and turns whatever the bridge throws into an
    // OfficeError that starts with failure (the step's name when empty). A call that outlives its
    // deadline ends the office and fails with an error that names the step; the next connection
    // starts a fresh office.
    template <class F>
    auto call(const QString& step, F&& work, std::chrono::milliseconds limit, const QString& failure = {})
        -> decltype(work())
    {
        const QString& what = failure.isEmpty() ? step : failure;
        const OfficeInstance::CallDeadline deadline(instance, limit);
        const auto started = std::chrono::steady_clock::now();
        instance.trace("call", step);
        struct Announced
        {
            OfficeActivity* activity;
            Announced(OfficeActivity* watcher, const QString& step) : activity(watcher)
            {
                if (activity)
                    activity->callStarted(step);
            }
            ~Announced()
            {
                if (activity)
                    activity->callEnded();
            }
        } announced(options.activity, step);
        const auto timedOut = [&] {
            instance.trace("timed-out", step);
            return OfficeError::timedOut(
                QStringLiteral("%1: the office did not answer within %2 seconds and was ended.")
                    .arg(step)
                    .arg(std::chrono::ceil<std::chrono::seconds>(limit).count()));
        };
        // A call can come back with its answer after the office has been ended for it: the answer
        // is worthless then, since everything it refers to died with the office.
        const auto returned = [&] {
            if (deadline.passed())
                throw timedOut();
            slowestCall = std::max(slowestCall, std::chrono::steady_clock::now() - started);
            instance.trace("returned", step);
        };
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                returned();
            } else {
                auto result = work();
                returned();
                return result;
            }
        } catch (const OfficeError& e) {
            if (e.timedOut() || !deadline.passed()) {
                instance.trace("failed", step);
                throw;
            }
            throw timedOut();
        } catch (const lang::DisposedException&) {
            if (deadline.passed())
                throw timedOut();
            instance.trace("failed", step);
            throw OfficeError(QStringLiteral("%1: the connection to the office was lost.").arg(what), true);
        } catch (const uno::Exception& e) {
            if (deadline.passed())
                throw timedOut();
            instance.trace("failed", step);
            const QString detail = toQString(e.Message).trimmed();
            throw OfficeError(detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail));
        }
    }

    template <class F> auto call(const QString& step, F&& work) -> decltype(work())
    {
        return call(step, std::forward<F>(work), pieceDeadline());
    }

    uno::Reference<frame::XComponentLoader> loader() const
    {
        if (!desktop.is())
            throw OfficeError(QStringLiteral("The office desktop is not available."));
        return uno::Reference<frame::XComponentLoader>(desktop.get());
    }

    // Tells the program's window that an office window is about to open and asks where it goes.
    QRect announceWindow(ProgressWindow::OfficeWindow kind) const
    {
        return options.progressWindow ? options.progressWindow->officeWindowOpening(kind) : QRect();
    }

    // Moves a document's window to area, shows it and tells the program's window it is there.
    // Placement is for the user's eyes only: a window that cannot be moved is shown where the
    // office puts it, and the split goes on.
    void showPlaced(const AnyRef& component, const QRect& area)
    {
        ProgressWindow* const watcher = options.progressWindow;
        if (!watcher)
            return;
        const uno::Reference<frame::XModel> model(component, uno::UNO_QUERY);
        const auto controller = model.is() ? model->getCurrentController() : nullptr;
        const auto frame = controller.is() ? controller->getFrame() : nullptr;
        const auto window = frame.is() ? frame->getContainerWindow() : nullptr;
        if (!window.is())
            return;
        try {
            if (!area.isEmpty()) {
                // A maximized window ignores a new size; the office opens its windows maximized
                // when its profile has no window size stored.
                if (const uno::Reference<awt::XTopWindow2> top(window, uno::UNO_QUERY); top.is())
                    top->setIsMaximized(false);
                window->setPosSize(area.x(), area.y(), area.width(), area.height(), awt::PosSize::POSSIZE);
            }
        } catch (const lang::DisposedException&) {
            throw;
        } catch (const uno::RuntimeException&) {
        }
        window->setVisible(true);
        watcher->officeWindowShown();
    }

    uno::Any dispatch(const Frame& frame, const char* command,
                      const uno::Sequence<beans::PropertyValue>& args)
    {
        if (!dispatcher.is())
            throw OfficeError(QStringLiteral("The office dispatch helper is not available."));
        return dispatcher->executeDispatch(as<frame::XDispatchProvider>(frame),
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
    // A source still open here was lost with its office, whose lock file beside it would stay
    // for good. Only a lock file that names that office's own profile is removed.
    for (const auto& source : d->sources) {
        const QFileInfo file(source.path);
        QFile lock(file.absolutePath() + QStringLiteral("/.~lock.") + file.fileName() + QLatin1Char('#'));
        if (lock.open(QIODevice::ReadOnly) &&
            lock.readAll().trimmed().endsWith(QFile::encodeName(source.profileUrl) + ';'))
            lock.remove();
    }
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
            // Documents come from outside: never run their macros or fetch their external links,
            // and never let the office ask the user anything about them.
            const rtl::Reference<SilentInteractionHandler> answers =
                new SilentInteractionHandler(SilentInteractionHandler::Purpose::Load);
            const auto stream = io::SequenceInputStream::createStreamFromSequence(
                d->context,
                uno::Sequence<sal_Int8>(reinterpret_cast<const sal_Int8*>(bytes.constData()), bytes.size()));
            // A source window that is placed opens hidden and is shown once it is in place, as a
            // piece's does: it would otherwise appear where the office likes first (maximized in
            // a fresh profile, over the program's window), and move only afterwards.
            const bool openHidden = d->options.hiddenSource || d->options.progressWindow;
            uno::Sequence<beans::PropertyValue> args(openHidden ? 6 : 5);
            args.getArray()[0] =
                property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE));
            args.getArray()[1] = property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE));
            args.getArray()[2] = property("InteractionHandler",
                                          uno::Any(uno::Reference<task::XInteractionHandler>(answers.get())));
            args.getArray()[3] =
                property("InputStream", uno::Any(uno::Reference<io::XInputStream>(stream.get())));
            args.getArray()[4] = property("ReadOnly", uno::Any(true));
            if (openHidden)
                args.getArray()[5] = property("Hidden", uno::Any(true));
            addSourceLoadArguments(args, path);
            const QRect area =
                d->options.hiddenSource ? QRect() : d->announceWindow(ProgressWindow::OfficeWindow::Source);
            uno::Reference<lang::XComponent> component;
            try {
                component = d->loader()->loadComponentFromURL(
                    toOUString(sourceUrlFromPath(path, d->instance.temporaryFolder())), "_blank", 0, args);
            } catch (const uno::RuntimeException&) {
                throw;
            } catch (const uno::Exception&) {
                throwRefusal(path, answers->refusal());
                throw;
            }
            if (!component.is()) {
                throwRefusal(path, answers->refusal());
                throw OfficeError(what + QLatin1Char('.'));
            }
            if (!uno::Reference<sheet::XSpreadsheetDocument>(component, uno::UNO_QUERY).is()) {
                try {
                    uno::Reference<util::XCloseable>(component, uno::UNO_QUERY_THROW)->close(true);
                } catch (const uno::Exception&) {
                }
                throw OfficeError(QStringLiteral("The file \"%1\" is not a spreadsheet.").arg(path));
            }
            // Opened read-only, the loaded copy must still take the changes that readying a sheet
            // makes in it (and never in the file).
            uno::Reference<beans::XPropertySet>(component, uno::UNO_QUERY_THROW)
                ->setPropertyValue("IsChangeReadOnlyEnabled", uno::Any(true));
            d->source = component;
            d->sources.push_back({component.get(), path, d->instance.profileUrl()});
            d->loaded.emplace_back(component, uno::UNO_QUERY_THROW);
            d->largestSource = std::max(d->largestSource, info.size());
            if (!d->options.hiddenSource)
                d->showPlaced(component, area);
            return wrap<Document>(component);
        },
        loadDeadline(info.size()), what);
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
            Private::ReusedPiece piece;
            piece.component = as<lang::XComponent>(made);
            piece.document = std::make_shared<UnoObject>(refOf(made));
            piece.frame = std::make_shared<UnoObject>(refOf(frame));
            const auto model = as<frame::XModel>(made);
            const auto controller = model->getCurrentController();
            piece.model = model;
            piece.view.set(controller, uno::UNO_QUERY_THROW);
            piece.selection.set(controller, uno::UNO_QUERY_THROW);
            piece.undo =
                uno::Reference<document::XUndoManagerSupplier>(model, uno::UNO_QUERY_THROW)->getUndoManager();
            const uno::Reference<container::XIndexAccess> sheets(
                uno::Reference<sheet::XSpreadsheetDocument>(model, uno::UNO_QUERY_THROW)->getSheets(),
                uno::UNO_QUERY_THROW);
            const uno::Reference<table::XCellRange> first(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
            piece.firstSheet.set(first, uno::UNO_QUERY_THROW);
            piece.firstCell <<=
                uno::Reference<uno::XInterface>(first->getCellByPosition(0, 0), uno::UNO_QUERY_THROW);
            piece.inUse = true;
            d->reused = std::move(piece);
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
            d->options.hiddenPieces ? QRect() : d->announceWindow(ProgressWindow::OfficeWindow::Piece);
        uno::Sequence<beans::PropertyValue> args;
        if (d->options.hiddenPieces || d->options.progressWindow) {
            args.realloc(1);
            args.getArray()[0] = property("Hidden", uno::Any(true));
        }
        const auto component = d->loader()->loadComponentFromURL("private:factory/scalc", "_blank", 0, args);
        if (!component.is())
            throw OfficeError(QStringLiteral("The office did not create a new spreadsheet."));
        d->giveSourceSettings(component);
        if (!d->options.hiddenPieces)
            d->showPlaced(component, area);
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
        d->giveSourceSettings(document);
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
        if (!d->options.directTransfer) {
            d->dispatch(frame, ".uno:Copy", {});
            d->transferRange = d->selectedRange;
            return;
        }
        const uno::Reference<datatransfer::XTransferableSupplier> view(
            as<frame::XFrame>(frame)->getController(), uno::UNO_QUERY_THROW);
        d->transfer = view->getTransferable();
        d->transferPlain = d->selectionPlain;
        d->transferRange = d->selectedRange;
        if (!d->transfer.is())
            throw OfficeError(QStringLiteral("Nothing is selected."));
    });
}

void UnoOffice::pasteClipboard(const Frame& frame)
{
    d->call(QStringLiteral("Pasting"), [&] {
        const int column = std::exchange(d->pasteColumn, 0);
        const int row = std::exchange(d->pasteRow, 0);
        const bool reusedPiece = d->reused && frame.object() == d->reused->frame;
        if (!d->options.directTransfer) {
            d->dispatch(frame, ".uno:Paste", {});
        } else {
            if (!d->transfer.is())
                throw OfficeError(QStringLiteral("Nothing was copied."));
            if (reusedPiece) {
                d->reused->clean = d->reused->clean && d->transferPlain;
                d->reused->view->insertTransferable(d->transfer);
                ++d->reused->pastes;
            } else {
                const uno::Reference<datatransfer::XTransferableSupplier> view(
                    as<frame::XFrame>(frame)->getController(), uno::UNO_QUERY_THROW);
                view->insertTransferable(d->transfer);
            }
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
    // The piece is written into a folder of its own beside its final place and moved to its name
    // once it is complete: a store that fails or is cut short leaves nothing under the piece's
    // name, and the office's temporary files of the store go with that folder.
    const QFileInfo target(path);
    if (hasEscapedBytes(target.absolutePath()))
        return false; // the office takes a file URL only as Unicode: it could not store there
    auto made = StagingFolder::create(target.absolutePath());
    if (!made)
        return false; // the folder is gone or cannot be written to
    const StagingFolder& staging = *made;
    d->staging.push_back(std::move(made));
    const QByteArray pattern = QFile::encodeName(staging.path());
    // A name that is not UTF-8 is stored under a stand-in of UTF-8 and gets its own bytes with
    // the move to its place.
    const QString staged = staging.path() + QLatin1Char('/') + escapedBytesReplaced(target.fileName());
    // The office makes the folders of a path it stores to: an output folder removed or moved
    // during the store would come back, and the pieces after it would go on into the new one.
    const QByteArray outputFolder = toNativeBytes(target.absolutePath());
    bool stored = false;
    try {
        stored = d->call(QStringLiteral("Saving \"%1\"").arg(path), [&] {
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
            if (!storeLooksPossible(staged, std::max<qint64>(1 << 20, 2 * d->largestSource)))
                return false;
            const uno::Any result = d->dispatch(frame, ".uno:SaveAs", args);
            frame::DispatchResultEvent event;
            return (result >>= event) && event.State == frame::DispatchResultState::SUCCESS;
        });
    } catch (...) {
        d->removeStaging();
        throw;
    }
    const QByteArray final = toNativeBytes(target.absoluteFilePath());
    if (stored && !staging.inPlace()) {
        const bool folderMadeAgain = !staging.folderInPlace();
        d->removeStaging();
        // What the store put in the folder the office made again is none of the run's.
        removeStagingFolderAt(staging.path());
        // An output folder the store alone made again goes too, so that it is seen as gone.
        if (folderMadeAgain)
            ::rmdir(outputFolder.constData());
        return false;
    }
    if (stored && ::rename(toNativeBytes(staged).constData(), final.constData()) == 0) {
        ::chmod(final.constData(), userFileMode());
        // A document stored with the save dispatch now lives in the staging folder, which may
        // hold its lock until it is closed; the folder goes then.
        return true;
    }
    d->removeStaging();
    return false;
}

void UnoOffice::closeDocument(const Document& document, bool deliverOwnership)
{
    if (d->reused && document.object() == d->reused->document) {
        try {
            d->call(QStringLiteral("Closing a document"), [&] {
                if (d->reused->clean)
                    d->emptyReused();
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
    std::erase_if(d->sources, [&](const auto& source) { return source.document == refOf(document).get(); });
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

SheetLimits UnoOffice::sheetLimits(const Sheet& sheet)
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
            showSheet(spreadsheet, uno::Reference<util::XProtectable>(d->source, uno::UNO_QUERY));
            // Only a sheet copied whole takes the rows' hidden state with it.
            if (grid.columnsPerPiece > limits.EndColumn)
                showFilteredRows(spreadsheet, lastRow, limits.EndColumn);
            releaseFilteredRows(spreadsheet, lastRow);
            cutMergedAreas(spreadsheet, grid, lastRow, lastColumn);
            const auto owner = d->ownerOf(spreadsheet);
            keepValidationListsOfOtherSheets(owner.is() ? uno::Reference<uno::XInterface>(owner) : d->source,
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

namespace {

// At most this many cells are read in one go: a band's text stays a few megabytes at most.
constexpr qsizetype kCellsPerBand = 100000;

// What the cells of a band show, as the office hands a selection out as text: a line per row,
// the cells separated by tabs. The text is the office's own formatting of each cell, but a tab or
// a line break inside a cell turns into a blank there, and rows a filter hides are left out:
// cells whose text holds either, and bands whose text does not line up with the band, are asked
// one by one. Returns the band's rows of fields, or nothing when the view would not select it.
std::optional<QList<QStringList>> bandTexts(const uno::Reference<frame::XController>& controller,
                                            const uno::Reference<table::XCellRange>& band, int rows,
                                            int columns)
{
    if (!controller.is())
        return std::nullopt;
    try {
        // Only this band may be on offer: a selection the view refused would hand out another.
        if (!uno::Reference<view::XSelectionSupplier>(controller, uno::UNO_QUERY_THROW)
                 ->select(uno::Any(band)))
            return std::nullopt;
        const auto transfer =
            uno::Reference<datatransfer::XTransferableSupplier>(controller, uno::UNO_QUERY_THROW)
                ->getTransferable();
        datatransfer::DataFlavor flavor;
        flavor.MimeType = "text/plain;charset=utf-16";
        flavor.DataType = cppu::UnoType<rtl::OUString>::get();
        rtl::OUString all;
        if (!transfer.is() || !(transfer->getTransferData(flavor) >>= all))
            return std::nullopt;
        QStringList lines = toQString(all).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        if (lines.size() != rows)
            return std::nullopt;
        QList<QStringList> fields;
        for (QString& line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            fields << line.split(QLatin1Char('\t'));
            if (fields.last().size() != columns)
                return std::nullopt;
        }
        return fields;
    } catch (const uno::RuntimeException&) {
        throw;
    } catch (const uno::Exception&) {
        return std::nullopt;
    }
}

} // namespace

QList<FilledCell> UnoOffice::filledCells(const Sheet& sheet, int endRow, int endColumn)
{
    return d->call(
        QStringLiteral("Finding the filled cells"),
        [&] {
            const auto spreadsheet = as<sheet::XSpreadsheet>(sheet);
            const auto area = spreadsheet->getCellRangeByPosition(0, 0, endColumn, endRow);
            // Only these kinds can show a text; notes and formats alone show none.
            const auto content =
                uno::Reference<sheet::XCellRangesQuery>(area, uno::UNO_QUERY_THROW)
                    ->queryContentCells(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME |
                                        sheet::CellFlags::STRING | sheet::CellFlags::FORMULA);
            QList<FilledCell> cells;
            for (const auto& block :
                 uno::Reference<sheet::XSheetCellRanges>(content, uno::UNO_QUERY_THROW)->getRangeAddresses())
                for (int row = block.StartRow; row <= block.EndRow; ++row)
                    for (int column = block.StartColumn; column <= block.EndColumn; ++column)
                        cells.append({row, column, {}});
            std::sort(cells.begin(), cells.end(), [](const FilledCell& a, const FilledCell& b) {
                return std::pair(a.row, a.column) < std::pair(b.row, b.column);
            });

            uno::Reference<frame::XController> controller;
            if (const auto owner = d->ownerOf(spreadsheet); owner.is())
                controller =
                    uno::Reference<frame::XModel>(owner, uno::UNO_QUERY_THROW)->getCurrentController();
            const uno::Reference<table::XCellRange> cellsOfSheet(spreadsheet, uno::UNO_QUERY_THROW);
            const auto shownAlone = [&](const FilledCell& cell) {
                return toQString(
                    uno::Reference<text::XTextRange>(cellsOfSheet->getCellByPosition(cell.column, cell.row),
                                                     uno::UNO_QUERY_THROW)
                        ->getString());
            };
            // Bands of whole rows, each spanning the columns its cells use.
            for (qsizetype first = 0; first < cells.size();) {
                const int firstRow = cells[first].row;
                int firstColumn = cells[first].column;
                int lastColumn = firstColumn;
                qsizetype last = first;
                while (last + 1 < cells.size()) {
                    const FilledCell& next = cells[last + 1];
                    const int left = std::min(firstColumn, next.column);
                    const int right = std::max(lastColumn, next.column);
                    if (next.row != cells[last].row &&
                        qsizetype(next.row - firstRow + 1) * (right - left + 1) > kCellsPerBand)
                        break;
                    firstColumn = left;
                    lastColumn = right;
                    ++last;
                }
                const int lastRow = cells[last].row;
                const int rows = lastRow - firstRow + 1;
                const int columns = lastColumn - firstColumn + 1;
                const auto band =
                    spreadsheet->getCellRangeByPosition(firstColumn, firstRow, lastColumn, lastRow);
                const auto texts = bandTexts(controller, band, rows, columns);
                // The band's own values tell the cells whose text the band's text would not carry
                // whole: a text with a tab or a line break in it.
                const auto values =
                    texts ? uno::Reference<sheet::XCellRangeData>(band, uno::UNO_QUERY_THROW)->getDataArray()
                          : uno::Sequence<uno::Sequence<uno::Any>>();
                for (qsizetype i = first; i <= last; ++i) {
                    FilledCell& cell = cells[i];
                    const int r = cell.row - firstRow;
                    const int c = cell.column - firstColumn;
                    rtl::OUString value;
                    const bool whole =
                        texts && r < values.getLength() && c < values[r].getLength() &&
                        !((values[r][c] >>= value) &&
                          (value.indexOf('\t') >= 0 || value.indexOf('\n') >= 0 || value.indexOf('\r') >= 0));
                    cell.text = whole ? (*texts)[r][c] : shownAlone(cell);
                }
                first = last + 1;
            }
            return cells;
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

QString UnoOffice::sheetName(const Sheet& sheet)
{
    return d->call(QStringLiteral("Reading the sheet's name"),
                   [&] { return toQString(as<container::XNamed>(sheet)->getName()); });
}

QStringList UnoOffice::columnTexts(const Sheet& sheet, int column, int firstRow, int lastRow)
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
            const rtl::OUString name = as<container::XNamed>(sheet)->getName();
            const auto sheets = as<sheet::XSpreadsheetDocument>(piece)->getSheets();
            const uno::Reference<container::XIndexAccess> index(sheets, uno::UNO_QUERY_THROW);
            // The new document's own sheets make way, so the copy keeps its name whatever it is.
            std::vector<rtl::OUString> own;
            for (sal_Int32 i = 0; i < index->getCount(); ++i) {
                const uno::Reference<container::XNamed> named(index->getByIndex(i), uno::UNO_QUERY_THROW);
                const rtl::OUString aside = toOUString(QStringLiteral("~slabwright-%1").arg(i));
                named->setName(aside);
                own.push_back(aside);
            }
            // Notes travel apart from the sheet (see LiftedNotes). A note's box lives on the drawing
            // layer, which a new document makes only when something asks for it.
            const LiftedNotes& notes = d->notesOf(as<sheet::XSpreadsheet>(sheet));
            if (!notes.empty()) {
                // A sheet offers its draw page through no other interface than this deprecated one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
                uno::Reference<drawing::XDrawPageSupplier>(index->getByIndex(0), uno::UNO_QUERY_THROW)
                    ->getDrawPage();
#pragma GCC diagnostic pop
            }
            const sal_Int32 copied = uno::Reference<sheet::XSpreadsheets2>(sheets, uno::UNO_QUERY_THROW)
                                         ->importSheet(owner->second, name, 0);
            const uno::Reference<sheet::XSpreadsheet> copy(index->getByIndex(copied), uno::UNO_QUERY_THROW);
            uno::Reference<beans::XPropertySet>(copy, uno::UNO_QUERY_THROW)
                ->setPropertyValue("IsVisible", uno::Any(true));
            // A view moves to the copy before the sheet it shows goes.
            const auto controller = as<frame::XModel>(piece)->getCurrentController();
            if (const uno::Reference<sheet::XSpreadsheetView> view(controller, uno::UNO_QUERY); view.is())
                view->setActiveSheet(copy);
            for (const auto& aside : own)
                sheets->removeByName(aside);
            putNotes(notes, copy);
        },
        kSheetDeadline);
}

void UnoOffice::keepRows(const Document& piece, const QList<int>& rows, int lastRow)
{
    d->call(
        QStringLiteral("Leaving out the other rows"),
        [&] {
            const uno::Reference<table::XTableRows> tableRows(
                uno::Reference<table::XColumnRowRange>(firstSheetOf(refOf(piece)), uno::UNO_QUERY_THROW)
                    ->getRows());
            // From the bottom up, a run of rows at a time, so the indexes above stay where they are.
            qsizetype next = rows.size() - 1;
            for (int row = lastRow; row >= 0;) {
                if (next >= 0 && rows[next] == row) {
                    --row;
                    --next;
                    continue;
                }
                const int keptAbove = next >= 0 ? rows[next] : -1;
                tableRows->removeByIndex(keptAbove + 1, row - keptAbove);
                row = keptAbove;
            }
        },
        kSheetDeadline);
}

} // namespace slabwright
