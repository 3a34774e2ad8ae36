/*
 * Simulates an office for tests. Each operation appends a line of text to the shared state's calls
 * list through record(), and answers come from the fake sources in that state instead of a real
 * office. The state also scripts failures: a lost connection after a number of calls, stuck calls
 * that end the office, a refusal at the nth occurrence of a step, and refusals per sheet, per
 * range and per path. Each failure is thrown as an OfficeError tagged with its step. The source
 * and every piece are Doc objects numbered in order of creation, and sheet handles point back to
 * the source they came from.
 */
#include "RecordingOffice.h"

#include <algorithm>

namespace slabwright::testing {

namespace {
// Payload of a sheet handle: it keeps its document alive and holds the sheet's position in it.
struct SheetRef : OfficeObject
{
    SheetRef(std::shared_ptr<OfficeObject> document, int index) : document(std::move(document)), index(index)
    {
    }
    std::shared_ptr<OfficeObject> document;
    int index;
};
struct RangeRef : OfficeObject
{
    explicit RangeRef(QString name) : name(std::move(name)) {}
    QString name;
};
} // namespace

QStringList FakeOfficeState::selectedRanges() const
{
    QStringList ranges;
    // Select calls are recorded as "select <range>", and mid(7) drops that seven-character prefix,
    // so "select A1:B2" gives A1:B2.
    for (const QString& call : calls)
        if (call.startsWith(QLatin1String("select ")))
            ranges << call.mid(7);
    return ranges;
}

void RecordingOffice::record(const QString& call, OfficeStep step)
{
    try {
        // Once the recorded calls reach loseConnectionAtCall, or after a stuck call has ended the
        // office, every later call fails as a lost connection; a negative limit turns this off.
        // With a limit of 3, the fourth call throws, because three calls are already recorded.
        if ((m_state.loseConnectionAtCall >= 0 && m_state.calls.size() >= m_state.loseConnectionAtCall) ||
            m_ended)
            throw OfficeError(QStringLiteral("The connection to the office was lost."), true);
        // remove() makes each listed call stick only once. The stuck call is recorded with a
        // marker and ends the office for all later calls.
        if (m_state.stuckCalls.remove(call)) {
            m_ended = true;
            m_state.calls << call + " (stuck)";
            throw OfficeError::timedOut(
                QStringLiteral("Stuck: the office did not answer within 60 seconds and was ended."));
        }
    } catch (OfficeError& e) {
        e.setStep(step);
        throw;
    }
    // Runs after the connection checks, so a lost connection takes precedence over a scripted
    // refusal. A refused call is recorded with its marker in place of the plain call.
    refuseIfFailing(step, call);
    m_state.calls << call;
}

void RecordingOffice::refuseIfFailing(OfficeStep step, const QString& call)
{
    // Counts each occurrence of the failing step and refuses only the occurrence equal to
    // failingOccurrence. With occurrence 2, the first Save passes, the second throws, and the
    // third passes, because the count has moved past 2.
    if (step != m_state.failingStep || ++m_state.failingStepTaken != m_state.failingOccurrence)
        return;
    m_state.calls << call + " (refused)";
    OfficeError error(QStringLiteral("The office refused: %1.").arg(call));
    error.setStep(step);
    throw error;
}

template <class Kind> RecordingOffice::Doc& RecordingOffice::doc(const OfficeHandle<Kind>& handle)
{
    Doc* d = handle.template as<Doc>();
    if (!d)
        throw OfficeError(QStringLiteral("No such office object."));
    return *d;
}

const FakeSheet& RecordingOffice::sheet(const Sheet& handle)
{
    // Shared fallback for an index past the source's sheets, so such a handle reads as an empty
    // sheet.
    static const FakeSheet empty;
    const auto* ref = handle.as<SheetRef>();
    const Doc& d = *static_cast<const Doc*>(ref->document.get());
    // operator[] on the non-const sources container adds an empty entry for a path that is not
    // known.
    const auto& sheets = m_state.sources[d.path];
    return ref->index < sheets.size() ? sheets[ref->index] : empty;
}

int RecordingOffice::openSource(const QString& path, bool selecting)
{
    // The three start-up steps are recorded before the path is looked up, so a missing file still
    // shows them and then fails at the Load step.
    record("startServiceManager", OfficeStep::ServiceManager);
    record("createDesktop", OfficeStep::Desktop);
    record("load " + path, OfficeStep::Load);
    if (!m_state.sources.contains(path)) {
        OfficeError error(QStringLiteral("The file \"%1\" does not exist.").arg(path));
        error.setStep(OfficeStep::Load);
        throw error;
    }
    // Ids are positions in m_docs: the first document is #0, and each later source or piece takes
    // the next number.
    m_source = std::make_shared<Doc>(int(m_docs.size()), path);
    m_docs << m_source;
    const int id = m_source->id;
    record("createDispatcher", OfficeStep::Dispatcher);
    if (selecting)
        record(QStringLiteral("controller #%1").arg(id), OfficeStep::Controller);
    record(QStringLiteral("frame #%1").arg(id), OfficeStep::SourceFrame);
    record(QStringLiteral("sheetCount #%1").arg(id), OfficeStep::SheetCount);
    // The result is the number of fake sheets listed for the path.
    return int(m_state.sources[path].size());
}

void RecordingOffice::closeSource()
{
    // exchange() clears the source before recording, so a second call does nothing, even when the
    // recording throws.
    if (const auto source = std::exchange(m_source, nullptr))
        record(QStringLiteral("close #%1 false").arg(source->id), OfficeStep::CloseSource);
}

Sheet RecordingOffice::sheetAt(int index)
{
    if (!m_source)
        throw OfficeError(QStringLiteral("No such office object."));
    record(QStringLiteral("sheetAt #%1 %2").arg(m_source->id).arg(index), OfficeStep::SheetAt);
    return Sheet(std::make_shared<SheetRef>(m_source, index));
}

MeasuredSheet RecordingOffice::measureSheet(int index, bool readA1)
{
    MeasuredSheet measured;
    measured.sheet = sheetAt(index);
    record("endRow", OfficeStep::EndRow);
    measured.endRow = sheet(measured.sheet).endRow;
    record("endColumn", OfficeStep::EndColumn);
    measured.endColumn = sheet(measured.sheet).endColumn;
    // A1 is read only when the end cell is 0,0. Its text comes from key {0, 0}, and a missing key
    // gives an empty string.
    if (readA1 && measured.endRow == 0 && measured.endColumn == 0) {
        record(QStringLiteral("cellText %1,%2").arg(0).arg(0), OfficeStep::CellText);
        measured.a1 = sheet(measured.sheet).texts.value({0, 0});
    }
    return measured;
}

void RecordingOffice::readySheet(const Sheet& handle, const PieceGrid& grid, const PieceGrid& cuts)
{
    const int index = handle.as<SheetRef>()->index;
    record(QStringLiteral("freeze %1 %2x%3").arg(index).arg(grid.rowsPerPiece).arg(grid.columnsPerPiece),
           OfficeStep::Freeze);
    // The freeze is recorded before failingFreezes is checked, so a failing sheet still shows its
    // freeze call, while the prepare step is neither recorded nor run.
    if (m_state.failingFreezes.contains(index)) {
        OfficeError error(QStringLiteral("Keeping the formulas' values: the office refused."));
        error.setStep(OfficeStep::Freeze);
        throw error;
    }
    record(QStringLiteral("prepareSheet %1 to %2,%3 by %4x%5")
               .arg(index)
               .arg(cuts.endRow)
               .arg(cuts.endColumn)
               .arg(cuts.rowsPerPiece)
               .arg(cuts.columnsPerPiece),
           OfficeStep::Prepare);
    if (m_state.unpreparableSheets.contains(index)) {
        OfficeError error(QStringLiteral("The sheet could not be prepared."));
        error.setStep(OfficeStep::Prepare);
        throw error;
    }
}

QList<FilledCell> RecordingOffice::filledCells(const Sheet& handle, int endRow, int endColumn)
{
    record(QStringLiteral("filledCells to %1,%2").arg(endRow).arg(endColumn), OfficeStep::FilledCells);
    QList<FilledCell> cells;
    const auto& texts = sheet(handle).texts;
    // Texts are keyed as (column, row). A cell is kept when both lie within endColumn and endRow
    // inclusive, and it is stored with the row first.
    for (auto it = texts.begin(); it != texts.end(); ++it)
        if (it.key().first <= endColumn && it.key().second <= endRow)
            cells.append({it.key().second, it.key().first, it.value()});
    // Sorting gives row-major order, whatever order the texts container iterates in.
    std::sort(cells.begin(), cells.end(), [](const FilledCell& a, const FilledCell& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    return cells;
}

QString RecordingOffice::sheetName(const Sheet& handle)
{
    record(QStringLiteral("sheetName %1").arg(handle.as<SheetRef>()->index), OfficeStep::SheetName);
    const FakeSheet& s = sheet(handle);
    // A sheet without a name gets a one-based default name: index 0 becomes Sheet1.
    return s.name.isEmpty() ? QStringLiteral("Sheet%1").arg(handle.as<SheetRef>()->index + 1) : s.name;
}

QStringList RecordingOffice::columnTexts(const Sheet& handle, int column, int firstRow, int lastRow)
{
    record(QStringLiteral("columnTexts %1 %2 to %3").arg(column).arg(firstRow).arg(lastRow),
           OfficeStep::ColumnTexts);
    QStringList texts;
    // A row with no text contributes an empty string, so the list has lastRow - firstRow + 1
    // entries, or none when firstRow > lastRow.
    for (int row = firstRow; row <= lastRow; ++row)
        texts << sheet(handle).texts.value({column, row});
    return texts;
}

std::shared_ptr<RecordingOffice::Doc> RecordingOffice::newDoc(const QString& call, Piece& piece)
{
    // The id is taken before the new-document call is recorded, but the doc joins m_docs only
    // after that call succeeds, so a failing call leaves the id free for the next document.
    auto d = std::make_shared<Doc>(int(m_docs.size()), QString());
    record(call.arg(d->id), OfficeStep::NewDocument);
    m_docs << d;
    // The piece is handed to the caller before the frame step, so a failing frame still leaves a
    // piece the caller can close.
    piece = Piece(d);
    record(QStringLiteral("frame #%1").arg(d->id), OfficeStep::PieceFrame);
    return d;
}

void RecordingOffice::makeRangePiece(const Sheet&, const QList<PiecePart>& parts, Piece& piece)
{
    const auto d = newDoc(QStringLiteral("new #%1"), piece);
    for (const PiecePart& part : parts) {
        record("range " + part.range, OfficeStep::Range);
        // A failing range is recorded and then stops the piece at that part. Parts already pasted
        // keep their content.
        if (m_state.failingRanges.contains(part.range)) {
            OfficeError error(QStringLiteral("The range %1 is not valid").arg(part.range));
            error.setStep(OfficeStep::Range);
            throw error;
        }
        record("select " + part.range, OfficeStep::Select);
        // Uses the open source, so a source must have been opened before a range piece is made.
        m_source->selection = part.range;
        record(QStringLiteral("copy #%1").arg(m_source->id), OfficeStep::Copy);
        m_state.clipboard = m_source->selection;
        // A paste target is recorded only when the part goes somewhere other than 0,0.
        if (part.column != 0 || part.row != 0)
            record(QStringLiteral("target #%1 %2,%3").arg(d->id).arg(part.column).arg(part.row),
                   OfficeStep::PasteTarget);
        record(QStringLiteral("paste #%1").arg(d->id), OfficeStep::Paste);
        // Later pastes of one piece (its headers, then its band) add to what it holds.
        d->content =
            d->content.isEmpty() ? m_state.clipboard : d->content + QLatin1Char('+') + m_state.clipboard;
    }
}

void RecordingOffice::makeCellPiece(const QString& text, Piece& piece)
{
    const auto d = newDoc(QStringLiteral("new #%1"), piece);
    record(QStringLiteral("sheetAt #%1 %2").arg(d->id).arg(0), OfficeStep::PieceSheet);
    record(QStringLiteral("setCellText %1,%2 %3").arg(0).arg(0).arg(text), OfficeStep::SetCellText);
    d->content = text;
}

void RecordingOffice::makeSheetPiece(const Sheet& handle, const QList<int>& keptRows, int lastRow,
                                     Piece& piece)
{
    const auto d = newDoc(QStringLiteral("new without view #%1"), piece);
    const int index = handle.as<SheetRef>()->index;
    record(QStringLiteral("copySheet %1 #%2").arg(index).arg(d->id), OfficeStep::CopySheet);
    d->content = QStringLiteral("sheet %1").arg(index);
    // With no kept rows, the content stays as the copied sheet, such as "sheet 2". Rows 1 and 4
    // would make it "sheet 2 rows 1,4".
    if (keptRows.isEmpty())
        return;
    QStringList kept;
    for (int row : keptRows)
        kept << QString::number(row);
    record(QStringLiteral("keepRows #%1 %2 of %3").arg(d->id).arg(kept.join(',')).arg(lastRow),
           OfficeStep::KeepRows);
    d->content += QStringLiteral(" rows %1").arg(kept.join(','));
}

bool RecordingOffice::storePiece(const Piece& piece, const QString& path)
{
    record(QStringLiteral("save #%1 %2").arg(doc(piece).id).arg(path), OfficeStep::Save);
    // A refused save is still recorded, but it stores nothing and reports failure through the
    // return value rather than an exception.
    if (m_state.refuseAllSaves || m_state.refusedSaves.contains(path))
        return false;
    m_state.stored[path] = doc(piece).content;
    return true;
}

void RecordingOffice::closePiece(const Piece& piece)
{
    // Pieces record true in the close call, while closeSource() records false for the source.
    record(QStringLiteral("close #%1 true").arg(doc(piece).id), OfficeStep::ClosePiece);
}

} // namespace slabwright::testing
