/*
 * Checks conversions between 1-based column numbers and column letters, and A1-style range names
 * built from four bounds. Also checks how typed column text is read into a zero-based index, where
 * an empty optional means the text names no column.
 */
#include "office/SheetAddressing.h"

#include <QTest>

using namespace slabwright;

class TestSheetAddressing : public QObject
{
    Q_OBJECT

private slots:
    // Letters count in base 26 with no zero digit: 27 is 1×26+1, "AA", and 702 is 26×26+26, "ZZ";
    // 0 has no letters.
    void columnLetters_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("letters");
        QTest::newRow("1") << 1 << "A";
        QTest::newRow("26") << 26 << "Z";
        QTest::newRow("27") << 27 << "AA";
        QTest::newRow("52") << 52 << "AZ";
        QTest::newRow("53") << 53 << "BA";
        QTest::newRow("676") << 676 << "YZ";
        QTest::newRow("677") << 677 << "ZA";
        QTest::newRow("702") << 702 << "ZZ";
        QTest::newRow("703") << 703 << "AAA";
        QTest::newRow("1024 (old last column)") << 1024 << "AMJ";
        QTest::newRow("16384 (last column)") << 16384 << "XFD";
        QTest::newRow("0") << 0 << "";
    }
    void columnLetters()
    {
        QFETCH(int, number);
        QFETCH(QString, letters);
        QCOMPARE(slabwright::columnLetters(number), letters);
    }

    void rangeName_data()
    {
        // Bounds are first column, first row, last column, last row, all 1-based: {27, 7, 52, 9}
        // gives "AA7:AZ9".
        QTest::addColumn<QList<int>>("bounds");
        QTest::addColumn<QString>("name");
        QTest::newRow("rows band") << QList<int>{1, 4, 3, 6} << "A4:C6";
        QTest::newRow("column band") << QList<int>{3, 1, 4, 4} << "C1:D4";
        QTest::newRow("two letters") << QList<int>{27, 7, 52, 9} << "AA7:AZ9";
        QTest::newRow("last cell") << QList<int>{16384, 1048576, 16384, 1048576} << "XFD1048576:XFD1048576";
    }
    void rangeName()
    {
        QFETCH(QList<int>, bounds);
        QFETCH(QString, name);
        QCOMPARE(slabwright::rangeName(bounds[0], bounds[1], bounds[2], bounds[3]), name);
    }

    void columnIndexFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index"); // -1: names no column
        // Letters and numbers both reach the zero-based index, "C" and "3" alike giving 2. Blanks
        // around the text are ignored, while mixed, non-positive or overlong text gives none.
        QTest::newRow("letter") << "C" << 2;
        QTest::newRow("lower case") << "c" << 2;
        QTest::newRow("two letters") << "AA" << 26;
        QTest::newRow("number") << "3" << 2;
        QTest::newRow("blanks") << " B " << 1;
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("mixed") << "A1" << -1;
        QTest::newRow("too far") << "ZZZZZZ" << -1;
    }
    void columnIndexFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QCOMPARE(slabwright::columnIndexFromText(text).value_or(-1), index);
    }
};

QTEST_GUILESS_MAIN(TestSheetAddressing)
#include "TestSheetAddressing.moc"
