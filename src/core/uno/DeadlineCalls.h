#pragma once

#include "office/Office.h"
#include "uno/OfficeInstance.h"

#include <chrono>
#include <type_traits>

#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/uno/Exception.hpp>

namespace slabwright {

// The calls of one connection, each under a deadline: a call the office does not answer in time
// ends the office (see OfficeInstance::CallDeadline). Every call is traced and told to whoever
// watches the office's activity.
class DeadlineCalls
{
public:
    // pieceFloor: the least time a call that makes a piece is given.
    DeadlineCalls(OfficeInstance& instance, OfficeActivity* activity, std::chrono::milliseconds pieceFloor)
        : m_instance(instance), m_activity(activity), m_pieceFloor(pieceFloor)
    {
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
        const OfficeInstance::CallDeadline deadline(m_instance, limit);
        const auto started = std::chrono::steady_clock::now();
        m_instance.trace("call", step);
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
        } announced(m_activity, step);
        const auto timedOut = [&] {
            m_instance.trace("timed-out", step);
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
            m_slowestCall = std::max(m_slowestCall, std::chrono::steady_clock::now() - started);
            m_instance.trace("returned", step);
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
                m_instance.trace("failed", step);
                throw;
            }
            throw timedOut();
        } catch (const css::lang::DisposedException&) {
            if (deadline.passed())
                throw timedOut();
            m_instance.trace("failed", step);
            throw OfficeError(QStringLiteral("%1: the connection to the office was lost.").arg(what), true);
        } catch (const css::uno::Exception& e) {
            if (deadline.passed())
                throw timedOut();
            m_instance.trace("failed", step);
            const QString detail = toQString(e.Message).trimmed();
            throw OfficeError(detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail));
        }
    }

    // A call that makes a piece, under the piece deadline.
    template <class F> auto call(const QString& step, F&& work) -> decltype(work())
    {
        return call(step, std::forward<F>(work), pieceDeadline());
    }
    // A piece's calls take milliseconds, so one that has not returned within the floor is stuck,
    // not busy. Large sources make large pieces, but a piece never holds more than its source,
    // and storing one that holds a whole 500,000-cell source took 0.6 of that source's load
    // (2.0 s against 3.2 s on a busy machine); so the limit also stays a wide multiple of the
    // slowest call seen, the load included.
    std::chrono::milliseconds pieceDeadline() const;

private:
    OfficeInstance& m_instance;
    OfficeActivity* m_activity;
    std::chrono::milliseconds m_pieceFloor;
    // The slowest call of this connection so far, the source's load included.
    std::chrono::steady_clock::duration m_slowestCall{};
};

} // namespace slabwright
