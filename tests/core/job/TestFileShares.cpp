/*
 * Tests FileShares, through which the shares that split one file among offices report together.
 * Each ShareObserver forwards its share's stored pieces, progress and problems to the shared
 * FileShares. FileShares holds each piece until no earlier piece can still come, then passes it to
 * the real observer in the order one office would produce it, with the files of a group one after
 * another. Problems are said once per file, and sharedFileReport turns the outcomes of all shares
 * into one report of the pieces not made.
 */
#include "TestObserver.h"
#include "job/FileShares.h"

#include <QTest>

#include <map>
#include <memory>

using namespace slabwright;
using namespace slabwright::testing;

namespace {
// An outcome for a share that went through all its pieces: the first field is one past its last
// piece, and the flag after it is false.
SplitOutcome walked(qint64 pieces)
{
    return {pieces + 1, false, {}, 0, {}};
}

// An outcome for a share that stopped at piece, flagged true, with a location, a line and an
// optional reason like those of an ErrorReport.
SplitOutcome leftAt(qint64 piece, int line, const QString& reason = {})
{
    return {piece, true, QStringLiteral("in Module1.Split "), line, reason};
}
} // namespace

class TestFileShares : public QObject
{
    Q_OBJECT

private slots:
    // Two files "a" and "b" of one group, each split in two shares. An event is "a1+2" (file a,
    // share 1 stored piece 2), "a0>3" (share 0 of a has walked to piece 3), "a0." (share 0 of a
    // ended) or "end" (the run ended). Pieces are listed as one office would list them.
    void listedInOrder_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("in number order") << QStringList{"a1+2", "a0+1"} << QStringList{"a1", "a2"};
        QTest::newRow("held while the piece before may come") << QStringList{"a1+2"} << QStringList{};
        // a0 stores 3 first, which must wait for 1 and 2; a1's 2 waits for 1; once a0 stores 1,
        // all three go out in order.
        QTest::newRow("later pieces wait for the first")
            << QStringList{"a0+3", "a1+2", "a0+1"} << QStringList{"a1", "a2", "a3"};
        QTest::newRow("a piece walked past is not waited for")
            << QStringList{"a1+2", "a0>3"} << QStringList{"a2"};
        QTest::newRow("an ended share is not waited for")
            << QStringList{"a1+2", "a1+4", "a0."} << QStringList{"a2", "a4"};
        QTest::newRow("the next file waits for the one before")
            << QStringList{"b0+1", "a0+1", "a1+2", "a0.", "a1.", "b1+2"}
            << QStringList{"a1", "a2", "b1", "b2"};
        // Once the run ends nothing more can arrive, so held pieces go out in file order: a2, then
        // b1.
        QTest::newRow("a stopped run lists what was stored")
            << QStringList{"b0+1", "a1+2", "end"} << QStringList{"a2", "b1"};
    }
    void listedInOrder()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, listed);
        TestObserver real;
        FileShares shared(1);
        shared.share(0, 2, 2);
        std::map<QString, std::unique_ptr<FileShares::ShareObserver>> shares;
        for (const QString& event : events) {
            if (event == "end") {
                shared.runEnded(real);
                continue;
            }
            const QString file = event.left(1);
            const qsizetype place = file == "a" ? 0 : 1;
            const int share = event.mid(1, 1).toInt();
            // Keyed by file and share, such as "a0", and made on first use, so every event of one
            // share reaches the same observer.
            auto& observer = shares[event.left(2)];
            if (!observer)
                observer = std::make_unique<FileShares::ShareObserver>(shared, real, 0, place, share);
            // The digits after the sign, 2 for "a1+2"; for "a0." nothing follows and the value
            // goes unused.
            const qint64 number = event.mid(3).toLongLong();
            if (event[2] == '+')
                observer->pieceStored(PieceInfo{file, 0, {}, number, file + QString::number(number)});
            else if (event[2] == '>')
                observer->progress(number);
            else
                shared.shareEnded(0, place, share, walked(4), real);
        }
        QCOMPARE(real.storedPieces, listed);
    }

    // A broken source or sheet reads alike from every office: each file says it once.
    void problemSaidOncePerFile()
    {
        TestObserver real;
        FileShares shared(1);
        shared.share(0, 2, 2);
        FileShares::ShareObserver a0(shared, real, 0, 0, 0);
        FileShares::ShareObserver a1(shared, real, 0, 0, 1);
        FileShares::ShareObserver b0(shared, real, 0, 1, 0);
        const ErrorReport broken{"The sheet is broken.", "in Module1.Split ", 120};
        const ErrorReport other{"The piece could not be stored.", "in Module1.Split ", 176};
        a0.problem("a", broken);
        a1.problem("a", broken);
        a1.problem("a", other);
        b0.problem("b", broken);
        // The same report from a second share of a is not said again, but a different one is; b
        // says the same report once more because it is another file.
        QCOMPARE(real.messages(), (QStringList{broken.text(), other.text(), broken.text()}));
        // Each observer counts one failure, a1 included, though it passed two problems.
        QCOMPARE(a0.failures, 1);
        QCOMPARE(a1.failures, 1);
        QCOMPARE(b0.failures, 1);
    }

    // What the shares of a file could not make, said once they have all ended.
    void report_data()
    {
        QTest::addColumn<QList<SplitOutcome>>("outcomes");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("line");
        const QString folder = "The output folder \"/o\" cannot be written to.";
        QTest::newRow("every piece made") << QList<SplitOutcome>{walked(4), walked(4)} << false << "" << 0;
        // Share 1 of two holds pieces 2 and 4 of four and left at 2, so both are missing; the line
        // is the leaving share's.
        QTest::newRow("a share gave up") << QList<SplitOutcome>{walked(4), leftAt(2, 176)} << false
                                         << "Pieces 2 and 4 of \"/d/s.ods\" were not made." << 176;
        QTest::newRow("a stopped run lists nothing")
            << QList<SplitOutcome>{walked(4), leftAt(2, 176)} << true << "" << 0;
        QTest::newRow("the reason a share left to the run")
            << QList<SplitOutcome>{walked(4), leftAt(2, 201, folder)} << false
            << folder + " Pieces 2 and 4 of \"/d/s.ods\" were not made." << 201;
        // A stopped run names no pieces, but a reason left by a share is still said, followed by a
        // general sentence.
        QTest::newRow("the reason in a stopped run")
            << QList<SplitOutcome>{walked(4), leftAt(2, 201, folder)} << true
            << folder + " Not every piece of \"/d/s.ods\" was stored." << 201;
    }
    void report()
    {
        QFETCH(QList<SplitOutcome>, outcomes);
        QFETCH(bool, stopped);
        QFETCH(QString, description);
        QFETCH(int, line);
        const std::optional<ErrorReport> report = sharedFileReport("/d/s.ods", outcomes, stopped);
        // A report is expected exactly when the row has a description.
        QCOMPARE(report.has_value(), !description.isEmpty());
        if (!report)
            return;
        QCOMPARE(report->description, description);
        QCOMPARE(report->location, QString("in Module1.Split "));
        QCOMPARE(report->line, line);
    }
};

QTEST_GUILESS_MAIN(TestFileShares)
#include "TestFileShares.moc"
