#pragma once

#include "office/Office.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace slabwright::testing {

// A sheet as the fake office holds it: its measured used area and its non-empty cell texts.
struct FakeSheet
{
    int endRow = 0;
    int endColumn = 0;
    QMap<QPair<int, int>, QString> texts; // (column, row) -> text
    QString name{};                       // "Sheet" and its one-based number when empty
};

// Everything the fake office knows and did; shared by all connections a test's factory makes.
struct FakeOfficeState
{
    QMap<QString, QList<FakeSheet>> sources; // path -> sheets
    QStringList calls;                       // every office call, in order
    QMap<QString, QString> stored;           // output path -> what the piece held
    QString clipboard;
    int connections = 0;

    QSet<QString> failingRanges;  // range names whose lookup throws
    QSet<QString> refusedSaves;   // output paths the office does not write
    QSet<int> unpreparableSheets; // sheet indexes whose preparation for copying fails
    QSet<int> failingFreezes;     // sheet indexes whose formulas cannot be settled
    bool refuseAllSaves = false;
    int loseConnectionAtCall = -1; // the call with this index (and all after it) finds the office gone
    // Calls (as recorded, "paste #3") that never return: the office is ended for them, and every
    // later call on that connection finds it gone; a new connection works again.
    QSet<QString> stuckCalls;

    // The ranges selected for copying, in order.
    QStringList selectedRanges() const;
};

class RecordingOffice : public Office
{
public:
    explicit RecordingOffice(FakeOfficeState& state) : m_state(state) { ++m_state.connections; }

    static OfficeFactory factory(FakeOfficeState& state)
    {
        return [&state] {
            return std::make_unique<RecordingOffice>(state);
        };
    }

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
    SheetLimits sheetLimits(const Sheet&) override { return {1048575, 16383}; }
    void prepareSheet(const Sheet& sheet, const PieceGrid& grid) override;
    QList<FilledCell> filledCells(const Sheet& sheet, int endRow, int endColumn) override;
    void freezeFormulasLeavingPieces(const Sheet& sheet, const PieceGrid& grid) override;
    void selectPasteTarget(const Frame& frame, int column, int row) override;
    QString sheetName(const Sheet& sheet) override;
    QStringList columnTexts(const Sheet& sheet, int column, int firstRow, int lastRow) override;
    void copyWholeSheet(const Sheet& sheet, const Document& piece) override;
    void keepRows(const Document& piece, const QList<int>& rows, int lastRow) override;

private:
    struct Doc : OfficeObject
    {
        Doc(int id, QString path) : id(id), path(std::move(path)) {}
        int id;
        QString path; // empty for a new document
        QString content;
        QString selection;
    };
    void record(const QString& call);
    template <class Kind> Doc& doc(const OfficeHandle<Kind>& handle);
    const FakeSheet& sheet(const Sheet& handle);

    FakeOfficeState& m_state;
    bool m_ended = false;
    QList<std::shared_ptr<Doc>> m_docs;
};

} // namespace slabwright::testing
