/*
 * Decides how many offices run side by side. The machine-reading overload takes Qt's ideal thread
 * count and MemAvailable from /proc/meminfo, and hands both to the pure overload, which caps the
 * cores first by kMostOffices and then by available memory divided by kMemoryPerOffice.
 */
#include "base/WorkerCount.h"

#include <QByteArray>
#include <QFile>
#include <QThread>

#include <algorithm>

namespace slabwright {

int defaultWorkerCount(int cores, qint64 availableBytes)
{
    // Example: 12 cores with 3 GiB available gives min(12, 8) = 8, then 3 GiB / 512 MiB = 6
    // workers.
    qint64 workers = std::min<qint64>(std::max(cores, 1), kMostOffices);
    if (availableBytes >= 0)
        workers = std::min(workers, availableBytes / kMemoryPerOffice);
    // Under 512 MiB the division gives 0, so the floor keeps one worker.
    return int(std::max<qint64>(workers, 1));
}

qint64 availableMemoryFrom(const QByteArray& meminfo)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        // "MemAvailable:   12345678 kB"
        const QList<QByteArray> fields = line.mid(13).simplified().split(' ');
        bool ok = false;
        const qint64 value = fields.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return -1;
        const QByteArray unit = fields.value(1).toLower();
        // Any unit other than kB is taken to be bytes already.
        return unit == "kb" ? value * 1024 : value;
    }
    return -1;
}

int defaultWorkerCount()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    // /proc files report no size: read until the end.
    const qint64 available = meminfo.open(QIODevice::ReadOnly) ? availableMemoryFrom(meminfo.readAll()) : -1;
    return defaultWorkerCount(QThread::idealThreadCount(), available);
}

} // namespace slabwright
