#pragma once

#include "office/Office.h"

#include <chrono>
#include <memory>

namespace slabwright {

class OfficeInstance;

// The handles of the office's own objects that the operations are made of: a document, its
// controller, its frame and a cell range.
using Document = OfficeHandle<struct DocumentKind>;
using Controller = OfficeHandle<struct ControllerKind>;
using Frame = OfficeHandle<struct FrameKind>;
using CellRange = OfficeHandle<struct CellRangeKind>;

// The office layer over a real office reached through UNO. Each operation of Office is a run of
// the calls below, each call one step.
class UnoOffice : public Office
{
public:
    using Options = OfficeOptions;

    explicit UnoOffice(OfficeInstance& instance, Options options = {});
    ~UnoOffice() override;

    int openSource(const QString& path, bool selecting) override;
    void closeSource() override;
    Sheet sheetAt(int index) override;
    MeasuredSheet measureSheet(int index, bool readA1) override;
    void readySheet(const Sheet& sheet, const PieceGrid& grid, const PieceGrid& cuts) override;
    QList<FilledCell> filledCells(const Sheet& sheet, int endRow, int endColumn) override;
    SheetLimits sheetLimits(const Sheet& sheet) override;
    QString sheetName(const Sheet& sheet) override;
    QStringList columnTexts(const Sheet& sheet, int column, int firstRow, int lastRow) override;
    void makeRangePiece(const Sheet& sheet, const QList<PiecePart>& parts, Piece& piece) override;
    void makeCellPiece(const QString& text, Piece& piece) override;
    void makeSheetPiece(const Sheet& sheet, const QList<int>& keptRows, int lastRow, Piece& piece) override;
    bool storePiece(const Piece& piece, const QString& path) override;
    void closePiece(const Piece& piece) override;

    // The piece's document.
    static Document documentOf(const Piece& piece);

    // The calls the operations are made of.
    // Start of the connection: the service manager first, then the desktop.
    void startServiceManager();
    void createDesktop();
    void createDispatcher();

    Document loadDocument(const QString& path);
    Document newCalcDocument();
    // A new spreadsheet whose cells are filled through the document alone (copyWholeSheet), never
    // through a view. It has no view and no window at all: there is nothing for the office to
    // paint (a view over a sheet that copyWholeSheet replaces could crash the office's next
    // repaint), and frameOf gives a handle that only saving takes. It is stored with the
    // document's own store call in every path.
    Document newDocumentWithoutView();
    Controller controllerOf(const Document& document);
    Frame frameOf(const Document& document);
    int sheetCount(const Document& document);
    Sheet sheetAt(const Document& document, int index);
    CellRange rangeByName(const Sheet& sheet, const QString& name);
    QString cellText(const Sheet& sheet, int column, int row);
    void setCellText(const Sheet& sheet, int column, int row, const QString& text);
    void selectRange(const Controller& controller, const CellRange& range);
    void copySelection(const Frame& frame);
    void pasteClipboard(const Frame& frame);
    // Stores the frame's document at path. Returns whether the office reports the document as
    // written.
    bool saveDocumentAs(const Frame& frame, const QString& path);
    void closeDocument(const Document& document, bool deliverOwnership);
    // Zero-based bottom-right corner of the sheet's used area, measured from A1; each call
    // measures afresh with a cursor of its own.
    int usedAreaEndRow(const Sheet& sheet);
    int usedAreaEndColumn(const Sheet& sheet);
    // See Office::readySheet: the formulas first, then the rest.
    void freezeFormulasLeavingPieces(const Sheet& sheet, const PieceGrid& grid);
    void prepareSheet(const Sheet& sheet, const PieceGrid& grid);
    // Makes the cell at (column, row) of a piece's first sheet where the next paste lands.
    void selectPasteTarget(const Frame& frame, int column, int row);
    void copyWholeSheet(const Sheet& sheet, const Document& piece);
    void keepRows(const Document& piece, const QList<int>& rows, int lastRow);

    // A new connection to instance for every splitter call.
    static OfficeFactory factory(OfficeInstance& instance, Options options = {});

private:
    QList<FilledCell> findFilledCells(const Sheet& sheet, int endRow, int endColumn);
    SheetLimits limitsOf(const Sheet& sheet);
    QString nameOf(const Sheet& sheet);
    QStringList textsOfColumn(const Sheet& sheet, int column, int firstRow, int lastRow);

    struct Private;
    std::unique_ptr<Private> d;
    // The open source, its controller (when selecting) and its frame.
    Document m_source;
    Controller m_controller;
    Frame m_sourceFrame;
};

// The office's own conversion of a local path to a file URL (spaces, '#', '%' and non-ASCII
// letters are encoded as the office expects).
QString fileUrlFromPath(const QString& path);

} // namespace slabwright
