#include "office/UnoOffice.h"

#include "office/FormulaFreezer.h"
#include "office/OfficeInstance.h"
#include "office/SilentInteractionHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/datatransfer/XTransferable.hpp>
#include <com/sun/star/datatransfer/XTransferableSupplier.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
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
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <osl/file.hxx>
#include <rtl/ref.hxx>

using namespace css;

namespace slabwright {

namespace {

using AnyRef = uno::Reference<uno::XInterface>;

template <class Tag> Tag wrap(const AnyRef& ref)
{
    Tag handle;
    handle.object = std::make_shared<AnyRef>(ref);
    return handle;
}

template <class Interface> uno::Reference<Interface> as(const OfficeHandle& handle)
{
    if (!handle)
        throw OfficeError(QStringLiteral("No such office object."));
    return uno::Reference<Interface>(*static_cast<const AnyRef*>(handle.object.get()), uno::UNO_QUERY_THROW);
}

beans::PropertyValue property(const char* name, const uno::Any& value)
{
    beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

// Runs an office call under a deadline and turns whatever the bridge throws into an OfficeError.
// A call that outlives its deadline (an office stuck on a dialog) ends the office, which makes
// the call return with a lost connection. The limits are far above what copying or storing even
// a very large piece takes, so real work is never cut short.
template <class F>
auto guarded(OfficeInstance& office, const QString& what, F&& call,
             std::chrono::seconds limit = std::chrono::minutes(10)) -> decltype(call())
{
    const OfficeInstance::CallDeadline deadline(office, limit);
    try {
        return call();
    } catch (const OfficeError&) {
        throw;
    } catch (const lang::DisposedException&) {
        throw OfficeError(QStringLiteral("%1: the connection to the office was lost.").arg(what), true);
    } catch (const uno::Exception& e) {
        const QString detail = toQString(e.Message).trimmed();
        throw OfficeError(detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail));
    }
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
    // The dispatch makes missing folders on the way, so the probe does too.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const int probe = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (probe < 0)
        return false;
    ::close(probe);
    ::unlink(native.constData());
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &disk) != 0)
        return true;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize) >= room;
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
    OfficeInstance& instance;
    UnoOffice::Options options;
    uno::Reference<uno::XComponentContext> context;
    uno::Reference<frame::XDesktop2> desktop;
    uno::Reference<frame::XDispatchHelper> dispatcher;
    uno::Reference<datatransfer::XTransferable> transfer;
    // The documents this connection loaded, the one each of their sheets handed out belongs to,
    // and the formulas of each.
    std::vector<uno::Reference<sheet::XSpreadsheetDocument>> loaded;
    // The size of the largest file loaded: a piece of it is rarely larger.
    qint64 largestSource = 0;
    std::vector<std::pair<uno::Reference<uno::XInterface>, uno::Reference<sheet::XSpreadsheetDocument>>>
        sheetOwners;
    std::vector<std::pair<uno::Reference<sheet::XSpreadsheetDocument>, std::unique_ptr<FormulaFreezer>>>
        freezers;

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

    uno::Reference<frame::XComponentLoader> loader() const
    {
        if (!desktop.is())
            throw OfficeError(QStringLiteral("The office desktop is not available."));
        return uno::Reference<frame::XComponentLoader>(desktop.get());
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

UnoOffice::UnoOffice(OfficeInstance& instance, Options options)
    : d(new Private{instance, options, {}, {}, {}, {}, {}, 0, {}, {}})
{
}

UnoOffice::~UnoOffice() = default;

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
    d->desktop = guarded(d->instance, QStringLiteral("Creating the office desktop"),
                         [&] { return frame::Desktop::create(d->context); });
}

void UnoOffice::createDispatcher()
{
    if (!d->context.is())
        throw OfficeError(QStringLiteral("There is no connection to the office."));
    d->dispatcher = guarded(d->instance, QStringLiteral("Creating the dispatch helper"),
                            [&] { return frame::DispatchHelper::create(d->context); });
}

Document UnoOffice::loadDocument(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw OfficeError(QStringLiteral("The file \"%1\" does not exist.").arg(path));
    if (info.isDir())
        throw OfficeError(QStringLiteral("\"%1\" is a folder, not a spreadsheet file.").arg(path));
    if (!info.isReadable())
        throw OfficeError(QStringLiteral("The file \"%1\" cannot be read.").arg(path));
    if (info.size() == 0)
        throw OfficeError(QStringLiteral("The file \"%1\" is empty.").arg(path));

    const QString what = QStringLiteral("The file \"%1\" could not be opened").arg(path);
    return guarded(
        d->instance, what,
        [&] {
            // Documents come from outside: never run their macros or fetch their external links,
            // and never let the office ask the user anything about them.
            const rtl::Reference<SilentInteractionHandler> answers =
                new SilentInteractionHandler(SilentInteractionHandler::Purpose::Load);
            uno::Sequence<beans::PropertyValue> args(d->options.hiddenSource ? 4 : 3);
            args.getArray()[0] =
                property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE));
            args.getArray()[1] = property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE));
            args.getArray()[2] = property("InteractionHandler",
                                          uno::Any(uno::Reference<task::XInteractionHandler>(answers.get())));
            if (d->options.hiddenSource)
                args.getArray()[3] = property("Hidden", uno::Any(true));
            uno::Reference<lang::XComponent> component;
            try {
                component =
                    d->loader()->loadComponentFromURL(toOUString(fileUrlFromPath(path)), "_blank", 0, args);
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
            d->loaded.emplace_back(component, uno::UNO_QUERY_THROW);
            d->largestSource = std::max(d->largestSource, info.size());
            return wrap<Document>(component);
        },
        std::chrono::minutes(30));
}

Document UnoOffice::newCalcDocument()
{
    return guarded(d->instance, QStringLiteral("Creating a new spreadsheet"), [&] {
        uno::Sequence<beans::PropertyValue> args;
        if (d->options.hiddenPieces) {
            args.realloc(1);
            args.getArray()[0] = property("Hidden", uno::Any(true));
        }
        const auto component = d->loader()->loadComponentFromURL("private:factory/scalc", "_blank", 0, args);
        if (!component.is())
            throw OfficeError(QStringLiteral("The office did not create a new spreadsheet."));
        return wrap<Document>(component);
    });
}

Controller UnoOffice::controllerOf(const Document& document)
{
    return guarded(d->instance, QStringLiteral("Reading the document's controller"),
                   [&] { return wrap<Controller>(as<frame::XModel>(document)->getCurrentController()); });
}

Frame UnoOffice::frameOf(const Document& document)
{
    return guarded(d->instance, QStringLiteral("Reading the document's frame"), [&] {
        const auto controller = as<frame::XModel>(document)->getCurrentController();
        if (!controller.is())
            throw OfficeError(QStringLiteral("The document has no view."));
        return wrap<Frame>(controller->getFrame());
    });
}

int UnoOffice::sheetCount(const Document& document)
{
    return guarded(d->instance, QStringLiteral("Counting the sheets"), [&] {
        const uno::Reference<container::XIndexAccess> sheets(
            as<sheet::XSpreadsheetDocument>(document)->getSheets(), uno::UNO_QUERY_THROW);
        return static_cast<int>(sheets->getCount());
    });
}

Sheet UnoOffice::sheetAt(const Document& document, int index)
{
    return guarded(d->instance, QStringLiteral("Reading sheet %1").arg(index + 1), [&] {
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
    return guarded(d->instance, QStringLiteral("The range %1 is not valid").arg(name), [&] {
        return wrap<CellRange>(as<table::XCellRange>(sheet)->getCellRangeByName(toOUString(name)));
    });
}

QString UnoOffice::cellText(const Sheet& sheet, int column, int row)
{
    return guarded(d->instance, QStringLiteral("Reading a cell"), [&] {
        const uno::Reference<text::XTextRange> cell(
            as<table::XCellRange>(sheet)->getCellByPosition(column, row), uno::UNO_QUERY_THROW);
        return toQString(cell->getString());
    });
}

void UnoOffice::setCellText(const Sheet& sheet, int column, int row, const QString& text)
{
    guarded(d->instance, QStringLiteral("Writing a cell"), [&] {
        const uno::Reference<text::XTextRange> cell(
            as<table::XCellRange>(sheet)->getCellByPosition(column, row), uno::UNO_QUERY_THROW);
        cell->setString(toOUString(text));
    });
}

void UnoOffice::selectRange(const Controller& controller, const CellRange& range)
{
    guarded(d->instance, QStringLiteral("Selecting a range"), [&] {
        const uno::Reference<uno::XInterface> target = *static_cast<const AnyRef*>(range.object.get());
        if (!as<view::XSelectionSupplier>(controller)->select(uno::Any(target)))
            throw OfficeError(QStringLiteral("The office refused to select the range."));
    });
}

void UnoOffice::copySelection(const Frame& frame)
{
    guarded(d->instance, QStringLiteral("Copying the selection"), [&] {
        if (!d->options.directTransfer) {
            d->dispatch(frame, ".uno:Copy", {});
            return;
        }
        const uno::Reference<datatransfer::XTransferableSupplier> view(
            as<frame::XFrame>(frame)->getController(), uno::UNO_QUERY_THROW);
        d->transfer = view->getTransferable();
        if (!d->transfer.is())
            throw OfficeError(QStringLiteral("Nothing is selected."));
    });
}

void UnoOffice::pasteClipboard(const Frame& frame)
{
    guarded(d->instance, QStringLiteral("Pasting"), [&] {
        if (!d->options.directTransfer) {
            d->dispatch(frame, ".uno:Paste", {});
            return;
        }
        if (!d->transfer.is())
            throw OfficeError(QStringLiteral("Nothing was copied."));
        const uno::Reference<datatransfer::XTransferableSupplier> view(
            as<frame::XFrame>(frame)->getController(), uno::UNO_QUERY_THROW);
        view->insertTransferable(d->transfer);
    });
}

bool UnoOffice::saveDocumentAs(const Frame& frame, const QString& path)
{
    return guarded(d->instance, QStringLiteral("Saving \"%1\"").arg(path), [&] {
        // A store that fails gives up quietly; the splitter reports it.
        const uno::Reference<task::XInteractionHandler> answers(
            new SilentInteractionHandler(SilentInteractionHandler::Purpose::Store));
        uno::Sequence<beans::PropertyValue> args(3);
        args.getArray()[0] = property("URL", uno::Any(toOUString(fileUrlFromPath(path))));
        args.getArray()[1] = property("FilterName", uno::Any(rtl::OUString("calc8")));
        args.getArray()[2] = property("InteractionHandler", uno::Any(answers));
        if (d->options.directStore) {
            const auto model = as<frame::XFrame>(frame)->getController()->getModel();
            uno::Sequence<beans::PropertyValue> descriptor(2);
            descriptor.getArray()[0] = args[1];
            descriptor.getArray()[1] = args[2];
            try {
                uno::Reference<frame::XStorable>(model, uno::UNO_QUERY_THROW)
                    ->storeToURL(args[0].Value.get<rtl::OUString>(), descriptor);
            } catch (const io::IOException&) {
                return false;
            }
            return true;
        }
        if (!storeLooksPossible(path, std::max<qint64>(1 << 20, 2 * d->largestSource)))
            return false;
        const uno::Any result = d->dispatch(frame, ".uno:SaveAs", args);
        frame::DispatchResultEvent event;
        return (result >>= event) && event.State == frame::DispatchResultState::SUCCESS;
    });
}

void UnoOffice::closeDocument(const Document& document, bool deliverOwnership)
{
    guarded(d->instance, QStringLiteral("Closing a document"), [&] {
        const auto ref = *static_cast<const AnyRef*>(document.object.get());
        d->forget(uno::Reference<sheet::XSpreadsheetDocument>(ref, uno::UNO_QUERY));
        if (const uno::Reference<util::XCloseable> closeable(ref, uno::UNO_QUERY); closeable.is())
            closeable->close(deliverOwnership);
        else
            as<lang::XComponent>(document)->dispose();
    });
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
    return guarded(d->instance, QStringLiteral("Measuring the used area"),
                   [&] { return static_cast<int>(usedArea(sheet).EndRow); });
}

int UnoOffice::usedAreaEndColumn(const Sheet& sheet)
{
    return guarded(d->instance, QStringLiteral("Measuring the used area"),
                   [&] { return static_cast<int>(usedArea(sheet).EndColumn); });
}

void UnoOffice::freezeFormulasLeavingPieces(const Sheet& sheet, const PieceGrid& grid)
{
    guarded(
        d->instance, QStringLiteral("Keeping the formulas' values"),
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
    return guarded(d->instance, QStringLiteral("Reading the sheet's size"), [&] {
        const auto address = as<sheet::XCellRangeAddressable>(sheet)->getRangeAddress();
        return SheetLimits{static_cast<int>(address.EndRow), static_cast<int>(address.EndColumn)};
    });
}

} // namespace slabwright
