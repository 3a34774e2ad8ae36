/*
 * Tests the conversion of file-name bytes to QString and back without loss. Valid UTF-8 reads as
 * the characters it encodes. Each byte outside a valid sequence becomes the code unit 0xDC00 plus
 * that byte, so toNativeBytes can give back the exact bytes. The tests check that round trip on
 * chosen and on random names, and check the helpers that show or replace kept bytes. They also
 * compare absolutePathOf with QFileInfo, and use FileStatus and openForReading on a real file
 * whose name Qt's own conversion cannot reach.
 */
#include "base/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace slabwright;

namespace {

// The code unit that keeps a byte that is not UTF-8.
QChar kept(unsigned char byte)
{
    // Kept bytes run from 0x80 to 0xFF, so their units lie from 0xDC80 to 0xDCFF; for 0xE9 the
    // unit is 0xDCE9.
    return QChar(char16_t(0xDC00 + byte));
}

// Builds a string from raw UTF-16 code units, so rows can state surrogate pairs directly.
QString units(std::initializer_list<char16_t> codes)
{
    QString text;
    for (const char16_t code : codes)
        text += QChar(code);
    return text;
}

} // namespace

class TestNativePath : public QObject
{
    Q_OBJECT

private slots:
    // Each name reads as the expected code units and gives back its very bytes.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("escaped");
        QTest::newRow("ASCII") << QByteArray("sales 2021.ods") << QString("sales 2021.ods") << false;
        QTest::newRow("empty") << QByteArray() << QString() << false;
        QTest::newRow("two, three and four bytes")
            << QByteArray("Gr\xc3\xbc\xc3\x9f\xe2\x82\xac\xf0\x9f\x98\x80") << QString::fromUtf8("Grüß€😀")
            << false;
        // The largest accepted four-byte sequence reads as the surrogate pair DBFF DFFF.
        QTest::newRow("highest code point")
            << QByteArray("\xf4\x8f\xbf\xbf") << units({0xDBFF, 0xDFFF}) << false;
        // A character whose second half lies where the kept bytes lie is a character still.
        QTest::newRow("pair ending in U+DC80")
            << QByteArray("\xf0\x90\x82\x80") << units({0xD800, 0xDC80}) << false;
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xef\xbb\xbfx.ods") << units({0xFEFF, 'x', '.', 'o', 'd', 's'}) << false;
        QTest::newRow("Latin-1 byte")
            << QByteArray("caf\xe9.ods") << "caf" + QString(kept(0xE9)) + ".ods" << true;
        QTest::newRow("lowest byte kept") << QByteArray("\x80") << QString(kept(0x80)) << true;
        QTest::newRow("highest byte kept") << QByteArray("\xff") << QString(kept(0xFF)) << true;
        // Lead bytes C0 and C1 would only begin overlong forms, so neither starts a character, and
        // every byte here, the continuations too, is kept on its own.
        QTest::newRow("C0 and C1 never lead")
            << QByteArray("\xc0\x80\xc1\xbf") << QString(kept(0xC0)) + kept(0x80) + kept(0xC1) + kept(0xBF)
            << true;
        QTest::newRow("two-byte cut short at the end")
            << QByteArray("a\xc3") << "a" + QString(kept(0xC3)) << true;
        QTest::newRow("three-byte cut short before ASCII")
            << QByteArray("\xe2\x82x") << QString(kept(0xE2)) + kept(0x82) + "x" << true;
        QTest::newRow("four-byte cut short")
            << QByteArray("\xf0\x9f\x98") << QString(kept(0xF0)) + kept(0x9F) + kept(0x98) << true;
        // A lead byte missing its continuations is kept alone, and reading resumes at the next
        // byte, so the valid two-byte character after it still reads as one character.
        QTest::newRow("lead before a character")
            << QByteArray("\xf0\xc3\xa9") << QString(kept(0xF0)) + QString::fromUtf8("é") << true;
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString(kept(0xC0)) + kept(0xAF) << true;
        QTest::newRow("overlong three-byte")
            << QByteArray("\xe0\x80\xaf") << QString(kept(0xE0)) + kept(0x80) + kept(0xAF) << true;
        QTest::newRow("overlong four-byte")
            << QByteArray("\xf0\x8f\xbf\xbf") << QString(kept(0xF0)) + kept(0x8F) + kept(0xBF) + kept(0xBF)
            << true;
        // A sequence that would decode to a surrogate is not accepted, so all three bytes are
        // kept.
        QTest::newRow("encoded surrogate")
            << QByteArray("\xed\xa0\x80") << QString(kept(0xED)) + kept(0xA0) + kept(0x80) << true;
        // The UTF-8 form of a kept byte's own code unit is no way around the escape.
        QTest::newRow("encoded U+DCE9")
            << QByteArray("\xed\xb3\xa9") << QString(kept(0xED)) + kept(0xB3) + kept(0xA9) << true;
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                       << QString(kept(0xF4)) + kept(0x90) + kept(0x80) + kept(0x80) << true;
        QTest::newRow("beyond four bytes")
            << QByteArray("\xf8\x88\x80\x80\x80")
            << QString(kept(0xF8)) + kept(0x88) + kept(0x80) + kept(0x80) + kept(0x80) << true;
        // A continuation byte after a finished character starts nothing and is kept alone.
        QTest::newRow("stray continuation")
            << QByteArray("\xc3\xa9\xa9") << QString::fromUtf8("é") + kept(0xA9) << true;
        QTest::newRow("mixed") << QByteArray("/d\xc3\xa9j\xe0/caf\xe9 \xe2\x82\xac.ods")
                               << QString::fromUtf8("/déj") + kept(0xE0) + "/caf" + kept(0xE9) +
                                      QString::fromUtf8(" €.ods")
                               << true;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(bool, escaped);
        QCOMPARE(fromNativeBytes(bytes), name);
        QCOMPARE(toNativeBytes(name), bytes);
        QCOMPARE(hasEscapedBytes(name), escaped);
        // Names that are UTF-8 read as Qt reads them (but for a leading byte-order mark, which
        // Qt drops and a name keeps).
        if (!escaped && !bytes.startsWith("\xef\xbb\xbf")) {
            QCOMPARE(name, QString::fromUtf8(bytes));
            QCOMPARE(toNativeBytes(name), QFile::encodeName(name));
        }
    }

    // Every byte string of one or two bytes, and many longer ones, come back as they were.
    void everyShortNameComesBack()
    {
        // Every string of one or two bytes from 1 to 255 is tried, 255 plus 65,025 cases; the zero
        // byte is left out.
        for (int first = 1; first < 256; ++first) {
            const QByteArray one(1, char(first));
            QCOMPARE(toNativeBytes(fromNativeBytes(one)), one);
            for (int second = 1; second < 256; ++second) {
                const QByteArray two = one + char(second);
                // A plain comparison with QFAIL reports the lost string in hex.
                if (toNativeBytes(fromNativeBytes(two)) != two)
                    QFAIL(qPrintable("lost: " + two.toHex()));
            }
        }
        // The fixed seed makes the 200,000 random strings the same on every run, so a failure
        // repeats.
        QRandomGenerator random(20211);
        for (int i = 0; i < 200000; ++i) {
            // Lengths run from 3 to 11, since bounded excludes its upper end. Each byte has a
            // one-in-eight chance of being 1 to 127, and is otherwise 128 to 255.
            QByteArray bytes(int(random.bounded(3, 12)), Qt::Uninitialized);
            for (char& byte : bytes) // mostly high bytes, where the sequences are
                byte = char(random.bounded(8) == 0 ? random.bounded(1, 128) : random.bounded(128, 256));
            if (toNativeBytes(fromNativeBytes(bytes)) != bytes)
                QFAIL(qPrintable("lost: " + bytes.toHex()));
        }
    }

    // escapedBytesShown writes each kept byte as a backslash, "x" and two lower-case hex digits,
    // and leaves a backslash already in the name untouched. escapedBytesReplaced puts one
    // underscore in place of each kept byte, and its result holds no kept units.
    void shownAndReplaced_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("replaced");
        QTest::newRow("UTF-8 unchanged")
            << QByteArray("caf\xc3\xa9 \\x.ods") << QString::fromUtf8("café \\x.ods")
            << QString::fromUtf8("café \\x.ods");
        QTest::newRow("one byte") << QByteArray("caf\xe9.ods") << "caf\\xe9.ods"
                                  << "caf_.ods";
        QTest::newRow("several") << QByteArray("\x80\xff/\xed\xa0\x80") << "\\x80\\xff/\\xed\\xa0\\x80"
                                 << "__/___";
    }
    void shownAndReplaced()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QString, replaced);
        QCOMPARE(escapedBytesShown(fromNativeBytes(bytes)), shown);
        QCOMPARE(escapedBytesReplaced(fromNativeBytes(bytes)), replaced);
        QVERIFY(!hasEscapedBytes(escapedBytesReplaced(fromNativeBytes(bytes))));
    }

    // Made absolute as QFileInfo makes a name that is UTF-8, keeping the bytes it would lose.
    void absolutePaths_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("relative") << QByteArray("sub/caf\xe9.ods");
        QTest::newRow("dots") << QByteArray("./sub/../caf\xe9.ods");
        QTest::newRow("absolute") << QByteArray("/tmp/caf\xe9.ods");
        QTest::newRow("absolute, doubled separator") << QByteArray("/tmp//x/../caf\xe9.ods");
        QTest::newRow("folder") << QByteArray("sub/d\xe9/");
    }
    void absolutePaths()
    {
        QFETCH(QByteArray, bytes);
        const QString name = fromNativeBytes(bytes);
        const QString absolute = absolutePathOf(name);
        // With each kept byte as a plain character, Qt's answer is the one wanted.
        QString plain = name;
        // Putting the character of the same value in place of each kept unit gives a name Qt
        // handles, and swapping it back into Qt's answer gives the expected result; é appears
        // nowhere else in these rows.
        plain.replace(kept(0xE9), QChar(u'é'));
        QString expected = QFileInfo(plain).absoluteFilePath();
        expected.replace(QChar(u'é'), kept(0xE9));
        QCOMPARE(absolute, expected);
        // A name with no kept units must come out exactly as QFileInfo makes it.
        QCOMPARE(absolutePathOf(plain), QFileInfo(plain).absoluteFilePath());
    }

    // A file whose name is not UTF-8 is found, measured and read by the name read.
    void fileReachedByItsBytes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Made by its raw bytes through POSIX open, since Qt's file calls would not turn the read
        // name back into these bytes.
        const QByteArray path = QFile::encodeName(dir.path()) + "/caf\xe9.ods";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "12345", 5), ssize_t(5));
        ::close(fd);
        // QTemporaryDir cannot reach the file to remove it, for the very reason tested here.
        const auto remove = qScopeGuard([&] { ::unlink(path.constData()); });
        const QString name = fromNativeBytes(path);
        QVERIFY(!QFileInfo::exists(name)); // what this is about
        // FileStatus reaches the file by its bytes, so existence, kind, readability and the size
        // of five bytes are all seen.
        const FileStatus status(name);
        QVERIFY(status.exists());
        QVERIFY(status.isFile());
        QVERIFY(!status.isDir());
        QVERIFY(status.isReadable());
        QCOMPARE(status.size(), qint64(5));
        QVERIFY(FileStatus(fromNativeBytes(QFile::encodeName(dir.path()))).isDir());
        QVERIFY(!FileStatus(name + "x").exists());
        QFile file;
        QVERIFY(openForReading(file, name));
        QCOMPARE(file.readAll(), QByteArray("12345"));
        QFile missing;
        const bool opened = openForReading(missing, name + "x");
        // errno is copied at once, before another call can change it; a failed open must leave
        // ENOENT and the QFile closed.
        const int error = errno;
        QVERIFY(!opened);
        QCOMPARE(error, ENOENT);
        QVERIFY(!missing.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestNativePath)
#include "TestNativePath.moc"
