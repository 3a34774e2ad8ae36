/*
 * Checks csvDialectOf, which looks at the first bytes of a file and picks its field separator and
 * text encoding. Each data row pairs such a head of bytes with the separator and encoding it
 * should give. The rows cover commas, semicolons beside decimal commas, tabs, and a separator and
 * line break inside quotes. They also cover a single column, a single record without a line end,
 * CRLF endings, a byte-order mark, bytes that are not UTF-8, UTF-8 cut off at the end, and UTF-16.
 */
#include "base/CsvDialect.h"

#include <QTest>

using namespace slabwright;

// Registered so that QTest can hold the encoding enum in a data column and QFETCH can read it
// back.
Q_DECLARE_METATYPE(slabwright::CsvDialect::Encoding)

class TestCsvDialect : public QObject
{
    Q_OBJECT

private slots:
    void dialectOfTheFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<char>("separator");
        QTest::addColumn<CsvDialect::Encoding>("encoding");
        using E = CsvDialect::Encoding;
        QTest::newRow("commas") << QByteArray("a,b,c\n1,2,3\n") << ',' << E::Utf8;
        QTest::newRow("semicolons, decimal commas")
            << QByteArray("name;price\nZo\xC3\xAB;1,5\nAl;2,25\n") << ';' << E::Utf8;
        QTest::newRow("tabs") << QByteArray("a\tb\n1\t2\n") << '\t' << E::Utf8;
        QTest::newRow("a quoted separator and line break")
            << QByteArray("a;b\n\"x,\ny,z\";2\n3;4\n") << ';' << E::Utf8;
        QTest::newRow("one column") << QByteArray("word\nother\n") << ',' << E::Utf8;
        QTest::newRow("a single record") << QByteArray("a;b;c") << ';' << E::Utf8;
        QTest::newRow("crlf endings") << QByteArray("a;b\r\n1;2\r\n") << ';' << E::Utf8;
        QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBFid,name\n1,x\n") << ',' << E::Utf8;
        QTest::newRow("latin-1 bytes") << QByteArray("id,name\n1,Zo\xEB\n") << ',' << E::Windows;
        QTest::newRow("utf-8 cut at the end") << QByteArray("id,name\n1,Zo\xC3") << ',' << E::Utf8;
        QTest::newRow("utf-16") << QByteArray("\xFF\xFEi\0d\0") << ',' << E::Utf16;
    }
    void dialectOfTheFirstBytes()
    {
        QFETCH(QByteArray, head);
        QFETCH(char, separator);
        QFETCH(CsvDialect::Encoding, encoding);
        const CsvDialect dialect = csvDialectOf(head);
        QCOMPARE(dialect.separator, separator);
        QCOMPARE(dialect.encoding, encoding);
    }
};

QTEST_GUILESS_MAIN(TestCsvDialect)
#include "TestCsvDialect.moc"
