// Fills the option table into the manual page and the bash completion of slabwright-split, at
// build time:
//   slabwright-options-pages man|completion TEMPLATE OUTPUT
// In the manual page's template, the line "@OPTIONS@" becomes the list of options; in the
// completion's, "@VALUE_CASES@" becomes what is offered after each option that takes a value and
// "@OPTION_WORDS@" the spellings of every option.

#include "cli/CommandLineOptions.h"
#include "splitting/SplitModes.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace slabwright;

namespace {

// The short spelling comes first, so last() is the long one when both exist: an option with 'o'
// and "output" gives {"-o", "--output"}.
QStringList spellings(const CommandLineOption& option)
{
    QStringList names;
    if (option.shortName)
        names << QStringLiteral("-") + QLatin1Char(option.shortName);
    if (option.longName)
        names << QStringLiteral("--") + QLatin1String(option.longName);
    return names;
}

QString manualOptions()
{
    // POD list: each option becomes an =item with its spellings in bold and its value name in
    // italics, then its manual paragraphs.
    QString text = QStringLiteral("=over\n\n");
    for (const CommandLineOption& option : commandLineOptions()) {
        QStringList names;
        for (const QString& name : spellings(option))
            names << QStringLiteral("B<%1>").arg(name);
        QString item = names.join(QStringLiteral(", "));
        // The value follows the last spelling: joined by '=' when there is a long name
        // ("--output=I<...>"), by a space for a short-only option.
        if (option.valueName)
            item += (option.longName ? QStringLiteral("=") : QStringLiteral(" ")) +
                    QStringLiteral("I<%1>").arg(QLatin1String(option.valueName));
        text += QStringLiteral("=item %1\n\n%2\n\n").arg(item, QLatin1String(option.manual));
    }
    return text + QStringLiteral("=back");
}

QString valueCases()
{
    QString modes;
    for (const SplitMode& mode : splitModes())
        modes += (modes.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1String(mode.name);
    QString text;
    for (const CommandLineOption& option : commandLineOptions()) {
        // An option taking no value needs no case: nothing is completed after it.
        if (!option.valueName)
            continue;
        QString offer;
        switch (option.completion) {
        case Completion::Nothing:
            // An empty COMPREPLY offers no value, since only the user knows it.
            offer = QStringLiteral("COMPREPLY=()");
            break;
        case Completion::Modes:
            offer = QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))").arg(modes);
            break;
        case Completion::Words:
            offer = QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))")
                        .arg(QLatin1String(option.words));
            break;
        case Completion::Folders:
            offer = QStringLiteral("COMPREPLY=($(compgen -d -- \"$cur\"))");
            break;
        case Completion::Files:
            offer = QStringLiteral("COMPREPLY=($(compgen -f -- \"$cur\"))");
            break;
        }
        // Each case pattern joins the option's spellings with '|', so "-o|--output)" matches
        // either.
        text += QStringLiteral("        %1)\n            %2\n            ;;\n")
                    .arg(spellings(option).join(QLatin1Char('|')), offer);
    }
    // Drops the final newline of the last case.
    text.chop(1); // the template's line ends it
    return text;
}

QString optionWords()
{
    QStringList words;
    // One spelling per option is offered: the long one when it exists, else the short one.
    for (const CommandLineOption& option : commandLineOptions())
        words << spellings(option).last();
    return words.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char* argv[])
{
    // Any argument count other than three after the program's name is treated like an unknown
    // kind, giving the usage message.
    const QString kind = argc == 4 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (kind != QLatin1String("man") && kind != QLatin1String("completion")) {
        std::fprintf(stderr, "usage: slabwright-options-pages man|completion TEMPLATE OUTPUT\n");
        // Status 2 is for wrong usage, 1 for a file that cannot be read or written.
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[2]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "slabwright-options-pages: cannot read %s\n", argv[2]);
        return 1;
    }
    QString text = QString::fromUtf8(in.readAll());
    if (kind == QLatin1String("man")) {
        text.replace(QStringLiteral("@OPTIONS@"), manualOptions());
    } else {
        text.replace(QStringLiteral("@VALUE_CASES@"), valueCases());
        text.replace(QStringLiteral("@OPTION_WORDS@"), optionWords());
    }
    QFile out(QString::fromLocal8Bit(argv[3]));
    // The flush is checked as well as the write, so a failure while writing out is reported.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0 ||
        !out.flush()) {
        std::fprintf(stderr, "slabwright-options-pages: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
