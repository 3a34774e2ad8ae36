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

QString plainLineBreaks(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString ErrorReport::text() const
{
    // Each part on its own: a description that ends in "\r" keeps its line break before the next
    // line, as when the report was written with "\r\n" between its lines.
    return plainLineBreaks(description) + QLatin1Char('\n') + plainLineBreaks(location) +
           QStringLiteral("at line ") + QString::number(line) + QStringLiteral("\n\n") +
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
