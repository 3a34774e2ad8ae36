#pragma once

#include "office/Office.h"

#include <functional>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Sequence.hxx>

namespace slabwright {

// Stores piece documents in the piece format: through the document's own store call, or through
// the save dispatch the window uses. The way is read from the options once; a document made
// without a view has no window to dispatch to and always takes the store call.
class PieceSaver
{
public:
    // Runs one of the office's commands with its arguments on the view of a frame.
    using Dispatch = std::function<css::uno::Any(const css::uno::Reference<css::uno::XInterface>& frame,
                                                 const char* command,
                                                 const css::uno::Sequence<css::beans::PropertyValue>& args)>;

    PieceSaver(const OfficeOptions& options, Dispatch dispatch);

    // Stores model, the document of frame's view (or a document without a view), at path.
    // room: what the disk must hold for the dispatch to be tried. Returns whether the office
    // reports the document as written.
    bool save(const css::uno::Reference<css::frame::XModel>& model,
              const css::uno::Reference<css::uno::XInterface>& frame, bool withoutView, const QString& path,
              qint64 room);

private:
    const bool m_valuesOnly;
    const PieceFormat m_format;
    // Only the office's own format goes through the save dispatch the window uses: another format
    // would make it ask whether to keep that format.
    const bool m_storesDirectly;
    Dispatch m_dispatch;
    // One handler serves every store: the office keeps its own end of it instead of making one
    // per piece.
    css::uno::Reference<css::task::XInteractionHandler> m_answers;
};

} // namespace slabwright
