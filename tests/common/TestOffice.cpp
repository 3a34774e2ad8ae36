#include "TestOffice.h"

#include "uno/OfficeInstance.h"

#include <memory>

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
        office = std::make_unique<OfficeInstance>(options);
    }
    return *office;
}

void endTestOffice()
{
    if (auto& office = slot())
        office->shutdown();
}

} // namespace slabwright::testing
