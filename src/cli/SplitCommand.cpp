#include "cli/SplitCommand.h"

#include "base/PathRules.h"
#include "base/TypedNumber.h"
#include "base/WorkerCount.h"
#include "cli/CommandLineObserver.h"
#include "cli/Console.h"
#include "cli/InterruptWatch.h"
#include "job/SplitJob.h"
#include "office/OutputNames.h"
#include "office/SheetAddressing.h"
#include "splitting/SplitModes.h"
#include "uno/UnoOfficeHost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <csignal>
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

QString modeList()
{
    QString text;
    const auto modes = splitModes();
    for (int i = 0; i < int(modes.size()); ++i)
        text += QStringLiteral("  %1  %2 %3\n")
                    .arg(i, 2)
                    .arg(QLatin1String(modes[i].name), -11)
                    .arg(QString::fromLatin1(modes[i].caption).trimmed());
    return text;
}

// Names read from a file (or standard input for "-"), one per line, or separated by NUL.
std::optional<QStringList> namesFrom(const QString& source, bool nulSeparated, QString& problem)
{
    QFile file;
    const bool opened = source == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(source), file.open(QIODevice::ReadOnly));
    if (!opened) {
        problem = QStringLiteral("cannot read the list of files \"%1\": %2.").arg(source, file.errorString());
        return std::nullopt;
    }
    QStringList names;
    for (const QByteArray& name : file.readAll().split(nulSeparated ? '\0' : '\n')) {
        // A list ends with a separator; a line ending may carry a carriage return.
        const QByteArray trimmed = !nulSeparated && name.endsWith('\r') ? name.chopped(1) : name;
        if (!trimmed.isEmpty())
            names << QFile::decodeName(trimmed);
    }
    return names;
}

// "K/N": this run's shard K of N.
std::optional<std::pair<int, int>> shardFrom(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okK = false;
    bool okN = false;
    const int k = parts[0].trimmed().toInt(&okK);
    const int n = parts[1].trimmed().toInt(&okN);
    if (!okK || !okN || n < 1 || k < 1 || k > n)
        return std::nullopt;
    return std::pair{k, n};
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
        if (::stat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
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

int runSplitCommand(const QStringList& arguments, FILE* out, FILE* err)
{
    // Every option with its help line, in the order --help lists them.
    struct OptionHelp
    {
        QCommandLineOption option;
        const char* help;
    };
    const QCommandLineOption modeOption({"m", "mode"}, QString(), "MODE");
    const QCommandLineOption xOption("x", QString(), "COUNT");
    const QCommandLineOption rowsOption("rows", QString(), "COUNT");
    const QCommandLineOption columnsOption("columns", QString(), "COUNT");
    const QCommandLineOption keyOption("key", QString(), "COLUMN");
    const QCommandLineOption headerRowsOption("header-rows", QString(), "N");
    const QCommandLineOption headerColumnsOption("header-columns", QString(), "N");
    const QCommandLineOption formatOption("format", QString(), "FORMAT");
    const QCommandLineOption valuesOption("values");
    const QCommandLineOption outputOption({"o", "output"}, QString(), "FOLDER");
    const QCommandLineOption jobsOption({"j", "jobs"}, QString(), "COUNT");
    const QCommandLineOption visibleLikeOption("visible-like");
    const QCommandLineOption planOption("plan");
    const QCommandLineOption jsonOption("json");
    const QCommandLineOption filesFromOption("files-from", QString(), "FILE");
    const QCommandLineOption nullOption("null");
    const QCommandLineOption shardOption("shard", QString(), "K/N");
    const QCommandLineOption helpOption(QStringList{"h", "help"});
    const QCommandLineOption versionOption("version");
    const QList<OptionHelp> options{
        {modeOption, "split mode, by number or name (see Modes)"},
        {xOption, "rows or columns per piece for rows-x and columns-x"},
        {rowsOption, "rows per block for blocks-xy"},
        {columnsOption, "columns per block for blocks-xy"},
        {keyOption, "the column, a letter or a number, whose values by-value splits by"},
        {headerRowsOption, "repeat the first N rows of each sheet on top of every piece (rows and block "
                           "modes, and by-value, where the default is 1)"},
        {headerColumnsOption, "repeat the first N columns of each sheet left of every piece (column and "
                              "block modes)"},
        {formatOption, "store pieces as ods (the default), xlsx or csv"},
        {valuesOption, "store every formula of a piece as its value"},
        {outputOption, "store the pieces in FOLDER (it must exist)"},
        {jobsOption, "run COUNT offices side by side, several on one file when files are fewer (default: "
                     "one per core, at most one per 512 MiB of available memory, at most 8)"},
        {visibleLikeOption, "make every piece exactly as the window does; slower"},
        {planOption, "print the sheet, range and file of every piece; copy nothing"},
        {jsonOption, "report as JSON Lines on standard output, for scripts"},
        {filesFromOption, "also split the files named in FILE, one per line (- for standard input)"},
        {nullOption, "with --files-from, names are separated by NUL characters"},
        {shardOption, "split only shard K of N of the files (files of one name stay together)"},
        {helpOption, "display this help and exit"},
        {versionOption, "output version information and exit"},
    };
    QCommandLineParser parser;
    for (const OptionHelp& entry : options)
        parser.addOption(entry.option);

    const auto helpText = [&] {
        QString text =
            QStringLiteral("Usage: slabwright-split [OPTION]... --mode MODE --output FOLDER FILE...\n"
                           "Split spreadsheet documents into many smaller documents, one per piece.\n\n"
                           "Options:\n");
        for (const OptionHelp& entry : options) {
            QString names;
            for (const QString& name : entry.option.names())
                names += (names.isEmpty() ? QString() : QStringLiteral(", ")) +
                         (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
            if (entry.option.names().first().size() > 1)
                names.prepend(QStringLiteral("    "));
            if (!entry.option.valueName().isEmpty())
                names +=
                    (entry.option.names().last().size() == 1 ? QStringLiteral(" ") : QStringLiteral("=")) +
                    entry.option.valueName();
            text += QStringLiteral("  %1  %2\n").arg(names, -24).arg(QLatin1String(entry.help));
        }
        return text + QStringLiteral("\nModes:\n") + modeList() +
               QStringLiteral("\nExit status:\n"
                              "  0    every piece was stored\n"
                              "  1    something was reported; the pieces that could be made were stored\n"
                              "  2    the command line was not usable\n"
                              "  129, 130, 143  the run was interrupted by SIGHUP, SIGINT or SIGTERM\n");
    };

    const auto usage = [&](const QString& message) {
        std::fprintf(err, "slabwright-split: %s\nTry 'slabwright-split --help'.\n", qPrintable(message));
        return 2;
    };
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fprintf(out, "%s", qPrintable(helpText()));
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::fprintf(out, "slabwright-split %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!parser.isSet(modeOption))
        return usage(QStringLiteral("no mode given (--mode)."));
    const auto modeIndex = splitModeFromName(parser.value(modeOption));
    if (!modeIndex)
        return usage(QStringLiteral("unknown mode \"%1\".").arg(parser.value(modeOption)));
    const SplitMode& mode = splitModes()[*modeIndex];

    // The sizes the window would ask for come from options.
    QString problem;
    const auto count = [&](const QCommandLineOption& option, const char* name) -> qint64 {
        if (!problem.isEmpty())
            return 0;
        if (!parser.isSet(option)) {
            problem =
                QStringLiteral("mode %1 needs --%2.").arg(QLatin1String(mode.name), QLatin1String(name));
            return 0;
        }
        const auto value = wholeCount(parser.value(option));
        if (!value)
            problem = QStringLiteral("--%1 must be a whole number of at least 1.").arg(QLatin1String(name));
        return value.value_or(0);
    };
    qint64 rows = 0;
    qint64 columns = 0;
    switch (mode.prompt) {
    case SizePrompt::None:
        break;
    case SizePrompt::ColumnsPerPiece:
        columns = count(xOption, "x");
        break;
    case SizePrompt::RowsPerPiece:
        rows = count(xOption, "x");
        break;
    case SizePrompt::RowsAndColumns:
        rows = count(rowsOption, "rows");
        columns = count(columnsOption, "columns");
        break;
    case SizePrompt::KeyColumn:
        break;
    }
    int keyColumn = 0;
    if (problem.isEmpty() && mode.prompt == SizePrompt::KeyColumn) {
        if (!parser.isSet(keyOption))
            problem = QStringLiteral("mode %1 needs --key.").arg(QLatin1String(mode.name));
        else if (const auto column = columnIndexFromText(parser.value(keyOption)))
            keyColumn = *column;
        else
            problem = QStringLiteral("--key must be a column: letters such as C, or a number from 1.");
    }
    // Headers: a whole number from 0.
    const auto headerCount = [&](const QCommandLineOption& option, const char* name, int fallback) {
        if (!problem.isEmpty() || !parser.isSet(option))
            return fallback;
        bool ok = false;
        const int value = parser.value(option).trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 1048576)
            problem = QStringLiteral("--%1 must be a whole number of at least 0.").arg(QLatin1String(name));
        return value;
    };
    const int headerRows =
        headerCount(headerRowsOption, "header-rows", mode.kind == SplitKind::ByValue ? 1 : 0);
    const int headerColumns = headerCount(headerColumnsOption, "header-columns", 0);
    PieceFormat format = PieceFormat::Ods;
    if (problem.isEmpty() && parser.isSet(formatOption)) {
        if (const auto named = pieceFormatFromName(parser.value(formatOption)))
            format = *named;
        else
            problem = QStringLiteral("--format must be ods, xlsx or csv.");
    }
    int workers = defaultWorkerCount();
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        workers = parser.value(jobsOption).toInt(&ok);
        if (!ok || workers < 1 || workers > 64)
            problem = QStringLiteral("--jobs must be a whole number from 1 to 64.");
    }
    std::optional<std::pair<int, int>> shard;
    if (problem.isEmpty() && parser.isSet(shardOption)) {
        shard = shardFrom(parser.value(shardOption));
        if (!shard)
            problem = QStringLiteral("--shard must be K/N with 1 <= K <= N.");
    }
    if (problem.isEmpty() && parser.isSet(nullOption) && !parser.isSet(filesFromOption))
        problem = QStringLiteral("--null needs --files-from.");
    if (!problem.isEmpty())
        return usage(problem);

    QStringList names = parser.positionalArguments();
    if (names.isEmpty() && !parser.isSet(filesFromOption))
        return usage(QStringLiteral("No files added."));
    if (parser.isSet(filesFromOption)) {
        const auto listed = namesFrom(parser.value(filesFromOption), parser.isSet(nullOption), problem);
        if (!listed)
            return usage(problem);
        names << *listed;
    }
    QStringList files;
    for (const QString& file : names)
        files << QFileInfo(file).absoluteFilePath();
    if (files.isEmpty())
        return usage(QStringLiteral("No files added."));
    files = filesListedOnce(files, err);
    const QString folder = parser.value(outputOption);
    if (!folderExists(folder))
        return usage(QStringLiteral("Folder does not exist. Please select another folder."));

    SplitRequest request;
    request.files = shard ? filesOfShard(files, shard->first, shard->second) : files;
    request.settings = settingsFor(mode, rows, columns, keyColumn);
    request.settings.headerRows = headerRows;
    request.settings.headerColumns = headerColumns;
    request.outputFolder = QFileInfo(folder).absoluteFilePath();
    request.office = parser.isSet(visibleLikeOption) ? OfficeOptions{} : OfficeOptions::fastPath();
    request.office.format = format;
    // Scripts and tests may give office calls that make a piece a deadline of their own.
    if (const int seconds = qEnvironmentVariableIntValue("SLABWRIGHT_PIECE_DEADLINE"); seconds > 0)
        request.office.pieceDeadline = std::chrono::seconds(seconds);
    request.office.valuesOnly = parser.isSet(valuesOption);
    request.workers = workers;
    request.planOnly = parser.isSet(planOption);
    const bool json = parser.isSet(jsonOption);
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
    SplitJob job;
    JobResult result;
    int interrupt = 0;
    if (!request.files.isEmpty()) {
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
        // Standard output that takes no more ends the run as an interrupt does: what it would
        // list has nowhere to go. A closed pipe must not end the program before its offices.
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
                    const bool stalled = now - console.lastPieceTime() > std::chrono::seconds(10) &&
                                         waiting && waiting->waited > std::chrono::seconds(10);
                    console.setNote(stalled ? stallNote(*waiting) : QString());
                }
            });
        result = job.run(request, UnoOfficeHost::headlessFactory(), observer);
        console.onOutputFailure(nullptr);
        interrupt = watch.signal();
    }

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

} // namespace slabwright
