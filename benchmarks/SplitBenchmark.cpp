// Measures the office primitives and a whole split with a headless office.
//   slabwright-bench [rows]   (default 1000 rows × 5 columns, split by every row)

#include "ForwardingOffice.h"
#include "SpreadsheetFixture.h"
#include "splitting/Splitters.h"
#include "uno/OfficeInstance.h"
#include "uno/UnoOffice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace slabwright;

namespace {

using Clock = std::chrono::steady_clock;

// Adds up the time spent inside the office's calls.
class TimingOffice : public testing::ForwardingOffice
{
public:
    // The total is held by reference, so the double must outlive this office; main's officeSeconds
    // does.
    TimingOffice(std::unique_ptr<Office> inner, double& seconds)
        : ForwardingOffice(std::move(inner)), m_seconds(seconds)
    {
    }

protected:
    // Wraps every forwarded office call, so the time of each call, whatever its name, lands in the
    // same total.
    void around(const char*, const std::function<void()>& call) override
    {
        const auto start = Clock::now();
        // Adding the time in a destructor counts a call's time even when call() throws, since
        // unwinding still runs ~Add.
        struct Add
        {
            Clock::time_point start;
            double& total;
            ~Add() { total += std::chrono::duration<double>(Clock::now() - start).count(); }
        } add{start, m_seconds};
        call();
    }

private:
    double& m_seconds;
};

// Observer for the timed split: it stores into `folder`, prints problems to stderr, counts stored
// pieces and lets main watch the count through onPiece.
class QuietObserver : public SplitObserver
{
public:
    QString folder;
    int pieces = 0;
    std::function<void(int)> onPiece;
    QString outputFolder() override { return folder; }
    void problem(const QString&, const ErrorReport& report) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(report.text()));
    }
    void yield() override { QCoreApplication::processEvents(); }
    // The counter goes up before the callback runs, so onPiece receives 1 for the first piece and
    // 1000 for the thousandth.
    void pieceStored(const PieceInfo&) override
    {
        ++pieces;
        if (onPiece)
            onPiece(pieces);
    }
};

// Reads the Linux /proc status file of a process. A line such as "VmRSS:   123456 kB" becomes
// 123456: mid(6) drops the label, trimming drops the spaces, and the first word is parsed. Returns
// -1 when the file cannot be opened or has no VmRSS line.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    OfficeOptions officeOptions;
    // Flags are removed before the positional numbers are read, so they may stand anywhere among
    // the arguments. removeAll matches whole strings, so "--hidden" does not also remove
    // "--hidden-source".
    officeOptions.hiddenPieces = args.removeAll(QStringLiteral("--hidden")) > 0;
    officeOptions.directStore = args.removeAll(QStringLiteral("--store")) > 0;
    officeOptions.hiddenSource = args.removeAll(QStringLiteral("--hidden-source")) > 0;
    officeOptions.directTransfer = args.removeAll(QStringLiteral("--transfer")) > 0;
    // --make FILE ROWS [COLUMNS]: only write a source of that size.
    const bool makeOnly = args.removeAll(QStringLiteral("--make")) > 0;
    // After "--make" itself is removed, the target file is the first remaining argument, and ROWS
    // and COLUMNS follow it.
    const QString makeTarget = makeOnly ? args.takeFirst() : QString();
    const int rows = args.isEmpty() ? 1000 : args.first().toInt();
    const int columns = args.size() > 1 ? args[1].toInt() : 5;
    OfficeInstance::Options options;
    options.headless = true;
    OfficeInstance instance(options);
    QTemporaryDir dir;

    // Cell names come from 'A' + c and the row number. For example, row 3, column 2 is "C3" and
    // holds 32, while column 0 holds the text "row 3".
    QList<testing::FixtureCell> cells;
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < columns; ++c)
            cells << testing::FixtureCell{QStringLiteral("%1%2").arg(QChar('A' + c)).arg(r),
                                          c == 0 ? QStringLiteral("row %1").arg(r)
                                                 : QString::number(r * 10 + c)};
    const QString source = makeOnly ? makeTarget : dir.filePath("bench.ods");
    testing::writeSpreadsheet(instance, source, {{"Data", cells}});
    if (makeOnly) {
        instance.shutdown();
        return 0;
    }

    // The piece primitives, one at a time.
    {
        auto office = std::make_unique<UnoOffice>(instance, officeOptions);
        office->startServiceManager();
        office->createDesktop();
        office->createDispatcher();
        const Document src = office->loadDocument(source);
        const Controller controller = office->controllerOf(src);
        const Frame srcFrame = office->frameOf(src);
        const Sheet sheet = office->sheetAt(src, 0);
        // Each round times four stages separately; their sums are divided by n when printed, which
        // gives means per piece.
        const int n = 50;
        Clock::duration create{}, copy{}, save{}, close{};
        for (int i = 0; i < n; ++i) {
            auto t0 = Clock::now();
            const Document piece = office->newCalcDocument();
            const Frame frame = office->frameOf(piece);
            auto t1 = Clock::now();
            // The range is selected through the source's controller, copied from the source frame
            // and pasted into the new document's frame, so the copy must come before the paste.
            office->selectRange(controller, office->rangeByName(sheet, QStringLiteral("A%1:E%1").arg(i + 1)));
            office->copySelection(srcFrame);
            office->pasteClipboard(frame);
            auto t2 = Clock::now();
            office->saveDocumentAs(frame, dir.filePath(QStringLiteral("p/piece-%1.ods").arg(i)));
            auto t3 = Clock::now();
            office->closeDocument(piece, true);
            auto t4 = Clock::now();
            create += t1 - t0;
            copy += t2 - t1;
            save += t3 - t2;
            close += t4 - t3;
        }
        office->closeDocument(src, false);
        std::printf("primitives (mean of %d): new document %.1f ms, copy+paste %.1f ms, save %.1f ms, close "
                    "%.1f ms\n",
                    n, ms(create) / n, ms(copy) / n, ms(save) / n, ms(close) / n);
    }

    // A whole split by every row.
    QuietObserver context;
    context.folder = dir.filePath("out");
    QDir().mkpath(context.folder);
    double officeSeconds = 0;
    // Each office the split creates is wrapped in a TimingOffice, so the time of calls on every
    // connection accumulates in officeSeconds.
    const OfficeFactory timing = [&] {
        return std::make_unique<TimingOffice>(UnoOffice::factory(instance, officeOptions)(), officeSeconds);
    };
    const long rssBefore = residentKiB(instance.processId());
    // Prints the office's resident memory on every thousandth piece, read from /proc and converted
    // from KiB to MiB.
    context.onPiece = [&](int pieces) {
        if (pieces % 1000 == 0)
            std::printf("  office resident memory at %d pieces: %ld MiB\n", pieces,
                        residentKiB(instance.processId()) / 1024);
    };
    QElapsedTimer wall;
    wall.start();
    // The split's return value is the number of failures, which also decides the exit status at
    // the end.
    const int failures = splitFileByRow({context, timing}, source, 1);
    const double seconds = wall.elapsed() / 1000.0;
    const long rssAfter = residentKiB(instance.processId());
    // The share outside office calls is wall time minus summed call time. For example, 10 s of
    // wall time with 9.5 s inside calls gives 5.00 %.
    std::printf(
        "split %d x 5 by every row: %d pieces, %d failures, %.1f s, %.1f pieces/s, outside office calls "
        "%.2f %%\n",
        rows, context.pieces, failures, seconds, context.pieces / seconds,
        100.0 * (seconds - officeSeconds) / seconds);
    std::printf("office resident memory: %ld MiB before, %ld MiB after\n", rssBefore / 1024, rssAfter / 1024);
    instance.shutdown();
    return failures == 0 ? 0 : 1;
}
