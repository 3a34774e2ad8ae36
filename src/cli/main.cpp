#include "base/NativePath.h"
#include "cli/SplitCommand.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("slabwright-split"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SLABWRIGHT_VERSION));
    // The words as given, read as file names are: QCoreApplication::arguments() would turn the
    // bytes of a name that are not UTF-8 into U+FFFD, and the file would never be found.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << slabwright::fromNativeBytes(argv[i]);
    return slabwright::runSplitCommand(arguments);
}
