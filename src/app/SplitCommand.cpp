#include "app/SplitCommand.h"

#include "app/ErrorTrap.h"
#include "filelist/UserDialogs.h"
#include "job/SplitModes.h"
#include "office/OutputNames.h"
#include "splitters/SplitContext.h"
#include "splitters/TypedNumber.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace slabwright {

namespace {

QString plainLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Answers the splitters' questions from the command line's options.
class CommandLineDialogs : public UserDialogs
{
public:
    CommandLineDialogs(FILE* err, QString x, QString rows, QString columns)
        : m_err(err), m_x(std::move(x)), m_rows(std::move(rows)), m_columns(std::move(columns))
    {}

    void showMessage(const QString& text, const QString& title, Icon) override
    {
        std::fprintf(m_err, "%s: %s\n\n", qPrintable(title), qPrintable(plainLines(text)));
        std::fflush(m_err);
    }
    bool askYesNo(const QString&, const QString&) override { return false; }
    QString inputText(const QString& prompt, const QString&, const QString&) override
    {
        // Answers were checked before the run, so each question is answered at the first ask.
        if (prompt.endsWith(QStringLiteral("number of rows:")) || prompt.endsWith(QStringLiteral("number of columns:")))
            return m_x;
        if (prompt.endsWith(QStringLiteral("Enter no of rows:")))
            return m_rows;
        if (prompt.endsWith(QStringLiteral("Enter no of columns:")))
            return m_columns;
        return QStringLiteral("1");
    }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override { return {}; }

private:
    FILE* m_err;
    QString m_x, m_rows, m_columns;
};

class CommandLineContext : public SplitContext
{
public:
    CommandLineContext(QString folder, UserDialogs& dialogs, FILE* out)
        : m_folder(std::move(folder)), m_dialogs(dialogs), m_out(out)
    {}
    QString outputFolder() override { return m_folder; }
    void setProgressText(const QString&) override {}
    void yield() override {}
    UserDialogs& dialogs() override { return m_dialogs; }
    void pieceStored(const QString& path) override
    {
        ++pieces;
        std::fprintf(m_out, "%s\n", qPrintable(path));
        std::fflush(m_out);
    }
    int pieces = 0;

private:
    QString m_folder;
    UserDialogs& m_dialogs;
    FILE* m_out;
};

QString modeList()
{
    QString text;
    const QStringList names = splitModeNames();
    const QStringList captions = splitModeCaptions();
    for (int i = 0; i < kSplitModeCount; ++i)
        text += QStringLiteral("  %1  %2 %3\n").arg(i, 2).arg(names[i], -11).arg(captions[i].trimmed());
    return text;
}

} // namespace

int runSplitCommand(const QStringList& arguments, const OfficeFactory& office, FILE* out, FILE* err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Splits spreadsheet documents into many smaller ones.\n\nModes:\n") +
                                     modeList());
    parser.addHelpOption();
    const QCommandLineOption modeOption({"m", "mode"}, "Split mode: its number 0-12 or its name.", "mode");
    const QCommandLineOption xOption("x", "Rows or columns per piece for rows-x and columns-x.", "count");
    const QCommandLineOption rowsOption("rows", "Rows per block for blocks-xy.", "count");
    const QCommandLineOption columnsOption("columns", "Columns per block for blocks-xy.", "count");
    const QCommandLineOption outputOption({"o", "output"}, "Folder the pieces are stored in.", "folder");
    parser.addOptions({modeOption, xOption, rowsOption, columnsOption, outputOption});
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
    const int mode = splitModeFromName(parser.value(modeOption));
    if (mode < 0)
        return usage(QStringLiteral("unknown mode \"%1\".").arg(parser.value(modeOption)));
    const auto needCount = [&](const QCommandLineOption& option, const QString& name) -> QString {
        if (!parser.isSet(option))
            return QStringLiteral("mode %1 needs --%2.").arg(splitModeNames()[mode], name);
        if (!wholeCount(parser.value(option)))
            return QStringLiteral("--%1 must be a whole number of at least 1.").arg(name);
        return {};
    };
    QString problem;
    if (mode == 3 || mode == 7)
        problem = needCount(xOption, QStringLiteral("x"));
    if (mode == 12 && problem.isEmpty())
        problem = needCount(rowsOption, QStringLiteral("rows"));
    if (mode == 12 && problem.isEmpty())
        problem = needCount(columnsOption, QStringLiteral("columns"));
    if (!problem.isEmpty())
        return usage(problem);

    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usage(QStringLiteral("No files added."));
    const QString folder = parser.value(outputOption);
    if (!folderExists(folder))
        return usage(QStringLiteral("Folder does not exist. Please select another folder."));

    CommandLineDialogs dialogs(err, parser.value(xOption), parser.value(rowsOption), parser.value(columnsOption));
    // Pieces are named from the paths as given; absolute paths keep the names stable.
    CommandLineContext context(QFileInfo(folder).absoluteFilePath(), dialogs, out);
    int failures = 0;
    for (const QString& file : files)
        failures += splitFileInMode(mode, context, office, QFileInfo(file).absoluteFilePath());
    std::fprintf(err, "%lld file(s), %d piece(s) written, %d failure(s)\n", static_cast<long long>(files.size()),
                 context.pieces, failures);
    return failures == 0 ? 0 : 1;
}

} // namespace slabwright
