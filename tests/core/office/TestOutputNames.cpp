#include "office/OutputNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;

class TestOutputNames : public QObject
{
    Q_OBJECT

private slots:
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
                                << "/out" << 1 << "/out/README-0001.README";
        QTest::newRow("leading dot") << "/data/.ods"
                                     << "/out" << 1 << "/out/.ods-0001.ods";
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
        QCOMPARE(slabwright::outputPath(folder, source, piece), expected);
    }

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
};

QTEST_GUILESS_MAIN(TestOutputNames)
#include "TestOutputNames.moc"
