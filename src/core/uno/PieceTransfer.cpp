/*
 * Gives the two ways of moving a piece's cells. ClipboardTransfer only dispatches the office's
 * Copy and Paste commands and keeps no state, so it never knows whether what was copied is plain.
 * DirectTransfer holds the selection's transferable from one take until the next take replaces it.
 * Its put hands that transferable to a view.
 */
#include "uno/PieceTransfer.h"

#include "office/Office.h"

#include <com/sun/star/datatransfer/XTransferable.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>

using namespace css;

namespace slabwright {

namespace {

class ClipboardTransfer : public PieceTransfer
{
public:
    explicit ClipboardTransfer(Dispatch dispatch) : m_dispatch(std::move(dispatch)) {}

    // The plain flag is dropped: the clipboard's contents are never looked at.
    void take(const uno::Reference<uno::XInterface>& sourceFrame, bool) override
    {
        m_dispatch(sourceFrame, ".uno:Copy");
    }
    bool plain() const override { return false; }
    void put(const uno::Reference<uno::XInterface>& pieceFrame,
             const uno::Reference<datatransfer::XTransferableSupplier>&) override
    {
        m_dispatch(pieceFrame, ".uno:Paste");
    }

private:
    Dispatch m_dispatch;
};

// Throws if the frame is not a frame or its controller cannot supply transferables.
uno::Reference<datatransfer::XTransferableSupplier> viewOf(const uno::Reference<uno::XInterface>& frame)
{
    return uno::Reference<datatransfer::XTransferableSupplier>(
        uno::Reference<frame::XFrame>(frame, uno::UNO_QUERY_THROW)->getController(), uno::UNO_QUERY_THROW);
}

class DirectTransfer : public PieceTransfer
{
public:
    void take(const uno::Reference<uno::XInterface>& sourceFrame, bool plain) override
    {
        // An empty reference comes back when the view has nothing selected.
        m_taken = viewOf(sourceFrame)->getTransferable();
        m_plain = plain;
        // A failed take leaves nothing held, so a later put throws "Nothing was copied".
        if (!m_taken.is())
            throw OfficeError(QStringLiteral("Nothing is selected."));
    }
    bool plain() const override { return m_plain; }
    void put(const uno::Reference<uno::XInterface>& pieceFrame,
             const uno::Reference<datatransfer::XTransferableSupplier>& keptView) override
    {
        if (!m_taken.is())
            throw OfficeError(QStringLiteral("Nothing was copied."));
        (keptView.is() ? keptView : viewOf(pieceFrame))->insertTransferable(m_taken);
    }

private:
    uno::Reference<datatransfer::XTransferable> m_taken;
    bool m_plain = false;
};

} // namespace

std::unique_ptr<PieceTransfer> PieceTransfer::throughClipboard(Dispatch dispatch)
{
    return std::make_unique<ClipboardTransfer>(std::move(dispatch));
}

std::unique_ptr<PieceTransfer> PieceTransfer::direct()
{
    return std::make_unique<DirectTransfer>();
}

} // namespace slabwright
