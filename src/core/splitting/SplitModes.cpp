/*
 * Holds the fixed list of split modes that the window shows and the command line names, and turns
 * one entry into the settings a file is cut by. An entry's position in kModes is its mode index.
 * splitModeFromName takes either that index or a name from the list. settingsFor starts from the
 * entry's fixed rows, columns and header rows, and replaces only the sizes that the entry's prompt
 * asks the user for.
 */
#include "splitting/SplitModes.h"

#include <array>

namespace slabwright {

namespace {
// Only the by-value entry sets a header row, so each of its pieces repeats the first row above the
// rows of its value; the others leave headerRows at 0.
constexpr std::array kModes{
    SplitMode{SplitKind::Columns, 0, 1, SizePrompt::None, " Split file by every 1 column", "columns-1"},
    SplitMode{SplitKind::Columns, 0, 2, SizePrompt::None, " Split file by every 2 columns", "columns-2"},
    SplitMode{SplitKind::Columns, 0, 3, SizePrompt::None, " Split file by every 3 columns", "columns-3"},
    SplitMode{SplitKind::Columns, 0, 0, SizePrompt::ColumnsPerPiece, " Split file by every x columns",
              "columns-x"},
    SplitMode{SplitKind::Rows, 1, 0, SizePrompt::None, " Split file by every 1 row", "rows-1"},
    SplitMode{SplitKind::Rows, 2, 0, SizePrompt::None, " Split file by every 2 rows", "rows-2"},
    SplitMode{SplitKind::Rows, 3, 0, SizePrompt::None, " Split file by every 3 rows", "rows-3"},
    SplitMode{SplitKind::Rows, 0, 0, SizePrompt::RowsPerPiece, " Split file by every x rows", "rows-x"},
    SplitMode{SplitKind::EachCell, 1, 1, SizePrompt::None, " Split file by each cell", "cells"},
    SplitMode{SplitKind::Blocks, 1, 2, SizePrompt::None, " Split file by every 1 row, 2 columns block",
              "blocks-1x2"},
    SplitMode{SplitKind::Blocks, 2, 1, SizePrompt::None, " Split file by every 2 rows, 1 column block",
              "blocks-2x1"},
    SplitMode{SplitKind::Blocks, 2, 2, SizePrompt::None, " Split file by every 2 rows, 2 columns block",
              "blocks-2x2"},
    SplitMode{SplitKind::Blocks, 0, 0, SizePrompt::RowsAndColumns,
              " Split file by every x rows, y columns block", "blocks-xy"},
    SplitMode{SplitKind::Sheets, 0, 0, SizePrompt::None, " Split file by each sheet", "sheets"},
    SplitMode{SplitKind::ByValue, 0, 0, SizePrompt::KeyColumn, " Split file by values of column x",
              "by-value", 1},
};
} // namespace

std::span<const SplitMode> splitModes()
{
    return kModes;
}

int splitModeCount()
{
    return int(kModes.size());
}

std::optional<int> splitModeFromName(const QString& nameOrNumber)
{
    bool isNumber = false;
    const int number = nameOrNumber.toInt(&isNumber);
    // A string that reads as a number is never matched as a name: "14" gives the by-value mode,
    // and "15" gives nothing because the list has 15 entries.
    if (isNumber) {
        if (number >= 0 && number < splitModeCount())
            return number;
        return std::nullopt;
    }
    // Names are compared after trimming and lowercasing, so " Rows-2" finds index 5.
    const QString name = nameOrNumber.trimmed().toLower();
    for (int i = 0; i < splitModeCount(); ++i)
        if (name == QLatin1String(kModes[i].name))
            return i;
    return std::nullopt;
}

SplitSettings settingsFor(const SplitMode& mode, qint64 rows, qint64 columns, int keyColumn)
{
    // headerColumns always starts at 0, and keyColumn is passed through for every kind; for
    // example, rows-x with rows 50 gives rows 50 and keeps columns 0, which means every used
    // column.
    SplitSettings settings{mode.kind, mode.rows, mode.columns, mode.headerRows, 0, keyColumn};
    switch (mode.prompt) {
    case SizePrompt::None:
        break;
    case SizePrompt::ColumnsPerPiece:
        settings.columns = columns;
        break;
    case SizePrompt::RowsPerPiece:
        settings.rows = rows;
        break;
    case SizePrompt::RowsAndColumns:
        settings.rows = rows;
        settings.columns = columns;
        break;
    // keyColumn was already taken at construction, so nothing is replaced here, and any sizes
    // given are ignored.
    case SizePrompt::KeyColumn:
        break;
    }
    return settings;
}

} // namespace slabwright
