#include "RecordingOffice.h"

namespace slabwright::testing {

namespace {
struct SheetRef
{
    std::shared_ptr<void> document;
    int index;
};
struct RangeRef
{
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
    if (m_state.loseConnectionAtCall >= 0 && m_state.calls.size() >= m_state.loseConnectionAtCall)
        throw OfficeError(QStringLiteral("The connection to the office was lost."), true);
    m_state.calls << call;
}

RecordingOffice::Doc& RecordingOffice::doc(const OfficeHandle& handle)
{
    return *static_cast<Doc*>(handle.object.get());
}

const FakeSheet& RecordingOffice::sheet(const Sheet& handle)
{
    static const FakeSheet empty;
    const auto* ref = static_cast<const SheetRef*>(handle.object.get());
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
    auto d = std::make_shared<Doc>(Doc{int(m_docs.size()), path, {}, {}});
    m_docs << d;
    Document handle;
    handle.object = d;
    return handle;
}

Document RecordingOffice::newCalcDocument()
{
    auto d = std::make_shared<Doc>(Doc{int(m_docs.size()), {}, {}, {}});
    record(QStringLiteral("new #%1").arg(d->id));
    m_docs << d;
    Document handle;
    handle.object = d;
    return handle;
}

Controller RecordingOffice::controllerOf(const Document& document)
{
    record(QStringLiteral("controller #%1").arg(doc(document).id));
    Controller handle;
    handle.object = document.object;
    return handle;
}

Frame RecordingOffice::frameOf(const Document& document)
{
    record(QStringLiteral("frame #%1").arg(doc(document).id));
    Frame handle;
    handle.object = document.object;
    return handle;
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
    Sheet handle;
    handle.object = std::make_shared<SheetRef>(SheetRef{document.object, index});
    return handle;
}

CellRange RecordingOffice::rangeByName(const Sheet&, const QString& name)
{
    record("range " + name);
    if (m_state.failingRanges.contains(name))
        throw OfficeError(QStringLiteral("The range %1 is not valid").arg(name));
    CellRange handle;
    handle.object = std::make_shared<RangeRef>(RangeRef{name});
    return handle;
}

QString RecordingOffice::cellText(const Sheet& handle, int column, int row)
{
    record(QStringLiteral("cellText %1,%2").arg(column).arg(row));
    return sheet(handle).texts.value({column, row});
}

void RecordingOffice::setCellText(const Sheet& handle, int column, int row, const QString& text)
{
    record(QStringLiteral("setCellText %1,%2 %3").arg(column).arg(row).arg(text));
    const auto* ref = static_cast<const SheetRef*>(handle.object.get());
    static_cast<Doc*>(ref->document.get())->content = text;
}

void RecordingOffice::selectRange(const Controller& controller, const CellRange& range)
{
    const QString name = static_cast<const RangeRef*>(range.object.get())->name;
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
    doc(frame).content = m_state.clipboard;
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

void RecordingOffice::freezeFormulasLeavingPieces(const Sheet& handle, const PieceGrid& grid)
{
    const auto* ref = static_cast<const SheetRef*>(handle.object.get());
    record(
        QStringLiteral("freeze %1 %2x%3").arg(ref->index).arg(grid.rowsPerPiece).arg(grid.columnsPerPiece));
    if (m_state.failingFreezes.contains(ref->index))
        throw OfficeError(QStringLiteral("Keeping the formulas' values: the office refused."));
}

} // namespace slabwright::testing
