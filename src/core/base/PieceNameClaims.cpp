#include "base/PieceNameClaims.h"

#include "base/PathRules.h"

namespace slabwright {

namespace {

// The part of a file's name every piece name starts with, as the output names take it.
QString stemOf(const QString& path)
{
    return baseNameOf(fileNameOf(path));
}

} // namespace

PieceNameClaims::PieceNameClaims(const QStringList& inputs) : m_inputs(inputs), m_waitsFor(inputs.size())
{
    // Names can meet only where one stem, with its "-", starts the other: each input looks up the
    // inputs whose stem is such a start of its own, rather than comparing every pair, so that long
    // lists cost little.
    QHash<QString, QList<qsizetype>> byStem;
    QList<QString> stems;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        m_place.insert(inputs[i], m_place.value(inputs[i], i));
        ++m_left[inputs[i]];
        stems << stemOf(inputs[i]) + QLatin1Char('-');
        byStem[stems.last()] << i;
    }
    for (qsizetype j = 0; j < inputs.size(); ++j) {
        const QString& stem = stems[j];
        for (qsizetype dash = stem.indexOf(QLatin1Char('-')); dash >= 0 && dash < stem.size() - 1;
             dash = stem.indexOf(QLatin1Char('-'), dash + 1))
            for (const qsizetype i : byStem.value(stem.left(dash + 1))) {
                // i's stem starts j's: the earlier of the two waits for nothing, the later for it.
                if (i < j)
                    m_waitsFor[j] << i;
                else
                    m_waitsFor[i] << j;
            }
    }
}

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
    const qsizetype place = m_place.value(input, -1);
    const auto waiting = [&] {
        if (place < 0)
            return false;
        for (const qsizetype i : m_waitsFor[place])
            if (m_left.value(m_inputs[i]) > 0)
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
        if (auto left = m_left.find(input); left != m_left.end() && *left > 0)
            --*left;
    }
    m_changed.notify_all();
}

} // namespace slabwright
