#pragma once

#include <QString>

#include <exception>

namespace slabwright {

class UserDialogs;

inline constexpr char kProductTitle[] = "Slabwright";
inline constexpr char kSupportEmail[] = "support@slabwright.example";

// The title of message and input boxes that have none of their own.
QString applicationTitle();

// The error trap of a procedure: a failing numbered statement is reported in the
// "Application Error" box, naming the procedure's location and the statement's number, and the
// procedure then goes on with its next statement.
class ErrorTrap
{
public:
    ErrorTrap(UserDialogs& dialogs, QString location) : m_dialogs(dialogs), m_location(std::move(location)) {}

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
    UserDialogs& dialogs() { return m_dialogs; }

    // The report's text for a description at a line.
    static QString reportText(const QString& description, const QString& location, int line);
    static QString describe(std::exception_ptr error);

private:
    UserDialogs& m_dialogs;
    QString m_location;
    int m_line = 0;
    int m_reports = 0;
};

} // namespace slabwright
