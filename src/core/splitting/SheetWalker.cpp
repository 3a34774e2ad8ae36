#include "splitting/SheetWalker.h"

#include "office/SheetAddressing.h"

namespace slabwright {

using namespace statements;

namespace {

// Bands this long never part a sheet: a band holds the whole of it.
constexpr qint64 kWholeSheet = qint64(1) << 40;

// The rows listed, as ranges over the sheet's used columns ("A1:E1,A3:E4").
QString rowsAsRanges(const QList<int>& rows, int endColumn)
{
    QStringList ranges;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        ranges << rangeName(1, rows[i] + 1, endColumn + 1, rows[j] + 1);
        i = j + 1;
    }
    return ranges.join(QLatin1Char(','));
}

// The rows from firstRow on by the key each shows (keys, from firstRow), the keys in order of
// first appearance, their rows in source order.
struct RowGroups
{
    QStringList values;
    QHash<QString, QList<int>> rowsOf;
};

RowGroups groupRows(const QStringList& keys, int firstRow, int lastRow)
{
    RowGroups groups;
    for (int row = firstRow; row <= lastRow; ++row) {
        const QString key = keys.value(row - firstRow);
        auto found = groups.rowsOf.find(key);
        if (found == groups.rowsOf.end()) {
            groups.values << key;
            found = groups.rowsOf.insert(key, {});
        }
        found->append(row);
    }
    return groups;
}

} // namespace

SheetWalker::SheetWalker(SplitRun& run)
    : m_run(run), m_names(run.path(), formatName(run.environment().format))
{
}

void SheetWalker::splitSheets()
{
    m_run.cutEachSheet([&](int s, const Sheet& sheet, const Extent& extent) {
        const QString name = m_run.nameOf(sheet, s);
        // The whole sheet is one piece.
        const PieceGrid whole{extent.endRow, extent.endColumn, extent.endRow + 1, extent.endColumn + 1};
        if (m_run.prepare(sheet, whole, m_run.procedure().numbering,
                          PieceGrid{extent.endRow, extent.endColumn, kWholeSheet, kWholeSheet}))
            copySheetPiece(rangeName(1, 1, extent.endColumn + 1, extent.endRow + 1), {name}, {},
                           extent.endRow);
    });
}

void SheetWalker::splitByValue(int keyColumn, int headerRows)
{
    OfficeSession& session = m_run.session();
    if (!session.open(true))
        return;
    const QList<Measured> sheets = measureAll();
    const bool namedBySheet = sheets.size() > 1;
    bool keyMissing = false;
    for (const Measured& measured : sheets) {
        if (m_run.stopped())
            break;
        session.setSheet(measured.index, measured.sheet);
        if (measured.extent.endRow < headerRows)
            continue; // headers alone: no rows to group
        if (!splitSheetByValue(measured, keyColumn, headerRows, namedBySheet, keyMissing))
            keyMissing = true;
    }
    session.close();
}

QList<SheetWalker::Measured> SheetWalker::measureAll()
{
    QList<Measured> sheets;
    for (int s = 0; s < m_run.session().sheetCount() && !m_run.stopped(); ++s) {
        Sheet sheet;
        if (const auto extent = m_run.session().measure(s, sheet))
            sheets.append({s, sheet, *extent});
    }
    return sheets;
}

bool SheetWalker::splitSheetByValue(const Measured& measured, int keyColumn, int headerRows,
                                    bool namedBySheet, bool keyMissing)
{
    OfficeSession& session = m_run.session();
    const Extent& extent = measured.extent;
    const QString sheetName = namedBySheet ? m_run.nameOf(measured.sheet, measured.index) : QString();
    if (keyColumn > extent.endColumn) {
        // Every row would go to one piece of blanks: the file is reported once instead.
        if (!keyMissing) {
            const QString where = namedBySheet
                                      ? QStringLiteral("\"%1\" (sheet \"%2\")").arg(m_run.path(), sheetName)
                                      : QStringLiteral("\"%1\"").arg(m_run.path());
            m_run.ledger().report(session.lineOf(OfficeStep::ColumnTexts),
                                  QStringLiteral("The key column %1 lies beyond the used columns of %2; its "
                                                 "rows were not split.")
                                      .arg(columnLetters(keyColumn + 1), where));
        }
        return false;
    }
    // The keys are read before readying cuts the merged areas that span rows: a row a merged key
    // cell covers goes with the value that cell shows.
    QStringList keys;
    session.step(
        [&] { keys = session.office().columnTexts(measured.sheet, keyColumn, headerRows, extent.endRow); });
    // Each row its own band below the headers: a row is moved up in its piece as the others go.
    const PieceGrid rowByRow{extent.endRow, extent.endColumn, 1, extent.endColumn + 1, headerRows, 0};
    if (!m_run.prepare(measured.sheet, rowByRow, m_run.procedure().numbering,
                       PieceGrid{extent.endRow, extent.endColumn, 1, kWholeSheet, headerRows, 0}))
        return true;
    const RowGroups groups = groupRows(keys, headerRows, extent.endRow);
    for (const QString& value : groups.values) {
        if (m_run.stopped())
            break;
        QList<int> kept;
        for (int row = 0; row < headerRows; ++row)
            kept << row;
        kept << groups.rowsOf.value(value);
        const QString part = value.isEmpty() ? QStringLiteral("(blank)") : value;
        copySheetPiece(rowsAsRanges(kept, extent.endColumn),
                       namedBySheet ? QStringList{sheetName, part} : QStringList{part}, kept, extent.endRow);
    }
    return true;
}

void SheetWalker::copySheetPiece(const QString& range, const QStringList& nameParts,
                                 const QList<int>& keptRows, int lastRow)
{
    const QString fileName = m_names.take(nameParts);
    if (m_run.ledger().notMadeHere(range, fileName))
        return;
    m_run.observer().yield();
    OfficeSession& session = m_run.session();
    m_run.makePiece(range, m_run.procedure().numbering, fileName, [&](Piece& piece) {
        session.office().makeSheetPiece(session.sheet(), keptRows, lastRow, piece);
    });
}

} // namespace slabwright
