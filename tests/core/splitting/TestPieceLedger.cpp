#include "TestObserver.h"
#include "splitting/PieceLedger.h"

#include <QTest>

using namespace slabwright;
using namespace slabwright::testing;

namespace {

class PlanObserver : public TestObserver
{
public:
    QList<qint64> planned;
    QStringList plannedPaths;
    void piecePlanned(const PieceInfo& piece) override
    {
        planned << piece.number;
        plannedPaths << piece.path;
    }
};

} // namespace

class TestPieceLedger : public QObject
{
    Q_OBJECT

private slots:
    // A walk given as words: "p" a piece, "sN" a sheet of N pieces that could not be readied.
    // Every share and a plan number the pieces alike, so that shares together make each piece
    // once under the number a lone office gives it, and a plan announces those numbers.
    void numbersRunOnOverSharesPlansAndSkippedSheets_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("planOnly");
        QTest::addColumn<QString>("walk");
        QTest::addColumn<QList<qint64>>("made");
        QTest::addColumn<QList<qint64>>("planned");
        QTest::newRow("alone") << 0 << 1 << false << "p p s2 p" << QList<qint64>{1, 2, 5} << QList<qint64>{};
        QTest::newRow("first of two")
            << 0 << 2 << false << "p p s2 p p" << QList<qint64>{1, 5} << QList<qint64>{};
        QTest::newRow("second of two")
            << 1 << 2 << false << "p p s2 p p" << QList<qint64>{2, 6} << QList<qint64>{};
        QTest::newRow("second of three, odd skip")
            << 1 << 3 << false << "p p s1 p p p" << QList<qint64>{2, 5} << QList<qint64>{};
        QTest::newRow("plan") << 0 << 1 << true << "p s2 p p" << QList<qint64>{} << QList<qint64>{1, 4, 5};
    }
    void numbersRunOnOverSharesPlansAndSkippedSheets()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(bool, planOnly);
        QFETCH(QString, walk);
        QFETCH(QList<qint64>, made);
        QFETCH(QList<qint64>, planned);
        PlanObserver observer;
        SplitOutcome outcome;
        SplitEnvironment environment{observer, {}, {}, planOnly};
        environment.share = {index, count};
        environment.outcome = &outcome;
        qint64 total = 0;
        QList<qint64> madeHere;
        {
            PieceLedger ledger(environment, "/d/s.ods", "in Test ");
            for (const QString& word : walk.split(' ')) {
                if (word.startsWith('s')) {
                    ledger.skip(word.mid(1).toInt());
                    total += word.mid(1).toInt();
                    continue;
                }
                ++total;
                if (ledger.notMadeHere("A1"))
                    continue;
                madeHere << ledger.number();
                ledger.beginPiece();
                ledger.pieceStored("A1", ledger.pathOf("/out", {}));
                ledger.finishPiece();
            }
            ledger.writeOutcome(false, {});
        }
        QCOMPARE(madeHere, made);
        QCOMPARE(observer.planned, planned);
        // A plan writes nothing, and the office that makes a piece tells it stored.
        QCOMPARE(observer.storedPieces.size(), made.size());
        if (planOnly)
            QCOMPARE(observer.plannedPaths.first(), QString("/out/s-0001.ods"));
        QCOMPARE(outcome.nextPiece, total + 1);
        QVERIFY(!outcome.gaveUp);
        // A plan's announcements are its only word; the others tell how far the walk has come.
        QCOMPARE(observer.nextPieces.isEmpty(), planOnly);
    }

    // An office lost while a piece is made takes that piece with it, unless the piece was stored
    // and only its document was closing: then the file was left at the next piece.
    void lostOfficeLeavesTheFileAtTheFirstPieceNotMade_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<qint64>("leftAt");
        QTest::newRow("while filling") << false << true << qint64(2);
        QTest::newRow("while closing a stored piece") << true << false << qint64(3);
    }
    void lostOfficeLeavesTheFileAtTheFirstPieceNotMade()
    {
        QFETCH(bool, stored);
        QFETCH(bool, lost);
        QFETCH(qint64, leftAt);
        TestObserver observer;
        SplitOutcome outcome;
        SplitEnvironment environment{observer, {}};
        environment.outcome = &outcome;
        {
            PieceLedger ledger(environment, "/d/s.ods", "in Test ");
            QVERIFY(!ledger.notMadeHere("A1"));
            ledger.beginPiece();
            ledger.finishPiece();
            QVERIFY(!ledger.notMadeHere("A2"));
            ledger.beginPiece();
            if (stored)
                ledger.pieceStored("A2", ledger.pathOf("/out", {}));
            QCOMPARE(ledger.lostPiece(), lost);
            ledger.report(7, "Lost.");
            ledger.writeOutcome(true, {});
        }
        QCOMPARE(outcome.nextPiece, leftAt);
        QVERIFY(outcome.gaveUp);
        QCOMPARE(outcome.line, 7);
        QCOMPARE(outcome.location, QString("in Test "));
    }
};

QTEST_GUILESS_MAIN(TestPieceLedger)
#include "TestPieceLedger.moc"
