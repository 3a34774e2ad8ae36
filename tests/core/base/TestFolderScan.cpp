/*
 * Tests the folder walk: collectSubfolders grows a list of folders from its starting entries, and
 * addFilesInFolders hands each file matching a wildcard to a callback. The helpers
 * matchesWildcard, hasOddCharacters and listFiles are also checked on their own. initTestCase
 * builds one tree that the scan tests share, holding lock files, a hidden file, an unreadable
 * folder and a folder with a control character in its name. The tree also has a link back up to
 * the top, a link to a folder reached elsewhere, and a link that points nowhere. cleanupTestCase
 * gives the unreadable folder its permissions back so the temporary folder can be removed.
 */
#include "base/FolderScan.h"
#include "base/NativePath.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace slabwright;

namespace {
// QVERIFY in a helper only returns from this function, so a failure is recorded while the calling
// slot goes on.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The folder of each collected path, relative to root.
QStringList foldersOf(const QStringList& paths, const QString& root)
{
    QStringList folders;
    for (const QString& path : paths)
        folders << QFileInfo(path).path().mid(root.size());
    return folders;
}
} // namespace

class TestFolderScan : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;

    // Runs the walk as the program does: the root with a trailing separator, grown in place by
    // collectSubfolders, then each collected folder searched for the pattern, with paths kept in
    // the order the callback receives them.
    QStringList scan(const QString& pattern)
    {
        QStringList folders{m_root + "/"};
        collectSubfolders(folders, true);
        QStringList files;
        addFilesInFolders(folders, pattern, [&](const QString& path) { files << path; });
        return files;
    }

private slots:
    void initTestCase()
    {
        m_root = m_dir.path();
        QDir root(m_root);
        // The folder whose name holds a control character is expected to be skipped, which is why
        // h.ods never appears in the expected results.
        for (const char* folder : {"sub/deeper", "second", "unreadable", "odd\x01name"})
            QVERIFY(root.mkpath(folder));
        // Names starting with "~" or ".~lock." are expected to be left out, while .hidden.ods is
        // expected to be found.
        for (const char* file :
             {"a.ods", "b.txt", "c.ODS", "noextension", "~lock.ods", ".~lock.a.ods#", ".hidden.ods",
              "sub/d.ods", "sub/deeper/e.ods", "second/f.ods", "unreadable/g.ods", "odd\x01name/h.ods"})
            touch(root.filePath(file));
        // sub/loop leads back to the root and second/again to sub, yet each file is expected
        // exactly once, so the walk must not enter a folder it already holds, or the loop would
        // never end.
        QVERIFY(QFile::link(m_root, root.filePath("sub/loop")));                   // back up to the top
        QVERIFY(QFile::link(root.filePath("sub"), root.filePath("second/again"))); // a folder seen elsewhere
        // dangling.ods points at a file that does not exist and is expected not to be reported.
        QVERIFY(QFile::link(root.filePath("gone.ods"), root.filePath("dangling.ods")));
        // With no permissions the folder cannot be listed, so g.ods is missed unless the test runs
        // as root.
        QFile::setPermissions(root.filePath("unreadable"), {});
    }

    void cleanupTestCase()
    {
        QFile::setPermissions(m_root + "/unreadable", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void extensionScanGoesLevelByLevel()
    {
        const QStringList files = scan("*.ods");
        QStringList names;
        for (const QString& f : files)
            names << QFileInfo(f).fileName();
        QStringList expected{"a.ods", "c.ODS", ".hidden.ods", "d.ods", "f.ods", "e.ods"};
        if (::geteuid() == 0)
            expected << "g.ods"; // root lists the unreadable folder all the same
        // Compared first as sets and then by count: order is left to the level check below, while
        // a file found twice still fails the count.
        QCOMPARE(QSet<QString>(names.begin(), names.end()), QSet<QString>(expected.begin(), expected.end()));
        QCOMPARE(files.size(), expected.size());
        // Top folder first, then one level down, then two.
        const QStringList folders = foldersOf(files, m_root);
        // A folder's depth is its count of separators: the root's empty string gives 0, "/sub"
        // gives 1 and "/sub/deeper" gives 2. A sorted list means each level was finished before
        // the next began.
        QList<int> levels;
        for (const QString& folder : folders)
            levels << folder.count('/');
        QVERIFY2(std::is_sorted(levels.begin(), levels.end()), qPrintable(folders.join(", ")));
        QCOMPARE(folders.last(), QString("/sub/deeper"));
        // Joining the root's trailing separator with a file name must not leave a doubled
        // separator.
        for (const QString& f : files)
            QVERIFY2(!f.contains("//"), qPrintable(f));
    }

    // "*.*" takes a name without a dot, as noextension shows, and hidden files as well, while lock
    // files stay out; only files straight in the root are compared.
    void starMatchesEveryFile()
    {
        QStringList names;
        for (const QString& f : scan("*.*"))
            if (QFileInfo(f).path() == m_root)
                names << QFileInfo(f).fileName();
        names.sort();
        QCOMPARE(names, (QStringList{".hidden.ods", "a.ods", "b.txt", "c.ODS", "noextension"}));
    }

    // A starting entry that cannot be listed stays in the list as given, and sub still gains
    // sub/deeper with a trailing separator. The link sub/loop is not added.
    void unlistableStartIsDropped()
    {
        QStringList folders{m_root + "/missing/", m_root + "/sub/"};
        collectSubfolders(folders, true);
        QCOMPARE(folders, (QStringList{m_root + "/missing/", m_root + "/sub/", m_root + "/sub/deeper/"}));
    }

    // Matching ignores case, "*" matches any run including dots, and "?" needs exactly one
    // character. Characters special to regular expressions count as themselves, and a name without
    // a dot still matches "*.*" and "data.*".
    void wildcard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("extension") << "a.ods"
                                   << "*.ods" << true;
        QTest::newRow("case ignored") << "A.ODS"
                                      << "*.ods" << true;
        QTest::newRow("other extension") << "a.odt"
                                         << "*.ods" << false;
        QTest::newRow("longer extension") << "a.ods.bak"
                                          << "*.ods" << false;
        QTest::newRow("star dot star, no dot") << "README"
                                               << "*.*" << true;
        QTest::newRow("star alone") << "x.y.z"
                                    << "*" << true;
        QTest::newRow("question mark") << "ab.ods"
                                       << "a?.ods" << true;
        QTest::newRow("question mark needs one") << "a.ods"
                                                 << "a?.ods" << false;
        QTest::newRow("name dot star without extension") << "data"
                                                         << "data.*" << true;
        QTest::newRow("regex characters are plain") << "a+b.ods"
                                                    << "a+b.ods" << true;
        QTest::newRow("brackets") << "[1].ods"
                                  << "*.ods" << true;
    }
    void wildcard()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QCOMPARE(matchesWildcard(name, pattern), matches);
    }

    // Control characters, C0 or C1 (the latter in UTF-8 form), DEL and bytes that are not valid
    // UTF-8 make a name odd; a question mark and non-ASCII letters do not.
    void oddCharacters_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("odd");
        QTest::newRow("plain") << QByteArray("Reports 2021") << false;
        QTest::newRow("question mark is ordinary") << QByteArray("why?") << false;
        QTest::newRow("non-ASCII") << QByteArray("Grüße") << false;
        QTest::newRow("control character") << QByteArray("a\tb") << true;
        QTest::newRow("C1 control") << QByteArray("a\xc2\x85") << true;
        QTest::newRow("delete") << QByteArray("a\x7f") << true;
        QTest::newRow("not valid UTF-8") << QByteArray("caf\xe9") << true;
    }
    void oddCharacters()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, odd);
        QCOMPARE(hasOddCharacters(name), odd);
    }

    // A file whose name is not UTF-8 is found, under a name that gives back its very bytes. A
    // folder of such a name is not searched, as one with control characters is not.
    void namesThatAreNotUtf8AreFound()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray top = QFile::encodeName(dir.path());
        QList<QByteArray> made;
        // QTemporaryDir cannot reach these to remove them.
        const auto remove = qScopeGuard([&] {
            // Removed in reverse order of making, so each file goes before the folder that holds
            // it.
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                ::remove(it->constData());
        });
        for (const QByteArray& folder : {QByteArray("/d\xe9j\xe0"), QByteArray("/sub")}) {
            // Made through POSIX calls on raw bytes, since these names have no ordinary QString
            // path that Qt's own calls would turn back into the same bytes.
            QVERIFY(::mkdir(top + folder, 0700) == 0);
            made << top + folder;
        }
        for (const QByteArray& file :
             {QByteArray("/caf\xe9.ods"), QByteArray("/\xed\xa0\x80x\xc3.ODS"), QByteArray("/na\xefve.txt"),
              QByteArray("/sub/r\xe9sum\xe9.ods"), QByteArray("/d\xe9j\xe0/hidden away.ods")}) {
            const int fd = ::open(top + file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
            made << top + file;
        }
        QStringList folders{dir.path() + "/"};
        collectSubfolders(folders, true);
        // Only the top folder and sub come back, each ending in a separator.
        QCOMPARE(folders, (QStringList{dir.path() + "/", dir.path() + "/sub/"}));
        QStringList found;
        addFilesInFolders(folders, "*.ods", [&](const QString& path) { found << path; });
        QList<QByteArray> bytes;
        for (const QString& path : found) {
            // Each found path must still lead to its file, through the escaped form
            // fromNativeBytes gives.
            QVERIFY2(isExistingFile(path), qPrintable(escapedBytesShown(path)));
            bytes << toNativeBytes(path);
        }
        // Sorted as bytes, since the order the callback saw is not checked here.
        std::sort(bytes.begin(), bytes.end());
        QCOMPARE(bytes, (QList<QByteArray>{top + "/caf\xe9.ods", top + "/sub/r\xe9sum\xe9.ods",
                                           top + "/\xed\xa0\x80x\xc3.ODS"}));
        // listFiles gives bare names rather than paths, takes the .txt file under "*.*", and does
        // not list the two folders.
        QStringList all = listFiles(dir.path(), "*.*");
        all.sort();
        QCOMPARE(all, (QStringList{fromNativeBytes("caf\xe9.ods"), fromNativeBytes("na\xefve.txt"),
                                   fromNativeBytes("\xed\xa0\x80x\xc3.ODS")}));
    }

    // The root folder's entry is the separator alone; its own files are listed too.
    void rootFolderListsItsFiles()
    {
        // The expected list comes from QDir and leaves out names starting with "~" or ".~lock.",
        // as the scan does.
        QStringList expected;
        for (const QString& name : QDir("/").entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (!name.startsWith('~') && !name.startsWith(".~lock."))
                expected << "/" + name;
        if (expected.isEmpty())
            QSKIP("the root folder holds no files here");
        QStringList files;
        // "/" is passed alone, and each path must come back as "/" plus the name, with no doubled
        // separator.
        addFilesInFolders({"/"}, "*.*", [&](const QString& path) { files << path; });
        files.sort();
        expected.sort();
        QCOMPARE(files, expected);
    }
};

QTEST_GUILESS_MAIN(TestFolderScan)
#include "TestFolderScan.moc"
