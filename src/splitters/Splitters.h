#pragma once

#include "office/Office.h"

#include <QString>

namespace slabwright {

class SplitContext;

// Each splitter cuts every sheet of one input document into pieces and stores each piece as a
// document of its own in the output folder, numbered from 1 across the document's sheets. A
// failure is reported to the user and the splitter goes on where that still makes sense; it
// always returns. They return the number of failures reported.

// Bands of rows spanning all used columns. count 1, 2 or 3 is the rows per piece; 4 asks the
// user for the number.
int splitFileByRow(SplitContext& context, const OfficeFactory& office, const QString& path, int count);
// Bands of columns spanning all used rows; count as for rows.
int splitFileByColumn(SplitContext& context, const OfficeFactory& office, const QString& path, int count);
// Blocks of rows × columns, walked column band by column band, top to bottom in each band.
int splitFileByEveryXRowYCol(SplitContext& context, const OfficeFactory& office, const QString& path,
                             int rows, int columns);
// One document per non-empty cell, holding the cell's text in A1.
int splitFileByEachCell(SplitContext& context, const OfficeFactory& office, const QString& path);

} // namespace slabwright
