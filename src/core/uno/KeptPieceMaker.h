#pragma once

#include "uno/KeptPieceDocument.h"
#include "uno/PieceMaker.h"

#include <optional>

namespace slabwright {

// The fast way: one piece document serves the pieces of plain cells one after the other (see
// KeptPieceDocument); a piece with anything else gets a new document of its own.
class KeptPieceMaker final : public PieceMaker
{
public:
    using PieceMaker::PieceMaker;

    Document newDocument() override;
    Frame frameOf(const Document& document) override;
    KeptPieceDocument* kept(const OfficeObject* object) override;
    void release() override;
    void closeAtEnd() override;

private:
    void drop();

    // The kept document, while it serves.
    std::optional<KeptPieceDocument> m_kept;
};

} // namespace slabwright
