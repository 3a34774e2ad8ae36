#pragma once

#include <QStringList>

namespace slabwright {
class OfficeInstance;
}

namespace slabwright::testing {

// The headless office a test program writes and reads its fixtures with; started on first use,
// with a profile under the tests' own profile root.
OfficeInstance& testOffice();
// Ends it (the next testOffice() starts a new one) and returns what the program's offices left
// behind: offices of this process still running, and their sockets and temporary files.
[[nodiscard]] QStringList endTestOffice();

} // namespace slabwright::testing
