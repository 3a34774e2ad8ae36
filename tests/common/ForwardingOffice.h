#pragma once

#include "office/Office.h"

#include <memory>

namespace slabwright::testing {

// Passes every call on to another office; around() wraps each call, so a subclass can time the
// calls or interfere with them.
class ForwardingOffice : public Office
{
public:
    explicit ForwardingOffice(std::unique_ptr<Office> inner) : m_inner(std::move(inner)) {}

    void startServiceManager() override
    {
        around("startServiceManager", [&] { m_inner->startServiceManager(); });
    }
    void createDesktop() override
    {
        around("createDesktop", [&] { m_inner->createDesktop(); });
    }
    void createDispatcher() override
    {
        around("createDispatcher", [&] { m_inner->createDispatcher(); });
    }
    Document loadDocument(const QString& path) override
    {
        Document result;
        around("loadDocument", [&] { result = m_inner->loadDocument(path); });
        return result;
    }
    Document newCalcDocument() override
    {
        Document result;
        around("newCalcDocument", [&] { result = m_inner->newCalcDocument(); });
        return result;
    }
    Document newDocumentWithoutView() override
    {
        Document result;
        around("newDocumentWithoutView", [&] { result = m_inner->newDocumentWithoutView(); });
        return result;
    }
    Controller controllerOf(const Document& document) override
    {
        Controller result;
        around("controllerOf", [&] { result = m_inner->controllerOf(document); });
        return result;
    }
    Frame frameOf(const Document& document) override
    {
        Frame result;
        around("frameOf", [&] { result = m_inner->frameOf(document); });
        return result;
    }
    int sheetCount(const Document& document) override
    {
        int result = 0;
        around("sheetCount", [&] { result = m_inner->sheetCount(document); });
        return result;
    }
    Sheet sheetAt(const Document& document, int index) override
    {
        Sheet result;
        around("sheetAt", [&] { result = m_inner->sheetAt(document, index); });
        return result;
    }
    CellRange rangeByName(const Sheet& sheet, const QString& name) override
    {
        CellRange result;
        around("rangeByName", [&] { result = m_inner->rangeByName(sheet, name); });
        return result;
    }
    QString cellText(const Sheet& sheet, int column, int row) override
    {
        QString result;
        around("cellText", [&] { result = m_inner->cellText(sheet, column, row); });
        return result;
    }
    void setCellText(const Sheet& sheet, int column, int row, const QString& text) override
    {
        around("setCellText", [&] { m_inner->setCellText(sheet, column, row, text); });
    }
    void selectRange(const Controller& controller, const CellRange& range) override
    {
        around("selectRange", [&] { m_inner->selectRange(controller, range); });
    }
    void copySelection(const Frame& frame) override
    {
        around("copySelection", [&] { m_inner->copySelection(frame); });
    }
    void pasteClipboard(const Frame& frame) override
    {
        around("pasteClipboard", [&] { m_inner->pasteClipboard(frame); });
    }
    bool saveDocumentAs(const Frame& frame, const QString& path) override
    {
        bool result = false;
        around("saveDocumentAs", [&] { result = m_inner->saveDocumentAs(frame, path); });
        return result;
    }
    void closeDocument(const Document& document, bool deliverOwnership) override
    {
        around("closeDocument", [&] { m_inner->closeDocument(document, deliverOwnership); });
    }
    int usedAreaEndRow(const Sheet& sheet) override
    {
        int result = 0;
        around("usedAreaEndRow", [&] { result = m_inner->usedAreaEndRow(sheet); });
        return result;
    }
    int usedAreaEndColumn(const Sheet& sheet) override
    {
        int result = 0;
        around("usedAreaEndColumn", [&] { result = m_inner->usedAreaEndColumn(sheet); });
        return result;
    }
    SheetLimits sheetLimits(const Sheet& sheet) override
    {
        SheetLimits result;
        around("sheetLimits", [&] { result = m_inner->sheetLimits(sheet); });
        return result;
    }
    void prepareSheet(const Sheet& sheet, const PieceGrid& grid) override
    {
        around("prepareSheet", [&] { m_inner->prepareSheet(sheet, grid); });
    }
    QList<FilledCell> filledCells(const Sheet& sheet, int endRow, int endColumn) override
    {
        QList<FilledCell> result;
        around("filledCells", [&] { result = m_inner->filledCells(sheet, endRow, endColumn); });
        return result;
    }

    void freezeFormulasLeavingPieces(const Sheet& sheet, const PieceGrid& grid) override
    {
        around("freezeFormulasLeavingPieces", [&] { m_inner->freezeFormulasLeavingPieces(sheet, grid); });
    }

    void selectPasteTarget(const Frame& frame, int column, int row) override
    {
        around("selectPasteTarget", [&] { m_inner->selectPasteTarget(frame, column, row); });
    }
    QString sheetName(const Sheet& sheet) override
    {
        QString result;
        around("sheetName", [&] { result = m_inner->sheetName(sheet); });
        return result;
    }
    QStringList columnTexts(const Sheet& sheet, int column, int firstRow, int lastRow) override
    {
        QStringList result;
        around("columnTexts", [&] { result = m_inner->columnTexts(sheet, column, firstRow, lastRow); });
        return result;
    }
    void copyWholeSheet(const Sheet& sheet, const Document& piece) override
    {
        around("copyWholeSheet", [&] { m_inner->copyWholeSheet(sheet, piece); });
    }
    void keepRows(const Document& piece, const QList<int>& rows, int lastRow) override
    {
        around("keepRows", [&] { m_inner->keepRows(piece, rows, lastRow); });
    }

protected:
    virtual void around(const char* operation, const std::function<void()>& call) { call(); }

private:
    std::unique_ptr<Office> m_inner;
};

} // namespace slabwright::testing
