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

// Bands of rows spanning all used columns.
int splitFileByRow(const SplitEnvironment& environment, const QString& path, qint64 rowsPerPiece);
// Bands of columns spanning all used rows.
int splitFileByColumn(const SplitEnvironment& environment, const QString& path, qint64 columnsPerPiece);
// Blocks of rows × columns, walked column band by column band, top to bottom in each band.
int splitFileByEveryXRowYCol(const SplitEnvironment& environment, const QString& path, qint64 rows,
                             qint64 columns);
// One document per non-empty cell, holding the cell's text in A1.
int splitFileByEachCell(const SplitEnvironment& environment, const QString& path);

// The location text of the procedure that splits in kind, as its error reports name it.
QString splitterLocation(SplitKind kind);

} // namespace slabwright
