#include "base/ErrorTrap.h"

namespace slabwright {

QString applicationTitle()
{
    // The product title loses its last word until it fits in 40 characters, at least once; a
    // title without a blank has nothing to lose and stays whole.
    QString title = QString::fromLatin1(kProductTitle);
    bool cut = false;
    while (!cut || title.size() > 40) {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title.truncate(blank);
        cut = true;
    }
    return title;
}

QString ErrorReport::text() const
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + QString::fromLatin1(kSupportEmail);
}

QString ErrorTrap::reportText(const QString& description, const QString& location, int line)
{
    return ErrorReport{description, location, line}.text();
}

QString ErrorTrap::describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The program's own errors carry UTF-8 text meant for the user.
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
}

void ErrorTrap::report(int line, const QString& description)
{
    ++m_reports;
    if (m_sink)
        m_sink(ErrorReport{description, m_location, line});
}

} // namespace slabwright
