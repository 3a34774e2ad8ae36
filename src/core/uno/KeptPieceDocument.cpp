/*
 * Builds and resets the kept piece document. The constructor looks up, once, every handle the
 * later calls need: the view and selection from the current controller, the undo manager, and the
 * first sheet with its A1 cell. empty() uses them to undo the document back to its new state, and
 * close() closes it outright.
 */
#include "uno/KeptPieceDocument.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>

using namespace css;

namespace slabwright {

KeptPieceDocument::KeptPieceDocument(const uno::Reference<frame::XModel>& made,
                                     std::shared_ptr<OfficeObject> pieceDocument,
                                     std::shared_ptr<OfficeObject> pieceFrame)
    : component(made, uno::UNO_QUERY_THROW), document(std::move(pieceDocument)), frame(std::move(pieceFrame)),
      model(made)
{
    // One controller is cast to both the transferable supplier and the selection supplier; if it
    // lacks either, the constructor throws.
    const auto controller = model->getCurrentController();
    view.set(controller, uno::UNO_QUERY_THROW);
    selection.set(controller, uno::UNO_QUERY_THROW);
    undo = uno::Reference<document::XUndoManagerSupplier>(model, uno::UNO_QUERY_THROW)->getUndoManager();
    const uno::Reference<container::XIndexAccess> sheets(
        uno::Reference<sheet::XSpreadsheetDocument>(model, uno::UNO_QUERY_THROW)->getSheets(),
        uno::UNO_QUERY_THROW);
    // Sheet index 0 must exist; a document with no sheet throws here.
    const uno::Reference<table::XCellRange> first(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
    firstSheet.set(first, uno::UNO_QUERY_THROW);
    // A1 is stored ready-wrapped in an Any, so that empty() can hand it straight to select().
    firstCell <<= uno::Reference<uno::XInterface>(first->getCellByPosition(0, 0), uno::UNO_QUERY_THROW);
}

void KeptPieceDocument::empty()
{
    // A paste is one undo step; the check after them catches anything else that was done.
    for (; pastes > 0; --pastes)
        undo->undo();
    // Undoes any step beyond the counted pastes; clear() then drops the redo steps those undos
    // left, so the next piece starts with no history.
    while (undo->isUndoPossible())
        undo->undo();
    undo->clear();
    selection->select(firstCell);
    inUse = false;
}

void KeptPieceDocument::close()
{
    // A component without XCloseable is left as it is.
    if (const uno::Reference<util::XCloseable> closeable(component, uno::UNO_QUERY); closeable.is())
        closeable->close(true);
}

} // namespace slabwright
