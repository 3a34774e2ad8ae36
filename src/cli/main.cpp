#include "app/SplitCommand.h"
#include "office/OfficeInstance.h"
#include "office/UnoOffice.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("slabwright-split"));
    slabwright::OfficeInstance::Options options;
    options.headless = true;
    slabwright::OfficeInstance::configureShared(options);
    const int status = slabwright::runSplitCommand(QCoreApplication::arguments(),
                                                   slabwright::UnoOffice::factory(slabwright::OfficeInstance::shared()));
    slabwright::OfficeInstance::shutdownShared();
    return status;
}
