/*
 * Checks the split program's command-line parser without running any split. Each good command line
 * is parsed and reduced by summary to one line of text, which must match the expected settlement
 * exactly. Each bad command line must give no request and exactly the expected usage message.
 * Further tests check that help and version requests win over mistakes elsewhere on the line, and
 * that the help text covers the whole option table. The two helpers in the anonymous namespace are
 * the only code the test slots share.
 */
#include "cli/CommandLineOptions.h"
#include "cli/OptionParsing.h"

#include <QTest>

using namespace slabwright;

namespace {

// Puts a program name in front of the given words, the way a real argument list starts, so each
// test row lists only options and files.
ParsedCommandLine parse(const QStringList& words)
{
    return parseCommandLine(QStringList{"slabwright-split"} + words);
}

// What a request settles, in one line: the cut, its sizes and headers, then how the run goes.
QString summary(const CommandLineRequest& request)
{
    // The order and labels of the parts below are the format that every expected string in
    // goodCommandLines_data spells out, so renaming or moving a part changes every row there.
    const SplitRequest& split = request.split;
    const SplitSettings& s = split.settings;
    // Files and list are joined as "files a.ods,b.ods+-" when both are given, and as "files
    // +list.txt" when only --files-from is.
    QStringList parts{QString("kind %1").arg(int(s.kind)),
                      QString("rows %1").arg(s.rows),
                      QString("columns %1").arg(s.columns),
                      QString("key %1").arg(s.keyColumn),
                      QString("headers %1x%2").arg(s.headerRows).arg(s.headerColumns),
                      QString("format %1").arg(int(split.office.format)),
                      QString("jobs %1").arg(split.workers),
                      "files " + split.files.join(',') + (request.filesFrom ? "+" + *request.filesFrom : ""),
                      "out " + split.outputFolder};
    // Shard appears only when given, so rows without --shard end with the output folder.
    if (request.shard)
        parts << QString("shard %1/%2").arg(request.shard->first).arg(request.shard->second);
    // Flags are added in this fixed order and only when set. Visible-like is printed when
    // hiddenPieces is false, so "--visible-like" is expected to turn hidden pieces off.
    for (const auto& [set, name] : {std::pair{split.planOnly, "plan"},
                                    {request.json, "json"},
                                    {request.nulSeparated, "null"},
                                    {split.office.valuesOnly, "values"},
                                    {!split.office.hiddenPieces, "visible-like"}})
        if (set)
            parts << name;
    return parts.join(" | ");
}

} // namespace

// Pins the parser's settled values and its exact usage messages; the test owns no state and needs
// no office.
class TestOptionParsing : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs the words after the program name with the summary that parse and summary must
    // produce for them.
    void goodCommandLines_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("settled");
        // The tail shared by rows that leave format and jobs at their defaults of 0, name one file
        // a.ods and write to the folder out.
        const QString common = " | format 0 | jobs 0 | files a.ods | out out";
        // kind: 0 columns, 1 rows, 2 each cell, 3 blocks, 4 sheets, 5 by value
        QTest::newRow("fixed rows") << QStringList{"--mode", "rows-2", "-o", "out", "a.ods"}
                                    << "kind 1 | rows 2 | columns 0 | key 0 | headers 0x0" + common;
        // Mode number 4 settles as kind 1 with one row per piece, so mode numbers and kind numbers
        // are separate scales.
        QTest::newRow("mode by number") << QStringList{"-m", "4", "--output=out", "a.ods"}
                                        << "kind 1 | rows 1 | columns 0 | key 0 | headers 0x0" + common;
        QTest::newRow("rows by x") << QStringList{"--mode", "rows-x", "-x", "50", "-o", "out", "a.ods"}
                                   << "kind 1 | rows 50 | columns 0 | key 0 | headers 0x0" + common;
        QTest::newRow("columns by x, spelt --x")
            << QStringList{"--mode", "columns-x", "--x", "7", "-o", "out", "a.ods"}
            << "kind 0 | rows 0 | columns 7 | key 0 | headers 0x0" + common;
        // Blanks around a count are accepted, and " 3 " gives 3 rows, while trailing text such as
        // 3abc is rejected below.
        QTest::newRow("blanks around a count")
            << QStringList{"--mode", "rows-x", "-x", " 3 ", "-o", "out", "a.ods"}
            << "kind 1 | rows 3 | columns 0 | key 0 | headers 0x0" + common;
        QTest::newRow("blocks with headers")
            << QStringList{"--mode", "blocks-xy",        "--rows=10", "--columns", "4",   "--header-rows",
                           "1",      "--header-columns", "2",         "-o",        "out", "a.ods"}
            << "kind 3 | rows 10 | columns 4 | key 0 | headers 1x2" + common;
        QTest::newRow("header rows of a row mode")
            << QStringList{"--mode", "rows-1", "--header-rows", "0", "-o", "out", "a.ods"}
            << "kind 1 | rows 1 | columns 0 | key 0 | headers 0x0" + common;
        QTest::newRow("header columns of a column mode")
            << QStringList{"--mode", "columns-3", "--header-columns", "1", "-o", "out", "a.ods"}
            << "kind 0 | rows 0 | columns 3 | key 0 | headers 0x1" + common;
        // Key letters count from 0, so C gives 2 (A is 0, B is 1). By-value also gets one header
        // row when --header-rows is not given.
        QTest::newRow("by value: one header row by default")
            << QStringList{"--mode", "by-value", "--key", "C", "-o", "out", "a.ods"}
            << "kind 5 | rows 0 | columns 0 | key 2 | headers 1x0" + common;
        // Key numbers count from 1, so "2" settles as the same column as letter B, index 1. An
        // explicit "--header-rows 0" overrides the default of one.
        QTest::newRow("by value: key by number, no header")
            << QStringList{"--mode", "by-value", "--key", "2", "--header-rows", "0", "-o", "out", "a.ods"}
            << "kind 5 | rows 0 | columns 0 | key 1 | headers 0x0" + common;
        QTest::newRow("sheets") << QStringList{"--mode", "sheets", "-o", "out", "a.ods"}
                                << "kind 4 | rows 0 | columns 0 | key 0 | headers 0x0" + common;
        // Sets every run option at once: "-j 3" gives jobs 3, "--files-from -" shows as "+-" after
        // the files, and the flags end the line in summary's fixed order.
        QTest::newRow("each run option")
            << QStringList{"--mode",       "cells", "--format",       "xlsx",    "--values",
                           "-j",           "3",     "--visible-like", "--plan",  "--json",
                           "--files-from", "-",     "--null",         "--shard", "2/3",
                           "-o",           "out",   "a.ods",          "b.ods"}
            << "kind 2 | rows 1 | columns 1 | key 0 | headers 0x0 | format 1 | jobs 3 | files a.ods,b.ods+- "
               "| "
               "out out | shard 2/3 | plan | json | null | values | visible-like";
        // A list file alone is enough input: no file needs to be named on the line.
        QTest::newRow("only a list of files")
            << QStringList{"--mode", "cells", "--files-from", "list.txt", "-o", "out"}
            << "kind 2 | rows 1 | columns 1 | key 0 | headers 0x0 | format 0 | jobs 0 | files +list.txt | "
               "out out";
    }
    void goodCommandLines()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, settled);
        const ParsedCommandLine parsed = parse(words);
        // On a failed parse, the usage error is shown as the failure message.
        QVERIFY2(parsed.request, qPrintable(parsed.usageError));
        QCOMPARE(parsed.request->action, CommandLineRequest::Action::Split);
        QCOMPARE(summary(*parsed.request), settled);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("message");
        // Output folder and one file are appended to most rows, so the error each row expects
        // comes from its options and not from missing input.
        const QStringList to{"-o", "out", "a.ods"};
        QTest::newRow("no mode") << to << "no mode given (--mode).";
        QTest::newRow("unknown mode")
            << QStringList{"--mode", "diagonal"} + to << "unknown mode \"diagonal\".";
        // 15 is rejected with the same message as an unknown name; the help lists 14 as by-value.
        QTest::newRow("mode number out of range")
            << QStringList{"--mode", "15"} + to << "unknown mode \"15\".";
        QTest::newRow("unknown option")
            << QStringList{"--mode", "cells", "--colour"} + to << "Unknown option 'colour'.";
        // With only "-o" and no value, the missing value is the error reported, not the missing
        // mode or files.
        QTest::newRow("option without its value") << QStringList{"-o"} << "Missing value after '-o'.";
        // Numbers are digits only: what a typed entry in the window would read leniently is a
        // mistake on a command line.
        QTest::newRow("x missing") << QStringList{"--mode", "rows-x"} + to << "mode rows-x needs --x.";
        QTest::newRow("x with text after it") << QStringList{"--mode", "rows-x", "-x", "3abc"} + to
                                              << "--x must be a whole number of at least 1.";
        QTest::newRow("x with a fraction") << QStringList{"--mode", "rows-x", "-x", "2.5"} + to
                                           << "--x must be a whole number of at least 1.";
        QTest::newRow("x with an exponent") << QStringList{"--mode", "columns-x", "-x", "1e3"} + to
                                            << "--x must be a whole number of at least 1.";
        QTest::newRow("x of zero") << QStringList{"--mode", "rows-x", "-x", "0"} + to
                                   << "--x must be a whole number of at least 1.";
        // 4294967296 is 2^32, one past the largest unsigned 32-bit value, and gets the same
        // message as zero or text.
        QTest::newRow("x beyond 32 bits") << QStringList{"--mode", "rows-x", "-x", "4294967296"} + to
                                          << "--x must be a whole number of at least 1.";
        QTest::newRow("rows with a letter after")
            << QStringList{"--mode", "blocks-xy", "--rows", "2x", "--columns", "2"} + to
            << "--rows must be a whole number of at least 1.";
        QTest::newRow("columns missing")
            << QStringList{"--mode", "blocks-xy", "--rows", "2"} + to << "mode blocks-xy needs --columns.";
        QTest::newRow("header rows with a fraction")
            << QStringList{"--mode", "rows-1", "--header-rows", "1.5"} + to
            << "--header-rows must be a whole number of at least 0.";
        QTest::newRow("negative header columns")
            << QStringList{"--mode", "columns-1", "--header-columns", "-1"} + to
            << "--header-columns must be a whole number of at least 0.";
        // Jobs must be digits only and lie between 1 and 64; both "2x" and 65 give the same
        // message.
        QTest::newRow("jobs with text after") << QStringList{"--mode", "cells", "-j", "2x"} + to
                                              << "--jobs must be a whole number from 1 to 64.";
        QTest::newRow("jobs beyond 64") << QStringList{"--mode", "cells", "--jobs", "65"} + to
                                        << "--jobs must be a whole number from 1 to 64.";
        QTest::newRow("shard with a fraction") << QStringList{"--mode", "cells", "--shard", "1.5/3"} + to
                                               << "--shard must be K/N with 1 <= K <= N.";
        // The shard must satisfy K ≤ N: 4/3 fails because 4 > 3, and "1.5/3" fails because K is
        // not a whole number.
        QTest::newRow("shard beyond its count") << QStringList{"--mode", "cells", "--shard", "4/3"} + to
                                                << "--shard must be K/N with 1 <= K <= N.";
        // Options that do not shape the chosen mode's pieces.
        QTest::newRow("x with a fixed mode")
            << QStringList{"--mode", "rows-2", "-x", "5"} + to << "-x does not apply to mode rows-2.";
        QTest::newRow("rows with rows-x") << QStringList{"--mode", "rows-x", "-x", "5", "--rows", "5"} + to
                                          << "--rows does not apply to mode rows-x.";
        QTest::newRow("columns with cells") << QStringList{"--mode", "cells", "--columns", "5"} + to
                                            << "--columns does not apply to mode cells.";
        QTest::newRow("key without by-value")
            << QStringList{"--mode", "sheets", "--key", "A"} + to << "--key does not apply to mode sheets.";
        QTest::newRow("header rows with cells") << QStringList{"--mode", "cells", "--header-rows", "1"} + to
                                                << "--header-rows does not apply to mode cells.";
        QTest::newRow("header rows with a column mode")
            << QStringList{"--mode", "columns-x", "-x", "2", "--header-rows", "1"} + to
            << "--header-rows does not apply to mode columns-x.";
        QTest::newRow("header rows with sheets") << QStringList{"--mode", "sheets", "--header-rows", "1"} + to
                                                 << "--header-rows does not apply to mode sheets.";
        QTest::newRow("header columns with a row mode")
            << QStringList{"--mode", "rows-1", "--header-columns", "1"} + to
            << "--header-columns does not apply to mode rows-1.";
        QTest::newRow("header columns with by-value")
            << QStringList{"--mode", "by-value", "--key", "A", "--header-columns", "1"} + to
            << "--header-columns does not apply to mode by-value.";
        // "A1" is a cell address, not a column, so it fails as a key; only letters alone or a
        // number from 1 are taken.
        QTest::newRow("key that is no column")
            << QStringList{"--mode", "by-value", "--key", "A1"} + to
            << "--key must be a column: letters such as C, or a number from 1.";
        QTest::newRow("format there is not")
            << QStringList{"--mode", "cells", "--format", "pdf"} + to << "--format must be ods, xlsx or csv.";
        QTest::newRow("null without a list")
            << QStringList{"--mode", "cells", "--null"} + to << "--null needs --files-from.";
        // An output folder without any file or --files-from is an error of its own.
        QTest::newRow("no files") << QStringList{"--mode", "cells", "-o", "out"} << "No files added.";
    }
    void usageErrors()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, message);
        const ParsedCommandLine parsed = parse(words);
        // On an unexpected success, the failure message shows what the request settled, to make
        // the wrong acceptance easy to read.
        QVERIFY2(!parsed.request, qPrintable(parsed.request ? summary(*parsed.request) : QString()));
        QCOMPARE(parsed.usageError, message);
    }

    void helpAndVersionWinOverMistakes()
    {
        // --help wins over the unknown mode "nothing", and --version wins over the bad count "-x
        // 2.5". These lines dereference request directly, so a rejected line would not reach the
        // comparison.
        QCOMPARE(parse({"--mode", "nothing", "--help"}).request->action, CommandLineRequest::Action::Help);
        QCOMPARE(parse({"-h"}).request->action, CommandLineRequest::Action::Help);
        QCOMPARE(parse({"--version", "-x", "2.5"}).request->action, CommandLineRequest::Action::Version);
    }

    // --help lists every option of the table with its help line, and every mode.
    void helpListsTheTable()
    {
        // Every option in the table must appear in the help with its name and its help line, so
        // adding an option without help text fails here.
        const QString help = helpText();
        for (const CommandLineOption& option : commandLineOptions()) {
            QVERIFY2(help.contains(optionName(option)), option.help);
            QVERIFY2(help.contains(QLatin1String(option.help)), option.help);
        }
        // These exact lines pin the layout: short names at two spaces in, long names after them,
        // and help lines starting at one fixed column. Mode lines pin the number, then the name
        // padded to width, then the description.
        QVERIFY(help.contains("  -m, --mode=MODE           split mode, by number or name (see Modes)\n"));
        QVERIFY(help.contains(
            "  -x COUNT                  rows or columns per piece for rows-x and columns-x\n"));
        QVERIFY(help.contains("      --rows=COUNT          rows per block for blocks-xy\n"));
        QVERIFY(help.contains("  14  by-value    Split file by values of column x\n"));
    }
};

// Runs the slots without a GUI application, as the parser needs no windows.
QTEST_GUILESS_MAIN(TestOptionParsing)
#include "TestOptionParsing.moc"
