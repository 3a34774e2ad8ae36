#include "cli/SplitCommand.h"

#include "base/NativePath.h"
#include "base/PathRules.h"
#include "base/WorkerCount.h"
#include "cli/CommandLineObserver.h"
#include "cli/CommandLineOptions.h"
#include "cli/Console.h"
#include "cli/InterruptWatch.h"
#include "cli/OptionParsing.h"
#include "job/SplitJob.h"
#include "office/OutputNames.h"
#include "uno/UnoOfficeHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace slabwright {

namespace {

// Standard output could not be written to for another reason than a closed pipe (a full disk,
// say): sysexits' EX_IOERR.
constexpr int kOutputFailedStatus = 74;

QString signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    }
    return QStringLiteral("signal %1").arg(signal);
}

// Names read from a file (or standard input for "-"), one per line, or separated by NUL.
std::optional<QStringList> namesFrom(const QString& source, bool nulSeparated, QString& problem)
{
    // The list's own name may hold bytes that are not UTF-8: it is opened by its bytes.
    QFile file;
    const bool fromInput = source == QLatin1String("-");
    const bool opened = fromInput ? file.open(stdin, QIODevice::ReadOnly) : openForReading(file, source);
    if (!opened) {
        const QString reason = fromInput ? file.errorString() : QString::fromLocal8Bit(std::strerror(errno));
        problem = QStringLiteral("cannot read the list of files \"%1\": %2.").arg(source, reason);
        return std::nullopt;
    }
    QStringList names;
    for (const QByteArray& name : file.readAll().split(nulSeparated ? '\0' : '\n')) {
        // A list ends with a separator; a line ending may carry a carriage return.
        const QByteArray trimmed = !nulSeparated && name.endsWith('\r') ? name.chopped(1) : name;
        if (!trimmed.isEmpty())
            names << fromNativeBytes(trimmed);
    }
    return names;
}

} // namespace

QStringList filesListedOnce(const QStringList& files, FILE* err)
{
    // The same file through two paths (relative and absolute, or through a link) would be split
    // twice, the second run over the first one's pieces or beside them under another name.
    std::map<std::pair<dev_t, ino_t>, QString> seen;
    QStringList once;
    for (const QString& file : files) {
        struct stat info = {};
        if (::stat(toNativeBytes(file).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            const auto [first, added] = seen.try_emplace({info.st_dev, info.st_ino}, file);
            if (!added) {
                if (first->second == file)
                    std::fprintf(err,
                                 "slabwright-split: \"%s\" is listed more than once; it is split once.\n",
                                 qPrintable(printablePath(file)));
                else
                    std::fprintf(
                        err,
                        "slabwright-split: \"%s\" is listed more than once (as \"%s\" before); it is "
                        "split once.\n",
                        qPrintable(printablePath(file)), qPrintable(printablePath(first->second)));
                continue;
            }
        }
        once << file;
    }
    return once;
}

QStringList filesOfShard(const QStringList& files, int shard, int shards)
{
    // Inputs whose pieces share names (the same file name in other folders, or the same base
    // name with another extension) stay in one shard, so the later one still wins. Groups are
    // dealt out in order of first appearance.
    QHash<QString, qsizetype> groupOf;
    QStringList selected;
    for (const QString& file : files) {
        const QString pieceName = fileNameOf(outputFileName(file, 1));
        const auto group = groupOf.constFind(pieceName);
        const qsizetype index = group != groupOf.constEnd() ? *group : groupOf.size();
        if (group == groupOf.constEnd())
            groupOf.insert(pieceName, index);
        if (index % shards == shard - 1)
            selected << file;
    }
    return selected;
}

namespace {

int usage(FILE* err, const QString& message)
{
    std::fprintf(err, "slabwright-split: %s\nTry 'slabwright-split --help'.\n",
                 qPrintable(escapedBytesShown(message)));
    return 2;
}

// The files of the run, made absolute: those named on the command line, then those of the
// --files-from list, each file once (a note on err for one listed again), then only this run's
// shard. The problem is a usage error.
std::optional<QStringList> settledFiles(const CommandLineRequest& request, QString& problem, FILE* err)
{
    QStringList names = request.split.files;
    if (request.filesFrom) {
        const auto listed = namesFrom(*request.filesFrom, request.nulSeparated, problem);
        if (!listed)
            return std::nullopt;
        names << *listed;
    }
    QStringList files;
    for (const QString& file : names)
        files << absolutePathOf(file);
    if (files.isEmpty()) {
        problem = QStringLiteral("No files added.");
        return std::nullopt;
    }
    files = filesListedOnce(files, err);
    return request.shard ? filesOfShard(files, request.shard->first, request.shard->second) : files;
}

// Splits on headless offices with the console's bar and notes, until done or stopped by a
// signal; interrupt is then the signal's number.
JobResult runJob(const SplitRequest& request, Console& console, StallWatch& stalls, SplitObserver& observer,
                 bool terminal, int& interrupt)
{
    SplitJob job;
    // Held before the signals are watched: a signal that comes before run() starts must not be
    // lost to the fresh stop state run() would otherwise make.
    const SplitJob::Running held(job);
    InterruptWatch watch(
        [&](int signal) {
            // Without a signal, the console has said why.
            if (signal != 0)
                console.report(
                    QStringLiteral("Interrupted"),
                    QStringLiteral("%1: stopping after the pieces being made.").arg(signalName(signal)));
            job.requestStop();
        },
        [&] { job.abandon(); });
    // Standard output that takes no more ends the run as an interrupt does: what it would list
    // has nowhere to go. A closed pipe must not end the program before its offices.
    std::signal(SIGPIPE, SIG_IGN);
    console.onOutputFailure([&watch] { watch.stopRun(); });
    // On a terminal, a run in which no piece has finished for ten seconds says what it waits on.
    std::jthread stallNotes;
    if (terminal)
        stallNotes = std::jthread([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const auto now = StallWatch::Clock::now();
                const auto waiting = stalls.longestWait(now);
                const bool stalled = now - console.lastPieceTime() > std::chrono::seconds(10) && waiting &&
                                     waiting->waited > std::chrono::seconds(10);
                console.setNote(stalled ? stallNote(*waiting) : QString());
            }
        });
    const JobResult result = job.run(request, UnoOfficeHost::headlessFactory(), observer);
    console.onOutputFailure(nullptr);
    interrupt = watch.signal();
    return result;
}

// Runs a settled request: the listing, the run and its summary line. Returns the exit status.
int runRequest(SplitRequest request, bool json, FILE* out, FILE* err)
{
    // Scripts and tests may give office calls that make a piece a deadline of their own.
    if (const int seconds = qEnvironmentVariableIntValue("SLABWRIGHT_PIECE_DEADLINE"); seconds > 0)
        request.office.pieceDeadline = std::chrono::seconds(seconds);
    const bool terminal = ::isatty(::fileno(err)) && !request.planOnly;
    // On a terminal the bar needs the count of pieces before anything is cut.
    request.countFirst = terminal;

    // With a bar on a terminal, piece paths go to standard output only when it is not that terminal.
    Console console(out, err, terminal, request.planOnly || !terminal || !::isatty(::fileno(out)));
    const auto listing = json               ? CommandLineObserver::Listing::Json
                         : request.planOnly ? CommandLineObserver::Listing::Plan
                                            : CommandLineObserver::Listing::Paths;
    StallWatch stalls;
    request.office.activity = &stalls;
    CommandLineObserver observer(request.outputFolder, console, listing, &stalls);
    JobResult result;
    int interrupt = 0;
    if (!request.files.isEmpty())
        result = runJob(request, console, stalls, observer, terminal, interrupt);

    // Pieces as they are on disk: one stored over a piece of an earlier file of the same name is
    // counted apart.
    const qint64 replaced = request.planOnly ? 0 : observer.replaced();
    const qint64 pieces = request.planOnly ? observer.planned() : console.piecesDone() - replaced;
    if (json)
        console.json({{"files", request.files.size()},
                      {"pieces", pieces},
                      {"failures", result.failures},
                      {"replaced", replaced}});
    QString summary = QStringLiteral("%1 file(s), %2 piece(s) %3, %4 failure(s)")
                          .arg(request.files.size())
                          .arg(pieces)
                          .arg(request.planOnly ? QStringLiteral("planned") : QStringLiteral("written"))
                          .arg(result.failures);
    if (replaced > 0)
        summary += QStringLiteral(", %1 piece(s) replaced a piece of an earlier file of the same name")
                       .arg(replaced);
    const int outputError = console.outputError();
    if (interrupt != 0)
        summary += QStringLiteral(", stopped by %1").arg(signalName(interrupt));
    else if (outputError != 0)
        summary += QStringLiteral(", stopped: standard output cannot be written to");
    console.finish(summary);
    // A run ended by a signal ends as the shell reports a program killed by it; one whose reader
    // went away as one killed by SIGPIPE would.
    if (interrupt != 0)
        return 128 + interrupt;
    if (outputError == EPIPE)
        return 128 + SIGPIPE;
    if (outputError != 0)
        return kOutputFailedStatus;
    return result.failures == 0 ? 0 : 1;
}

} // namespace

int runSplitCommand(const QStringList& arguments, FILE* out, FILE* err)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.request)
        return usage(err, parsed.usageError);
    const CommandLineRequest& command = *parsed.request;
    switch (command.action) {
    case CommandLineRequest::Action::Help:
        std::fprintf(out, "%s", qPrintable(helpText()));
        return 0;
    case CommandLineRequest::Action::Version:
        std::fprintf(out, "slabwright-split %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    case CommandLineRequest::Action::Split:
        break;
    }
    QString problem;
    const auto files = settledFiles(command, problem, err);
    if (!files)
        return usage(err, problem);
    if (!folderExists(command.split.outputFolder))
        return usage(err, QStringLiteral("Folder does not exist. Please select another folder."));
    SplitRequest request = command.split;
    request.files = *files;
    request.outputFolder = absolutePathOf(command.split.outputFolder);
    if (request.workers == 0)
        request.workers = defaultWorkerCount();
    return runRequest(std::move(request), command.json, out, err);
}

} // namespace slabwright
