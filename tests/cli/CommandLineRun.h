#pragma once

#include "OfficeTraces.h"
#include "SpreadsheetFixture.h"
#include "TestOffice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTest>

// What the command-line tests share: running slabwright-split and reading what it stored.
namespace slabwright::testing {

struct CommandLineRun
{
    int exitCode = -1;
    QString out;
    QString err;
    QList<OfficeTrace> offices; // the offices it started
};

// Waits for a started slabwright-split to end; past the limit it is killed (by its process id)
// and the run fails with exit code -1. The test fails when the program's offices leave a process,
// a socket or temporary files behind.
inline CommandLineRun finishSplitProgram(QProcess& process, int limitMs)
{
    if (!process.waitForStarted())
        return {};
    OfficeWatch watch(process.processId());
    QElapsedTimer timer;
    timer.start();
    bool finished = false;
    while (!(finished = process.waitForFinished(100)) && timer.elapsed() < limitMs)
        watch.poll();
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    const QStringList left = leftoversOf(watch.traces());
    QTest::qVerify(left.isEmpty(), "nothing left by the offices", qPrintable(left.join(", ")), __FILE__,
                   __LINE__);
    return {finished ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError()), watch.traces()};
}

// Runs slabwright-split in the tests' environment to its end (see finishSplitProgram).
inline CommandLineRun runSplitProgram(const QStringList& arguments, int limitMs = 600000)
{
    QProcess process;
    process.setEnvironment(testEnvironment());
    process.start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM), arguments);
    return finishSplitProgram(process, limitMs);
}

// Runs slabwright-split as runSplitProgram does, with its words given as the bytes it is to get
// (QProcess would hand a name that is not UTF-8 over with U+FFFD in place of its bytes) and input
// on its standard input. The shell spells each word from octal escapes and takes the program's
// place, so that it is the process watched.
inline CommandLineRun runSplitProgramWithBytes(const QList<QByteArray>& arguments,
                                               const QByteArray& input = {}, int limitMs = 600000)
{
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray& argument : arguments) {
        QString octal;
        for (const char byte : argument)
            octal += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
        script += QStringLiteral(" \"$(printf '%1')\"").arg(octal);
    }
    QProcess process;
    process.setEnvironment(testEnvironment());
    process.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), script, QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM)});
    if (process.waitForStarted()) {
        process.write(input);
        process.closeWriteChannel();
    }
    return finishSplitProgram(process, limitMs);
}

// Every stored piece in folder: its file name and what it holds.
inline QMap<QString, QList<SheetContent>> piecesIn(const QString& folder)
{
    QMap<QString, QList<SheetContent>> contents;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        contents[name] = readSpreadsheet(testOffice(), folder + "/" + name);
    return contents;
}

// A sheet of count rows: "TAG row N" in column A and N in column B.
inline QList<FixtureCell> taggedRows(const QString& tag, int count)
{
    QList<FixtureCell> cells;
    for (int r = 1; r <= count; ++r)
        cells << FixtureCell{QString("A%1").arg(r), QString("%1 row %2").arg(tag).arg(r)}
              << FixtureCell{QString("B%1").arg(r), QString::number(r)};
    return cells;
}

} // namespace slabwright::testing
