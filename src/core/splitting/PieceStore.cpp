#include "splitting/PieceStore.h"

#include "base/NativePath.h"
#include "office/OutputNames.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/statvfs.h>
#include <utility>

namespace slabwright {

namespace {

bool folderWritable(const QString& folder)
{
    // The office takes a file URL only as Unicode: it cannot store into a folder whose path is
    // not UTF-8.
    return folderExists(folder) && !hasEscapedBytes(folder) && FileStatus(folder).isWritable();
}

// Whether the disk of folder lacks the room for a piece of about pieceSize bytes. A failed store
// leaves the disk with less than the piece it was writing, and pieces of one file are alike.
bool diskFull(const QString& folder, qint64 pieceSize)
{
    struct statvfs disk;
    if (::statvfs(toNativeBytes(folder).constData(), &disk) != 0)
        return false;
    const qint64 room = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    return room < std::max<qint64>(pieceSize, 1024 * 1024);
}

} // namespace

PieceStore::PieceStore(const SplitEnvironment& environment, const QString& source, Report report)
    : m_env(environment), m_path(source), m_report(std::move(report))
{
}

bool PieceStore::mayStore(const QString& path, int saveLine)
{
    if (const auto input = m_env.inputs ? m_env.inputs->inputAt(path) : std::nullopt) {
        m_report(saveLine, QStringLiteral("The piece \"%1\" was not stored: it would replace \"%2\", "
                                          "which is being split in this run.")
                               .arg(path, *input));
        return false;
    }
    if (const auto other = m_env.claims ? m_env.claims->claim(m_path, path, m_env.stop) : std::nullopt) {
        m_report(saveLine, QStringLiteral("The piece \"%1\" of \"%2\" was not stored: \"%3\" gave a piece of "
                                          "that name in this run.")
                               .arg(path, m_path, *other));
        return false;
    }
    return true;
}

bool PieceStore::answer(bool saved, const QString& folder, const QString& path, qint64 number, int saveLine)
{
    if (saved) {
        sayUnstored();
        m_largestPiece = std::max(m_largestPiece, FileStatus(path).size());
        return true;
    }
    if (!folderWritable(folder)) {
        // Every further piece would fail alike: say so once and leave this file.
        outputUnusable(saveLine, number,
                       QStringLiteral("The output folder \"%1\" cannot be written to.").arg(folder));
    } else if (diskFull(folder, m_largestPiece)) {
        outputUnusable(saveLine, number,
                       QStringLiteral("The disk of the output folder \"%1\" is full.").arg(folder));
    } else {
        sayUnstored();
        m_unstored = Unstored{saveLine, number, path};
    }
    return false;
}

void PieceStore::sayUnstored()
{
    if (const auto unstored = std::exchange(m_unstored, std::nullopt))
        m_report(unstored->line, QStringLiteral("The piece \"%1\" could not be stored.").arg(unstored->path));
}

// Every further piece would fail alike: the file is left here. A share's own pieces are not
// the ones from here on, and every share of the file runs into the same folder: the run says
// why once, with the pieces by number, when every share of the file is done.
void PieceStore::outputUnusable(int saveLine, qint64 number, const QString& reason)
{
    // A piece that failed just before was the first the folder cost.
    const qint64 first = m_unstored ? std::exchange(m_unstored, std::nullopt)->number : number;
    m_unusable = true;
    m_first = first;
    if (m_env.share.count > 1 && m_env.outcome) {
        m_unusableReason = reason;
        return;
    }
    m_report(saveLine, QStringLiteral("%1 Pieces of \"%2\" from number %3 on were not stored.")
                           .arg(reason, m_path, QString::number(first)));
}

} // namespace slabwright
