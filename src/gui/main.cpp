#include "base/NativePath.h"
#include "gui/MainWindow.h"
#include "gui/QtDialogs.h"
#include "gui/Settings.h"
#include "uno/UnoOfficeHost.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QUrl>

using namespace slabwright;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Slabwright"));
    QApplication::setApplicationVersion(QStringLiteral(SLABWRIGHT_VERSION));

    // The office shows its windows where there is a display to show them on.
    OfficeInstance::Options officeOptions;
    officeOptions.headless =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");

    Settings settings;
    QtDialogs dialogs;
    MainWindow::Services services;
    services.dialogs = &dialogs;
    services.settings = &settings;
    services.office = std::make_unique<UnoOfficeHost>(officeOptions, OfficeOptions{});
    // A run's offices: without a display at all, or when every document is hidden, they need none.
    services.runOffices = [withDisplay = !officeOptions.headless](const OfficeOptions& options) {
        OfficeInstance::Options instance;
        instance.headless = !withDisplay || (options.hiddenSource && options.hiddenPieces);
        return std::make_unique<UnoOfficeHost>(instance, options);
    };
    services.openLocation = [](const QString& location) {
        return QDesktopServices::openUrl(
            location.contains(QStringLiteral("://")) ? QUrl(location) : QUrl::fromLocalFile(location));
    };
    services.programFolder = QCoreApplication::applicationDirPath();

    MainWindow window(std::move(services));
    dialogs.setParentWidget(&window);
    if (!window.startUp())
        return 0;
    // Files handed over on the command line (the desktop entry's %F) join the list.
    // They are read as file names are: QCoreApplication::arguments() would turn the bytes of a name
    // that are not UTF-8 into U+FFFD, and the file would never be found.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << fromNativeBytes(argv[i]);
    window.addPaths(MainWindow::pathsFromArguments(arguments));
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
