// Writes the sample documents shipped beside the program (samples/ in the source tree).
//   slabwright-make-samples FOLDER

#include "SpreadsheetFixture.h"
#include "uno/OfficeInstance.h"

#include <QCoreApplication>
#include <QDir>

using namespace slabwright;
using namespace slabwright::testing;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    OfficeInstance::Options options;
    options.headless = true;
    OfficeInstance office(options);

    // A sales table with one sheet per region: good for row and column modes.
    const QStringList months = {"January", "February", "March", "April", "May", "June"};
    QList<FixtureSheet> regions;
    int seed = 7;
    for (const QString region : {"North", "South", "West"}) {
        QList<FixtureCell> cells{
            {"A1", "Month", true}, {"B1", "Units", true}, {"C1", "Price", true}, {"D1", "Revenue", true}};
        for (int i = 0; i < months.size(); ++i) {
            seed = (seed * 37 + 11) % 97;
            const int row = i + 2;
            cells << FixtureCell{QString("A%1").arg(row), months[i]}
                  << FixtureCell{QString("B%1").arg(row), QString::number(20 + seed)}
                  << FixtureCell{QString("C%1").arg(row), QString::number(4 + i % 3) + ".50"}
                  << FixtureCell{QString("D%1").arg(row), QString("=B%1*C%1").arg(row)};
        }
        regions << FixtureSheet{region, cells};
    }
    writeSpreadsheet(office, folder + "/sales.ods", regions);

    // An empty sheet between two filled ones: the numbering runs on without a gap.
    writeSpreadsheet(
        office, folder + "/with-empty-sheet.ods",
        {{"Before",
          {{"A1", "Item"}, {"B1", "Count"}, {"A2", "bolts"}, {"B2", "120"}, {"A3", "nuts"}, {"B3", "80"}}},
         {"Nothing here", {}},
         {"After", {{"A1", "Item"}, {"B1", "Count"}, {"A2", "washers"}, {"B2", "45"}}}});

    // One cell alone: the one-cell case of every mode.
    writeSpreadsheet(office, folder + "/single-cell.ods", {{"Note", {{"A1", "Hello from Slabwright"}}}});

    office.shutdown();
    return 0;
}
