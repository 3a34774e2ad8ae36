/*
 * Keeps at most one piece document. newDocument() reuses it while it is idle; otherwise it makes a
 * new document and adopts it only if nothing is kept yet. release() empties the kept document for
 * the next piece when it is clean and closes it otherwise, and closeAtEnd() closes it for good.
 */
#include "uno/KeptPieceMaker.h"

#include "uno/DeadlineCalls.h"
#include "uno/UnoObject.h"

#include <utility>

#include <com/sun/star/frame/XModel.hpp>

using namespace css;

namespace slabwright {

Document KeptPieceMaker::newDocument()
{
    // A kept document already serving the current piece is never handed out twice.
    if (m_kept && !m_kept->inUse) {
        m_kept->inUse = true;
        return Document(m_kept->document);
    }
    const Document made = newDocumentWithView();
    // Documents made while one is kept are not adopted, so kept() returns null for them.
    if (m_kept)
        return made;
    const Frame frame = PieceMaker::frameOf(made);
    m_tools.calls.call(QStringLiteral("Creating a new spreadsheet"), [&] {
        m_kept.emplace(as<frame::XModel>(made), std::make_shared<UnoObject>(refOf(made)),
                       std::make_shared<UnoObject>(refOf(frame)));
    });
    return Document(m_kept->document);
}

Frame KeptPieceMaker::frameOf(const Document& document)
{
    if (m_kept && document.object() == m_kept->document)
        return Frame(m_kept->frame);
    return PieceMaker::frameOf(document);
}

KeptPieceDocument* KeptPieceMaker::kept(const OfficeObject* object)
{
    if (m_kept && object && (object == m_kept->document.get() || object == m_kept->frame.get()))
        return &*m_kept;
    return nullptr;
}

void KeptPieceMaker::release()
{
    try {
        m_tools.calls.call(QStringLiteral("Closing a document"), [&] {
            if (m_kept->clean)
                m_kept->empty();
            else
                drop();
        });
    } catch (...) {
        // A failed empty or close leaves the document's state unknown, so the maker lets go of it
        // and the next piece gets a new one.
        m_kept.reset();
        throw;
    }
}

void KeptPieceMaker::closeAtEnd()
{
    if (!m_kept)
        return;
    try {
        m_tools.calls.call(QStringLiteral("Closing a document"), [&] { drop(); });
    } catch (...) {
        // Gone with its office.
    }
}

void KeptPieceMaker::drop()
{
    // m_kept is emptied before close() runs, so a close that throws still leaves nothing kept.
    std::exchange(m_kept, std::nullopt)->close();
}

} // namespace slabwright
