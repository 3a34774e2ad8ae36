#include "base/UserUmask.h"

#include <QByteArray>
#include <QFile>

namespace slabwright {

mode_t userUmask()
{
    // Read where it can be read without being changed: changing it, even for an instant, would
    // affect files that other threads are making.
    static const mode_t mask = [] {
        mode_t found = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("Umask:"))
                    found = mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        return found;
    }();
    return mask;
}

} // namespace slabwright
