#pragma once

namespace slabwright {
class OfficeInstance;
}

namespace slabwright::testing {

// The headless office a test program writes and reads its fixtures with; started on first use.
OfficeInstance& testOffice();
// Ends it; the next testOffice() starts a new one.
void endTestOffice();

} // namespace slabwright::testing
