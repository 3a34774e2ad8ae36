#include "uno/DeadlineCalls.h"

namespace slabwright {

namespace {
// The piece deadline's multiple of the slowest call seen on the connection.
constexpr int kSlowestCallMultiple = 10;
} // namespace

std::chrono::milliseconds DeadlineCalls::pieceDeadline() const
{
    return std::max(m_pieceFloor,
                    std::chrono::ceil<std::chrono::milliseconds>(kSlowestCallMultiple * m_slowestCall));
}

} // namespace slabwright
