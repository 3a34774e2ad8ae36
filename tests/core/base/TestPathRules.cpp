/*
 * Tests the path helpers: collapsing separators, splitting a path into folder, name, base and
 * extension, deleting a file that may be absent, and telling whether a path is a folder. Data rows
 * give each input with its expected parts. The file tests work inside a temporary folder.
 */
#include "base/PathRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;

class TestPathRules : public QObject
{
    Q_OBJECT

private slots:
    // One pass keeps a leading pair, turns an inner run of three or more into two, and turns an
    // inner pair into one. So "/a///b" needs two passes to reach "/a/b", while "//srv/x" stays as
    // it is.
    void collapseSeparators_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("once");
        QTest::addColumn<QString>("twice");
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
    void collapseSeparators()
    {
        QFETCH(QString, path);
        QFETCH(QString, once);
        QFETCH(QString, twice);
        QCOMPARE(slabwright::collapseSeparators(path), once);
        QCOMPARE(slabwright::collapseSeparators(slabwright::collapseSeparators(path)), twice);
    }

    // The folder keeps its trailing separator and is empty for a bare name. A name with no dot
    // gives the whole name as its extension, as README shows. A leading dot still splits, so
    // ".ods" has extension "ods" and keeps ".ods" as its base.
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
        QTest::newRow("no dot") << "/d/README"
                                << "/d/"
                                << "README"
                                << "README"
                                << "README";
        QTest::newRow("leading dot") << "/d/.ods"
                                     << "/d/"
                                     << ".ods"
                                     << ".ods"
                                     << "ods";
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
        // Base and extension are taken from the expected name, not from the whole path.
        QCOMPARE(baseNameOf(name), base);
        QCOMPARE(extensionOf(name), extension);
    }

    void deleteFileIfPresent()
    {
        QTemporaryDir dir;
        const QString readOnly = dir.filePath("old-0001.ods");
        QFile file(readOnly);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A file its owner may only read is still expected to be deleted.
        QVERIFY(file.setPermissions(QFile::ReadOwner));
        slabwright::deleteFileIfPresent(readOnly);
        QVERIFY(!QFile::exists(readOnly));

        // Nothing there, or a folder in the way: no error, and the folder stays.
        slabwright::deleteFileIfPresent(dir.filePath("missing.ods"));
        QVERIFY(QDir(dir.path()).mkdir("folder.ods"));
        slabwright::deleteFileIfPresent(dir.filePath("folder.ods"));
        // The folder must still be there after the call.
        QVERIFY(QFileInfo(dir.filePath("folder.ods")).isDir());
    }

    void folderExists()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("file.ods"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(dir.path(), dir.filePath("link")));
        QVERIFY(slabwright::folderExists(dir.path()));
        QVERIFY(slabwright::folderExists(dir.path() + "/"));
        // A link to a folder counts as a folder.
        QVERIFY(slabwright::folderExists(dir.filePath("link")));
        QVERIFY(!slabwright::folderExists(dir.filePath("file.ods")));
        QVERIFY(!slabwright::folderExists(dir.filePath("missing")));
        // An empty path and one holding a NUL character are both not folders; the length argument
        // keeps the NUL inside the string.
        QVERIFY(!slabwright::folderExists(QString()));
        QVERIFY(!slabwright::folderExists(QString::fromLatin1("bad\0path", 8)));
    }
};

QTEST_GUILESS_MAIN(TestPathRules)
#include "TestPathRules.moc"
