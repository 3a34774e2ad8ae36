#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace slabwright {

inline constexpr char kProductTitle[] = "Slabwright";
inline constexpr char kSupportEmail[] = "support@slabwright.example";

// The title of message and input boxes that have none of their own.
QString applicationTitle();

// Text whose lines end in "\n" alone: each "\r\n" and each lone "\r" becomes "\n". The window's
// own message texts are written with those line breaks; a description may carry them too (an
// office's message, a file name).
QString plainLineBreaks(QString text);

// A numbered statement of a procedure that failed, as the "Application Error" box words it.
struct ErrorReport
{
    static constexpr char kTitle[] = "Application Error";

    QString description;
    QString location; // the procedure's location text, which ends in a blank
    int line = 0;

    // The description, the location, "at line " and the number, and where to send a screenshot,
    // as the lines of the box, each ended by "\n" (see plainLineBreaks): the command line prints
    // them as they are.
    QString text() const;
};

// Where a trap sends its reports: a message box in the window, standard error on the command line.
using ReportSink = std::function<void(const ErrorReport&)>;

// The error trap of a procedure: a failing numbered statement is reported, naming the
// procedure's location and the statement's number, and the procedure then goes on with its next
// statement.
class ErrorTrap
{
public:
    ErrorTrap(ReportSink sink, QString location) : m_sink(std::move(sink)), m_location(std::move(location)) {}

    // Runs one numbered statement; false when it failed (and was reported).
    template <class Statement> bool run(int line, Statement&& statement)
    {
        m_line = line;
        try {
            statement();
            return true;
        } catch (...) {
            report(line, describe(std::current_exception()));
            return false;
        }
    }

    void report(int line, const QString& description);
    int reportCount() const { return m_reports; }
    int lastLine() const { return m_line; }
    const QString& location() const { return m_location; }

    // The report's text for a description at a line.
    static QString reportText(const QString& description, const QString& location, int line);
    static QString describe(std::exception_ptr error);

private:
    ReportSink m_sink;
    QString m_location;
    int m_line = 0;
    int m_reports = 0;
};

} // namespace slabwright
