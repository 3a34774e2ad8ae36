/*
 * Table-driven unit tests for the path helpers that name output pieces; no office is needed.
 * outputPath joins the folder, the source's base name and the piece number padded to four digits,
 * always ending in ".ods". The rows cover trailing and repeated separators, names with several
 * dots, no dot or a leading dot, and other input formats. The other tests pin down
 * normalizeBackslashes, the name-splitting helpers, zeroPad, deleteFileIfPresent and folderExists.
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
    void outputPath_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("piece");
        QTest::addColumn<QString>("expected");
        // Piece 1 becomes "0001" and 12 becomes "0012"; 12345 is longer than four digits and is
        // written in full.
        QTest::newRow("first piece") << "/data/sales.ods"
                                     << "/out" << 1 << "/out/sales-0001.ods";
        QTest::newRow("two digits") << "/data/sales.ods"
                                    << "/out" << 12 << "/out/sales-0012.ods";
        QTest::newRow("five digits") << "/data/sales.ods"
                                     << "/out" << 12345 << "/out/sales-12345.ods";
        QTest::newRow("folder ends in separator") << "/data/sales.ods"
                                                  << "/out/" << 1 << "/out/sales-0001.ods";
        // Only the last dot starts the extension: "q1.sales.final.ods" keeps "q1.sales.final" as
        // its base.
        QTest::newRow("several dots") << "/data/q1.sales.final.ods"
                                      << "/out" << 3 << "/out/q1.sales.final-0003.ods";
        QTest::newRow("no dot") << "/data/README"
                                << "/out" << 1 << "/out/README-0001.ods";
        // The output always ends in ".ods", whatever the input format, and in lower case even for
        // "REAL.ODS".
        QTest::newRow("xlsx input") << "/data/real.xlsx"
                                    << "/out" << 1 << "/out/real-0001.ods";
        QTest::newRow("xls input") << "/data/real.xls"
                                   << "/out" << 2 << "/out/real-0002.ods";
        QTest::newRow("csv input") << "/data/real.csv"
                                   << "/out" << 1 << "/out/real-0001.ods";
        QTest::newRow("upper-case ODS") << "/data/REAL.ODS"
                                        << "/out" << 1 << "/out/REAL-0001.ods";
        // A name made of one leading dot and a word keeps the whole name as its base, so ".xlsx"
        // gives ".xlsx-0001.ods".
        QTest::newRow("leading dot, other format") << "/data/.xlsx"
                                                   << "/out" << 1 << "/out/.xlsx-0001.ods";
        QTest::newRow("leading dot") << "/data/.ods"
                                     << "/out" << 1 << "/out/.ods-0001.ods";
        // A leading "//" is kept as it is, while doubled separators further in are collapsed (next
        // row).
        QTest::newRow("network-style folder") << "/data/sales.ods"
                                              << "//srv/share/out" << 2 << "//srv/share/out/sales-0002.ods";
        QTest::newRow("doubled separators inside") << "/data/sales.ods"
                                                   << "/out//sub///" << 1 << "/out/sub/sales-0001.ods";
        // A bare file name with no folder still gives its base name.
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

    void normalizeBackslashes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("once");
        QTest::addColumn<QString>("twice");
        // One pass turns three leading separators into two, and a run of three or four inside into
        // two. A second pass turns those inner pairs into one but leaves the leading pair as it
        // is.
        QTest::newRow("three leading") << "///srv/x"
                                       << "//srv/x"
                                       << "//srv/x";
        QTest::newRow("run of three inside") << "/a///b"
                                             << "/a//b"
                                             << "/a/b";
        QTest::newRow("run of four inside") << "/a////b"
                                            << "/a//b"
                                            << "/a/b";
        QTest::newRow("clean path") << "/a/b/c.ods"
                                    << "/a/b/c.ods"
                                    << "/a/b/c.ods";
        QTest::newRow("single leading stays single") << "/a//b"
                                                     << "/a/b"
                                                     << "/a/b";
        QTest::newRow("relative") << "a//b"
                                  << "a/b"
                                  << "a/b";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void normalizeBackslashes()
    {
        QFETCH(QString, path);
        QFETCH(QString, once);
        QFETCH(QString, twice);
        QCOMPARE(slabwright::normalizeBackslashes(path), once);
        // Applying the function twice shows that it is not idempotent for inner runs of three or
        // more, as in "/a///b" → "/a//b" → "/a/b".
        QCOMPARE(slabwright::normalizeBackslashes(slabwright::normalizeBackslashes(path)), twice);
    }

    void pathParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "/d/sales.ods"
                               << "/d/"
                               << "sales.ods"
                               << "sales"
                               << "ods";
        QTest::newRow("no folder") << "sales.ods"
                                   << ""
                                   << "sales.ods"
                                   << "sales"
                                   << "ods";
        // With no dot, extensionOf returns the whole name, so an extension equal to the name means
        // there was no dot.
        QTest::newRow("no dot") << "/d/README"
                                << "/d/"
                                << "README"
                                << "README"
                                << "README";
        // With a leading dot the base keeps the dot and the whole name, yet extensionOf still
        // returns the part after it.
        QTest::newRow("leading dot") << "/d/.ods"
                                     << "/d/"
                                     << ".ods"
                                     << ".ods"
                                     << "ods";
        // A path ending in a separator is all folder: name, base and extension are empty.
        QTest::newRow("trailing separator") << "/d/"
                                            << "/d/"
                                            << ""
                                            << ""
                                            << "";
    }
    void pathParts()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, base);
        QFETCH(QString, extension);
        QCOMPARE(folderOf(path), folder);
        QCOMPARE(fileNameOf(path), name);
        // baseNameOf and extensionOf take the file name, not the full path.
        QCOMPARE(baseNameOf(name), base);
        QCOMPARE(extensionOf(name), extension);
    }

    void zeroPad_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("expected");
        // The width 4 is a minimum: 9999 fills it exactly, and 10000 or the int maximum are never
        // cut.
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

    void deleteFileIfPresent()
    {
        QTemporaryDir dir;
        // The file is made read-only before deletion, so the test checks that such a file is still
        // removed.
        const QString readOnly = dir.filePath("old-0001.ods");
        QFile file(readOnly);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner));
        slabwright::deleteFileIfPresent(readOnly);
        QVERIFY(!QFile::exists(readOnly));

        // Nothing there, or a folder in the way: no error, and the folder stays.
        slabwright::deleteFileIfPresent(dir.filePath("missing.ods"));
        // A folder named like a piece must be left alone, without an error.
        QVERIFY(QDir(dir.path()).mkdir("folder.ods"));
        slabwright::deleteFileIfPresent(dir.filePath("folder.ods"));
        QVERIFY(QFileInfo(dir.filePath("folder.ods")).isDir());
    }

    void folderExists()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("file.ods"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A symbolic link to a folder counts as a folder; a plain file, a missing path, an empty
        // string and an 8-character string with an embedded NUL do not.
        QVERIFY(QFile::link(dir.path(), dir.filePath("link")));
        QVERIFY(slabwright::folderExists(dir.path()));
        QVERIFY(slabwright::folderExists(dir.path() + "/"));
        QVERIFY(slabwright::folderExists(dir.filePath("link")));
        QVERIFY(!slabwright::folderExists(dir.filePath("file.ods")));
        QVERIFY(!slabwright::folderExists(dir.filePath("missing")));
        QVERIFY(!slabwright::folderExists(QString()));
        QVERIFY(!slabwright::folderExists(QString::fromLatin1("bad\0path", 8)));
    }
};

QTEST_GUILESS_MAIN(TestOutputNames)
#include "TestOutputNames.moc"
