#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace slabwright {

// Thrown by every office operation that fails; the message is meant for the user.
class OfficeError : public std::runtime_error
{
public:
    explicit OfficeError(const QString& message, bool connectionLost = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_connectionLost(connectionLost)
    {
    }
    // A call that outlived its deadline. The office was ended for it, so the connection is lost
    // as well; the next connection starts a fresh office.
    static OfficeError timedOut(const QString& message)
    {
        OfficeError error(message, true);
        error.m_timedOut = true;
        return error;
    }

    QString message() const { return m_message; }
    // The office went away (or never answered): nothing more can be done on this connection.
    bool connectionLost() const { return m_connectionLost; }
    // The office stopped answering in the middle of a call and was ended; the message names the step.
    bool timedOut() const { return m_timedOut; }

private:
    QString m_message;
    bool m_connectionLost;
    bool m_timedOut = false;
};

// An opaque reference to an object that lives in the office. The real office keeps a UNO
// reference inside; a test fake keeps whatever it likes.
struct OfficeHandle
{
    std::shared_ptr<void> object;
    explicit operator bool() const { return object != nullptr; }
};
struct Document : OfficeHandle
{
};
struct Controller : OfficeHandle
{
};
struct Frame : OfficeHandle
{
};
struct Sheet : OfficeHandle
{
};
struct CellRange : OfficeHandle
{
};

struct SheetLimits
{
    int lastRow = 0;
    int lastColumn = 0;
};

// Everything the splitters ask of the office. One instance serves one splitter call: it is
// the call's connection with its desktop and dispatch helper, and it is dropped when the call
// ends. Operations throw OfficeError when the office refuses or fails.
class Office
{
public:
    virtual ~Office() = default;

    // Start of the connection: the service manager first, then the desktop.
    virtual void startServiceManager() = 0;
    virtual void createDesktop() = 0;
    virtual void createDispatcher() = 0;

    virtual Document loadDocument(const QString& path) = 0;
    virtual Document newCalcDocument() = 0;
    virtual Controller controllerOf(const Document& document) = 0;
    virtual Frame frameOf(const Document& document) = 0;
    virtual int sheetCount(const Document& document) = 0;
    virtual Sheet sheetAt(const Document& document, int index) = 0;
    virtual CellRange rangeByName(const Sheet& sheet, const QString& name) = 0;
    virtual QString cellText(const Sheet& sheet, int column, int row) = 0;
    virtual void setCellText(const Sheet& sheet, int column, int row, const QString& text) = 0;
    virtual void selectRange(const Controller& controller, const CellRange& range) = 0;
    virtual void copySelection(const Frame& frame) = 0;
    virtual void pasteClipboard(const Frame& frame) = 0;
    // Stores the frame's document at path as an OpenDocument spreadsheet. Returns whether the
    // office reports the document as written.
    virtual bool saveDocumentAs(const Frame& frame, const QString& path) = 0;
    virtual void closeDocument(const Document& document, bool deliverOwnership) = 0;

    // Zero-based bottom-right corner of the sheet's used area, measured from A1; each call
    // measures afresh with a cursor of its own.
    virtual int usedAreaEndRow(const Sheet& sheet) = 0;
    virtual int usedAreaEndColumn(const Sheet& sheet) = 0;

    // The last zero-based row and column index a sheet of this office can hold.
    virtual SheetLimits sheetLimits(const Sheet& sheet) = 0;
};

using OfficeFactory = std::function<std::unique_ptr<Office>()>;

} // namespace slabwright
