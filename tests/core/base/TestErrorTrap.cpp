#include "base/ErrorTrap.h"

#include <QTest>

using namespace slabwright;

class TestErrorTrap : public QObject
{
    Q_OBJECT

private slots:
    // A report's lines end in "\n" alone, whatever line breaks its description carries: the
    // command line prints it as it is, and the window's box shows it as it always did.
    void reportText_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        const QString tail = "in Module1.Split at line 7\n\nPlease email screenshot of this message to "
                             "support@slabwright.example";
        QTest::newRow("one line") << "The file does not exist."
                                  << "The file does not exist.\n" + tail;
        QTest::newRow("crlf inside") << "First.\r\nSecond."
                                     << "First.\nSecond.\n" + tail;
        QTest::newRow("lone cr inside") << "/d/a\rb.ods"
                                        << "/d/a\nb.ods\n" + tail;
        QTest::newRow("lone lf inside") << "First.\nSecond."
                                        << "First.\nSecond.\n" + tail;
        // The report's own line break follows a description's last "\r": two line breaks.
        QTest::newRow("cr at the end") << "Broken.\r"
                                       << "Broken.\n\n" + tail;
        QTest::newRow("empty") << ""
                               << "\n" + tail;
    }
    void reportText()
    {
        QFETCH(QString, description);
        QFETCH(QString, text);
        QCOMPARE(ErrorTrap::reportText(description, "in Module1.Split ", 7), text);
    }
};

QTEST_GUILESS_MAIN(TestErrorTrap)
#include "TestErrorTrap.moc"
