#pragma once

#include <QString>

#include <span>

namespace slabwright {

// Every option of slabwright-split. The one table below is the source of the --help text, the
// manual page's OPTIONS section and the bash completion, so none of them can fall behind.
enum class OptionId
{
    Mode,
    X,
    Rows,
    Columns,
    Key,
    HeaderRows,
    HeaderColumns,
    Format,
    Values,
    Output,
    Jobs,
    VisibleLike,
    Plan,
    Json,
    FilesFrom,
    Null,
    Shard,
    Help,
    Version,
};

// What the shell offers after an option that takes a value.
enum class Completion
{
    Nothing, // a value only the user knows (a count, a column)
    Modes,   // the names of the split modes
    Words,   // the option's fixed words
    Folders,
    Files,
};

struct CommandLineOption
{
    OptionId id;
    char shortName;        // 0 when the option has none
    const char* longName;  // null when the option has none
    const char* valueName; // null for an option that takes no value
    const char* help;      // its line in --help
    const char* manual;    // its paragraphs in the manual page (POD)
    Completion completion = Completion::Nothing;
    const char* words = nullptr; // the words offered, for Completion::Words
};

std::span<const CommandLineOption> commandLineOptions();
const CommandLineOption& commandLineOption(OptionId id);

// "--mode" or "-x": how messages name an option.
QString optionName(const CommandLineOption& option);

// The text --help prints.
QString helpText();

} // namespace slabwright
