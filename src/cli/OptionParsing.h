#pragma once

#include "job/SplitJob.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace slabwright {

// What a command line asks for, read from its words alone: nothing is read from disk and no
// office is started. The names of files stay as given; the list from --files-from is read, the
// names made absolute and the output folder checked when the run is settled.
struct CommandLineRequest
{
    enum class Action
    {
        Split,
        Help,
        Version,
    };
    Action action = Action::Split;
    // The files named on the command line, the output folder as given, and the mode's settings.
    // workers stays 0 when --jobs is not given: the machine's default is taken then.
    SplitRequest split;
    std::optional<QString> filesFrom; // the list of --files-from ("-": standard input)
    bool nulSeparated = false;
    std::optional<std::pair<int, int>> shard; // K of N
    bool json = false;
};

// A settled request, or the usage error to print (the program then ends with status 2).
struct ParsedCommandLine
{
    std::optional<CommandLineRequest> request;
    QString usageError;
};

// arguments: the program's name first, then the words of the command line, read as fromNativeBytes
// reads file names.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

} // namespace slabwright
