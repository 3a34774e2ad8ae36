/*
 * Runs the real window program as a child process with the driver plugin loaded, feeding it two
 * 40-row spreadsheets, a settings file and an output folder through environment variables. It then
 * waits for the child to exit on its own while OfficeWatch polls for the office processes it
 * starts. Afterwards it checks for a normal exit with code 0, the driver's "closing the window"
 * line and no message box on standard error, some but not all pieces stored, and no office left
 * behind.
 */
#include "OfficeTraces.h"
#include "SpreadsheetFixture.h"
#include "TestOffice.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace slabwright;
using namespace slabwright::testing;

// The real slabwright program, driven from inside by a test plugin on the offscreen platform.
class TestWindowProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The shared test office is ended once all tests have run; any non-empty list it returns fails
    // the run.
    void cleanupTestCase() { QCOMPARE(endTestOffice(), QStringList()); }

    // Closing the window during a run ends the program: the run stops after the piece, the
    // office ends, no "Done." box appears, and the process exits by itself.
    void closingDuringARunEndsTheProgram()
    {
        QStringList files;
        for (const char* name : {"first.ods", "second.ods"}) {
            const QString path = m_dir.filePath(name);
            QList<FixtureCell> cells;
            for (int row = 1; row <= 40; ++row)
                cells << FixtureCell{QString("A%1").arg(row), QString("row %1").arg(row)};
            writeSpreadsheet(testOffice(), path, {{"S", cells}});
            files << path;
        }
        const QString out = m_dir.filePath("out");
        const QString config = m_dir.filePath("config");
        QVERIFY(QDir().mkpath(out));
        {
            // The settings live in this block so that QSettings is destroyed, and its file
            // written, before the child starts; the file sits under config, which becomes
            // XDG_CONFIG_HOME below.
            QSettings settings(config + "/Quillmark.ini", QSettings::IniFormat);
            settings.setValue("Slabwright/Combo1", "4"); // every row
            settings.setValue("Slabwright/Text1", out + "/");
            settings.setValue("Slabwright/Snapshot", "x");
        }
        QStringList environment = testEnvironment();
        // An inherited XDG_CONFIG_HOME is dropped so that the child reads only the settings
        // written above.
        environment.removeIf([](const QString& variable) { return variable.startsWith("XDG_CONFIG_HOME="); });
        // The file list is joined with newlines to match the driver's split on '\n';
        // QT_PLUGIN_PATH lets "-plugin" find the driver.
        environment << "XDG_CONFIG_HOME=" + config << "QT_PLUGIN_PATH=" SLABWRIGHT_TEST_PLUGINS
                    << "SLABWRIGHT_DRIVE_FILES=" + files.join('\n') << "SLABWRIGHT_DRIVE_OUTPUT=" + out;
        QProcess program;
        program.setEnvironment(environment);
        program.start(SLABWRIGHT_WINDOW_PROGRAM, {"-plugin", "slabwright-window-driver"});
        QVERIFY(program.waitForStarted());
        OfficeWatch offices(program.processId());
        QElapsedTimer timer;
        timer.start();
        bool finished = false;
        // Waits in 100 ms slices for up to 300000 ms (five minutes), polling between slices so
        // that offices the child starts are recorded while they live.
        while (!(finished = program.waitForFinished(100)) && timer.elapsed() < 300000)
            offices.poll();
        // On timeout the child is killed so it cannot outlive the test; the failure is reported
        // next, with the child's standard error.
        if (!finished) {
            program.kill();
            program.waitForFinished();
        }
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(finished, qPrintable(err));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(err.contains("closing the window"), qPrintable(err));
        QVERIFY2(!err.contains("message box:"), qPrintable(err));
        const QStringList stored = QDir(out).entryList(QDir::Files);
        QVERIFY(!stored.isEmpty());
        QVERIFY(stored.size() < 80);
        QVERIFY(!offices.traces().isEmpty());
        QCOMPARE(leftoversOf(offices.traces()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestWindowProgram)
#include "TestWindowProgram.moc"
