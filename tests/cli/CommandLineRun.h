#pragma once

#include "SpreadsheetFixture.h"
#include "TestOffice.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>

// What the command-line tests share: running slabwright-split and reading what it stored.
namespace slabwright::testing {

struct CommandLineRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs slabwright-split to its end; past the limit it is killed (by its process id) and the
// run fails with exit code -1.
inline CommandLineRun runSplitProgram(const QStringList& arguments, int limitMs = 600000)
{
    QProcess process;
    process.start(QStringLiteral(SLABWRIGHT_SPLIT_PROGRAM), arguments);
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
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

// The office processes whose parent is the process parent.
inline QList<qint64> officesOf(qint64 parent)
{
    QList<qint64> pids;
    QDirIterator proc("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        const QString dir = proc.next();
        QFile stat(dir + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (line.contains("(soffice.bin)") && fields.size() > 1 && fields[1].toLongLong() == parent)
            pids << QFileInfo(dir).fileName().toLongLong();
    }
    return pids;
}

} // namespace slabwright::testing
