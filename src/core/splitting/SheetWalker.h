#pragma once

#include "office/OutputNames.h"
#include "splitting/SplitRun.h"

#include <QHash>
#include <QStringList>

namespace slabwright {

// Makes pieces that each hold a copy of a whole sheet: the sheet itself, or its header rows and
// the rows that show one value in a key column. Each piece is named after its sheet or value
// (see NamedPieces).
class SheetWalker
{
public:
    explicit SheetWalker(SplitRun& run);

    // One piece per sheet that holds something.
    void splitSheets();
    // One piece per value the key column shows below headerRows.
    void splitByValue(int keyColumn, int headerRows);

private:
    struct Measured
    {
        int index;
        Sheet sheet;
        Extent extent;
    };
    // The sheets that hold something, measured before any piece: names carry the sheet's name
    // only when more than one sheet holds something.
    QList<Measured> measureAll();
    // Cuts one sheet by value; returns false when its key column lies beyond its used columns.
    bool splitSheetByValue(const Measured& measured, int keyColumn, int headerRows, bool namedBySheet,
                           bool keyMissing);
    // A piece that holds a whole sheet, or the rows of it listed in keptRows (all when empty).
    void copySheetPiece(const QString& range, const QStringList& nameParts, const QList<int>& keptRows,
                        int lastRow);

    SplitRun& m_run;
    NamedPieces m_names;
};

} // namespace slabwright
