#pragma once

#include "office/Office.h"
#include "uno/OfficeInstance.h"

namespace slabwright {

// An office process of the program's own with the way pieces are made in it.
class UnoOfficeHost : public OfficeHost
{
public:
    UnoOfficeHost(const OfficeInstance::Options& instanceOptions, const OfficeOptions& options)
        : m_instance(instanceOptions), m_options(options), m_showsWindows(!instanceOptions.headless)
    {
    }

    OfficeFactory connections() override;
    bool answers(std::chrono::milliseconds deadline) override { return m_instance.isAvailable(deadline); }
    void shutdown() override { m_instance.shutdown(); }
    void abandon() override { m_instance.kill(); }
    void placeWindowsFor(ProgressWindow* window) override
    {
        if (m_showsWindows)
            m_options.progressWindow = window;
    }
    OfficeInstance& instance() { return m_instance; }

    // Hosts of headless offices with the given options, one per command-line worker.
    static OfficeHostFactory headlessFactory(QString profileRoot = {});

private:
    OfficeInstance m_instance;
    OfficeOptions m_options;
    bool m_showsWindows;
};

} // namespace slabwright
