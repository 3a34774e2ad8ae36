/*
 * Checks how split output files are named. Numbered paths join an output folder, the source's base
 * name and a piece number padded to four digits, and a stored format names the extension.
 * NamedPieces builds names from sheet and value parts, replacing what a file name cannot hold and
 * counting clashes. Each _data slot fills a table that its twin slot reads back row by row with
 * QFETCH.
 */
#include "office/OutputNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;

class TestOutputNames : public QObject
{
    Q_OBJECT

private slots:
    // Only the last suffix of the source is dropped, so "q1.sales.final.ods" keeps
    // "q1.sales.final". The source's own format never reaches the output name, and the folder is
    // joined with exactly one separator.
    void outputPath_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("piece");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first piece") << "/data/sales.ods"
                                     << "/out" << 1 << "/out/sales-0001.ods";
        QTest::newRow("two digits") << "/data/sales.ods"
                                    << "/out" << 12 << "/out/sales-0012.ods";
        QTest::newRow("five digits") << "/data/sales.ods"
                                     << "/out" << 12345 << "/out/sales-12345.ods";
        QTest::newRow("folder ends in separator") << "/data/sales.ods"
                                                  << "/out/" << 1 << "/out/sales-0001.ods";
        QTest::newRow("several dots") << "/data/q1.sales.final.ods"
                                      << "/out" << 3 << "/out/q1.sales.final-0003.ods";
        QTest::newRow("no dot") << "/data/README"
                                << "/out" << 1 << "/out/README-0001.ods";
        QTest::newRow("another format") << "/data/real.xlsx"
                                        << "/out" << 2 << "/out/real-0002.ods";
        QTest::newRow("comma-separated") << "/data/real.csv"
                                         << "/out" << 3 << "/out/real-0003.ods";
        QTest::newRow("xls input") << "/data/real.xls"
                                   << "/out" << 2 << "/out/real-0002.ods";
        QTest::newRow("upper-case ODS") << "/data/REAL.ODS"
                                        << "/out" << 1 << "/out/REAL-0001.ods";
        // A name whose only dot is its first character counts as all base name, so ".xlsx" and
        // ".ods" stay whole rather than leaving an empty base.
        QTest::newRow("leading dot, other format") << "/data/.xlsx"
                                                   << "/out" << 1 << "/out/.xlsx-0001.ods";
        QTest::newRow("leading dot") << "/data/.ods"
                                     << "/out" << 1 << "/out/.ods-0001.ods";
        // A leading "//" survives, while doubled separators inside the folder and a trailing one
        // collapse: "/out//sub///" joins as "/out/sub/".
        QTest::newRow("network-style folder") << "/data/sales.ods"
                                              << "//srv/share/out" << 2 << "//srv/share/out/sales-0002.ods";
        QTest::newRow("doubled separators inside") << "/data/sales.ods"
                                                   << "/out//sub///" << 1 << "/out/sub/sales-0001.ods";
        QTest::newRow("source without folder") << "sales.ods"
                                               << "/out" << 7 << "/out/sales-0007.ods";
    }
    void outputPath()
    {
        QFETCH(QString, source);
        QFETCH(QString, folder);
        QFETCH(int, piece);
        QFETCH(QString, expected);
        // Called without a format, so every expected path ends in ".ods"; the arguments are
        // folder, source, piece.
        QCOMPARE(slabwright::outputPath(folder, source, piece), expected);
    }

    // Padding only widens: 7 becomes "0007", while 10000 and the largest int keep all their
    // digits.
    void zeroPad_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("7") << qint64(7) << "0007";
        QTest::newRow("9999") << qint64(9999) << "9999";
        QTest::newRow("10000") << qint64(10000) << "10000";
        QTest::newRow("large") << qint64(2147483647) << "2147483647";
    }
    void zeroPad()
    {
        QFETCH(qint64, number);
        QFETCH(QString, expected);
        QCOMPARE(slabwright::zeroPad(number, 4), expected);
    }

    // A format given as the fourth argument names the extension, even when the source has none.
    // pieceFormatFromName ignores letter case and gives nullopt for a name it does not know.
    void storedFormatNamesTheExtension()
    {
        QCOMPARE(slabwright::outputPath("/out", "/data/sales.ods", 4, "xlsx"),
                 QString("/out/sales-0004.xlsx"));
        QCOMPARE(slabwright::outputPath("/out", "/data/noext", 1, "csv"), QString("/out/noext-0001.csv"));
        QCOMPARE(pieceFormatFromName("XLSX"), std::optional(PieceFormat::Xlsx));
        QCOMPARE(pieceFormatFromName("pdf"), std::nullopt);
    }

    // Names from sheets and values: what a file name cannot hold becomes '_', and names that
    // clash, letter case aside, are numbered in order of first appearance.
    void namedPieces_data()
    {
        QTest::addColumn<QStringList>("parts"); // one piece per entry; '|' joins the parts of one
        QTest::addColumn<QStringList>("names");
        // Names are "s-" (from the source "/data/s.ods"), then the parts, then "." and the format
        // given to NamedPieces.
        QTest::newRow("plain") << QStringList{"North", "South"} << QStringList{"s-North.ods", "s-South.ods"};
        // The first of a case-insensitive clash keeps its name, and later ones take "-2", "-3" in
        // order of arrival; "south" clashes with nothing.
        QTest::newRow("letter case clashes")
            << QStringList{"North", "north", "NORTH", "south"}
            << QStringList{"s-North.ods", "s-north-2.ods", "s-NORTH-3.ods", "s-south.ods"};
        QTest::newRow("slash and controls")
            << QStringList{"a/b", "tab\tnew\nline", QString("nul") + QChar(0) + "x"}
            << QStringList{"s-a_b.ods", "s-tab_new_line.ods", "s-nul_x.ods"};
        // The clash check runs after replacement: "a/b" becomes "a_b", so the literal "a_b" that
        // follows is numbered "-2".
        QTest::newRow("made alike by the replacement")
            << QStringList{"a/b", "a_b"} << QStringList{"s-a_b.ods", "s-a_b-2.ods"};
        QTest::newRow("empty") << QStringList{"", "(blank)"} << QStringList{"s-_.ods", "s-(blank).ods"};
        // The parts of one piece are joined with '-', so "Q1|North" gives "s-Q1-North.ods", and
        // "q1|north" clashes with it by case.
        QTest::newRow("sheet and value")
            << QStringList{"Q1|North", "Q2|North", "q1|north"}
            << QStringList{"s-Q1-North.ods", "s-Q2-North.ods", "s-q1-north-2.ods"};
        QTest::newRow("dots and blanks stay")
            << QStringList{"..", " x "} << QStringList{"s-...ods", "s- x .ods"};
    }
    void namedPieces()
    {
        QFETCH(QStringList, parts);
        QFETCH(QStringList, names);
        // One NamedPieces per row, so clash counters carry across all the take calls of that row.
        NamedPieces pieces("/data/s.ods", "ods");
        QStringList taken;
        for (const QString& part : parts)
            taken << pieces.take(part.split('|'));
        QCOMPARE(taken, names);
    }

    void longPartsAreCut()
    {
        // 300 copies of é take 600 bytes in UTF-8, so the name must be cut to 255 bytes or fewer
        // while keeping the "s-" start and the ".xlsx" end.
        const QString name = NamedPieces("/data/s.ods", "xlsx").take({QString(300, QChar(u'\u00e9'))});
        QVERIFY(name.toUtf8().size() <= 255);
        QVERIFY(name.startsWith("s-\u00e9") && name.endsWith(".xlsx"));
    }
};

QTEST_GUILESS_MAIN(TestOutputNames)
#include "TestOutputNames.moc"
