/*
 * Tests how a split job hands its files to workers and how it reports the pieces that shared files
 * lost. workItems turns groups and a worker count into work items, and the rows show a file split
 * into shares when workers outnumber files. pieceNumbersText and missingPiecesStatement turn piece
 * numbers and share outcomes into sentences. Two whole SplitJob runs go through FakeHost offices
 * backed by a FakeOfficeState, with RunObserver collecting what the workers report.
 */
#include "RecordingOffice.h"
#include "TestObserver.h"
#include "job/MissingPieces.h"
#include "job/SplitJob.h"

#include <QTest>

#include <list>
#include <mutex>

using namespace slabwright;
using namespace slabwright::testing;

namespace {
// "g:k/n" for each item, so a table row reads as the work list it expects.
QStringList described(const QList<WorkItem>& items)
{
    QStringList texts;
    for (const WorkItem& item : items)
        texts << QString("%1:%2/%3").arg(item.group).arg(item.share.index).arg(item.share.count);
    return texts;
}

// The outcome of a share that made each of its pieces up to pieces, so its next piece is pieces +
// 1.
SplitOutcome walked(qint64 pieces)
{
    return {pieces + 1, false, {}, 0, {}};
}

// The outcome of a share that left at piece, with no location or reason.
SplitOutcome leftAt(qint64 piece)
{
    return {piece, true, {}, 0, {}};
}

// Offices of one fake office state, for runs of a job.
class FakeHost : public OfficeHost
{
public:
    // Holds a reference, so the state must outlive the host and every office it makes.
    explicit FakeHost(FakeOfficeState& state) : m_state(state) {}
    OfficeFactory connections() override { return RecordingOffice::factory(m_state); }
    // Always answers, so the job never treats an office as stalled.
    bool answers(std::chrono::milliseconds) override { return true; }
    void shutdown() override {}

private:
    FakeOfficeState& m_state;
};

// What a run tells, from any of its workers.
struct RunObserver : TestObserver
{
    // Workers report from their own threads; the lock keeps appends to the shared lists one at a
    // time.
    std::mutex mutex;
    QStringList started;
    // Stays -1 until the counting pass reports its total, so files started before that are
    // labelled as counted.
    qint64 expected = -1;
    void fileStarted(const QString& input) override
    {
        const std::lock_guard lock(mutex);
        started << QString("%1 %2").arg(expected < 0 ? "counting" : "splitting", input);
    }
    void piecesExpected(qint64 count) override { expected = count; }
    void problem(const QString& input, const ErrorReport& report) override
    {
        const std::lock_guard lock(mutex);
        TestObserver::problem(input, report);
    }
    void pieceStored(const PieceInfo& piece) override
    {
        const std::lock_guard lock(mutex);
        TestObserver::pieceStored(piece);
    }
    void progress(qint64) override {}
};

// A sheet of count rows, whose last used row is count - 1, with one text at {0, count - 1}; at one
// row per piece, rows(3) makes three pieces, as the counting test shows.
FakeSheet rows(int count)
{
    FakeSheet sheet{count - 1, 0, {}};
    sheet.texts[{0, count - 1}] = QStringLiteral("last");
    return sheet;
}
} // namespace

class TestWorkSharing : public QObject
{
    Q_OBJECT

private slots:
    // Spare workers share files; with enough files every worker has whole groups.
    void workItems_data()
    {
        QTest::addColumn<QList<QStringList>>("groups");
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("items");
        const QList<QStringList> one{{"/a.ods"}};
        const QList<QStringList> two{{"/a.ods"}, {"/b.ods"}};
        const QList<QStringList> three{{"/a.ods"}, {"/b.ods"}, {"/c.ods"}};
        const QList<QStringList> sameName{{"/a.ods", "/x/a.ods"}};
        const int rows = int(SplitKind::Rows);
        const int byValue = int(SplitKind::ByValue);
        QTest::newRow("one file, one worker") << one << 1 << rows << QStringList{"0:0/1"};
        // One file and a spare worker: the file is split into two shares, one per worker.
        QTest::newRow("one file, two workers") << one << 2 << rows << QStringList{"0:0/2", "0:1/2"};
        QTest::newRow("one file, three workers")
            << one << 3 << rows << QStringList{"0:0/3", "0:1/3", "0:2/3"};
        QTest::newRow("two files, two workers") << two << 2 << rows << QStringList{"0:0/1", "1:0/1"};
        // With at least as many files as workers, each file stays whole.
        QTest::newRow("three files, two workers")
            << three << 2 << rows << QStringList{"0:0/1", "1:0/1", "2:0/1"};
        // Three workers for two files: each file splits in two, which gives four items.
        QTest::newRow("two files, three workers")
            << two << 3 << rows << QStringList{"0:0/2", "0:1/2", "1:0/2", "1:1/2"};
        QTest::newRow("one file by value") << one << 2 << byValue << QStringList{"0:0/2", "0:1/2"};
        // Numbered pieces of one name always fall to the same share, so the later file still wins.
        QTest::newRow("files of one name, numbered")
            << sameName << 2 << rows << QStringList{"0:0/2", "0:1/2"};
        // Named pieces of one name may carry other numbers in the later file.
        QTest::newRow("files of one name, named by value")
            << sameName << 2 << byValue << QStringList{"0:0/1"};
        QTest::newRow("no files") << QList<QStringList>{} << 2 << rows << QStringList{};
    }
    void workItems()
    {
        QFETCH(QList<QStringList>, groups);
        QFETCH(int, workers);
        QFETCH(int, kind);
        QFETCH(QStringList, items);
        QCOMPARE(described(slabwright::workItems(groups, workers, SplitKind(kind))), items);
    }

    void pieceNumbers_data()
    {
        QTest::addColumn<QList<qint64>>("numbers");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << QList<qint64>{7} << "7";
        QTest::newRow("two") << QList<qint64>{7, 9} << "7 and 9";
        QTest::newRow("three, listed") << QList<qint64>{7, 9, 11} << "7, 9 and 11";
        // Six evenly stepped numbers shrink to the first three, the last and the step, while five
        // are still listed in full.
        QTest::newRow("every second")
            << QList<qint64>{7, 9, 11, 13, 15, 17} << "7, 9, 11, … 17 (every second piece from 7)";
        QTest::newRow("every third") << QList<qint64>{3, 6, 9, 12, 15, 18}
                                     << "3, 6, 9, … 18 (every third piece from 3)";
        QTest::newRow("every 12th") << QList<qint64>{1, 13, 25, 37, 49, 61}
                                    << "1, 13, 25, … 61 (every 12th piece from 1)";
        QTest::newRow("every 22nd") << QList<qint64>{1, 23, 45, 67, 89, 111}
                                    << "1, 23, 45, … 111 (every 22nd piece from 1)";
        // Five consecutive numbers become a range; three are listed.
        QTest::newRow("a range") << QList<qint64>{20, 21, 22, 23, 24} << "20 to 24";
        QTest::newRow("a short stepped run is listed")
            << QList<qint64>{6, 8, 10, 12, 14} << "6, 8, 10, 12 and 14";
        QTest::newRow("a short range is listed") << QList<qint64>{20, 21, 22} << "20, 21 and 22";
        // 17 ends the stepped run, so the range starts at 18, and four numbers are enough for it.
        QTest::newRow("stepped, then every piece")
            << QList<qint64>{7, 9, 11, 13, 15, 17, 18, 19, 20, 21}
            << "7, 9, 11, … 17 (every second piece from 7) and 18 to 21";
        QTest::newRow("scattered") << QList<qint64>{2, 5, 6, 40} << "2, 5, 6 and 40";
        QTest::newRow("none") << QList<qint64>{} << "";
    }
    void pieceNumbers()
    {
        QFETCH(QList<qint64>, numbers);
        QFETCH(QString, text);
        QCOMPARE(pieceNumbersText(numbers), text);
    }

    // What the last share of a file to finish says about the pieces none of them made.
    // The counting pass tells which file it counts (a front end shows it, and names it when the
    // count stalls) and nothing else; then the split tells every file again.
    void countingPassTellsItsFiles()
    {
        FakeOfficeState state;
        state.sources["/d/a.ods"] = {rows(3)};
        state.sources["/d/b.ods"] = {rows(2)};
        SplitRequest request;
        request.files = QStringList{"/d/a.ods", "/d/b.ods"};
        request.settings.kind = SplitKind::Rows;
        request.settings.rows = 1;
        // A counting pass first goes over every file, so piecesExpected arrives before the split
        // and the fileStarted labels change from counting to splitting.
        request.countFirst = true;
        RunObserver observer;
        SplitJob job;
        const JobResult result = job.run(
            request, [&](const OfficeOptions&) { return std::make_unique<FakeHost>(state); }, observer);
        QCOMPARE(result.failures, 0);
        // Three rows plus two rows at one row per piece: 5 expected and 5 stored.
        QCOMPARE(observer.expected, 5);
        QCOMPARE(observer.started, (QStringList{"counting /d/a.ods", "counting /d/b.ods",
                                                "splitting /d/a.ods", "splitting /d/b.ods"}));
        QCOMPARE(observer.storedPieces.size(), 5);
    }

    // Offices sharing a file whose output folder takes no pieces: the file is reported once,
    // naming it and the pieces it lost, and that is one failure.
    void unusableFolderOfASharedFileIsOneFailure()
    {
        FakeOfficeState state;
        state.sources["/d/s.ods"] = {rows(6)};
        // Every save fails, so no share of the file can store a piece.
        state.refuseAllSaves = true;
        SplitRequest request;
        request.files = QStringList{"/d/s.ods"};
        request.settings.kind = SplitKind::Rows;
        request.settings.rows = 1;
        request.workers = 2;
        RunObserver observer;
        observer.folder = "/nonexistent/output";
        SplitJob job;
        // Each office records its calls in a state of its own: the two work side by side.
        std::mutex statesMutex;
        // A std::list keeps each state at its address as more are added, so the reference each
        // FakeHost holds stays valid.
        std::list<FakeOfficeState> states;
        const JobResult result = job.run(
            request,
            [&](const OfficeOptions&) {
                const std::lock_guard lock(statesMutex);
                // Each office gets its own copy of the prepared state.
                return std::make_unique<FakeHost>(states.emplace_back(state));
            },
            observer);
        // Both offices fail on the one file, yet the run counts a single failure and says a single
        // message.
        QCOMPARE(result.failures, 1);
        QCOMPARE(observer.messages().size(), 1);
        QVERIFY2(
            observer.messages().first().startsWith(
                "The output folder \"/nonexistent/output\" cannot be written to. Piece 1 of \"/d/s.ods\" was "
                "not made, nor any piece after number 1.\n"),
            qPrintable(observer.messages().first()));
    }

    void missingPieces_data()
    {
        QTest::addColumn<QList<SplitOutcome>>("shares");
        QTest::addColumn<QString>("statement");
        QTest::newRow("all made") << QList<SplitOutcome>{walked(12), walked(12)} << "";
        // With two shares, share 1 holds the even pieces; it left at 6 of 12, losing 6, 8, 10 and
        // 12.
        QTest::newRow("second share left at 6") << QList<SplitOutcome>{walked(12), leftAt(6)}
                                                << "Pieces 6, 8, 10 and 12 of \"/d/s.ods\" were not made.";
        QTest::newRow("first share left at its piece 11")
            << QList<SplitOutcome>{leftAt(11), walked(12)} << "Piece 11 of \"/d/s.ods\" was not made.";
        // 10 is not one of share 0's odd pieces, so the first piece it did not make is 11.
        QTest::newRow("left between its pieces")
            << QList<SplitOutcome>{leftAt(10), walked(12)} << "Piece 11 of \"/d/s.ods\" was not made.";
        // 13 is past the last piece, 12, so nothing was lost.
        QTest::newRow("left after its last piece") << QList<SplitOutcome>{walked(12), leftAt(13)} << "";
        QTest::newRow("long list")
            << QList<SplitOutcome>{leftAt(7), walked(99)}
            << "Pieces 7, 9, 11, … 99 (every second piece from 7) of \"/d/s.ods\" were not made.";
        // Share 2 of three holds 3, 6 and 9; leaving at 1 loses all three.
        QTest::newRow("three shares, one lost") << QList<SplitOutcome>{walked(9), walked(9), leftAt(1)}
                                                << "Pieces 3, 6 and 9 of \"/d/s.ods\" were not made.";
        // When no share walked to the end, the last known piece is one below the furthest place
        // any share left at: max(5, 9) - 1 = 8, so share 0's 5 and 7 are listed and everything
        // past 8 is unknown.
        QTest::newRow("both lost: the end is unknown")
            << QList<SplitOutcome>{leftAt(5), leftAt(9)}
            << "Pieces 5 and 7 of \"/d/s.ods\" were not made, nor any piece after number 8.";
        // The furthest place, 10, gives 9: share 0 lost 9, and share 1's 10 lies beyond.
        QTest::newRow("both lost at their next pieces")
            << QList<SplitOutcome>{leftAt(9), leftAt(10)}
            << "Piece 9 of \"/d/s.ods\" was not made, nor any piece after number 9.";
        // Both left at 1, so the last known piece would be 0 and nothing was made.
        QTest::newRow("both lost before any piece")
            << QList<SplitOutcome>{leftAt(1), leftAt(1)} << "No piece of \"/d/s.ods\" was made.";
    }
    void missingPieces()
    {
        QFETCH(QList<SplitOutcome>, shares);
        QFETCH(QString, statement);
        QCOMPARE(missingPiecesStatement("/d/s.ods", shares), statement);
    }
};

QTEST_GUILESS_MAIN(TestWorkSharing)
#include "TestWorkSharing.moc"
