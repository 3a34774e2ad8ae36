// Measures how long settling a sheet's formulas takes before its pieces are cut, with a headless
// office.
//   slabwright-formula-bench [rows]   (default 10000 rows: a value, a formula on its own row, a
//                                      running total and a reference to another sheet per row)

#include "SpreadsheetFixture.h"
#include "uno/OfficeInstance.h"
#include "uno/UnoOffice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace slabwright;

// Writes a source sheet of `rows` rows once, then for each of two band heights loads it into a
// fresh connection to the same office and times only the formula freeze.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // A non-numeric argument makes toInt() return 0, so the loop below writes no rows.
    const int rows = args.isEmpty() ? 10000 : args.first().toInt();
    OfficeInstance::Options options;
    options.headless = true;
    OfficeInstance instance(options);
    QTemporaryDir dir;

    QList<testing::FixtureCell> cells;
    for (int r = 1; r <= rows; ++r) {
        const QString row = QString::number(r);
        // Column C chains each row onto the one above (C3 is "=C2+A3"), so with A holding 1..n, C3
        // comes to 1+2+3 = 6; column D multiplies by cell A1 of sheet Other, which holds 3.
        cells << testing::FixtureCell{"A" + row, QString::number(r)}
              << testing::FixtureCell{"B" + row, QStringLiteral("=A%1*2").arg(r)}
              << testing::FixtureCell{"C" + row, r == 1 ? QStringLiteral("=A1")
                                                        : QStringLiteral("=C%1+A%2").arg(r - 1).arg(r)}
              << testing::FixtureCell{"D" + row, QStringLiteral("=Other.A1*A%1").arg(r)};
    }
    const QString source = dir.filePath("formulas.ods");
    QElapsedTimer wall;
    wall.start();
    testing::writeSpreadsheet(instance, source, {{"Data", cells}, {"Other", {{"A1", "3"}}}});
    std::printf("source of %d rows (%d formulas) written in %.1f s\n", rows, rows * 3,
                wall.elapsed() / 1000.0);

    // Bands of 1000 rows and then bands of a single row. Each pass creates, starts and loads
    // through its own UnoOffice, so both passes begin from the file as written.
    for (const qint64 rowsPerPiece : {qint64(1000), qint64(1)}) {
        auto office = std::make_unique<UnoOffice>(instance);
        office->startServiceManager();
        office->createDesktop();
        office->createDispatcher();
        const Document document = office->loadDocument(source);
        const Sheet sheet = office->sheetAt(document, 0);
        // The timer restarts here, so loading and connecting are left out of the measured seconds.
        wall.restart();
        office->freezeFormulasLeavingPieces(sheet, PieceGrid{rows - 1, 3, rowsPerPiece, 4});
        const double seconds = wall.elapsed() / 1000.0;
        // The factor 3 counts the B, C and D formulas of each row; column A holds plain numbers.
        std::printf("bands of %lld rows: formulas settled in %.2f s (%.0f formulas/s)\n",
                    static_cast<long long>(rowsPerPiece), seconds, rows * 3 / seconds);
        office->closeDocument(document, false);
    }
    instance.shutdown();
    return 0;
}
