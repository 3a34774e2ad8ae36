#pragma once

#include "splitting/SplitObserver.h"

#include <QString>

#include <functional>
#include <optional>

namespace slabwright {

// Where a file's pieces may go and what the disk answers when they do not: a piece never replaces
// a file being split, nor takes a name another file's piece took in the run; and a store that
// fails is told apart by its folder: one that cannot be written to, a full disk, or a piece that
// failed for no reason seen yet.
class PieceStore
{
public:
    // How a problem of the file is reported, at a statement number.
    using Report = std::function<void(int line, const QString& description)>;

    PieceStore(const SplitEnvironment& environment, const QString& source, Report report);

    // Whether a piece may be stored at path; reports why not at saveLine.
    bool mayStore(const QString& path, int saveLine);
    // Takes the office's answer for piece number, stored at path in folder (saved) or not, and
    // returns whether it is stored.
    bool answer(bool saved, const QString& folder, const QString& path, qint64 number, int saveLine);
    // A piece that could not be stored for no reason seen yet is said at the next store or the
    // end of the file: a folder being removed fails a store before it is gone, and the piece is
    // then one of those the folder cost, said once with them.
    void sayUnstored();

    // The output folder takes no more pieces: every further piece would fail alike.
    bool unusable() const { return m_unusable; }
    // The first piece the unusable folder cost.
    qint64 firstUnstored() const { return m_first; }
    // Why the folder is unusable, where the run says it once for every share of the file;
    // empty where the file's own report said it.
    const QString& unusableReason() const { return m_unusableReason; }

private:
    void outputUnusable(int saveLine, qint64 number, const QString& reason);

    const SplitEnvironment& m_env;
    QString m_path;
    Report m_report;
    qint64 m_largestPiece = 0;
    bool m_unusable = false;
    qint64 m_first = 0;
    QString m_unusableReason;
    struct Unstored
    {
        int line = 0;
        qint64 number = 0;
        QString path;
    };
    std::optional<Unstored> m_unstored;
};

} // namespace slabwright
