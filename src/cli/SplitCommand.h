#pragma once

#include <QStringList>

#include <cstdio>

namespace slabwright {

// The command-line front end: splits the files it is given in one mode into an output folder,
// with as many office instances as it is told to run, printing each stored piece on standard
// output and each report on standard error. Returns the exit status: 0 when nothing was reported,
// 1 when something was, 2 for a usage error, and 128 plus the signal's number when SIGINT, SIGTERM
// or SIGHUP stopped the run. Standard output that takes no more stops the run as a signal does:
// 141 for a closed pipe, as SIGPIPE would end a program, 74 for any other failure.
int runSplitCommand(const QStringList& arguments, FILE* out = stdout, FILE* err = stderr);

// The files of a list without those listed before through another path (the same device and
// inode), each of which is noted on err.
QStringList filesListedOnce(const QStringList& files, FILE* err);

// The files of a list that shard K of N splits: files that share a file name form one group,
// and group i (in order of first appearance) goes to shard ((i - 1) mod N) + 1.
QStringList filesOfShard(const QStringList& files, int shard, int shards);

} // namespace slabwright
