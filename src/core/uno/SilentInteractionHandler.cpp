#include "uno/SilentInteractionHandler.h"

#include "uno/OfficeInstance.h"

#include <com/sun/star/document/AmbigousFilterRequest.hpp>
#include <com/sun/star/document/BrokenPackageRequest.hpp>
#include <com/sun/star/document/FilterOptionsRequest.hpp>
#include <com/sun/star/document/LockFileCorruptRequest.hpp>
#include <com/sun/star/document/LockFileIgnoreRequest.hpp>
#include <com/sun/star/document/LockedDocumentRequest.hpp>
#include <com/sun/star/document/NoSuchFilterRequest.hpp>
#include <com/sun/star/document/OwnLockOnDocumentRequest.hpp>
#include <com/sun/star/document/XInteractionFilterOptions.hpp>
#include <com/sun/star/task/ErrorCodeRequest.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionApprove.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/ucb/InteractiveIOException.hpp>

using namespace css;

namespace slabwright {

namespace {

using Continuations = uno::Sequence<uno::Reference<task::XInteractionContinuation>>;

// Selects the first offered continuation of the given kind.
template <class Kind> bool choose(const Continuations& offered)
{
    for (const auto& continuation : offered)
        if (uno::Reference<Kind>(continuation, uno::UNO_QUERY).is()) {
            continuation->select();
            return true;
        }
    return false;
}

// Ends the question without going on: cancel where offered, else "no".
void decline(const Continuations& offered)
{
    if (!choose<task::XInteractionAbort>(offered))
        choose<task::XInteractionDisapprove>(offered);
}

// The office marks a message that lets the work go on (a warning) with the error code's top bit.
constexpr sal_uInt32 kWarningBit = 0x80000000u;

} // namespace

void SilentInteractionHandler::handle(const uno::Reference<task::XInteractionRequest>& request)
{
    if (!request.is())
        return;
    {
        std::lock_guard lock(m_mutex);
        ++m_questions;
    }
    const uno::Any question = request->getRequest();
    const Continuations offered = request->getContinuations();
    const bool loading = m_purpose == Purpose::Load;

    if (task::PasswordRequest password; question >>= password) {
        // Without the password the document cannot be read; a password that only guards
        // changes is refused too, and the office then opens the document for reading.
        refuse(Refusal::Password, {});
        decline(offered);
    } else if (question.isExtractableTo(cppu::UnoType<document::NoSuchFilterRequest>::get()) ||
               question.isExtractableTo(cppu::UnoType<document::AmbigousFilterRequest>::get())) {
        refuse(Refusal::Format, {});
        decline(offered);
    } else if (question.isExtractableTo(cppu::UnoType<document::BrokenPackageRequest>::get())) {
        // Repairing would guess at the content: a piece must hold what the source holds.
        refuse(Refusal::Damaged, {});
        decline(offered);
    } else if (document::FilterOptionsRequest options; question >>= options) {
        // The import keeps the options it was given (its defaults), as without any handler.
        bool kept = false;
        for (const auto& continuation : offered)
            if (const uno::Reference<document::XInteractionFilterOptions> choice(continuation,
                                                                                 uno::UNO_QUERY);
                choice.is() && loading) {
                choice->setFilterOptions(options.rProperties);
                choice->select();
                kept = true;
                break;
            }
        if (!kept)
            decline(offered);
    } else if (question.isExtractableTo(cppu::UnoType<document::LockedDocumentRequest>::get()) ||
               question.isExtractableTo(cppu::UnoType<document::OwnLockOnDocumentRequest>::get()) ||
               question.isExtractableTo(cppu::UnoType<document::LockFileCorruptRequest>::get()) ||
               question.isExtractableTo(cppu::UnoType<document::LockFileIgnoreRequest>::get())) {
        // A source is only read: open it for reading and leave any lock as it is. A piece that
        // someone else holds is not overwritten.
        if (!loading || !choose<task::XInteractionApprove>(offered))
            decline(offered);
    } else if (task::ErrorCodeRequest error; question >>= error) {
        const auto code = static_cast<sal_uInt32>(error.ErrCode);
        if (code & kWarningBit) {
            if (!choose<task::XInteractionApprove>(offered))
                decline(offered);
        } else {
            refuse(Refusal::Other, QStringLiteral("error code 0x%1").arg(code, 8, 16, QLatin1Char('0')));
            if (!choose<task::XInteractionAbort>(offered) && !choose<task::XInteractionApprove>(offered))
                decline(offered);
        }
    } else if (ucb::InteractiveIOException io; question >>= io) {
        refuse(Refusal::Other, toQString(io.Message).trimmed());
        if (!choose<task::XInteractionAbort>(offered) && !choose<task::XInteractionApprove>(offered))
            decline(offered);
    } else {
        // Anything else (macros, links to update, a dialog of an import filter): no.
        decline(offered);
    }
}

void SilentInteractionHandler::refuse(Refusal why, const QString& detail)
{
    std::lock_guard lock(m_mutex);
    // A named reason (a password, a format) tells more than a general error that follows it or
    // came before it.
    if (m_refusal == Refusal::None || (m_refusal == Refusal::Other && why != Refusal::Other)) {
        m_refusal = why;
        m_detail = detail;
    }
}

SilentInteractionHandler::Refusal SilentInteractionHandler::refusal() const
{
    std::lock_guard lock(m_mutex);
    return m_refusal;
}

QString SilentInteractionHandler::detail() const
{
    std::lock_guard lock(m_mutex);
    return m_detail;
}

int SilentInteractionHandler::questions() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}

} // namespace slabwright
