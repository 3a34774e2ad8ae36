#pragma once

#include "uno/PieceMaker.h"

namespace slabwright {

// The window's way: every piece gets a new document with its view, closed after the piece.
class NewPieceMaker final : public PieceMaker
{
public:
    using PieceMaker::PieceMaker;

    Document newDocument() override { return newDocumentWithView(); }
    KeptPieceDocument* kept(const OfficeObject*) override { return nullptr; }
    void release() override {}
    void closeAtEnd() override {}
};

} // namespace slabwright
