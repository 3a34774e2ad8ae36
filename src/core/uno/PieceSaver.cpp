#include "uno/PieceSaver.h"

#include "base/NativePath.h"
#include "uno/FormulaValues.h"
#include "uno/OfficeInstance.h"
#include "uno/SilentInteractionHandler.h"
#include "uno/UnoObject.h"
#include "uno/UnoOffice.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

#include <com/sun/star/frame/DispatchResultEvent.hpp>
#include <com/sun/star/frame/DispatchResultState.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>

using namespace css;

namespace slabwright {

namespace {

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

} // namespace

PieceSaver::PieceSaver(const OfficeOptions& options, Dispatch dispatch)
    : m_valuesOnly(options.valuesOnly), m_format(options.format),
      m_storesDirectly(options.directStore || options.format != PieceFormat::Ods),
      m_dispatch(std::move(dispatch))
{
}

bool PieceSaver::save(const uno::Reference<frame::XModel>& model,
                      const uno::Reference<uno::XInterface>& frame, bool withoutView, const QString& path,
                      qint64 room)
{
    if (m_valuesOnly)
        replaceFormulasByValues(model);
    // A store that fails gives up quietly; the splitter reports it.
    if (!m_answers.is())
        m_answers.set(new SilentInteractionHandler(SilentInteractionHandler::Purpose::Store));
    const StoreFilter filter = storeFilterFor(m_format);
    uno::Sequence<beans::PropertyValue> args(filter.options ? 4 : 3);
    args.getArray()[0] = property("URL", uno::Any(toOUString(fileUrlFromPath(path))));
    args.getArray()[1] = property("FilterName", uno::Any(rtl::OUString::createFromAscii(filter.name)));
    args.getArray()[2] = property("InteractionHandler", uno::Any(m_answers));
    if (filter.options)
        args.getArray()[3] =
            property("FilterOptions", uno::Any(rtl::OUString::createFromAscii(filter.options)));
    if (m_storesDirectly || withoutView) {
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
    if (!storeLooksPossible(path, room))
        return false;
    const uno::Any result = m_dispatch(frame, ".uno:SaveAs", args);
    frame::DispatchResultEvent event;
    return (result >>= event) && event.State == frame::DispatchResultState::SUCCESS;
}

} // namespace slabwright
