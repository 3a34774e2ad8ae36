/*
 * Picks between the two ways of making piece documents and holds the steps both ways share:
 * finding a document's frame, and making a new spreadsheet with or without a view. Each office
 * call runs inside the tools' deadline calls under a label naming the step, and a document or view
 * the office fails to give becomes an OfficeError. A new document takes the source's settings
 * before it is returned. The context and loader are fetched at each call rather than held.
 */
#include "uno/PieceMaker.h"

#include "uno/DeadlineCalls.h"
#include "uno/KeptPieceMaker.h"
#include "uno/NewPieceMaker.h"
#include "uno/SourceDocument.h"
#include "uno/UnoObject.h"
#include "uno/WindowPlacement.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>

using namespace css;

namespace slabwright {

std::unique_ptr<PieceMaker> PieceMaker::choose(const Tools& tools, bool keepsDocuments)
{
    if (keepsDocuments)
        return std::make_unique<KeptPieceMaker>(tools);
    return std::make_unique<NewPieceMaker>(tools);
}

Frame PieceMaker::frameOf(const Document& document)
{
    // A document made without a view stands for its own frame: saving is all it is used for.
    if (document.as<ViewlessDocument>())
        return Frame(document.object());
    // The frame comes from the model's current controller.
    return m_tools.calls.call(QStringLiteral("Reading the document's frame"), [&] {
        const auto controller = as<frame::XModel>(document)->getCurrentController();
        // A document without a controller throws here rather than handing back an empty frame.
        if (!controller.is())
            throw OfficeError(QStringLiteral("The document has no view."));
        return wrap<Frame>(controller->getFrame());
    });
}

Document PieceMaker::newDocumentWithView()
{
    const OfficeOptions& options = m_tools.options;
    return m_tools.calls.call(QStringLiteral("Creating a new spreadsheet"), [&] {
        // A piece's window that is placed opens hidden and is shown once it is in place: it would
        // otherwise appear where the office likes first, and move only afterwards.
        const QRect area =
            options.hiddenPieces ? QRect() : m_tools.windows.announce(ProgressWindow::OfficeWindow::Piece);
        uno::Sequence<beans::PropertyValue> args;
        // With neither option set, no arguments go to the load and the office opens the window
        // visible.
        if (options.hiddenPieces || options.progressWindow) {
            args.realloc(1);
            args.getArray()[0].Name = "Hidden";
            args.getArray()[0].Value <<= true;
        }
        const auto component =
            m_tools.loader()->loadComponentFromURL("private:factory/scalc", "_blank", 0, args);
        if (!component.is())
            throw OfficeError(QStringLiteral("The office did not create a new spreadsheet."));
        // The settings are given before the window is shown.
        m_tools.source.giveSettingsTo(component);
        if (!options.hiddenPieces)
            m_tools.windows.showPlaced(component, area);
        return wrap<Document>(component);
    });
}

Document PieceMaker::newDocumentWithoutView()
{
    return m_tools.calls.call(QStringLiteral("Creating a new spreadsheet"), [&] {
        const auto context = m_tools.context();
        // A document made through the service manager has no frame and no controller.
        const uno::Reference<frame::XLoadable> document(
            context->getServiceManager()->createInstanceWithContext("com.sun.star.sheet.SpreadsheetDocument",
                                                                    context),
            uno::UNO_QUERY);
        if (!document.is())
            throw OfficeError(QStringLiteral("The office did not create a new spreadsheet."));
        // A document created this way is not ready until initNew (or a load) is called on it.
        document->initNew();
        m_tools.source.giveSettingsTo(document);
        // The ViewlessDocument wrapper is what frameOf checks for, so this document is later used
        // as its own frame.
        return Document(std::make_shared<ViewlessDocument>(document));
    });
}

} // namespace slabwright
