#include "uno/SourceDocument.h"

#include "base/NativePath.h"
#include "base/PathRules.h"
#include "office/Office.h"
#include "uno/OfficeInstance.h"
#include "uno/SilentInteractionHandler.h"
#include "uno/SourceLoadArguments.h"
#include "uno/UnoObject.h"
#include "uno/UnoOffice.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/io/SequenceInputStream.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <rtl/ref.hxx>

using namespace css;

namespace slabwright {

namespace {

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

// Loading parses the whole source. A packed megabyte of cells loads in well under ten seconds
// here; a minute per megabyte over a floor of two leaves room for a slow disk and a busy machine,
// and the longest limit still ends an office stuck on a source within half an hour.
QByteArray SourceDocument::readBytes(const QString& path)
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
    QByteArray bytes = file.read(std::numeric_limits<sal_Int32>::max());
    file.close();
    if (bytes.isEmpty())
        throw OfficeError(QStringLiteral("The file \"%1\" is empty.").arg(path));

    return bytes;
}

std::chrono::milliseconds SourceDocument::loadDeadline(qint64 bytes)
{
    using namespace std::chrono;
    const auto perMiB = minutes(1) * (bytes / (1024 * 1024));
    return duration_cast<milliseconds>(std::min<minutes>(minutes(2) + perMiB, minutes(30)));
}

uno::Reference<lang::XComponent> SourceDocument::load(const uno::Reference<uno::XComponentContext>& context,
                                                      const uno::Reference<frame::XComponentLoader>& loader,
                                                      const QString& path, const QByteArray& bytes,
                                                      bool openHidden, const QString& failure,
                                                      const QString& officeFolder)
{
    // A source window that is placed opens hidden too, and is shown once it is in place, as a
    // piece's is: it would otherwise appear where the office likes first (maximized in a fresh
    // profile, over the program's window), and move only afterwards.
    // Documents come from outside: never run their macros or fetch their external links,
    // and never let the office ask the user anything about them.
    const rtl::Reference<SilentInteractionHandler> answers =
        new SilentInteractionHandler(SilentInteractionHandler::Purpose::Load);
    const auto stream = io::SequenceInputStream::createStreamFromSequence(
        context, uno::Sequence<sal_Int8>(reinterpret_cast<const sal_Int8*>(bytes.constData()), bytes.size()));
    uno::Sequence<beans::PropertyValue> args(openHidden ? 6 : 5);
    args.getArray()[0] = property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE));
    args.getArray()[1] = property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE));
    args.getArray()[2] =
        property("InteractionHandler", uno::Any(uno::Reference<task::XInteractionHandler>(answers.get())));
    args.getArray()[3] = property("InputStream", uno::Any(uno::Reference<io::XInputStream>(stream.get())));
    args.getArray()[4] = property("ReadOnly", uno::Any(true));
    if (openHidden)
        args.getArray()[5] = property("Hidden", uno::Any(true));
    addSourceLoadArguments(args, path, bytes);
    uno::Reference<lang::XComponent> component;
    try {
        component = loader->loadComponentFromURL(toOUString(sourceUrlFromPath(path, officeFolder)), "_blank", 0,
                                             args);
    } catch (const uno::RuntimeException&) {
        throw;
    } catch (const uno::Exception&) {
        throwRefusal(path, answers->refusal());
        throw;
    }
    if (!component.is()) {
        throwRefusal(path, answers->refusal());
        throw OfficeError(failure + QLatin1Char('.'));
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
    return component;
}

void SourceDocument::opened(const uno::Reference<uno::XInterface>& document, const QString& path,
                            const QString& profileUrl, qint64 size)
{
    m_current = document;
    m_open.push_back({document.get(), path, profileUrl});
    m_largest = std::max(m_largest, size);
}

void SourceDocument::closed(const void* document)
{
    std::erase_if(m_open, [&](const auto& source) { return source.document == document; });
}

void SourceDocument::giveSettingsTo(const uno::Reference<uno::XInterface>& piece)
{
    if (!m_current.is())
        return;
    if (!m_settings || m_settings->first.get() != m_current.get())
        m_settings.emplace(m_current, DocumentSettings(m_current));
    m_settings->second.applyTo(piece);
}

void SourceDocument::removeLostLocks()
{
    for (const auto& source : m_open) {
        const QFileInfo file(source.path);
        QFile lock(file.absolutePath() + QStringLiteral("/.~lock.") + file.fileName() + QLatin1Char('#'));
        if (lock.open(QIODevice::ReadOnly) &&
            lock.readAll().trimmed().endsWith(QFile::encodeName(source.profileUrl) + ';'))
            lock.remove();
    }
}

} // namespace slabwright
