#include "base/PieceNameClaims.h"

#include <QFileInfo>

namespace slabwright {

namespace {

// The part of a file's name every piece name starts with.
QString stemOf(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

PieceNameClaims::PieceNameClaims(const QStringList& inputs) : m_inputs(inputs) {}

bool PieceNameClaims::namesCanMeet(const QString& first, const QString& second)
{
    const QString a = stemOf(first) + QLatin1Char('-');
    const QString b = stemOf(second) + QLatin1Char('-');
    return a != b && (a.startsWith(b) || b.startsWith(a));
}

std::optional<QString> PieceNameClaims::claim(const QString& input, const QString& path,
                                              const std::stop_token& stop)
{
    std::unique_lock lock(m_mutex);
    const qsizetype place = m_inputs.indexOf(input);
    const auto waiting = [&] {
        for (qsizetype i = 0; i < place; ++i)
            if (!m_done.value(m_inputs[i]) && namesCanMeet(m_inputs[i], input))
                return true;
        return false;
    };
    // A run that stops finishes the piece it is making: the names stored so far decide.
    m_changed.wait(lock, stop, [&] { return !waiting(); });
    const auto owner = m_owner.constFind(path);
    if (owner != m_owner.cend() && namesCanMeet(*owner, input))
        return *owner;
    m_owner.insert(path, input);
    return std::nullopt;
}

void PieceNameClaims::finished(const QString& input)
{
    {
        const std::lock_guard lock(m_mutex);
        m_done.insert(input, true);
    }
    m_changed.notify_all();
}

} // namespace slabwright
