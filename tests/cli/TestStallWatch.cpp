#include "cli/Console.h"
#include "cli/StallWatch.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <latch>
#include <thread>

using namespace slabwright;
using namespace std::chrono_literals;

// What a run in which no piece finishes says on its progress line.
class TestStallWatch : public QObject
{
    Q_OBJECT

private slots:
    // The call waited on longest is the one named, with its worker's file; a call that ended is not.
    void longestWaitNamesItsFile()
    {
        StallWatch watch;
        QVERIFY(!watch.longestWait());
        // Two workers at once, each on a thread of its own.
        std::latch firstStarted(1);
        std::latch secondStarted(1);
        std::latch firstMayEnd(1);
        std::latch firstEnded(1);
        std::latch done(1);
        std::thread first([&] {
            watch.fileStarted("/d/first.ods");
            watch.callStarted("Saving \"/out/first-0007.ods\"");
            firstStarted.count_down();
            firstMayEnd.wait();
            watch.callEnded();
            firstEnded.count_down();
            done.wait();
        });
        std::thread second([&] {
            firstStarted.wait();
            watch.fileStarted("/d/second.ods");
            watch.callStarted("Pasting");
            secondStarted.count_down();
            done.wait();
        });
        // The first call began before the second: it has waited longest.
        secondStarted.wait();
        const auto later = StallWatch::Clock::now() + 20s;
        const auto waiting = watch.longestWait(later);
        QVERIFY(waiting);
        QCOMPARE(waiting->file, QString("/d/first.ods"));
        QVERIFY(waiting->waited >= 20s);
        QCOMPARE(stallNote(*waiting),
                 QString("waiting 20 s on Saving \"/out/first-0007.ods\" for first.ods"));
        // The first worker's call ends: the second is the one waited on now.
        firstMayEnd.count_down();
        firstEnded.wait();
        QCOMPARE(watch.longestWait(later)->step, QString("Pasting"));
        QCOMPARE(watch.longestWait(later)->file, QString("/d/second.ods"));
        done.count_down();
        first.join();
        second.join();
    }

    // The note stands at the end of the progress line until the next piece is done.
    void noteShowsOnTheProgressLine()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        FILE* err = std::fopen(qPrintable(file.fileName()), "w");
        QVERIFY(err);
        {
            Console console(stdout, err, true, false);
            console.setExpected(10);
            console.setNote("waiting 12 s on Saving for a.ods");
            console.pieceDone();
            console.finish("1 file(s), 1 piece(s) written, 0 failure(s)");
        }
        std::fclose(err);
        const QByteArray written = file.readAll();
        const QList<QByteArray> lines = written.split('\r');
        QVERIFY2(written.contains("0/10 pieces, waiting 12 s on Saving for a.ods"), written.constData());
        // The piece done clears the note.
        QVERIFY2(lines.last().contains("1/10 pieces") && !lines.last().contains("waiting"),
                 written.constData());
    }
};

QTEST_GUILESS_MAIN(TestStallWatch)
#include "TestStallWatch.moc"
