/*
 * Hands out office connections bound to this host's instance and options; headless hosts are built
 * on demand.
 */
#include "uno/UnoOfficeHost.h"

#include "uno/UnoOffice.h"

namespace slabwright {

OfficeFactory UnoOfficeHost::connections()
{
    return UnoOffice::factory(m_instance, m_options);
}

OfficeHostFactory UnoOfficeHost::headlessFactory(QString profileRoot)
{
    // Hosts made here never show windows, so placeWindowsFor leaves their options untouched.
    return [profileRoot](const OfficeOptions& options) {
        OfficeInstance::Options instanceOptions;
        instanceOptions.headless = true;
        instanceOptions.profileRoot = profileRoot;
        return std::make_unique<UnoOfficeHost>(instanceOptions, options);
    };
}

} // namespace slabwright
