/*
 * Tests the settings store and the sample-list helpers with data-driven QtTest slots. Reading a
 * setting with a default must leave the file untouched, while a write persists under a
 * [Slabwright] group. scrambleText and unscrambleText must round-trip byte values 1 to 255 and
 * keep the output within that range. buildSampleList must find the samples beside the program or
 * in the installed share folder and record them scrambled, with "marigold" as the key when no key
 * of its own is stored. Each slot works in its own QTemporaryDir, so nothing is carried between
 * rows.
 */
#include "gui/SampleFiles.h"
#include "gui/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;

class TestSettingsAndSamples : public QObject
{
    Q_OBJECT

private slots:
    void readingNeverCreatesAKey()
    {
        QTemporaryDir dir;
        Settings settings(dir.filePath("Quillmark.ini"));
        QCOMPARE(settings.read("Extension", "ods"), QString("ods"));
        QVERIFY(!settings.contains("Extension"));
        settings.write("Extension", "txt");
        // A second Settings opened on the same path shows that the write reached the file and not
        // only the first object.
        QCOMPARE(Settings(dir.filePath("Quillmark.ini")).read("Extension", "ods"), QString("txt"));
        QFile file(dir.filePath("Quillmark.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("[Slabwright]"));
    }

    void scrambling_data()
    {
        QTest::addColumn<QString>("text");
        QString everyByte;
        for (int code = 1; code <= 255; ++code)
            everyByte.append(QChar(code));
        QTest::newRow("codes 1 to 255") << everyByte;
        QTest::newRow("non-ASCII path") << "/home/zoë/Über Daten/表.ods|/tmp/a.ods";
        QTest::newRow("empty") << "";
    }
    void scrambling()
    {
        QFETCH(QString, text);
        const QString scrambled = scrambleText(text, "marigold");
        // One scrambled character per UTF-8 byte: codes 1 to 127 take one byte and 128 to 255 take
        // two, so the 255-character row scrambles to 127 + 2×128 = 383 characters.
        QCOMPARE(scrambled.size(), text.toUtf8().size());
        for (const QChar c : scrambled)
            QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
        QCOMPARE(unscrambleText(scrambled, "marigold"), text);
    }

    void scramblingWraps()
    {
        // 'z' (122) + 'm' (109) = 231; 0xC3 (195) + 'm' = 304, which wraps to 49.
        QCOMPARE(scrambleText("z", "marigold"), QString(QChar(231)));
        // U+00C0 is encoded in UTF-8 as the bytes C3 80, so the first scrambled character comes
        // from 0xC3.
        QCOMPARE(scrambleText(QString(QChar(0xC0)), "m").at(0).unicode(), 304 - 255);
    }

    void sampleListIsRecorded_data()
    {
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QString>("scramblingKey");
        // A null key skips the write entirely, while the empty row writes an empty SnapshotKey;
        // both are expected to scramble with "marigold".
        QTest::newRow("no key setting") << QString() << "marigold";
        QTest::newRow("empty key setting") << ""
                                           << "marigold";
        QTest::newRow("own key") << "tulip"
                                 << "tulip";
    }
    void sampleListIsRecorded()
    {
        QFETCH(QString, storedKey);
        QFETCH(QString, scramblingKey);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("Samples"));
        for (const char* name : {"a.ods", "b.ods"}) {
            QFile file(dir.filePath(QString("Samples/") + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Settings settings(dir.filePath("Quillmark.ini"));
        if (!storedKey.isNull())
            settings.write("SnapshotKey", storedKey);
        buildSampleList(settings, dir.path());
        QStringList samples = sampleList(settings);
        samples.sort();
        QCOMPARE(samples, (QStringList{dir.filePath("Samples/a.ods"), dir.filePath("Samples/b.ods")}));
        const QString stored = settings.read("Snapshot", "");
        // The stored snapshot is the scrambled form, so the folder name does not show in it;
        // unscrambled, it splits on '|' into the two entries.
        QVERIFY(!stored.contains("Samples"));
        QCOMPARE(unscrambleText(stored, scramblingKey).split('|').size(), 2);
    }

    // The samples beside the program in the build tree, or in the installed data folder.
    void samplesAreFoundWhereTheyAreInstalled_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("found");
        QTest::newRow("build tree") << QStringList{"bin/Samples"} << "bin/Samples";
        QTest::newRow("installed") << QStringList{"share/slabwright/Samples"} << "share/slabwright/Samples";
        QTest::newRow("both: beside the program first")
            << QStringList{"bin/Samples", "share/slabwright/Samples"} << "bin/Samples";
        // With no samples anywhere, samplesFolder still answers the folder beside the program, and
        // the recorded list is empty.
        QTest::newRow("neither") << QStringList{} << "bin/Samples";
    }
    void samplesAreFoundWhereTheyAreInstalled()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, found);
        QTemporaryDir dir;
        // bin exists in every row as the program's folder, while the share folder exists only when
        // a row lists it.
        QVERIFY(QDir(dir.path()).mkpath("bin"));
        for (const QString& folder : folders) {
            QVERIFY(QDir(dir.path()).mkpath(folder));
            QFile file(dir.filePath(folder + "/s.ods"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(samplesFolder(dir.filePath("bin")), dir.filePath(found));
        Settings settings(dir.filePath("Quillmark.ini"));
        buildSampleList(settings, dir.filePath("bin"));
        QCOMPARE(sampleList(settings),
                 folders.isEmpty() ? QStringList() : QStringList{dir.filePath(found + "/s.ods")});
    }
};

QTEST_GUILESS_MAIN(TestSettingsAndSamples)
#include "TestSettingsAndSamples.moc"
