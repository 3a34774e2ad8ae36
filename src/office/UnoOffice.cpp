/*
 * Implements the office interface over a UNO bridge to a running office instance. Every operation
 * goes through Private::call, which arms a deadline on the OfficeInstance, traces the step and
 * turns what the bridge throws into an OfficeError; a call that outlives its deadline ends the
 * office and fails as timed out. A handle is a shared pointer holding a UNO XInterface reference:
 * wrap stores one, and as queries it back for the interface an operation needs. The connection
 * must be made by startServiceManager before createDesktop and createDispatcher. Each call that
 * returns in time can raise slowestCall, which widens the deadlines of later piece calls.
 */
#include "office/UnoOffice.h"

#include "office/OfficeInstance.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <type_traits>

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
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <osl/file.hxx>

using namespace css;

namespace slabwright {

namespace {

using AnyRef = uno::Reference<uno::XInterface>;

// The reference is copied into a shared_ptr<void> made for an AnyRef, so its deleter releases the
// UNO reference when the last copy of the handle goes.
template <class Tag> Tag wrap(const AnyRef& ref)
{
    Tag handle;
    handle.object = std::make_shared<AnyRef>(ref);
    return handle;
}

// The handle's object must have been made by wrap, because it is cast straight back to AnyRef. An
// empty handle throws OfficeError, and an object without the interface makes UNO_QUERY_THROW
// throw, which call turns into an OfficeError.
template <class Interface> uno::Reference<Interface> as(const OfficeHandle& handle)
{
    if (!handle)
        throw OfficeError(QStringLiteral("No such office object."));
    return uno::Reference<Interface>(*static_cast<const AnyRef*>(handle.object.get()), uno::UNO_QUERY_THROW);
}

// The piece deadline's multiple of the slowest call seen on the connection.
constexpr int kSlowestCallMultiple = 10;

// Loading parses the whole source. A packed megabyte of cells loads in well under ten seconds
// here; a minute per megabyte over a floor of two leaves room for a slow disk and a busy machine,
// and the longest limit still ends an office stuck on a source within half an hour.
std::chrono::milliseconds loadDeadline(qint64 bytes)
{
    using namespace std::chrono;
    // Integer division counts only whole mebibytes. A 5.5 MiB source gets 2 + 5 = 7 minutes,
    // anything under 1 MiB gets 2 minutes, and a 40 MiB source would get 42 minutes but is cut to
    // 30.
    const auto perMiB = minutes(1) * (bytes / (1024 * 1024));
    return duration_cast<milliseconds>(std::min<minutes>(minutes(2) + perMiB, minutes(30)));
}

// The name must be ASCII, since it goes through createFromAscii.
beans::PropertyValue property(const char* name, const uno::Any& value)
{
    beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

} // namespace

// QFileInfo resolves a relative path against the working directory before conversion. A path the
// office library cannot turn into a URL fails with an OfficeError that leaves the connection
// intact.
QString fileUrlFromPath(const QString& path)
{
    rtl::OUString url;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (osl::FileBase::getFileURLFromSystemPath(toOUString(absolute), url) != osl::FileBase::E_None)
        throw OfficeError(QStringLiteral("The path \"%1\" cannot be handed to the office.").arg(path));
    return toQString(url);
}

// instance is held by reference, so the OfficeInstance must outlive this object. In
// direct-transfer mode, transfer keeps what copySelection took until pasteClipboard inserts it.
struct UnoOffice::Private
{
    OfficeInstance& instance;
    UnoOffice::Options options;
    uno::Reference<uno::XComponentContext> context;
    uno::Reference<frame::XDesktop2> desktop;
    uno::Reference<frame::XDispatchHelper> dispatcher;
    uno::Reference<datatransfer::XTransferable> transfer;
    // The slowest call of this connection so far, the source's load included.
    std::chrono::steady_clock::duration slowestCall{};

    // A piece's calls take milliseconds, so one that has not returned within the floor is stuck,
    // not busy. Large sources make large pieces, but a piece never holds more than its source,
    // and storing one that holds a whole 500,000-cell source took 0.6 of that source's load
    // (2.0 s against 3.2 s on a busy machine); so the limit also stays a wide multiple of the
    // slowest call seen, the load included.
    std::chrono::milliseconds pieceDeadline() const
    {
        // Worked example: with a 30 s floor and a 4 s load as the slowest call, 10 × 4 s = 40 s
        // wins. A connection whose calls all stay under 3 s keeps the floor.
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
        // The failure text, when given, opens the user's message; the step name still opens trace
        // entries and timeout messages.
        const QString& what = failure.isEmpty() ? step : failure;
        // The deadline object lives through the catch handlers too, so passed() can still be asked
        // after the work has thrown.
        const OfficeInstance::CallDeadline deadline(instance, limit);
        const auto started = std::chrono::steady_clock::now();
        instance.trace("call", step);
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
            // Only calls that come back within their deadline count towards the slowest call;
            // failed calls never raise it.
            slowestCall = std::max(slowestCall, std::chrono::steady_clock::now() - started);
            instance.trace("returned", step);
        };
        try {
            // A void result cannot be stored, so the two kinds of work are kept apart at compile
            // time.
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                returned();
            } else {
                auto result = work();
                returned();
                return result;
            }
        } catch (const OfficeError& e) {
            // An OfficeError raised by the work itself, such as "not a spreadsheet", passes
            // through unchanged. If the deadline passed meanwhile, it is replaced by the timed-out
            // error instead, and a timed-out error is rethrown as it stands.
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
            // The message reads "failure: detail", for example "The range X is not valid: …", and
            // just the failure text when the bridge gives no detail. These errors leave the
            // connection usable.
            const QString detail = toQString(e.Message).trimmed();
            throw OfficeError(detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail));
        }
    }

    // The deadline is worked out afresh at each call, so it follows slowestCall as it grows.
    template <class F> auto call(const QString& step, F&& work) -> decltype(work())
    {
        return call(step, std::forward<F>(work), pieceDeadline());
    }

    // No query is needed, because XDesktop2 derives from XComponentLoader.
    uno::Reference<frame::XComponentLoader> loader() const
    {
        if (!desktop.is())
            throw OfficeError(QStringLiteral("The office desktop is not available."));
        return uno::Reference<frame::XComponentLoader>(desktop.get());
    }

    // The frame serves as the dispatch provider, with an empty target frame and no search flags.
    // The helper's answer is returned untouched; saveDocumentAs reads it as a DispatchResultEvent.
    uno::Any dispatch(const Frame& frame, const char* command,
                      const uno::Sequence<beans::PropertyValue>& args)
    {
        if (!dispatcher.is())
            throw OfficeError(QStringLiteral("The office dispatch helper is not available."));
        return dispatcher->executeDispatch(as<frame::XDispatchProvider>(frame),
                                           rtl::OUString::createFromAscii(command), rtl::OUString(), 0, args);
    }
};

// Context, desktop, dispatcher and transfer start empty, and slowestCall starts at zero, so the
// first piece deadline is options.pieceDeadline alone.
UnoOffice::UnoOffice(OfficeInstance& instance, Options options)
    : d(new Private{instance, options, {}, {}, {}, {}})
{
}

UnoOffice::~UnoOffice() = default;

// The instance is captured by reference and the options by value. Each use of the factory makes a
// new UnoOffice, and so a new connection.
OfficeFactory UnoOffice::factory(OfficeInstance& instance, Options options)
{
    return [&instance, options] {
        return std::make_unique<UnoOffice>(instance, options);
    };
}

// connect runs outside call, with no deadline from this class. Every failure here is marked as a
// lost connection, since nothing can run without a context.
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

// Needs startServiceManager to have set the context first.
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

// These checks give the user a plain message before the office is involved. The load deadline
// grows with the file's size.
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
    return d->call(
        QStringLiteral("Opening \"%1\"").arg(path),
        [&] {
            // Documents come from outside: never run their macros or fetch their external links.
            uno::Sequence<beans::PropertyValue> args(d->options.hiddenSource ? 3 : 2);
            args.getArray()[0] =
                property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE));
            args.getArray()[1] = property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE));
            if (d->options.hiddenSource)
                args.getArray()[2] = property("Hidden", uno::Any(true));
            const auto component =
                d->loader()->loadComponentFromURL(toOUString(fileUrlFromPath(path)), "_blank", 0, args);
            if (!component.is())
                throw OfficeError(what + QLatin1Char('.'));
            // A component that opened but is not a spreadsheet is closed first, ignoring any
            // failure to close, so it does not stay open in the office.
            if (!uno::Reference<sheet::XSpreadsheetDocument>(component, uno::UNO_QUERY).is()) {
                try {
                    uno::Reference<util::XCloseable>(component, uno::UNO_QUERY_THROW)->close(true);
                } catch (const uno::Exception&) {
                }
                throw OfficeError(QStringLiteral("The file \"%1\" is not a spreadsheet.").arg(path));
            }
            return wrap<Document>(component);
        },
        loadDeadline(info.size()), what);
}

// The factory URL makes an empty Calc document. It is hidden only when the options ask for hidden
// pieces.
Document UnoOffice::newCalcDocument()
{
    return d->call(QStringLiteral("Creating a new spreadsheet"), [&] {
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

// A document without a view gives an empty handle here; later operations on that handle fail with
// "No such office object."
Controller UnoOffice::controllerOf(const Document& document)
{
    return d->call(QStringLiteral("Reading the document's controller"),
                   [&] { return wrap<Controller>(as<frame::XModel>(document)->getCurrentController()); });
}

Frame UnoOffice::frameOf(const Document& document)
{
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
    // The step name counts sheets from 1. An index out of range makes getByIndex throw, and call
    // reports it under that name.
    return d->call(QStringLiteral("Reading sheet %1").arg(index + 1), [&] {
        const uno::Reference<container::XIndexAccess> sheets(
            as<sheet::XSpreadsheetDocument>(document)->getSheets(), uno::UNO_QUERY_THROW);
        return wrap<Sheet>(
            uno::Reference<sheet::XSpreadsheet>(sheets->getByIndex(index), uno::UNO_QUERY_THROW));
    });
}

CellRange UnoOffice::rangeByName(const Sheet& sheet, const QString& name)
{
    // This call uses the explicit overload only to pass a failure text; its deadline is the same
    // piece deadline.
    return d->call(
        QStringLiteral("Finding the range %1").arg(name),
        [&] { return wrap<CellRange>(as<table::XCellRange>(sheet)->getCellRangeByName(toOUString(name))); },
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
        // The range is passed to select as its bare interface. select returning false means the
        // office refused, which is turned into an error.
        const uno::Reference<uno::XInterface> target = *static_cast<const AnyRef*>(range.object.get());
        if (!as<view::XSelectionSupplier>(controller)->select(uno::Any(target)))
            throw OfficeError(QStringLiteral("The office refused to select the range."));
    });
}

// Without direct transfer, the copy runs as the .uno:Copy command. With it, the view's
// transferable is kept in d->transfer for pasteClipboard to insert.
void UnoOffice::copySelection(const Frame& frame)
{
    d->call(QStringLiteral("Copying the selection"), [&] {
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
    d->call(QStringLiteral("Pasting"), [&] {
        if (!d->options.directTransfer) {
            d->dispatch(frame, ".uno:Paste", {});
            return;
        }
        // In direct mode, copySelection must have succeeded on this connection first.
        if (!d->transfer.is())
            throw OfficeError(QStringLiteral("Nothing was copied."));
        const uno::Reference<datatransfer::XTransferableSupplier> view(
            as<frame::XFrame>(frame)->getController(), uno::UNO_QUERY_THROW);
        view->insertTransferable(d->transfer);
    });
}

// Both paths store with the calc8 filter. A direct store writes through storeToURL: an IOException
// gives false, and any other failure becomes an OfficeError through call.
bool UnoOffice::saveDocumentAs(const Frame& frame, const QString& path)
{
    return d->call(QStringLiteral("Saving \"%1\"").arg(path), [&] {
        uno::Sequence<beans::PropertyValue> args(2);
        args.getArray()[0] = property("URL", uno::Any(toOUString(fileUrlFromPath(path))));
        args.getArray()[1] = property("FilterName", uno::Any(rtl::OUString("calc8")));
        if (d->options.directStore) {
            const auto model = as<frame::XFrame>(frame)->getController()->getModel();
            uno::Sequence<beans::PropertyValue> filter(1);
            filter.getArray()[0] = args[1];
            try {
                uno::Reference<frame::XStorable>(model, uno::UNO_QUERY_THROW)
                    ->storeToURL(args[0].Value.get<rtl::OUString>(), filter);
            } catch (const io::IOException&) {
                return false;
            }
            return true;
        }
        const uno::Any result = d->dispatch(frame, ".uno:SaveAs", args);
        frame::DispatchResultEvent event;
        // The dispatch path counts as written only when the helper returns a DispatchResultEvent
        // whose state is SUCCESS; any other answer gives false.
        return (result >>= event) && event.State == frame::DispatchResultState::SUCCESS;
    });
}

// Closing through XCloseable passes deliverOwnership on to the office. An object that cannot be
// closed that way is disposed instead.
void UnoOffice::closeDocument(const Document& document, bool deliverOwnership)
{
    d->call(QStringLiteral("Closing a document"), [&] {
        const auto ref = *static_cast<const AnyRef*>(document.object.get());
        if (const uno::Reference<util::XCloseable> closeable(ref, uno::UNO_QUERY); closeable.is())
            closeable->close(deliverOwnership);
        else
            as<lang::XComponent>(document)->dispose();
    });
}

namespace {
// The range always starts at A1, so its end gives the used area's bottom-right corner measured
// from A1.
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

// Each of the two measures builds its own cursor, so asking for both measures twice.
int UnoOffice::usedAreaEndRow(const Sheet& sheet)
{
    return d->call(QStringLiteral("Measuring the used area"),
                   [&] { return static_cast<int>(usedArea(sheet).EndRow); });
}

int UnoOffice::usedAreaEndColumn(const Sheet& sheet)
{
    return d->call(QStringLiteral("Measuring the used area"),
                   [&] { return static_cast<int>(usedArea(sheet).EndColumn); });
}

SheetLimits UnoOffice::sheetLimits(const Sheet& sheet)
{
    return d->call(QStringLiteral("Reading the sheet's size"), [&] {
        // A sheet's own range address spans the whole sheet, so its end gives the last row and
        // column the office allows.
        const auto address = as<sheet::XCellRangeAddressable>(sheet)->getRangeAddress();
        return SheetLimits{static_cast<int>(address.EndRow), static_cast<int>(address.EndColumn)};
    });
}

} // namespace slabwright
