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
    // A step that the office refuses the occurrence-th time it is taken (counting from 1, over
    // every connection), the office staying there: "the save of the 2nd piece".
    OfficeStep failingStep = OfficeStep::None;
    int failingOccurrence = 1;
    int failingStepTaken = 0;

    // The ranges selected for copying, in order.
    QStringList selectedRanges() const;
};

// Records every step of the operations it is asked for, as the real office would take them
// ("new #1", "select A1:B2", "paste #1", ...); a step fails where the state says so.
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

    int openSource(const QString& path, bool selecting) override;
    void closeSource() override;
    Sheet sheetAt(int index) override;
    MeasuredSheet measureSheet(int index, bool readA1) override;
    void readySheet(const Sheet& sheet, const PieceGrid& grid, const PieceGrid& cuts) override;
    QList<FilledCell> filledCells(const Sheet& sheet, int endRow, int endColumn) override;
    SheetLimits sheetLimits(const Sheet&) override
    {
        refuseIfFailing(OfficeStep::SheetLimits, QStringLiteral("sheetLimits"));
        return {1048575, 16383};
    }
    QString sheetName(const Sheet& sheet) override;
    QStringList columnTexts(const Sheet& sheet, int column, int firstRow, int lastRow) override;
    void makeRangePiece(const Sheet& sheet, const QList<PiecePart>& parts, Piece& piece) override;
    void makeCellPiece(const QString& text, Piece& piece) override;
    void makeSheetPiece(const Sheet& sheet, const QList<int>& keptRows, int lastRow, Piece& piece) override;
    bool storePiece(const Piece& piece, const QString& path) override;
    void closePiece(const Piece& piece) override;

private:
    struct Doc : OfficeObject
    {
        Doc(int id, QString path) : id(id), path(std::move(path)) {}
        int id;
        QString path; // empty for a new document
        QString content;
        QString selection;
    };
    // Records one step; throws where the state makes it fail.
    void record(const QString& call, OfficeStep step);
    // Throws when the state makes this step fail now.
    void refuseIfFailing(OfficeStep step, const QString& call);
    std::shared_ptr<Doc> newDoc(const QString& call, Piece& piece);
    template <class Kind> Doc& doc(const OfficeHandle<Kind>& handle);
    const FakeSheet& sheet(const Sheet& handle);

    FakeOfficeState& m_state;
    bool m_ended = false;
    QList<std::shared_ptr<Doc>> m_docs;
    std::shared_ptr<Doc> m_source;
};

} // namespace slabwright::testing
