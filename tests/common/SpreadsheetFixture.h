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

// A filter over range (its first row the header) that keeps the rows whose first column holds
// keep and hides the others.
struct FixtureFilter
{
    QString range;
    QString keep;
    bool autoFilter = true; // with the AutoFilter's buttons; otherwise a standard filter
};

struct FixtureSheet
{
    QString name;
    QList<FixtureCell> cells;
    bool hidden = false;
    QStringList mergedAreas{}; // "A2:B5"
    QList<int> hiddenRows{};   // one-based rows hidden by hand
    QList<FixtureFilter> filters{};
    QList<QPair<int, int>> columnWidths{}; // zero-based column and its width in 1/100 mm
};

// Writes a document with the given sheets through the real office, by default as .ods; filterName
// names another of the office's export filters (for example "Calc MS Excel 2007 XML").
void writeSpreadsheet(OfficeInstance& office, const QString& path, const QList<FixtureSheet>& sheets,
                      const QString& filterName = QStringLiteral("calc8"));

// Stores the document at path as target with every sheet and the document's structure protected
// by password (which may be empty).
void protectSpreadsheet(OfficeInstance& office, const QString& path, const QString& target,
                        const QString& password);

// An .ods document encrypted with a password that opening it asks for.
void writeEncryptedSpreadsheet(OfficeInstance& office, const QString& path, const QList<FixtureSheet>& sheets,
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
    QStringList mergedAreas;     // merged areas whose top-left cell lies in the used area ("A2:B3")
    QList<int> hiddenRows;       // one-based rows of the used area that are hidden
    bool hidden = false;         // the sheet itself
    QList<int> columnWidths;     // of the used area's columns, in 1/100 mm
    QList<int> rowHeights;       // of the used area's rows, in 1/100 mm
    QStringList notes;           // "B2: text" for every note of the sheet, in order of address
};
QList<SheetContent> readSpreadsheet(OfficeInstance& office, const QString& path);

} // namespace slabwright::testing
