#pragma once

#include "uno/UnoOffice.h"

#include <functional>
#include <memory>

#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace slabwright {

class DeadlineCalls;
class SourceDocument;
class WindowPlacement;
struct KeptPieceDocument;

// How a connection makes the documents its pieces are made in. The window's way (NewPieceMaker)
// gives every piece a new document with its view; the fast way (KeptPieceMaker) keeps one that
// serves piece after piece while it can. A connection chooses its way once, when it is made;
// the document a sheet is copied into whole is made alike both ways.
class PieceMaker
{
public:
    // What making a document takes; the connection's context and desktop exist only once it is
    // connected, so they are asked for when a document is made.
    struct Tools
    {
        DeadlineCalls& calls;
        const OfficeOptions& options;
        WindowPlacement& windows;
        SourceDocument& source;
        std::function<css::uno::Reference<css::uno::XComponentContext>()> context;
        std::function<css::uno::Reference<css::frame::XComponentLoader>()> loader;
    };

    // The fast way where keepsDocuments, the window's way otherwise.
    static std::unique_ptr<PieceMaker> choose(const Tools& tools, bool keepsDocuments);

    explicit PieceMaker(const Tools& tools) : m_tools(tools) {}
    virtual ~PieceMaker() = default;
    PieceMaker(const PieceMaker&) = delete;
    PieceMaker& operator=(const PieceMaker&) = delete;

    // A spreadsheet with its view for the next piece, with the source's settings.
    virtual Document newDocument() = 0;
    // The frame of a piece document's view (or of a document made without one).
    virtual Frame frameOf(const Document& document);
    // The kept document that object (a document's or a frame's) stands for; null for any other
    // object, and always the window's way.
    virtual KeptPieceDocument* kept(const OfficeObject* object) = 0;
    // Frees the kept document for the next piece, or closes it where its piece cannot be taken
    // out of it.
    virtual void release() = 0;
    // Closes the kept document as the connection ends.
    virtual void closeAtEnd() = 0;

    // A new spreadsheet whose cells are filled through the document alone, never through a view
    // (see UnoOffice::newDocumentWithoutView).
    Document newDocumentWithoutView();

protected:
    // A new spreadsheet with its view: hidden, or shown where the program's window asks.
    Document newDocumentWithView();

    Tools m_tools;
};

} // namespace slabwright
