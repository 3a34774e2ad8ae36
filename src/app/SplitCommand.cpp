/*
 * Runs the command-line split. runSplitCommand parses and checks the options, groups the input
 * files into chains by the name of their pieces, and hands them to runPasses. runPasses starts
 * worker threads, each with its own headless office, and each worker claims chains from a shared
 * counter. Every worker writes through one Console, whose mutex keeps messages, piece paths and
 * the progress bar from interleaving. When standard error is a terminal and no plan was asked for,
 * a silent planning pass runs first, and its piece count becomes the bar's total before the real
 * split starts.
 */
#include "app/SplitCommand.h"

#include "app/ErrorTrap.h"
#include "filelist/UserDialogs.h"
#include "job/SplitModes.h"
#include "office/OfficeInstance.h"
#include "office/OutputNames.h"
#include "office/UnoOffice.h"
#include "splitters/SplitContext.h"
#include "splitters/TypedNumber.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace slabwright {

namespace {

// Turns CRLF and lone CR line ends into '\n' so a message prints as plain lines; "\r\n" is
// replaced before a lone '\r', otherwise "a\r\nb" would become "a\n\nb".
QString plainLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// What the workers share: the output streams, the counts and the progress bar.
class Console
{
public:
    // Both streams must stay open while the console is used; progressBar turns the bar on, and
    // listPieces decides whether line() prints anything to out.
    Console(FILE* out, FILE* err, bool progressBar, bool listPieces)
        : m_out(out), m_err(err), m_progressBar(progressBar), m_listPieces(listPieces)
    {
    }

    // Erases a drawn bar first so the message starts at the beginning of its own line, then
    // redraws the bar at once beneath it.
    void report(const QString& title, const QString& text)
    {
        std::lock_guard lock(m_mutex);
        clearBar();
        std::fprintf(m_err, "%s: %s\n\n", qPrintable(title), qPrintable(plainLines(text)));
        std::fflush(m_err);
        drawBar(true);
    }

    // Writes nothing unless pieces are listed; both stored piece paths and plan lines go through
    // here.
    void line(const QString& text)
    {
        std::lock_guard lock(m_mutex);
        if (m_listPieces) {
            std::fprintf(m_out, "%s\n", qPrintable(text));
            std::fflush(m_out);
        }
    }

    // Redraws with throttling, so many pieces finished close together cost at most one redraw per
    // 100 ms.
    void pieceDone()
    {
        std::lock_guard lock(m_mutex);
        ++m_piecesDone;
        drawBar(false);
    }

    // Sets the bar's total; until it is above zero no bar is drawn or cleared, so a run without a
    // counting pass shows none.
    void setExpected(qint64 pieces)
    {
        std::lock_guard lock(m_mutex);
        m_expected = pieces;
        drawBar(true);
    }

    // Draws the bar unthrottled so it ends on the final count, then ends its line before the
    // summary.
    void finish(const QString& summary)
    {
        std::lock_guard lock(m_mutex);
        drawBar(true);
        if (m_progressBar)
            std::fputc('\n', m_err);
        std::fprintf(m_err, "%s\n", qPrintable(summary));
        std::fflush(m_err);
    }

    // Read without the mutex; runSplitCommand reads it only after runPasses has joined every
    // worker.
    qint64 piecesDone() const { return m_piecesDone; }

private:
    // A carriage return plus the ANSI erase-to-end-of-line sequence wipes the bar in place.
    void clearBar()
    {
        if (m_progressBar && m_expected > 0)
            std::fprintf(m_err, "\r\033[K");
    }

    // now skips the 100 ms throttle; a throttled call drawn too soon after the last draw does
    // nothing.
    void drawBar(bool now)
    {
        if (!m_progressBar || m_expected <= 0)
            return;
        const auto time = std::chrono::steady_clock::now();
        if (!now && time - m_lastDraw < std::chrono::milliseconds(100))
            return;
        m_lastDraw = time;
        const int width = 40;
        // The count is clamped to the total, so the filled part never exceeds the width; for
        // example, 30 of 120 pieces gives 30 * 40 / 120 = 10 '#' followed by 30 '.' and "30/120
        // pieces".
        const int filled = int(std::min<qint64>(m_piecesDone, m_expected) * width / m_expected);
        std::fprintf(m_err, "\r[%s%s] %lld/%lld pieces", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), static_cast<long long>(m_piecesDone),
                     static_cast<long long>(m_expected));
        std::fflush(m_err);
    }

    // Guards every member below for the public methods; piecesDone() is the one reader that does
    // not take it.
    std::mutex m_mutex;
    FILE* m_out;
    FILE* m_err;
    bool m_progressBar;
    bool m_listPieces;
    qint64 m_piecesDone = 0;
    qint64 m_expected = 0;
    std::chrono::steady_clock::time_point m_lastDraw;
};

// Answers the splitters' questions from the command line's options and sends every message to
// the console.
class CommandLineDialogs : public UserDialogs
{
public:
    // x answers both per-piece prompts, and rows and columns answer the two block prompts; quiet
    // drops every message, which the counting pass uses.
    CommandLineDialogs(Console& console, QString x, QString rows, QString columns, bool quiet = false)
        : m_console(console), m_x(std::move(x)), m_rows(std::move(rows)), m_columns(std::move(columns)),
          m_quiet(quiet)
    {
    }

    void showMessage(const QString& text, const QString& title, Icon) override
    {
        if (!m_quiet)
            m_console.report(title, text);
    }
    // Every yes/no question is answered no.
    bool askYesNo(const QString&, const QString&) override { return false; }
    // Picks the answer by the prompt's ending; "Enter no of rows:" does not end with "number of
    // rows:", so the block prompts do not match the first test. Any other prompt gets "1".
    QString inputText(const QString& prompt, const QString&, const QString&) override
    {
        // Answers were checked before the run, so each question is answered at the first ask.
        if (prompt.endsWith(QStringLiteral("number of rows:")) ||
            prompt.endsWith(QStringLiteral("number of columns:")))
            return m_x;
        if (prompt.endsWith(QStringLiteral("Enter no of rows:")))
            return m_rows;
        if (prompt.endsWith(QStringLiteral("Enter no of columns:")))
            return m_columns;
        return QStringLiteral("1");
    }
    // Nothing is ever picked interactively: both return empty results.
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override { return {}; }

private:
    Console& m_console;
    QString m_x, m_rows, m_columns;
    bool m_quiet;
};

// A new instance is made for each worker and pass, so stored and planned count only that worker's
// pieces in that pass; runPasses sums planned under its mutex.
class CommandLineContext : public SplitContext
{
public:
    CommandLineContext(QString folder, UserDialogs& dialogs, Console& console, bool planning)
        : m_folder(std::move(folder)), m_dialogs(dialogs), m_console(console), m_planning(planning)
    {
    }
    QString outputFolder() override { return m_folder; }
    void setProgressText(const QString&) override {}
    void yield() override {}
    UserDialogs& dialogs() override { return m_dialogs; }
    // Lists the path if the console lists pieces, then advances the bar.
    void pieceStored(const QString& path) override
    {
        m_console.line(path);
        m_console.pieceDone();
        ++stored;
    }
    bool planOnly() const override { return m_planning; }
    // Sheets are counted from 0 here and printed from 1, so sheet 0 prints as 1, followed by range
    // and path, tab-separated.
    void piecePlanned(int sheet, const QString& range, const QString& path) override
    {
        ++planned;
        if (printPlan)
            m_console.line(QStringLiteral("%1\t%2\t%3").arg(sheet + 1).arg(range, path));
    }

    qint64 stored = 0;
    qint64 planned = 0;
    bool printPlan = false;

private:
    QString m_folder;
    UserDialogs& m_dialogs;
    Console& m_console;
    bool m_planning;
};

// One line per mode: its index right-aligned in two columns, the name padded on the right to 11
// characters, then the trimmed caption.
QString modeList()
{
    QString text;
    const QStringList names = splitModeNames();
    const QStringList captions = splitModeCaptions();
    for (int i = 0; i < kSplitModeCount; ++i)
        text += QStringLiteral("  %1  %2 %3\n").arg(i, 2).arg(names[i], -11).arg(captions[i].trimmed());
    return text;
}

// Files whose pieces share names (the same base name in different folders or with different
// extensions) form one chain, split in list order by one worker, so the later entry's pieces win
// as in a sequential run.
QList<QStringList> chainsByOutputName(const QStringList& files)
{
    QList<QStringList> chains;
    std::map<QString, qsizetype> chainOf;
    for (const QString& file : files) {
        // The key is the file name of a file's first piece; try_emplace stores chains.size() only
        // when the key is new, which is exactly the index of the chain appended next. Example: two
        // inputs whose first pieces share a name, then a third with another name, give [[first,
        // second], [third]].
        const auto [it, added] = chainOf.try_emplace(fileNameOf(outputFileName(file, 1)), chains.size());
        if (added)
            chains.append(QStringList());
        chains[it->second] << file;
    }
    return chains;
}

struct Job
{
    int mode = 0;
    QString folder;
    QList<QStringList> chains;
    UnoOfficeOptions officeOptions;
    // An upper bound for threads; runPasses starts no more threads than there are chains.
    int workers = 1;
};

// One walk over every file: a plan (nothing copied) or the split itself.
struct Pass
{
    // Answers and messages for this pass; it must be set, because each worker dereferences it.
    UserDialogs* dialogs = nullptr;
    // A planning pass only counts pieces and copies nothing; printPlan also prints each planned
    // piece.
    bool planning = false;
    bool printPlan = false;
};

struct PassResult
{
    // Summed over all workers once each has finished the pass.
    int failures = 0;
    qint64 planned = 0;
};

// Runs the passes one after the other through the same workers, each with an office of its own
// that serves all passes; afterPass runs between two passes, once every worker has finished the
// earlier one.
std::vector<PassResult> runPasses(const Job& job, Console& console, const std::vector<Pass>& passes,
                                  const std::function<void(const PassResult&)>& afterPass)
{
    std::vector<PassResult> results(passes.size());
    // One zero-initialised counter per pass, from which workers claim chain indices, so each chain
    // is split by exactly one worker in each pass.
    const auto nextChain = std::make_unique<std::atomic<qsizetype>[]>(passes.size());
    std::mutex resultsMutex;
    // Never more threads than chains and at least one; for example, 8 workers and 3 chains start 3
    // threads.
    const int count = std::max(1, std::min<int>(job.workers, int(job.chains.size())));
    std::size_t finishedPass = 0;
    // The completion step runs on one thread once all count threads have arrived, so every
    // worker's totals for the pass are already in results; finishedPass tracks which pass just
    // ended. The count must equal the thread count, because each thread arrives once per pass
    // except the last.
    std::barrier sync(count, [&]() noexcept { afterPass(results[finishedPass++]); });

    const auto work = [&] {
        // The office is started from this thread and ends with it, before the thread does.
        OfficeInstance::Options options;
        options.headless = true;
        OfficeInstance office(options);
        const OfficeFactory factory = UnoOffice::factory(office, job.officeOptions);
        for (std::size_t p = 0; p < passes.size(); ++p) {
            CommandLineContext context(job.folder, *passes[p].dialogs, console, passes[p].planning);
            context.printPlan = passes[p].printPlan;
            int failures = 0;
            // The atomic post-increment hands out each index exactly once; a thread stops when the
            // index passes the last chain. A chain's files are split in list order by that one
            // worker.
            for (qsizetype chain = nextChain[p]++; chain < job.chains.size(); chain = nextChain[p]++)
                for (const QString& file : job.chains[chain])
                    failures += splitFileInMode(job.mode, context, factory, file);
            {
                std::lock_guard lock(resultsMutex);
                results[p].failures += failures;
                results[p].planned += context.planned;
            }
            // There is no wait after the last pass, so afterPass runs only between passes and
            // never after the final one.
            if (p + 1 < passes.size())
                sync.arrive_and_wait();
        }
        office.shutdown();
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(work);
    for (auto& thread : threads)
        thread.join();
    return results;
}

} // namespace

// Returns 2 when the command line is unusable, 0 for --help or when nothing failed, and 1 when any
// file reported a failure.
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
    // Accepts a number or a name; a negative result means neither matched.
    const int mode = splitModeFromName(parser.value(modeOption));
    if (mode < 0)
        return usage(QStringLiteral("unknown mode \"%1\".").arg(parser.value(modeOption)));
    // Returns an empty string when the option is set to a whole count of at least 1, otherwise the
    // message to show.
    const auto needCount = [&](const QCommandLineOption& option, const QString& name) -> QString {
        if (!parser.isSet(option))
            return QStringLiteral("mode %1 needs --%2.").arg(splitModeNames()[mode], name);
        if (!wholeCount(parser.value(option)))
            return QStringLiteral("--%1 must be a whole number of at least 1.").arg(name);
        return {};
    };
    QString problem;
    // Modes 3 and 7 take --x, and mode 12 takes --rows and then --columns; only the first of these
    // problems is kept.
    if (mode == 3 || mode == 7)
        problem = needCount(xOption, QStringLiteral("x"));
    if (mode == 12 && problem.isEmpty())
        problem = needCount(rowsOption, QStringLiteral("rows"));
    if (mode == 12 && problem.isEmpty())
        problem = needCount(columnsOption, QStringLiteral("columns"));
    // Defaults to the core count; a --jobs problem replaces any problem found above, and nothing
    // is reported until this check is done.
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
    // Each file is made absolute against the current directory before chaining.
    for (const QString& file : parser.positionalArguments())
        files << QFileInfo(file).absoluteFilePath();
    if (files.isEmpty())
        return usage(QStringLiteral("No files added."));
    const QString folder = parser.value(outputOption);
    if (!folderExists(folder))
        return usage(QStringLiteral("Folder does not exist. Please select another folder."));

    Job job;
    job.mode = mode;
    job.folder = QFileInfo(folder).absoluteFilePath();
    job.chains = chainsByOutputName(files);
    job.workers = workers;
    // Without --visible-like, all four office options are switched on; with it, they keep their
    // defaults.
    if (!parser.isSet(visibleLikeOption)) {
        job.officeOptions.hiddenPieces = true;
        job.officeOptions.hiddenSource = true;
        job.officeOptions.directStore = true;
        job.officeOptions.directTransfer = true;
    }

    const bool planOnly = parser.isSet(planOption);
    // The bar is used only when standard error is a terminal and pieces are actually split.
    // Example: with both streams on a terminal there is a bar but no path list; with stdout
    // redirected there is a bar and the paths go to the file; --plan gives no bar and always
    // lists.
    const bool terminal = ::isatty(::fileno(err)) && !planOnly;
    // With a bar on a terminal, piece paths go to standard output only when it is not that terminal.
    Console console(out, err, terminal, planOnly || !terminal || !::isatty(::fileno(out)));
    CommandLineDialogs dialogs(console, parser.value(xOption), parser.value(rowsOption),
                               parser.value(columnsOption));

    // The quiet pass counts the pieces for the bar before anything is cut; it reports nothing, as
    // the split itself reports what goes wrong.
    CommandLineDialogs quiet(console, parser.value(xOption), parser.value(rowsOption),
                             parser.value(columnsOption), true);
    // Either one printing plan pass; or, on a terminal, the quiet counting pass followed by the
    // split; or the split alone.
    std::vector<Pass> passes;
    if (planOnly)
        passes.push_back({&dialogs, true, true});
    else if (terminal)
        passes.push_back({&quiet, true, false});
    if (!planOnly)
        passes.push_back({&dialogs, false, false});
    // afterPass runs only between passes, so the bar's total is set only when the counting pass
    // came first.
    const auto results =
        runPasses(job, console, passes, [&](const PassResult& plan) { console.setExpected(plan.planned); });

    // Only the last pass counts here: the plan for --plan, the split otherwise. Failures seen by
    // the counting pass are not added.
    const int failures = results.back().failures;
    if (planOnly)
        console.finish(QStringLiteral("%1 file(s), %2 piece(s) planned, %3 failure(s)")
                           .arg(files.size())
                           .arg(results.back().planned)
                           .arg(failures));
    else
        console.finish(QStringLiteral("%1 file(s), %2 piece(s) written, %3 failure(s)")
                           .arg(files.size())
                           .arg(console.piecesDone())
                           .arg(failures));
    return failures == 0 ? 0 : 1;
}

} // namespace slabwright
