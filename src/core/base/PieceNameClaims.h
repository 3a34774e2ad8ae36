#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

namespace slabwright {

// Which input of a run stored a piece under each name. Two inputs of different names can give
// pieces of one name ("report.ods" sheet "2024-Jan" and "report-2024.ods" sheet "Jan"): the
// first to store keeps it. "First" is the order the run splits its files in, whatever the number
// of offices: an input waits to store until every input before it whose names could meet its own
// is split. Inputs whose pieces share their names' stem (files of the same name) replace each
// other's pieces as before.
class PieceNameClaims
{
public:
    PieceNameClaims() = default;
    // The run's files in the order it splits them.
    explicit PieceNameClaims(const QStringList& inputs);

    // Claims the piece path for input. Returns the other input that stored a piece under path in
    // this run, or nothing when input may store it. Once stop is requested it waits no longer.
    std::optional<QString> claim(const QString& input, const QString& path, const std::stop_token& stop);

    // Input is split: the inputs after it wait for it no longer.
    void finished(const QString& input);

    // Whether pieces of the two files could share a name without being files of the same name.
    static bool namesCanMeet(const QString& first, const QString& second);

private:
    QStringList m_inputs;
    QHash<QString, qsizetype> m_place; // input -> its first place in the order
    QList<QList<qsizetype>> m_waitsFor; // place -> earlier places whose names can meet its own
    QHash<QString, int> m_left;         // input -> its splits still to finish (listed twice: 2)
    QHash<QString, QString> m_owner;    // piece path -> input
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
};

} // namespace slabwright
