#pragma once

#include "PreparedDialogs.h"
#include "RecordingOffice.h"
#include "gui/MainWindow.h"
#include "gui/Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace slabwright::testing {

// An office host that hands out connections from a factory and answers as told.
class FactoryHost : public OfficeHost
{
public:
    FactoryHost(OfficeFactory factory, std::function<bool()> answers)
        : m_factory(std::move(factory)), m_answers(std::move(answers))
    {
    }
    OfficeFactory connections() override { return m_factory; }
    bool answers(std::chrono::milliseconds) override { return !m_answers || m_answers(); }
    void shutdown() override {}

private:
    OfficeFactory m_factory;
    std::function<bool()> m_answers;
};

// The real main window with everything around it under a test's control: settings in a
// temporary folder, dialogs answered in advance, a recording office, and the program folder.
struct WindowHarness
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<PreparedDialogs> dialogs;
    FakeOfficeState office;
    bool officeFound = true;
    QStringList opened;              // pages and folders the window asked to open
    bool openSucceeds = true;        // whether something could open them
    // Runs whenever a splitter connects to the office, on the window's thread while the run's
    // worker waits, so that it may look at the window and press its buttons.
    std::function<void()> onConnect;
    QString programFolder;           // the folder beside the program; dir when empty
    OfficeHostFactory runOffices;    // the offices of a run, as the program starts them; none: office
    int workers = 0;                 // offices side by side in a hidden run; 0: the machine's default

    void reset()
    {
        dir = std::make_unique<QTemporaryDir>();
        settings = std::make_unique<Settings>(dir->filePath("Quillmark.ini"));
        office = FakeOfficeState{};
        officeFound = true;
        opened.clear();
        openSucceeds = true;
        onConnect = nullptr;
        programFolder.clear();
        runOffices = nullptr;
        workers = 0;
    }

    std::unique_ptr<MainWindow> makeWindow(OfficeFactory realOffice = {})
    {
        OfficeFactory factory = realOffice ? realOffice : [this]() -> std::unique_ptr<Office> {
            if (onConnect) {
                if (QThread::currentThread() == qApp->thread())
                    onConnect();
                else
                    QMetaObject::invokeMethod(qApp, onConnect, Qt::BlockingQueuedConnection);
            }
            return std::make_unique<RecordingOffice>(office);
        };
        return makeWindowWith(std::make_unique<FactoryHost>(factory, [this] { return officeFound; }));
    }

    // A window with an office host of the test's own, a real one for example.
    std::unique_ptr<MainWindow> makeWindowWith(std::unique_ptr<OfficeHost> officeHost)
    {
        dialogs = std::make_unique<PreparedDialogs>();
        MainWindow::Services services;
        services.dialogs = dialogs.get();
        services.settings = settings.get();
        services.office = std::move(officeHost);
        services.openLocation = [this](const QString& location) {
            opened << location;
            return openSucceeds;
        };
        services.programFolder = programFolder.isEmpty() ? dir->path() : programFolder;
        services.runOffices = runOffices;
        services.workers = workers;
        return std::make_unique<MainWindow>(std::move(services));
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
