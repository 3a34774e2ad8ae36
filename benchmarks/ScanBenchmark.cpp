// Times the folder scan ("*") against `find DIR -type f` on a generated tree.
//   slabwright-scan-bench [folders] [files per folder]   (default 2,000 folders × 10 files)

#include "base/FolderScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace slabwright;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int folders = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int filesPerFolder = argc > 2 ? std::atoi(argv[2]) : 10;
    QTemporaryDir dir;
    const QString root = dir.path() + "/tree";
    // Three levels: 20 top folders, each with sub-folders, each with deeper ones.
    int made = 0;
    for (int top = 0; made < folders; ++top) {
        for (int mid = 0; mid < 10 && made < folders; ++mid) {
            for (int low = 0; low < 10 && made < folders; ++low, ++made) {
                const QString folder = QString("%1/t%2/m%3/l%4").arg(root).arg(top).arg(mid).arg(low);
                QDir().mkpath(folder);
                for (int f = 0; f < filesPerFolder; ++f) {
                    QFile file(QString("%1/file-%2.ods").arg(folder).arg(f));
                    file.open(QIODevice::WriteOnly);
                }
            }
        }
    }

    // Warm the cache for both alike.
    QProcess::execute("find", {root, "-type", "f", "-name", "nothing"});

    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start("find", {root, "-type", "f"});
    find.waitForFinished(-1);
    const qint64 findLines = find.readAllStandardOutput().count('\n');
    const double findMs = timer.nsecsElapsed() / 1e6;

    int yields = 0;
    // The window's own yield: the event loop runs at least every 15 ms.
    FolderScanHooks hooks{throttledYield([&] {
                              ++yields;
                              QCoreApplication::processEvents();
                          }),
                          nullptr};
    timer.restart();
    QStringList list{root + "/"};
    collectSubfolders(list, true, hooks);
    qint64 found = 0;
    addFilesInFolders(
        list, "*.*", [&](const QString&) { ++found; }, hooks);
    const double scanMs = timer.nsecsElapsed() / 1e6;

    std::printf("tree: %lld folders, %lld files\n", static_cast<long long>(list.size()), findLines);
    std::printf("find -type f: %.1f ms; scan (*): %.1f ms, %lld files, %d yields; ratio %.2f\n", findMs,
                scanMs, static_cast<long long>(found), yields, scanMs / findMs);
    return found == findLines ? 0 : 1;
}
