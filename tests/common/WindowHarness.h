#pragma once

#include "RecordingOffice.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "filelist/GuiDialogs.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace slabwright::testing {

// The real main window with everything around it under a test's control: settings in a
// temporary folder, dialogs answered in advance, a recording office, and the program folder.
struct WindowHarness
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<GuiDialogs> dialogs;
    FakeOfficeState office;
    bool officeFound = true;
    QStringList opened;              // pages and folders the window asked to open
    std::function<void()> onConnect; // runs whenever a splitter connects to the office
    QString programFolder;           // the folder beside the program; dir when empty

    void reset()
    {
        dir = std::make_unique<QTemporaryDir>();
        settings = std::make_unique<Settings>(dir->filePath("Quillmark.ini"));
        office = FakeOfficeState{};
        officeFound = true;
        opened.clear();
        onConnect = nullptr;
        programFolder.clear();
    }

    std::unique_ptr<MainWindow> makeWindow(OfficeFactory realOffice = {})
    {
        dialogs = std::make_unique<GuiDialogs>(false);
        MainWindow::Services services;
        services.dialogs = dialogs.get();
        services.settings = settings.get();
        services.office = realOffice ? realOffice : [this]() -> std::unique_ptr<Office> {
            if (onConnect)
                onConnect();
            return std::make_unique<RecordingOffice>(office);
        };
        services.officeAvailable = [this] {
            return officeFound;
        };
        services.openLocation = [this](const QString& location) {
            opened << location;
        };
        services.programFolder = programFolder.isEmpty() ? dir->path() : programFolder;
        return std::make_unique<MainWindow>(services);
    }

    // A window whose start-up ran; null when start-up ended the program.
    std::unique_ptr<MainWindow> startWindow()
    {
        auto window = makeWindow();
        if (!window->startUp())
            return nullptr;
        return window;
    }
};

} // namespace slabwright::testing
