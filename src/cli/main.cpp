#include "cli/SplitCommand.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("slabwright-split"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SLABWRIGHT_VERSION));
    return slabwright::runSplitCommand(QCoreApplication::arguments());
}
