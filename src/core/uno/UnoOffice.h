#pragma once

#include "office/Office.h"

#include <chrono>
#include <memory>

namespace slabwright {

class OfficeInstance;

// The office layer over a real office reached through UNO.
class UnoOffice : public Office
{
public:
    using Options = OfficeOptions;

    explicit UnoOffice(OfficeInstance& instance, Options options = {});
    ~UnoOffice() override;

    void startServiceManager() override;
    void createDesktop() override;
    void createDispatcher() override;

    Document loadDocument(const QString& path) override;
    Document newCalcDocument() override;
    Document newDocumentWithoutView() override;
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
    void prepareSheet(const Sheet& sheet, const PieceGrid& grid) override;
    QList<FilledCell> filledCells(const Sheet& sheet, int endRow, int endColumn) override;
    void freezeFormulasLeavingPieces(const Sheet& sheet, const PieceGrid& grid) override;
    void selectPasteTarget(const Frame& frame, int column, int row) override;
    QString sheetName(const Sheet& sheet) override;
    QStringList columnTexts(const Sheet& sheet, int column, int firstRow, int lastRow) override;
    void copyWholeSheet(const Sheet& sheet, const Document& piece) override;
    void keepRows(const Document& piece, const QList<int>& rows, int lastRow) override;

    // A new connection to instance for every splitter call.
    static OfficeFactory factory(OfficeInstance& instance, Options options = {});

private:
    // A new spreadsheet with its view, for one piece.
    Document newPieceDocument();

    struct Private;
    std::unique_ptr<Private> d;
};

// The office's own conversion of a local path to a file URL (spaces, '#', '%' and non-ASCII
// letters are encoded as the office expects).
QString fileUrlFromPath(const QString& path);

} // namespace slabwright
