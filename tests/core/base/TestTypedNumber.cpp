#include "base/TypedNumber.h"

#include <QTest>

using namespace slabwright;

class TestTypedNumber : public QObject
{
    Q_OBJECT

private slots:
    void wholeCount_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("count"); // 0: the box comes back
        QTest::newRow("plain") << "7" << 7;
        QTest::newRow("empty or Cancel") << "" << 0;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-2" << 0;
        QTest::newRow("rounds to zero") << "0.4" << 0;
        QTest::newRow("half rounds to zero") << "0.5" << 0;
        QTest::newRow("2.5 to even") << "2.5" << 2;
        QTest::newRow("3.5 to even") << "3.5" << 4;
        QTest::newRow("1.5 to even") << "1.5" << 2;
        QTest::newRow("blanks inside") << "1 2" << 12;
        QTest::newRow("tabs and line feeds") << "\t1\n2 " << 12;
        QTest::newRow("trailing text") << "12abc" << 12;
        QTest::newRow("leading plus") << "+5" << 5;
        QTest::newRow("exponent") << "1.5e1" << 15;
        QTest::newRow("dangling exponent") << "4e" << 4;
        QTest::newRow("hexadecimal") << "&H10" << 16;
        QTest::newRow("hexadecimal lower case") << "&hff" << 255;
        QTest::newRow("hexadecimal read as signed") << "&HFFFF" << 0;
        QTest::newRow("octal") << "&O17" << 15;
        QTest::newRow("second decimal point") << "2.5.9" << 2;
        QTest::newRow("too large for 32 bits") << "2147483648" << 0;
        QTest::newRow("largest 32-bit") << "2147483647" << 2147483647;
        QTest::newRow("huge") << "1e300" << 0;
    }
    void wholeCount()
    {
        QFETCH(QString, entry);
        QFETCH(int, count);
        QCOMPARE(slabwright::wholeCount(entry).value_or(0), count);
    }
};

QTEST_GUILESS_MAIN(TestTypedNumber)
#include "TestTypedNumber.moc"
