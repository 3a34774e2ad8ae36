#pragma once

#include "splitting/SplitModes.h"
#include "splitting/SplitObserver.h"

#include <QString>

namespace slabwright {

// Each splitter cuts every sheet of one input document into pieces and stores each piece as a
// document of its own in the output folder, numbered from 1 across the document's sheets. A
// failure is reported and the splitter goes on where that still makes sense; it always returns.
// They return the number of failures reported.

// Splits one file as settled.
int splitFile(const SplitEnvironment& environment, const QString& path, const SplitSettings& settings);

// Rows and columns at the top and left of each sheet repeated in every piece that cuts across them.
struct Headers
{
    int rows = 0;
    int columns = 0;
};

// Bands of rows spanning all used columns; header rows go on top of every band.
int splitFileByRow(const SplitEnvironment& environment, const QString& path, qint64 rowsPerPiece,
                   const Headers& headers = {});
// Bands of columns spanning all used rows; header columns go to the left of every band.
int splitFileByColumn(const SplitEnvironment& environment, const QString& path, qint64 columnsPerPiece,
                      const Headers& headers = {});
// Blocks of rows × columns, walked column band by column band, top to bottom in each band.
int splitFileByEveryXRowYCol(const SplitEnvironment& environment, const QString& path, qint64 rows,
                             qint64 columns, const Headers& headers = {});
// One piece per sheet that holds something, the whole sheet, named NAME-SHEET.
int splitFileBySheet(const SplitEnvironment& environment, const QString& path);
// One piece per value a key column shows, with the header rows and every row showing that value,
// named NAME-VALUE (NAME-SHEET-VALUE when more than one sheet holds something).
int splitFileByValue(const SplitEnvironment& environment, const QString& path, int keyColumn, int headerRows);
// One document per non-empty cell, holding the cell's text in A1.
int splitFileByEachCell(const SplitEnvironment& environment, const QString& path);

// The location text of the procedure that splits in kind, as its error reports name it.
QString splitterLocation(SplitKind kind);

} // namespace slabwright
