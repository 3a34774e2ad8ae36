#pragma once

#include <QString>

#include <mutex>

#include <com/sun/star/task/XInteractionHandler.hpp>
#include <cppuhelper/implbase1.hxx>

namespace slabwright {

// Answers every question the office asks about a document it loads or stores, so that no office
// dialog ever appears: a visible office would otherwise block on it, out of the program's reach.
// A load refuses what it cannot open (a password, an unknown or damaged format), opens what another
// user holds without taking that user's lock and keeps every import option as it is; a store
// gives up. The handler remembers why, so that the program's own report can say so.
class SilentInteractionHandler : public cppu::WeakImplHelper1<css::task::XInteractionHandler>
{
public:
    enum class Purpose
    {
        Load,
        Store
    };
    // Why the office could not go on, as far as its questions tell.
    enum class Refusal
    {
        None,
        Password,
        Format,
        Damaged,
        Other
    };

    explicit SilentInteractionHandler(Purpose purpose) : m_purpose(purpose) {}

    void SAL_CALL handle(const css::uno::Reference<css::task::XInteractionRequest>& request) override;

    Refusal refusal() const;
    // What the office said about the refusal, when it said anything (an error code, a file name).
    QString detail() const;
    // How many questions were answered.
    int questions() const;

private:
    void refuse(Refusal why, const QString& detail);

    const Purpose m_purpose;
    mutable std::mutex m_mutex;
    Refusal m_refusal = Refusal::None;
    QString m_detail;
    int m_questions = 0;
};

} // namespace slabwright
