/*
 * Forwards a run's observer calls to the hooks on the receiver's thread. Problem reports make the
 * caller wait until their hook returns, while other calls are posted and return at once. A hook
 * that is not set is skipped.
 */
#include "gui/QueuedObserver.h"

#include <QThread>

namespace slabwright {

QueuedObserver::QueuedObserver(QObject& receiver, QString outputFolder, Hooks hooks)
    : m_receiver(receiver), m_folder(std::move(outputFolder)), m_hooks(std::move(hooks))
{
}

void QueuedObserver::problem(const QString&, const ErrorReport& report)
{
    if (!m_hooks.problem)
        return;
    // On the receiver's own thread a blocking queued call would wait on itself, so the hook runs
    // directly. Elsewhere, capturing report by reference works because the worker waits until the
    // hook has returned.
    if (QThread::currentThread() == m_receiver.thread())
        m_hooks.problem(report);
    else
        QMetaObject::invokeMethod(
            &m_receiver, [&] { m_hooks.problem(report); }, Qt::BlockingQueuedConnection);
}

void QueuedObserver::pieceStored(const PieceInfo& piece)
{
    // Only the input path is copied into the posted call, because the piece is held here only by
    // reference.
    if (m_hooks.pieceStored)
        post([this, input = piece.input] { m_hooks.pieceStored(input); });
}

void QueuedObserver::fileStarted(const QString& input)
{
    if (m_hooks.fileStarted)
        post([this, input] { m_hooks.fileStarted(input); });
}

void QueuedObserver::piecesExpected(qint64 count)
{
    if (m_hooks.piecesExpected)
        post([this, count] { m_hooks.piecesExpected(count); });
}

void QueuedObserver::post(std::function<void()> call)
{
    // The call is queued even on the receiver's own thread, so posted hooks run after the caller
    // returns, in the order they were posted.
    QMetaObject::invokeMethod(&m_receiver, std::move(call), Qt::QueuedConnection);
}

} // namespace slabwright
