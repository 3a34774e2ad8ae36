#pragma once

#include "office/FormulaReach.h"
#include "office/Office.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <tuple>

#include <com/sun/star/sheet/FormulaToken.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/uno/Reference.hxx>

namespace slabwright {

// Turns, in a loaded document, every formula that would not give its piece the source's value
// into that value. The document's formulas are read once, when the first sheet is asked for:
// then every formula whose result does not depend on how the sheet is cut (it reaches another
// sheet or file, a name, the clock, chance, hidden rows, the network) is replaced in all sheets
// at once, before anything else changes the document. Each sheet's call then replaces the
// formulas that reach outside their own piece.
class FormulaFreezer
{
public:
    explicit FormulaFreezer(css::uno::Reference<css::sheet::XSpreadsheetDocument> document);
    ~FormulaFreezer();

    void freezeSheet(int sheetIndex, const PieceGrid& grid);

    // How many formula cells have been replaced so far.
    int frozenCount() const { return m_frozenCount; }

private:
    struct FormulaCell
    {
        int row = 0;
        int column = 0;
        QVariant value; // the result as loaded: a double, a string, or null for an error
        bool frozen = false;
        FormulaReach reach;
    };
    struct SheetFormulas
    {
        QList<FormulaCell> cells;
        QHash<QPair<int, int>, qsizetype> byPosition;
    };

    void readDocument();
    void readSheet(int sheetIndex);
    void readInBatches(int sheetIndex, const QList<qsizetype>& cells, const QStringList& texts);
    QList<css::uno::Sequence<css::sheet::FormulaToken>>
    splitArguments(const css::uno::Sequence<css::sheet::FormulaToken>& tokens) const;
    // Judges a formula by its tokens, whose relative references count from (originRow, originColumn).
    void judge(FormulaCell& cell, int sheetIndex, const css::uno::Sequence<css::sheet::FormulaToken>& tokens,
               int originRow, int originColumn) const;
    void readOperators();
    QList<qsizetype> withWholeArrays(int sheetIndex, const QList<qsizetype>& chosen) const;
    // Chosen formula cells of one column, one below the other, and what each shows.
    struct Run
    {
        int column;
        int firstRow;
        int lastRow;
        QList<qsizetype> cells;
        QStringList shown;
    };
    QList<Run> runsOf(int sheetIndex, const QList<qsizetype>& chosen) const;
    void replace(int sheetIndex, const QList<qsizetype>& chosen);
    void dissolveArrays(int sheetIndex, const QList<Run>& runs);
    void writeValues(int sheetIndex, const Run& run);
    QStringList shownTexts(int sheetIndex, int column, int firstRow, int lastRow);
    void matchShownNumber(int sheetIndex, const FormulaCell& formula,
                          const css::uno::Reference<css::table::XCell>& cell, const QString& shown);

    struct Uno;
    std::unique_ptr<Uno> u;
    bool m_read = false;
    QList<SheetFormulas> m_sheets;
    FormulaOperations m_operations;
    int m_openCode = -1;
    int m_closeCode = -1;
    int m_separatorCode = -1;
    int m_frozenCount = 0;
};

} // namespace slabwright
