/*
 * Holds the one table of command-line options, each with its short and long name, value name,
 * one-line help, manual page text and kind of shell completion. The functions below look entries
 * up by OptionId, name them, and build the --help text from the table in its listed order,
 * followed by the modes from splitModes() and the exit statuses.
 */
#include "cli/CommandLineOptions.h"

#include "splitting/SplitModes.h"

#include <algorithm>
#include <array>

namespace slabwright {

namespace {

// In the order --help and the manual page list them.
const std::array kOptions{
    CommandLineOption{OptionId::Mode, 'm', "mode", "MODE", "split mode, by number or name (see Modes)",
                      "How each sheet is cut, by number or by name (see L</MODES>).", Completion::Modes},
    CommandLineOption{
        OptionId::X, 'x', nullptr, "COUNT", "rows or columns per piece for rows-x and columns-x",
        "Rows per piece for B<rows-x>, columns per piece for B<columns-x>; a whole number of at "
        "least 1, in digits only."},
    CommandLineOption{OptionId::Rows, 0, "rows", "COUNT", "rows per block for blocks-xy",
                      "Rows per block for B<blocks-xy>; a whole number of at least 1, in digits only."},
    CommandLineOption{OptionId::Columns, 0, "columns", "COUNT", "columns per block for blocks-xy",
                      "Columns per block for B<blocks-xy>; a whole number of at least 1, in digits only."},
    CommandLineOption{OptionId::Key, 0, "key", "COLUMN",
                      "the column, a letter or a number, whose values by-value splits by",
                      "The column whose values B<by-value> splits by: letters such as B<C>, or a number from "
                      "1. Only with B<by-value>."},
    CommandLineOption{
        OptionId::HeaderRows, 0, "header-rows", "N",
        "repeat the first N rows of each sheet on top of every piece (rows and block modes, and "
        "by-value, where the default is 1)",
        "Copy the first I<N> rows of each sheet to the top of every piece of the row and block "
        "modes (and of B<by-value>, where the default is 1). The bands start after them and are "
        "numbered as before. Only with those modes."},
    CommandLineOption{
        OptionId::HeaderColumns, 0, "header-columns", "N",
        "repeat the first N columns of each sheet left of every piece (column and block modes)",
        "Copy the first I<N> columns of each sheet to the left of every piece of the column and "
        "block modes. The bands start after them and are numbered as before. Only with those "
        "modes."},
    CommandLineOption{
        OptionId::Format, 0, "format", "FORMAT", "store pieces as ods (the default), xlsx or csv",
        "Store the pieces as B<ods> (the default), B<xlsx> or B<csv>, named with that extension. "
        "CSV pieces are UTF-8, comma-separated, with text quoted where needed.",
        Completion::Words, "ods xlsx csv"},
    CommandLineOption{OptionId::Values, 0, "values", nullptr, "store every formula of a piece as its value",
                      "Store every formula of a piece as its value, keeping its formats."},
    CommandLineOption{OptionId::Output, 'o', "output", "FOLDER", "store the pieces in FOLDER (it must exist)",
                      "Store the pieces in I<FOLDER>, which must exist. A file already standing at a piece's "
                      "name is replaced, but never a file that is an input of the same run.",
                      Completion::Folders},
    CommandLineOption{
        OptionId::Jobs, 'j', "jobs", "COUNT",
        "run COUNT offices side by side, several on one file when files are fewer (default: one "
        "per core, at most one per 512 MiB of available memory, at most 8)",
        "Run I<COUNT> offices side by side (1 to 64). Each splits whole files; when there are "
        "fewer files than offices, the spare offices share files, each making every I<N>th "
        "piece of a file. Files with the same name are split one after the other in list "
        "order, so the pieces and their names are exactly those of a run with one office. When "
        "an office sharing a file is lost, the pieces of that file it did not make are reported "
        "by number.\n\n"
        "The default is the number of processors, but at most one office per 512 MiB of "
        "available memory (B<MemAvailable> in F</proc/meminfo>) and at most 8; at least 1."},
    CommandLineOption{OptionId::VisibleLike, 0, "visible-like", nullptr,
                      "make every piece exactly as the window does; slower",
                      "Make every piece exactly as the window does (visible documents, the clipboard and the "
                      "save dispatch). Slower; the pieces hold the same contents."},
    CommandLineOption{OptionId::Plan, 0, "plan", nullptr,
                      "print the sheet, range and file of every piece; copy nothing",
                      "Print the sheet, range and file of every piece, tab-separated; copy nothing."},
    CommandLineOption{
        OptionId::Json, 0, "json", nullptr, "report as JSON Lines on standard output, for scripts",
        "Report on standard output as JSON Lines: one object per stored piece (fields B<input>, "
        "B<sheet>, B<range>, B<piece>, B<path>, B<status>), one per problem (B<input>, "
        "B<message>), then one summary object (B<files>, B<pieces>, B<failures>, B<replaced>). "
        "Names are JSON-escaped, so any file name is safe; a byte of a name that is not UTF-8 is "
        "written as B<\\xe9>."},
    CommandLineOption{
        OptionId::FilesFrom, 0, "files-from", "FILE",
        "also split the files named in FILE, one per line (- for standard input)",
        "Also split the files named in I<FILE>, one per line; B<-> reads the names from standard "
        "input.",
        Completion::Files},
    CommandLineOption{OptionId::Null, 0, "null", nullptr,
                      "with --files-from, names are separated by NUL characters",
                      "With B<--files-from>, names are separated by NUL characters instead of newlines (as "
                      "B<find -print0> writes them)."},
    CommandLineOption{
        OptionId::Shard, 0, "shard", "K/N",
        "split only shard K of N of the files (files of one name stay together)",
        "Split only shard I<K> of I<N>. Files that share a file name form one group; groups are "
        "numbered in order of first appearance in the list, and group I<i> goes to shard "
        "((I<i> - 1) mod I<N>) + 1. I<N> runs with the same list, one per shard, together store "
        "exactly the pieces of one run."},
    CommandLineOption{OptionId::Help, 'h', "help", nullptr, "display this help and exit",
                      "Display the help and exit."},
    CommandLineOption{OptionId::Version, 0, "version", nullptr, "output version information and exit",
                      "Output version information and exit."},
};

// One line per mode: its index right-aligned in two columns, the name padded on the right to 11
// characters, then the trimmed caption.
QString modeList()
{
    QString text;
    const auto modes = splitModes();
    for (int i = 0; i < int(modes.size()); ++i)
        text += QStringLiteral("  %1  %2 %3\n")
                    .arg(i, 2)
                    .arg(QLatin1String(modes[i].name), -11)
                    .arg(QString::fromLatin1(modes[i].caption).trimmed());
    return text;
}

} // namespace

// A view of the static table, valid for the whole program and in the table's order.
std::span<const CommandLineOption> commandLineOptions()
{
    return kOptions;
}

// A linear search by id; the found entry is dereferenced directly, so id must be one of the
// table's ids.
const CommandLineOption& commandLineOption(OptionId id)
{
    return *std::find_if(kOptions.begin(), kOptions.end(),
                         [id](const CommandLineOption& option) { return option.id == id; });
}

// Prefers the long name: Mode gives "--mode", and X, which has no long name, gives "-x".
QString optionName(const CommandLineOption& option)
{
    return option.longName ? QStringLiteral("--") + QLatin1String(option.longName)
                           : QStringLiteral("-") + QLatin1Char(option.shortName);
}

// Builds the help: the usage lines, one line per option in table order, the mode list, then the
// exit statuses.
QString helpText()
{
    QString text =
        QStringLiteral("Usage: slabwright-split [OPTION]... --mode MODE --output FOLDER FILE...\n"
                       "Split spreadsheet documents into many smaller documents, one per piece.\n\n"
                       "Options:\n");
    for (const CommandLineOption& option : kOptions) {
        // "-m, --mode=MODE", "    --rows=COUNT", "-x COUNT"
        QString names =
            option.shortName ? QStringLiteral("-") + QLatin1Char(option.shortName) : QStringLiteral("  ");
        // "-m" becomes "-m, --mode", and Rows, which has no short name, becomes "    --rows".
        if (option.longName)
            names += (option.shortName ? QStringLiteral(", --") : QStringLiteral("  --")) +
                     QLatin1String(option.longName);
        // The value name follows "=" after a long name and a space after a short one, as in "-x
        // COUNT"; options without a value, such as --values, get none.
        if (option.valueName)
            names +=
                (option.longName ? QLatin1Char('=') : QLatin1Char(' ')) + QLatin1String(option.valueName);
        // Names are left-aligned and padded to 24 characters; longer ones are not cut, so their
        // help starts further right.
        text += QStringLiteral("  %1  %2\n").arg(names, -24).arg(QLatin1String(option.help));
    }
    // The exit statuses are fixed text written after the modes.
    return text + QStringLiteral("\nModes:\n") + modeList() +
           QStringLiteral("\nExit status:\n"
                          "  0    every piece was stored\n"
                          "  1    something was reported; the pieces that could be made were stored\n"
                          "  2    the command line was not usable\n"
                          "  129, 130, 143  the run was interrupted by SIGHUP, SIGINT or SIGTERM\n");
}

} // namespace slabwright
