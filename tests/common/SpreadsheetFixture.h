#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace slabwright {
class OfficeInstance;
}

namespace slabwright::testing {

struct FixtureCell
{
    QString address; // "B3", or "K1:K3" for an array formula
    QString content; // as typed into the cell: text, a number, a formula starting with '=' or an
                     // array formula in braces, "{=A1:A3*2}"
    bool bold = false;
};

struct FixtureSheet
{
    QString name;
    QList<FixtureCell> cells;
};

// Writes an .ods document with the given sheets through the real office.
void writeSpreadsheet(OfficeInstance& office, const QString& path, const QList<FixtureSheet>& sheets);
// The same, encrypted with a password that opening it asks for.
void writeSpreadsheet(OfficeInstance& office, const QString& path, const QList<FixtureSheet>& sheets,
                      const QString& password);

// What a stored document holds, read back through the real office.
struct SheetContent
{
    QString name;
    int endRow = 0; // zero-based end of the used area
    int endColumn = 0;
    QList<QStringList> texts;    // cell texts of the used area, row by row
    QList<QStringList> formulas; // cell formulas (the number for a value) of the used area
    QStringList boldCells;       // addresses of cells with bold text, within the used area
};
QList<SheetContent> readSpreadsheet(OfficeInstance& office, const QString& path);

} // namespace slabwright::testing
