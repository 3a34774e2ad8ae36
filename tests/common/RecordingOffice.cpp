#include "RecordingOffice.h"

#include <algorithm>

namespace slabwright::testing {

namespace {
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
    for (const QString& call : calls)
        if (call.startsWith(QLatin1String("select ")))
            ranges << call.mid(7);
    return ranges;
}

void RecordingOffice::record(const QString& call)
{
    if ((m_state.loseConnectionAtCall >= 0 && m_state.calls.size() >= m_state.loseConnectionAtCall) ||
        m_ended)
        throw OfficeError(QStringLiteral("The connection to the office was lost."), true);
    if (m_state.stuckCalls.remove(call)) {
        m_ended = true;
        m_state.calls << call + " (stuck)";
        throw OfficeError::timedOut(
            QStringLiteral("Stuck: the office did not answer within 60 seconds and was ended."));
    }
    m_state.calls << call;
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
    static const FakeSheet empty;
    const auto* ref = handle.as<SheetRef>();
    const Doc& d = *static_cast<const Doc*>(ref->document.get());
    const auto& sheets = m_state.sources[d.path];
    return ref->index < sheets.size() ? sheets[ref->index] : empty;
}

void RecordingOffice::startServiceManager()
{
    record("startServiceManager");
}

void RecordingOffice::createDesktop()
{
    record("createDesktop");
}

void RecordingOffice::createDispatcher()
{
    record("createDispatcher");
}

Document RecordingOffice::loadDocument(const QString& path)
{
    record("load " + path);
    if (!m_state.sources.contains(path))
        throw OfficeError(QStringLiteral("The file \"%1\" does not exist.").arg(path));
    auto d = std::make_shared<Doc>(int(m_docs.size()), path);
    m_docs << d;
    return Document(d);
}

Document RecordingOffice::newCalcDocument()
{
    auto d = std::make_shared<Doc>(int(m_docs.size()), QString());
    record(QStringLiteral("new #%1").arg(d->id));
    m_docs << d;
    return Document(d);
}

Document RecordingOffice::newDocumentWithoutView()
{
    auto d = std::make_shared<Doc>(int(m_docs.size()), QString());
    record(QStringLiteral("new without view #%1").arg(d->id));
    m_docs << d;
    return Document(d);
}

Controller RecordingOffice::controllerOf(const Document& document)
{
    record(QStringLiteral("controller #%1").arg(doc(document).id));
    return Controller(document.object());
}

Frame RecordingOffice::frameOf(const Document& document)
{
    record(QStringLiteral("frame #%1").arg(doc(document).id));
    return Frame(document.object());
}

int RecordingOffice::sheetCount(const Document& document)
{
    record(QStringLiteral("sheetCount #%1").arg(doc(document).id));
    const Doc& d = doc(document);
    return d.path.isEmpty() ? 1 : int(m_state.sources[d.path].size());
}

Sheet RecordingOffice::sheetAt(const Document& document, int index)
{
    record(QStringLiteral("sheetAt #%1 %2").arg(doc(document).id).arg(index));
    return Sheet(std::make_shared<SheetRef>(document.object(), index));
}

CellRange RecordingOffice::rangeByName(const Sheet&, const QString& name)
{
    record("range " + name);
    if (m_state.failingRanges.contains(name))
        throw OfficeError(QStringLiteral("The range %1 is not valid").arg(name));
    return CellRange(std::make_shared<RangeRef>(name));
}

QString RecordingOffice::cellText(const Sheet& handle, int column, int row)
{
    record(QStringLiteral("cellText %1,%2").arg(column).arg(row));
    return sheet(handle).texts.value({column, row});
}

void RecordingOffice::setCellText(const Sheet& handle, int column, int row, const QString& text)
{
    record(QStringLiteral("setCellText %1,%2 %3").arg(column).arg(row).arg(text));
    static_cast<Doc*>(handle.as<SheetRef>()->document.get())->content = text;
}

void RecordingOffice::selectRange(const Controller& controller, const CellRange& range)
{
    const QString name = range.as<RangeRef>()->name;
    record("select " + name);
    doc(controller).selection = name;
}

void RecordingOffice::copySelection(const Frame& frame)
{
    record(QStringLiteral("copy #%1").arg(doc(frame).id));
    m_state.clipboard = doc(frame).selection;
}

void RecordingOffice::pasteClipboard(const Frame& frame)
{
    record(QStringLiteral("paste #%1").arg(doc(frame).id));
    // Later pastes of one piece (its headers, then its band) add to what it holds.
    Doc& d = doc(frame);
    d.content = d.content.isEmpty() ? m_state.clipboard : d.content + QLatin1Char('+') + m_state.clipboard;
}

bool RecordingOffice::saveDocumentAs(const Frame& frame, const QString& path)
{
    record(QStringLiteral("save #%1 %2").arg(doc(frame).id).arg(path));
    if (m_state.refuseAllSaves || m_state.refusedSaves.contains(path))
        return false;
    m_state.stored[path] = doc(frame).content;
    return true;
}

void RecordingOffice::closeDocument(const Document& document, bool deliverOwnership)
{
    record(QStringLiteral("close #%1 %2").arg(doc(document).id).arg(deliverOwnership ? "true" : "false"));
}

int RecordingOffice::usedAreaEndRow(const Sheet& handle)
{
    record("endRow");
    return sheet(handle).endRow;
}

int RecordingOffice::usedAreaEndColumn(const Sheet& handle)
{
    record("endColumn");
    return sheet(handle).endColumn;
}

void RecordingOffice::prepareSheet(const Sheet& handle, const PieceGrid& grid)
{
    const int index = handle.as<SheetRef>()->index;
    record(QStringLiteral("prepareSheet %1 to %2,%3 by %4x%5")
               .arg(index)
               .arg(grid.endRow)
               .arg(grid.endColumn)
               .arg(grid.rowsPerPiece)
               .arg(grid.columnsPerPiece));
    if (m_state.unpreparableSheets.contains(index))
        throw OfficeError(QStringLiteral("The sheet could not be prepared."));
}

QList<FilledCell> RecordingOffice::filledCells(const Sheet& handle, int endRow, int endColumn)
{
    record(QStringLiteral("filledCells to %1,%2").arg(endRow).arg(endColumn));
    QList<FilledCell> cells;
    const auto& texts = sheet(handle).texts;
    for (auto it = texts.begin(); it != texts.end(); ++it)
        if (it.key().first <= endColumn && it.key().second <= endRow)
            cells.append({it.key().second, it.key().first, it.value()});
    std::sort(cells.begin(), cells.end(), [](const FilledCell& a, const FilledCell& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    return cells;
}

void RecordingOffice::freezeFormulasLeavingPieces(const Sheet& handle, const PieceGrid& grid)
{
    const auto* ref = handle.as<SheetRef>();
    record(
        QStringLiteral("freeze %1 %2x%3").arg(ref->index).arg(grid.rowsPerPiece).arg(grid.columnsPerPiece));
    if (m_state.failingFreezes.contains(ref->index))
        throw OfficeError(QStringLiteral("Keeping the formulas' values: the office refused."));
}

void RecordingOffice::selectPasteTarget(const Frame& frame, int column, int row)
{
    record(QStringLiteral("target #%1 %2,%3").arg(doc(frame).id).arg(column).arg(row));
}

QString RecordingOffice::sheetName(const Sheet& handle)
{
    record(QStringLiteral("sheetName %1").arg(handle.as<SheetRef>()->index));
    const FakeSheet& s = sheet(handle);
    return s.name.isEmpty() ? QStringLiteral("Sheet%1").arg(handle.as<SheetRef>()->index + 1) : s.name;
}

QStringList RecordingOffice::columnTexts(const Sheet& handle, int column, int firstRow, int lastRow)
{
    record(QStringLiteral("columnTexts %1 %2 to %3").arg(column).arg(firstRow).arg(lastRow));
    QStringList texts;
    for (int row = firstRow; row <= lastRow; ++row)
        texts << sheet(handle).texts.value({column, row});
    return texts;
}

void RecordingOffice::copyWholeSheet(const Sheet& handle, const Document& piece)
{
    record(QStringLiteral("copySheet %1 #%2").arg(handle.as<SheetRef>()->index).arg(doc(piece).id));
    doc(piece).content = QStringLiteral("sheet %1").arg(handle.as<SheetRef>()->index);
}

void RecordingOffice::keepRows(const Document& piece, const QList<int>& rows, int lastRow)
{
    QStringList kept;
    for (int row : rows)
        kept << QString::number(row);
    record(QStringLiteral("keepRows #%1 %2 of %3").arg(doc(piece).id).arg(kept.join(',')).arg(lastRow));
    doc(piece).content += QStringLiteral(" rows %1").arg(kept.join(','));
}

} // namespace slabwright::testing
