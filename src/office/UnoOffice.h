#pragma once

#include "office/Office.h"

#include <chrono>
#include <memory>

namespace slabwright {

class OfficeInstance;

struct UnoOfficeOptions
{
    // Piece documents are made without a visible window (the command line's fast path).
    bool hiddenPieces = false;
    // The source is opened without a visible window too.
    bool hiddenSource = false;
    // Copy and paste hand the selection from view to view directly instead of through the
    // clipboard: the same transfer the clipboard would carry, private to this connection.
    bool directTransfer = false;
    // Pieces are written with the document's own store call instead of the ".uno:SaveAs"
    // dispatch: the same filter and content, without the dispatch's window bookkeeping.
    bool directStore = false;
    // The least time a call that makes a piece (new document, select, copy, paste, store, close)
    // is given before the office is taken for stuck and ended.
    std::chrono::milliseconds pieceDeadline{std::chrono::seconds(60)};
};

// The office layer over a real office reached through UNO.
class UnoOffice : public Office
{
public:
    using Options = UnoOfficeOptions;

    explicit UnoOffice(OfficeInstance& instance, Options options = {});
    ~UnoOffice() override;

    void startServiceManager() override;
    void createDesktop() override;
    void createDispatcher() override;

    Document loadDocument(const QString& path) override;
    Document newCalcDocument() override;
    Controller controllerOf(const Document& document) override;
    Frame frameOf(const Document& document) override;
    int sheetCount(const Document& document) override;
    Sheet sheetAt(const Document& document, int index) override;
    CellRange rangeByName(const Sheet& sheet, const QString& name) override;
    QString cellText(const Sheet& sheet, int column, int row) override;
    void setCellText(const Sheet& sheet, int column, int row, const QString& text) override;
    void selectRange(const Controller& controller, const CellRange& range) override;
    void copySelection(const Frame& frame) override;
    void pasteClipboard(const Frame& frame) override;
    bool saveDocumentAs(const Frame& frame, const QString& path) override;
    void closeDocument(const Document& document, bool deliverOwnership) override;
    int usedAreaEndRow(const Sheet& sheet) override;
    int usedAreaEndColumn(const Sheet& sheet) override;
    SheetLimits sheetLimits(const Sheet& sheet) override;

    // The factory the program uses: a new connection to the shared office per call.
    static OfficeFactory factory(OfficeInstance& instance, Options options = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The office's own conversion of a local path to a file URL (spaces, '#', '%' and non-ASCII
// letters are encoded as the office expects).
QString fileUrlFromPath(const QString& path);

} // namespace slabwright
