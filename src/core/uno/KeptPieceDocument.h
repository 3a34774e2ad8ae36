#pragma once

#include "office/Office.h"

#include <memory>

#include <com/sun/star/datatransfer/XTransferableSupplier.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/view/XSelectionSupplier.hpp>

namespace slabwright {

// The fast way's piece document that serves piece after piece: each paste into it is undone once
// the piece is stored, which spares making and closing a document with its view per piece, most
// of a small piece's cost. Only pastes of plain cells are undone like that (see PlainAreas); a
// document that took anything else is closed after its piece, and the next piece gets a new one.
// The splitter's handles stay those of a piece document of its own.
struct KeptPieceDocument
{
    // Takes over a new piece document with its view, in use for the piece it was made for;
    // document and frame stand for it where the office's handles are asked for.
    KeptPieceDocument(const css::uno::Reference<css::frame::XModel>& made,
                      std::shared_ptr<OfficeObject> document, std::shared_ptr<OfficeObject> frame);

    // Takes every paste out of the document and puts the cursor back in A1, as in a new
    // document; a piece that cannot be taken out goes with its document.
    void empty();
    // Closes the document.
    void close();

    css::uno::Reference<css::lang::XComponent> component;
    std::shared_ptr<OfficeObject> document;
    std::shared_ptr<OfficeObject> frame;
    bool inUse = true;
    bool clean = true;
    // Every one of these is a call to the office to find again; a piece's few milliseconds
    // have no room for them.
    css::uno::Reference<css::datatransfer::XTransferableSupplier> view;
    css::uno::Reference<css::view::XSelectionSupplier> selection;
    css::uno::Reference<css::document::XUndoManager> undo;
    css::uno::Any firstCell;
    css::uno::Reference<css::sheet::XSpreadsheet> firstSheet;
    css::uno::Reference<css::frame::XModel> model;
    int pastes = 0;
};

} // namespace slabwright
