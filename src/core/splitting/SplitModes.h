#pragma once

#include <QString>

#include <optional>
#include <span>

namespace slabwright {

// How a sheet is cut.
enum class SplitKind
{
    Columns,  // bands of columns spanning every used row
    Rows,     // bands of rows spanning every used column
    EachCell, // one piece per cell that shows something
    Blocks,   // blocks of rows × columns
    Sheets,   // one piece per sheet, the whole sheet
    ByValue,  // one piece per value shown in a key column, with the rows that show it
};

// What the window asks for, file by file, before a file is split in a mode.
enum class SizePrompt
{
    None,
    ColumnsPerPiece, // "Split at every x number of columns:"
    RowsPerPiece,    // "Split at every x number of rows:"
    RowsAndColumns,  // "Enter no of rows:" and then "Enter no of columns:"
    KeyColumn,       // "Enter the column (letter or number):"
};

// One entry of the window's mode list. Its position in the table is the mode index that the
// window shows and stores ("Combo1"); new modes are appended so that stored indexes keep their
// meaning.
struct SplitMode
{
    SplitKind kind;
    int rows;    // rows per piece when fixed; 0 when every used row, or asked
    int columns; // columns per piece when fixed; 0 when every used column, or asked
    SizePrompt prompt;
    const char* caption; // as the window lists it, with its leading blank
    const char* name;    // as the command line takes it
    int headerRows = 0;  // rows repeated at the top of every piece, in the window
};

std::span<const SplitMode> splitModes();
inline constexpr int kDefaultSplitMode = 2; // every 3 columns
int splitModeCount();

// The mode index for a command-line name or a number; nothing when it names no mode.
std::optional<int> splitModeFromName(const QString& nameOrNumber);

// How one file is cut: the kind, and the rows and columns per piece where the kind has them
// (0 for "every used row or column").
struct SplitSettings
{
    SplitKind kind = SplitKind::Rows;
    qint64 rows = 0;
    qint64 columns = 0;
    // The first rows and columns of each sheet, copied to the top and to the left of every piece
    // of the modes that cut across them; the bands start after them.
    int headerRows = 0;
    int headerColumns = 0;
    // The zero-based column whose shown values group the rows of the by-value mode.
    int keyColumn = 0;

    // Equal settings give a file the same pieces.
    bool operator==(const SplitSettings&) const = default;
};

// The settings of a mode, with the sizes the user gave where the mode asks for them.
SplitSettings settingsFor(const SplitMode& mode, qint64 rows = 0, qint64 columns = 0, int keyColumn = 0);

} // namespace slabwright
