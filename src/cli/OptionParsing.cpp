/*
 * Turns the words of a command line into a CommandLineRequest without touching the disk.
 * OptionReader registers every entry of the option table with QCommandLineParser; parseCommandLine
 * then answers --help and --version, finds the mode, and hands the reader to modeSettings for the
 * options that shape pieces and to readRunOptions for the ones every mode takes. The reader keeps
 * only its first problem, so later checks may run after a failure and the user still sees the
 * earliest message. A problem comes back as the usage error, with no request.
 */
#include "cli/OptionParsing.h"

#include "base/TypedNumber.h"
#include "cli/CommandLineOptions.h"
#include "office/OutputNames.h"
#include "office/SheetAddressing.h"
#include "splitting/SplitModes.h"

#include <QCommandLineParser>

#include <map>

namespace slabwright {

namespace {

// The first problem found ends the reading; later checks see it and do nothing.
class OptionReader
{
public:
    explicit OptionReader(const QStringList& arguments)
    {
        for (const CommandLineOption& option : commandLineOptions()) {
            QStringList names;
            if (option.shortName)
                names << QString(QLatin1Char(option.shortName));
            if (option.longName)
                names << QLatin1String(option.longName);
            // Descriptions are left empty because helpText builds the help; a value name makes the
            // parser expect a value after the option.
            const QCommandLineOption parserOption(
                names, QString(), option.valueName ? QLatin1String(option.valueName) : QString());
            m_parser.addOption(parserOption);
            m_options.emplace(option.id, parserOption);
        }
        // Unknown options and missing values end here; positional words are kept as the files.
        if (!m_parser.parse(arguments))
            m_problem = m_parser.errorText();
    }

    bool ok() const { return m_problem.isEmpty(); }
    const QString& problem() const { return m_problem; }
    void fail(const QString& problem)
    {
        if (ok())
            m_problem = problem;
    }

    bool isSet(OptionId id) const { return m_parser.isSet(m_options.at(id)); }
    QString value(OptionId id) const { return m_parser.value(m_options.at(id)); }
    QStringList positional() const { return m_parser.positionalArguments(); }

    // A count the mode needs: a whole number of at least 1.
    int count(OptionId id, const SplitMode& mode)
    {
        // These messages have always spelt -x as "--x" (which is read as -x too).
        const CommandLineOption& option = commandLineOption(id);
        // The long name when there is one, else the short letter; the message puts "--" before
        // either.
        const QString name =
            option.longName ? QLatin1String(option.longName) : QString(QLatin1Char(option.shortName));
        // After an earlier problem this returns 0 at once, so no second message replaces the
        // first.
        if (!ok())
            return 0;
        if (!isSet(id)) {
            fail(QStringLiteral("mode %1 needs --%2.").arg(QLatin1String(mode.name), name));
            return 0;
        }
        const auto number = exactWholeNumber(value(id));
        // A value that is not a whole number, or is below 1, fails: "0" for --rows is refused.
        if (!number || *number < 1) {
            fail(QStringLiteral("--%1 must be a whole number of at least 1.").arg(name));
            return 0;
        }
        return *number;
    }

    // A header count: a whole number from 0.
    int headerCount(OptionId id, int fallback)
    {
        // The fallback stands when the option is absent or a problem was already found.
        if (!ok() || !isSet(id))
            return fallback;
        const auto number = exactWholeNumber(value(id));
        // Values above 1048576 are refused as well.
        if (!number || *number > 1048576) {
            fail(QStringLiteral("%1 must be a whole number of at least 0.")
                     .arg(optionName(commandLineOption(id))));
            return fallback;
        }
        return *number;
    }

private:
    QCommandLineParser m_parser;
    std::map<OptionId, QCommandLineOption> m_options;
    QString m_problem;
};

// Whether an option that shapes the pieces means anything in a mode; one that does not is a
// mistake in the command line rather than something to pass over.
bool appliesTo(OptionId id, const SplitMode& mode)
{
    // -x serves both one-size modes; --rows and --columns only the mode asking for both; header
    // options only the kinds listed; every other option applies to all modes.
    switch (id) {
    case OptionId::X:
        return mode.prompt == SizePrompt::ColumnsPerPiece || mode.prompt == SizePrompt::RowsPerPiece;
    case OptionId::Rows:
    case OptionId::Columns:
        return mode.prompt == SizePrompt::RowsAndColumns;
    case OptionId::Key:
        return mode.prompt == SizePrompt::KeyColumn;
    case OptionId::HeaderRows:
        return mode.kind == SplitKind::Rows || mode.kind == SplitKind::Blocks ||
               mode.kind == SplitKind::ByValue;
    case OptionId::HeaderColumns:
        return mode.kind == SplitKind::Columns || mode.kind == SplitKind::Blocks;
    default:
        return true;
    }
}

// The mode's sizes, key column and headers, from the options the mode takes.
SplitSettings modeSettings(OptionReader& reader, const SplitMode& mode)
{
    // Checked before any count is read, so giving --key to a rows mode reports that it does not
    // apply rather than another error.
    for (const OptionId id : {OptionId::X, OptionId::Rows, OptionId::Columns, OptionId::Key,
                              OptionId::HeaderRows, OptionId::HeaderColumns})
        if (reader.isSet(id) && !appliesTo(id, mode))
            reader.fail(QStringLiteral("%1 does not apply to mode %2.")
                            .arg(optionName(commandLineOption(id)), QLatin1String(mode.name)));
    qint64 rows = 0;
    qint64 columns = 0;
    // Only the sizes the mode asks for are read; the other stays 0.
    switch (mode.prompt) {
    case SizePrompt::None:
    case SizePrompt::KeyColumn:
        break;
    case SizePrompt::ColumnsPerPiece:
        columns = reader.count(OptionId::X, mode);
        break;
    case SizePrompt::RowsPerPiece:
        rows = reader.count(OptionId::X, mode);
        break;
    case SizePrompt::RowsAndColumns:
        rows = reader.count(OptionId::Rows, mode);
        columns = reader.count(OptionId::Columns, mode);
        break;
    }
    int keyColumn = 0;
    // The key is only read when no earlier problem was found.
    if (reader.ok() && mode.prompt == SizePrompt::KeyColumn) {
        if (!reader.isSet(OptionId::Key))
            reader.fail(QStringLiteral("mode %1 needs --key.").arg(QLatin1String(mode.name)));
        else if (const auto column = columnIndexFromText(reader.value(OptionId::Key)))
            keyColumn = *column;
        else
            reader.fail(QStringLiteral("--key must be a column: letters such as C, or a number from 1."));
    }
    SplitSettings settings = settingsFor(mode, rows, columns, keyColumn);
    // A split by value keeps one header row unless told otherwise; other kinds default to none.
    settings.headerRows = reader.headerCount(OptionId::HeaderRows, mode.kind == SplitKind::ByValue ? 1 : 0);
    settings.headerColumns = reader.headerCount(OptionId::HeaderColumns, 0);
    return settings;
}

// "K/N": shard K of N.
std::optional<std::pair<int, int>> shardFrom(const QString& text)
{
    // "2/3" gives {2, 3}; "3/2" fails as K > N, "0/3" as K < 1, and "1/2/3" because it has three
    // parts.
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    const auto k = exactWholeNumber(parts[0]);
    const auto n = exactWholeNumber(parts[1]);
    if (!k || !n || *n < 1 || *k < 1 || *k > *n)
        return std::nullopt;
    return std::pair{*k, *n};
}

// What is stored and how the run reports, from the options every mode takes.
void readRunOptions(OptionReader& reader, CommandLineRequest& request)
{
    SplitRequest& split = request.split;
    // --visible-like picks default office options over the fast path; --format then changes the
    // format of whichever was chosen.
    split.office = reader.isSet(OptionId::VisibleLike) ? OfficeOptions{} : OfficeOptions::fastPath();
    if (reader.ok() && reader.isSet(OptionId::Format)) {
        if (const auto format = pieceFormatFromName(reader.value(OptionId::Format)))
            split.office.format = *format;
        else
            reader.fail(QStringLiteral("--format must be ods, xlsx or csv."));
    }
    split.office.valuesOnly = reader.isSet(OptionId::Values);
    // 0 stands for no --jobs; runSplitCommand then takes defaultWorkerCount().
    split.workers = 0;
    if (reader.ok() && reader.isSet(OptionId::Jobs)) {
        const auto jobs = exactWholeNumber(reader.value(OptionId::Jobs));
        if (!jobs || *jobs < 1 || *jobs > 64)
            reader.fail(QStringLiteral("--jobs must be a whole number from 1 to 64."));
        else
            split.workers = *jobs;
    }
    if (reader.ok() && reader.isSet(OptionId::Shard)) {
        request.shard = shardFrom(reader.value(OptionId::Shard));
        if (!request.shard)
            reader.fail(QStringLiteral("--shard must be K/N with 1 <= K <= N."));
    }
    if (reader.isSet(OptionId::FilesFrom))
        request.filesFrom = reader.value(OptionId::FilesFrom);
    request.nulSeparated = reader.isSet(OptionId::Null);
    // --null only says how the --files-from list is separated, so it is refused alone.
    if (request.nulSeparated && !reader.isSet(OptionId::FilesFrom))
        reader.fail(QStringLiteral("--null needs --files-from."));
    split.planOnly = reader.isSet(OptionId::Plan);
    request.json = reader.isSet(OptionId::Json);
    split.outputFolder = reader.value(OptionId::Output);
    split.files = reader.positional();
    // A --files-from list without positional files passes here; an empty list is caught when it is
    // read.
    if (split.files.isEmpty() && !reader.isSet(OptionId::FilesFrom))
        reader.fail(QStringLiteral("No files added."));
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    OptionReader reader(arguments);
    // A parser error wins over --help, so "--help --bogus" is a usage error.
    if (!reader.ok())
        return {std::nullopt, reader.problem()};
    CommandLineRequest request;
    // --help and --version need no mode and skip every other check; --help wins when both are
    // given.
    if (reader.isSet(OptionId::Help) || reader.isSet(OptionId::Version)) {
        request.action = reader.isSet(OptionId::Help) ? CommandLineRequest::Action::Help
                                                      : CommandLineRequest::Action::Version;
        return {request, QString()};
    }
    if (!reader.isSet(OptionId::Mode))
        return {std::nullopt, QStringLiteral("no mode given (--mode).")};
    const auto modeIndex = splitModeFromName(reader.value(OptionId::Mode));
    if (!modeIndex)
        return {std::nullopt, QStringLiteral("unknown mode \"%1\".").arg(reader.value(OptionId::Mode))};
    // Mode settings are read before the run options, so a mode problem is the one reported.
    request.split.settings = modeSettings(reader, splitModes()[*modeIndex]);
    readRunOptions(reader, request);
    if (!reader.ok())
        return {std::nullopt, reader.problem()};
    return {request, QString()};
}

} // namespace slabwright
