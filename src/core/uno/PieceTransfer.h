#pragma once

#include <functional>
#include <memory>

#include <com/sun/star/datatransfer/XTransferableSupplier.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XInterface.hpp>

namespace slabwright {

// How a piece's cells go from the source's view to the piece's: the window's way, through the
// clipboard with the office's Copy and Paste commands, or the fast way, handed from view to view
// directly (the same transfer the clipboard would carry, private to this connection). A
// connection chooses its way once.
class PieceTransfer
{
public:
    // Runs one of the office's commands (".uno:Copy") on the view of a frame.
    using Dispatch =
        std::function<void(const css::uno::Reference<css::uno::XInterface>& frame, const char* command)>;

    virtual ~PieceTransfer() = default;

    // The window's way, through dispatch.
    static std::unique_ptr<PieceTransfer> throughClipboard(Dispatch dispatch);
    // The fast way.
    static std::unique_ptr<PieceTransfer> direct();

    // Takes what the view of the source's frame has selected; plain tells whether that holds
    // plain cells only.
    virtual void take(const css::uno::Reference<css::uno::XInterface>& sourceFrame, bool plain) = 0;
    // Whether what was taken last holds plain cells only.
    virtual bool plain() const = 0;
    // Puts what was taken where the next paste of the piece's frame lands: into keptView where
    // a piece document that serves piece after piece gives its view (only the fast way keeps
    // one), into the frame's own view otherwise.
    virtual void put(const css::uno::Reference<css::uno::XInterface>& pieceFrame,
                     const css::uno::Reference<css::datatransfer::XTransferableSupplier>& keptView) = 0;
};

} // namespace slabwright
