/*
 * Lists the thirteen split modes as captions and as short names in the same order. It resolves a
 * name or number to a mode index and runs one file through the splitter that index stands for. The
 * index is the only link between the two lists and splitFileInMode, so adding or moving a mode
 * means changing all three together.
 */
#include "job/SplitModes.h"

#include "app/ErrorTrap.h"
#include "splitters/SplitContext.h"
#include "splitters/Splitters.h"
#include "splitters/TypedNumber.h"

namespace slabwright {

QStringList splitModeCaptions()
{
    return {
        QStringLiteral(" Split file by every 1 column"),
        QStringLiteral(" Split file by every 2 columns"),
        QStringLiteral(" Split file by every 3 columns"),
        QStringLiteral(" Split file by every x columns"),
        QStringLiteral(" Split file by every 1 row"),
        QStringLiteral(" Split file by every 2 rows"),
        QStringLiteral(" Split file by every 3 rows"),
        QStringLiteral(" Split file by every x rows"),
        QStringLiteral(" Split file by each cell"),
        QStringLiteral(" Split file by every 1 row, 2 columns block"),
        QStringLiteral(" Split file by every 2 rows, 1 column block"),
        QStringLiteral(" Split file by every 2 rows, 2 columns block"),
        QStringLiteral(" Split file by every x rows, y columns block"),
    };
}

QStringList splitModeNames()
{
    return {"columns-1", "columns-2", "columns-3",  "columns-x",  "rows-1",     "rows-2",   "rows-3",
            "rows-x",    "cells",     "blocks-1x2", "blocks-2x1", "blocks-2x2", "blocks-xy"};
}

int splitModeFromName(const QString& name)
{
    bool isNumber = false;
    // Any text that parses as an integer is taken as an index, and one out of range gives -1
    // rather than falling back to a name. Other text is trimmed and lowercased, so " Rows-2 "
    // gives 5, and an unknown name gives -1 from indexOf.
    const int number = name.toInt(&isNumber);
    if (isNumber)
        return number >= 0 && number < kSplitModeCount ? number : -1;
    return splitModeNames().indexOf(name.trimmed().toLower());
}

int splitFileInMode(int mode, SplitContext& context, const OfficeFactory& office, const QString& path)
{
    // Modes 0 to 3 pass 1 to 4 as the column step. Mode 2 passes 3, and mode 3 passes 4, the one
    // whose caption reads every x columns.
    if (mode >= 0 && mode <= 3)
        return splitFileByColumn(context, office, path, mode + 1);
    // Likewise, modes 4 to 7 pass 1 to 4 as the row step, so mode 5 gives 2.
    if (mode >= 4 && mode <= 7)
        return splitFileByRow(context, office, path, mode - 3);
    switch (mode) {
    case 8:
        return splitFileByEachCell(context, office, path);
    case 9:
        return splitFileByEveryXRowYCol(context, office, path, 1, 2);
    case 10:
        return splitFileByEveryXRowYCol(context, office, path, 2, 1);
    case 11:
        return splitFileByEveryXRowYCol(context, office, path, 2, 2);
    case 12: {
        // Rows are asked before columns, each until wholeCount accepts the entry, since these
        // prompts have no Cancel. The two counts then go to the same block splitter as modes 9 to
        // 11.
        const int rows = askWholeCount(context.dialogs(), path + QStringLiteral("\r\nEnter no of rows:"),
                                       QStringLiteral("Input No Of Rows"), QStringLiteral("1"));
        const int columns =
            askWholeCount(context.dialogs(), path + QStringLiteral("\r\nEnter no of columns:"),
                          QStringLiteral("Input No Of Columns"), QStringLiteral("1"));
        return splitFileByEveryXRowYCol(context, office, path, rows, columns);
    }
    // Any other index, including -1 for no selection, splits nothing and gives 0.
    default:
        return 0;
    }
}

} // namespace slabwright
