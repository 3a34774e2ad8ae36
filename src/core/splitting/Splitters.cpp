/*
 * Each splitter builds a SplitRun for the path, tagged with its own statement descriptor, and
 * hands it to a walker that cuts the document. It then returns the failure count the run gathered
 * during the walk. splitFile picks one of these splitters from the settings' kind.
 * splitterLocation maps a kind to the location text of the same descriptor, so errors can name the
 * procedure that raised them.
 */
#include "splitting/Splitters.h"

#include "splitting/BlockWalker.h"
#include "splitting/CellWalker.h"
#include "splitting/SheetWalker.h"
#include "splitting/SplitRun.h"
#include "splitting/SplitStatements.h"

namespace slabwright {

using namespace statements;

// Row and column splits share the band walker: the true passed here and the false in
// splitFileByColumn are their only difference.
int splitFileByRow(const SplitEnvironment& environment, const QString& path, qint64 rowsPerPiece,
                   const Headers& headers)
{
    // The run must outlive the walker, since failures() is read from it once the walk has
    // returned.
    SplitRun run(environment, path, kSplitFileByRow);
    BlockWalker(run).splitBands(rowsPerPiece, true, headers);
    return run.failures();
}

int splitFileByColumn(const SplitEnvironment& environment, const QString& path, qint64 columnsPerPiece,
                      const Headers& headers)
{
    SplitRun run(environment, path, kSplitFileByColumn);
    BlockWalker(run).splitBands(columnsPerPiece, false, headers);
    return run.failures();
}

int splitFileByEveryXRowYCol(const SplitEnvironment& environment, const QString& path, qint64 rows,
                             qint64 columns, const Headers& headers)
{
    SplitRun run(environment, path, kSplitFileByEveryXRowYCol);
    BlockWalker(run).splitBlocks(rows, columns, headers);
    return run.failures();
}

int splitFileByEachCell(const SplitEnvironment& environment, const QString& path)
{
    SplitRun run(environment, path, kSplitFileByEachCell);
    CellWalker(run).split();
    return run.failures();
}

int splitFileBySheet(const SplitEnvironment& environment, const QString& path)
{
    SplitRun run(environment, path, kSplitFileBySheet);
    SheetWalker(run).splitSheets();
    return run.failures();
}

int splitFileByValue(const SplitEnvironment& environment, const QString& path, int keyColumn, int headerRows)
{
    SplitRun run(environment, path, kSplitFileByValue);
    SheetWalker(run).splitByValue(keyColumn, headerRows);
    return run.failures();
}

int splitFile(const SplitEnvironment& environment, const QString& path, const SplitSettings& settings)
{
    // Built once for every kind. The each-cell and sheet splits take no headers, and the split by
    // value takes only the header rows.
    const Headers headers{settings.headerRows, settings.headerColumns};
    switch (settings.kind) {
    case SplitKind::Columns:
        return splitFileByColumn(environment, path, settings.columns, headers);
    case SplitKind::Rows:
        return splitFileByRow(environment, path, settings.rows, headers);
    case SplitKind::EachCell:
        return splitFileByEachCell(environment, path);
    case SplitKind::Blocks:
        // Blocks reuse the same rows and columns fields that the row and column splits read, one
        // field for each dimension.
        return splitFileByEveryXRowYCol(environment, path, settings.rows, settings.columns, headers);
    case SplitKind::Sheets:
        return splitFileBySheet(environment, path);
    case SplitKind::ByValue:
        return splitFileByValue(environment, path, settings.keyColumn, settings.headerRows);
    }
    // Reached only when kind holds a value outside the enumerators. Nothing is split and no
    // failure is counted.
    return 0;
}

// Each case reads the descriptor of the splitter that splitFile picks for that kind, so the text
// matches the location the run reports.
QString splitterLocation(SplitKind kind)
{
    switch (kind) {
    case SplitKind::Columns:
        return QString::fromLatin1(kSplitFileByColumn.location);
    case SplitKind::Rows:
        return QString::fromLatin1(kSplitFileByRow.location);
    case SplitKind::EachCell:
        return QString::fromLatin1(kSplitFileByEachCell.location);
    case SplitKind::Blocks:
        return QString::fromLatin1(kSplitFileByEveryXRowYCol.location);
    case SplitKind::Sheets:
        return QString::fromLatin1(kSplitFileBySheet.location);
    case SplitKind::ByValue:
        return QString::fromLatin1(kSplitFileByValue.location);
    }
    // An empty text for a kind outside the enumerators.
    return {};
}

} // namespace slabwright
