/*
 * Checks the default number of workers, chosen from the core count and the available memory, and
 * the reading of available memory from meminfo text. The rows fit one office per 512 MiB, with at
 * least one worker and at most eight.
 */
#include "base/WorkerCount.h"

#include <QTest>

using namespace slabwright;

class TestWorkerCount : public QObject
{
    Q_OBJECT

private slots:
    void defaultCount_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<int>("workers");
        // Held in qint64 so that products like 100 * GiB do not overflow int.
        const qint64 MiB = 1024 * 1024;
        const qint64 GiB = 1024 * MiB;
        QTest::newRow("two cores, plenty of memory") << 2 << 20 * GiB << 2;
        QTest::newRow("memory for one office") << 4 << 700 * MiB << 1;
        QTest::newRow("memory for three offices") << 16 << 1536 * MiB << 3;
        // One byte short of twice 512 MiB, so only one office fits.
        QTest::newRow("just short of two offices") << 4 << 1024 * MiB - 1 << 1;
        QTest::newRow("almost no memory still runs one") << 4 << 100 * MiB << 1;
        QTest::newRow("no memory at all still runs one") << 4 << qint64(0) << 1;
        QTest::newRow("many cores stop at eight") << 64 << 100 * GiB << 8;
        // -1, as availableMemoryFrom gives for unreadable text, lets the cores alone decide: six,
        // under the cap of eight.
        QTest::newRow("memory unreadable: the cores decide") << 6 << qint64(-1) << 6;
        // Zero cores still run one worker.
        QTest::newRow("cores unknown") << 0 << 20 * GiB << 1;
    }
    void defaultCount()
    {
        QFETCH(int, cores);
        QFETCH(qint64, available);
        QFETCH(int, workers);
        QCOMPARE(defaultWorkerCount(cores, available), workers);
    }

    void availableMemory_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<qint64>("bytes");
        // Only MemAvailable counts, and its kB are taken as 1024 bytes: 20000000 kB gives
        // 20480000000 bytes.
        QTest::newRow("kernel's form") << QByteArray("MemTotal:       24576000 kB\nMemFree:         1000 kB\n"
                                                     "MemAvailable:   20000000 kB\nBuffers: 1 kB\n")
                                       << qint64(20000000) * 1024;
        QTest::newRow("no MemAvailable line (old kernels)")
            << QByteArray("MemTotal: 24576000 kB\nMemFree: 1000 kB\n") << qint64(-1);
        QTest::newRow("garbled number") << QByteArray("MemAvailable: lots kB\n") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }
    void availableMemory()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(qint64, bytes);
        QCOMPARE(availableMemoryFrom(meminfo), bytes);
    }
};

QTEST_GUILESS_MAIN(TestWorkerCount)
#include "TestWorkerCount.moc"
