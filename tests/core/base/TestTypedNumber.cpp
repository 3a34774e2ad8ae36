/*
 * Checks two readers of whole numbers from text against tables of entries. wholeCount reads a
 * typed entry loosely: blanks anywhere are dropped, reading stops at the first character that does
 * not fit, &H and &O prefixes give hexadecimal and octal, and the result is rounded half to even;
 * anything below one or beyond 32 bits is refused. exactWholeNumber accepts only decimal digits,
 * with blanks around them, that fit a signed 32-bit int.
 */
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
        // 0.5 rounds to the even 0 and is then refused like any count below one, while 1.5 and 2.5
        // both give 2.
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
        // Read as signed, &HFFFF comes out negative and is refused like -2.
        QTest::newRow("hexadecimal read as signed") << "&HFFFF" << 0;
        QTest::newRow("octal") << "&O17" << 15;
        // Reading stops at the second point: 2.5 remains and rounds to the even 2.
        QTest::newRow("second decimal point") << "2.5.9" << 2;
        // One past the largest 32-bit value is refused rather than wrapped.
        QTest::newRow("too large for 32 bits") << "2147483648" << 0;
        QTest::newRow("largest 32-bit") << "2147483647" << 2147483647;
        QTest::newRow("huge") << "1e300" << 0;
    }
    void wholeCount()
    {
        QFETCH(QString, entry);
        QFETCH(int, count);
        // value_or(0) folds a refusal into 0, so each row tells only whether the box accepts the
        // entry and with which count.
        QCOMPARE(slabwright::wholeCount(entry).value_or(0), count);
    }

    void exactWholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number"); // -1: not a number written for a program
        QTest::newRow("plain") << "7" << 7;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("blanks around") << " 12\t" << 12;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("largest 32-bit") << "2147483647" << 2147483647;
        QTest::newRow("too large for 32 bits") << "2147483648" << -1;
        QTest::newRow("far too large") << "99999999999999999999999" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("trailing text") << "3abc" << -1;
        QTest::newRow("decimal point") << "2.5" << -1;
        QTest::newRow("exponent") << "1e3" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("leading plus") << "+1" << -1;
        QTest::newRow("blank inside") << "1 2" << -1;
        QTest::newRow("hexadecimal") << "&H10" << -1;
        QTest::newRow("other digits") << QString::fromUtf8("\u0663") << -1; // Arabic-Indic three
    }
    void exactWholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        // No accepted text can give -1, since signs are refused, so value_or(-1) marks a refusal
        // without clashing with a number.
        QCOMPARE(slabwright::exactWholeNumber(text).value_or(-1), number);
    }
};

QTEST_GUILESS_MAIN(TestTypedNumber)
#include "TestTypedNumber.moc"
