#include "cli/SplitCommand.h"

#include "base/PathRules.h"
#include "base/TypedNumber.h"
#include "cli/Console.h"
#include "cli/InterruptWatch.h"
#include "job/SplitJob.h"
#include "splitting/SplitModes.h"
#include "uno/UnoOfficeHost.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace slabwright {

namespace {

// Turns what the splitters report into console output. Called from every worker.
class CommandLineObserver : public SplitObserver
{
public:
    CommandLineObserver(QString folder, Console& console, bool printPlan)
        : m_folder(std::move(folder)), m_console(console), m_printPlan(printPlan)
    {
    }

    QString outputFolder() override { return m_folder; }
    void problem(const QString&, const ErrorReport& report) override
    {
        m_console.report(QString::fromLatin1(ErrorReport::kTitle), report.text());
    }
    void pieceStored(const PieceInfo& piece) override
    {
        m_console.line(piece.path);
        m_console.pieceDone();
    }
    void piecePlanned(const PieceInfo& piece) override
    {
        ++m_planned;
        if (m_printPlan)
            m_console.line(QStringLiteral("%1\t%2\t%3").arg(piece.sheet + 1).arg(piece.range, piece.path));
    }
    void piecesExpected(qint64 count) override { m_console.setExpected(count); }

    qint64 planned() const { return m_planned; }

private:
    QString m_folder;
    Console& m_console;
    bool m_printPlan;
    std::atomic<qint64> m_planned{0};
};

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

} // namespace

int runSplitCommand(const QStringList& arguments, FILE* out, FILE* err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Splits spreadsheet documents into many smaller ones.\n\nModes:\n") + modeList());
    parser.addHelpOption();
    const QCommandLineOption modeOption({"m", "mode"}, "Split mode: its number 0-12 or its name.", "mode");
    const QCommandLineOption xOption("x", "Rows or columns per piece for rows-x and columns-x.", "count");
    const QCommandLineOption rowsOption("rows", "Rows per block for blocks-xy.", "count");
    const QCommandLineOption columnsOption("columns", "Columns per block for blocks-xy.", "count");
    const QCommandLineOption outputOption({"o", "output"}, "Folder the pieces are stored in.", "folder");
    const QCommandLineOption jobsOption({"j", "jobs"},
                                        "Office instances working side by side (default: cores).", "count");
    const QCommandLineOption visibleLikeOption(
        "visible-like",
        "Make every piece exactly as the window does (visible documents, the save dispatch); slower.");
    const QCommandLineOption planOption("plan",
                                        "Print the sheet, range and file of every piece; copy nothing.");
    parser.addOptions({modeOption, xOption, rowsOption, columnsOption, outputOption, jobsOption,
                       visibleLikeOption, planOption});
    parser.addPositionalArgument("files", "Spreadsheet documents to split.", "file...");

    const auto usage = [&](const QString& message) {
        std::fprintf(err, "slabwright-split: %s\nTry 'slabwright-split --help'.\n", qPrintable(message));
        return 2;
    };
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fprintf(out, "%s", qPrintable(parser.helpText()));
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
    }
    int workers = QThread::idealThreadCount();
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        workers = parser.value(jobsOption).toInt(&ok);
        if (!ok || workers < 1 || workers > 64)
            problem = QStringLiteral("--jobs must be a whole number from 1 to 64.");
    }
    if (!problem.isEmpty())
        return usage(problem);

    QStringList files;
    for (const QString& file : parser.positionalArguments())
        files << QFileInfo(file).absoluteFilePath();
    if (files.isEmpty())
        return usage(QStringLiteral("No files added."));
    const QString folder = parser.value(outputOption);
    if (!folderExists(folder))
        return usage(QStringLiteral("Folder does not exist. Please select another folder."));

    SplitRequest request;
    request.files = files;
    request.settings = settingsFor(mode, rows, columns);
    request.outputFolder = QFileInfo(folder).absoluteFilePath();
    request.office = parser.isSet(visibleLikeOption) ? OfficeOptions{} : OfficeOptions::fastPath();
    request.workers = workers;
    request.planOnly = parser.isSet(planOption);
    const bool terminal = ::isatty(::fileno(err)) && !request.planOnly;
    // On a terminal the bar needs the count of pieces before anything is cut.
    request.countFirst = terminal;

    // With a bar on a terminal, piece paths go to standard output only when it is not that terminal.
    Console console(out, err, terminal, request.planOnly || !terminal || !::isatty(::fileno(out)));
    CommandLineObserver observer(request.outputFolder, console, request.planOnly);
    SplitJob job;
    JobResult result;
    int interrupt = 0;
    {
        const InterruptWatch watch(
            [&](int signal) {
                console.report(
                    QStringLiteral("Interrupted"),
                    QStringLiteral("%1: stopping after the pieces being made.").arg(signalName(signal)));
                job.requestStop();
            },
            [&] { job.abandon(); });
        result = job.run(request, UnoOfficeHost::headlessFactory(), observer);
        interrupt = watch.signal();
    }

    QString summary = request.planOnly ? QStringLiteral("%1 file(s), %2 piece(s) planned, %3 failure(s)")
                                             .arg(files.size())
                                             .arg(observer.planned())
                                             .arg(result.failures)
                                       : QStringLiteral("%1 file(s), %2 piece(s) written, %3 failure(s)")
                                             .arg(files.size())
                                             .arg(console.piecesDone())
                                             .arg(result.failures);
    if (interrupt != 0)
        summary += QStringLiteral(", stopped by %1").arg(signalName(interrupt));
    console.finish(summary);
    // A run ended by a signal ends as the shell reports a program killed by it.
    if (interrupt != 0)
        return 128 + interrupt;
    return result.failures == 0 ? 0 : 1;
}

} // namespace slabwright
