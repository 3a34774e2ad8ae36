#pragma once

#include <QByteArray>

namespace slabwright {

// Offices side by side when the user names no number: one per core, as far as memory allows
// each office about kMemoryPerOffice (an office cutting pieces stays near 150–250 MiB resident;
// the rest is room for the source document and the system), and never more than kMostOffices,
// past which two cores' worth of offices only wait on each other. At least one.
inline constexpr qint64 kMemoryPerOffice = 512LL * 1024 * 1024;
inline constexpr int kMostOffices = 8;

// availableBytes below 0 means the memory could not be read: then the cores alone decide.
int defaultWorkerCount(int cores, qint64 availableBytes);

// The rule for this machine: its cores, and MemAvailable from /proc/meminfo.
int defaultWorkerCount();

// MemAvailable from /proc/meminfo-style text in bytes; -1 when the text has none.
qint64 availableMemoryFrom(const QByteArray& meminfo);

} // namespace slabwright
