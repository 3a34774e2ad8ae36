#include "base/PieceNameClaims.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace slabwright;

class TestPieceNameClaims : public QObject
{
    Q_OBJECT

private slots:
    void namesCanMeet_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("meet");
        QTest::newRow("a name and a longer one") << "/in/report.ods"
                                                 << "/in/report-2024.ods" << true;
        QTest::newRow("the other way round") << "/in/report-2024.xlsx"
                                             << "/b/report.ods" << true;
        QTest::newRow("files of the same name") << "/a/report.ods"
                                                << "/b/report.ods" << false;
        QTest::newRow("same stem, other format") << "/a/report.ods"
                                                 << "/a/report.xlsx" << false;
        QTest::newRow("no dash after the stem") << "/in/report.ods"
                                                << "/in/reports.ods" << false;
        QTest::newRow("unrelated") << "/in/sales.ods"
                                   << "/in/report.ods" << false;
    }
    void namesCanMeet()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, meet);
        QCOMPARE(PieceNameClaims::namesCanMeet(first, second), meet);
    }

    // The first input in the run's order keeps a name, and a later input whose names could meet
    // its own waits for it to be split before storing anything.
    void theFirstInputKeepsTheName()
    {
        PieceNameClaims claims({"/in/report.ods", "/in/sales.ods", "/in/report-2024.ods"});
        std::atomic<bool> claimed = false;
        std::optional<QString> refused;
        std::thread later([&] {
            refused = claims.claim("/in/report-2024.ods", "/out/report-2024-Jan.ods", {});
            claimed = true;
        });
        // Unrelated inputs never wait.
        QCOMPARE(claims.claim("/in/sales.ods", "/out/sales-1.ods", {}), std::nullopt);
        QTest::qWait(200);
        QVERIFY(!claimed);
        QCOMPARE(claims.claim("/in/report.ods", "/out/report-2024-Jan.ods", {}), std::nullopt);
        claims.finished("/in/report.ods");
        later.join();
        QCOMPARE(refused, std::optional<QString>("/in/report.ods"));
        // A name claimed by an input is its own again, and files of the same name replace theirs.
        QCOMPARE(claims.claim("/in/report.ods", "/out/report-2024-Jan.ods", {}), std::nullopt);
        QCOMPARE(claims.claim("/old/report.ods", "/out/report-2024-Jan.ods", {}), std::nullopt);
    }

    // The window may list a file twice and split it twice: an input whose names meet its own
    // waits for both splits, as one office would have it.
    void anInputListedTwiceHoldsUntilBothAreSplit()
    {
        PieceNameClaims claims({"/in/r.ods", "/in/r.ods", "/in/r-x.ods"});
        std::atomic<bool> claimed = false;
        std::thread later([&] {
            claims.claim("/in/r-x.ods", "/out/r-x-1.ods", {});
            claimed = true;
        });
        claims.finished("/in/r.ods");
        QTest::qWait(200);
        QVERIFY(!claimed);
        claims.finished("/in/r.ods");
        later.join();
        QVERIFY(claimed);
    }

    // A run that stops does not leave an input waiting.
    void aStopEndsTheWait()
    {
        PieceNameClaims claims({"/in/report.ods", "/in/report-2024.ods"});
        std::stop_source stop;
        std::thread later(
            [&] { claims.claim("/in/report-2024.ods", "/out/report-2024-x.ods", stop.get_token()); });
        QTest::qWait(100);
        stop.request_stop();
        later.join();
    }
};

QTEST_GUILESS_MAIN(TestPieceNameClaims)
#include "TestPieceNameClaims.moc"
