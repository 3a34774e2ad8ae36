// Times the window's run: the real window, its dialogs answered in advance, the offices a run of
// the program starts. Prints the time from the click on "Start Splitting" to the "Done." box.
//   slabwright-window-bench [--show-office] FILE OUTPUT_FOLDER
// The whole process is comparable with a slabwright-split run on the same file: the office
// presence check of the window's start is answered without starting an office, so that the
// process does what the command line does: start the run's offices, split, end them.

#include "PreparedDialogs.h"
#include "gui/FileListWidget.h"
#include "gui/MainWindow.h"
#include "gui/Settings.h"
#include "uno/UnoOfficeHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

using namespace slabwright;

namespace {
// Answers the window's presence check without an office of its own.
class PresentOffice : public OfficeHost
{
public:
    OfficeFactory connections() override { return {}; }
    bool answers(std::chrono::milliseconds) override { return true; }
    void shutdown() override {}
};
} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool showOffice = arguments.removeAll(QStringLiteral("--show-office")) > 0;
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: slabwright-window-bench [--show-office] FILE OUTPUT_FOLDER\n");
        return 2;
    }
    QTemporaryDir config;
    Settings settings(config.filePath(QStringLiteral("Quillmark.ini")));
    settings.write(QStringLiteral("Snapshot"), QStringLiteral("x"));
    testing::PreparedDialogs dialogs;
    MainWindow::Services services;
    services.dialogs = &dialogs;
    services.settings = &settings;
    services.office = std::make_unique<PresentOffice>();
    // As the program starts them (src/gui/main.cpp).
    const bool withDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    services.runOffices = [withDisplay](const OfficeOptions& options) {
        OfficeInstance::Options instance;
        instance.headless = !withDisplay || (options.hiddenSource && options.hiddenPieces);
        return std::make_unique<UnoOfficeHost>(instance, options);
    };
    services.programFolder = config.path();
    MainWindow window(std::move(services));
    if (!window.startUp())
        return 1;
    window.combo1()->setCurrentIndex(4); // every row
    window.text1()->setText(arguments[1]);
    window.showOfficeBox()->setChecked(showOffice);
    window.listView1()->appendPath(QFileInfo(arguments[0]).absoluteFilePath());
    window.show();

    QElapsedTimer timer;
    timer.start();
    window.pushButton(2)->click();
    const qint64 elapsed = timer.elapsed();
    const QStringList messages = dialogs.messages();
    std::printf("click to \"%s\": %.3f s\n", qPrintable(messages.value(messages.size() - 1)),
                elapsed / 1000.0);
    return messages == QStringList{QStringLiteral("Done.")} ? 0 : 1;
}
