#include "app/MainWindow.h"
#include "app/Settings.h"
#include "filelist/GuiDialogs.h"
#include "office/OfficeInstance.h"
#include "office/UnoOffice.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QUrl>

using namespace slabwright;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Slabwright"));

    Settings settings;
    GuiDialogs dialogs(true);
    OfficeInstance& office = OfficeInstance::shared();
    MainWindow::Services services;
    services.dialogs = &dialogs;
    services.settings = &settings;
    services.office = UnoOffice::factory(office);
    services.officeAvailable = [&office] {
        return office.isAvailable(std::chrono::seconds(30));
    };
    services.openLocation = [](const QString& location) {
        QDesktopServices::openUrl(location.contains(QStringLiteral("://")) ? QUrl(location)
                                                                           : QUrl::fromLocalFile(location));
    };
    services.programFolder = QCoreApplication::applicationDirPath();

    int status = 0;
    {
        MainWindow window(services);
        if (window.startUp()) {
            window.move(window.screen()->availableGeometry().center() - window.rect().center());
            window.show();
            status = app.exec();
        }
    }
    OfficeInstance::shutdownShared();
    return status;
}
