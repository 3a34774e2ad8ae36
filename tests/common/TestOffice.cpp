/*
 * Keeps one headless office per test program in a function-local static and starts it on the first
 * testOffice() call, using the tests' profile root. endTestOffice traces this process's offices,
 * shuts the office down, and reports what those offices left behind.
 */
#include "TestOffice.h"

#include "OfficeTraces.h"
#include "uno/OfficeInstance.h"

#include <memory>
#include <unistd.h>

namespace slabwright::testing {

namespace {
std::unique_ptr<OfficeInstance>& slot()
{
    static std::unique_ptr<OfficeInstance> office;
    return office;
}
} // namespace

OfficeInstance& testOffice()
{
    auto& office = slot();
    if (!office) {
        OfficeInstance::Options options;
        options.headless = true;
        options.profileRoot = testProfileRoot();
        office = std::make_unique<OfficeInstance>(options);
    }
    return *office;
}

QStringList endTestOffice()
{
    QList<OfficeTrace> traces;
    // Traces are taken before shutdown so that the processes to check are still known.
    for (const qint64 pid : officesOf(::getpid()))
        traces << traceOf(pid);
    if (auto& office = slot())
        office->shutdown();
    return leftoversOf(traces);
}

} // namespace slabwright::testing
