/*
 * liftNotes records each note's cell, text and visibility and then deletes every note from the
 * sheet. putNotes recreates the recorded notes on another sheet at the same cells and shows again
 * those that were visible. A list lifted once can be put into any number of sheets.
 */
#include "uno/LiftedNotes.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetAnnotation.hpp>
#include <com/sun/star/sheet/XSheetAnnotationAnchor.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/text/XTextRange.hpp>

using namespace css;

namespace slabwright {

LiftedNotes liftNotes(const uno::Reference<sheet::XSpreadsheet>& sheet)
{
    const auto annotations =
        uno::Reference<sheet::XSheetAnnotationsSupplier>(sheet, uno::UNO_QUERY_THROW)->getAnnotations();
    const uno::Reference<container::XIndexAccess> index(annotations, uno::UNO_QUERY_THROW);
    LiftedNotes notes;
    // All notes are read before any is removed, since removing one shifts the indices of those
    // after it.
    for (sal_Int32 i = 0; i < index->getCount(); ++i) {
        const uno::Reference<sheet::XSheetAnnotation> note(index->getByIndex(i), uno::UNO_QUERY_THROW);
        const auto at = note->getPosition();
        notes.push_back({at.Column, at.Row,
                         uno::Reference<text::XTextRange>(note, uno::UNO_QUERY_THROW)->getString(),
                         bool(note->getIsVisible())});
    }
    // Removing from the last index down keeps each index still to be removed valid.
    for (sal_Int32 i = index->getCount(); i-- > 0;)
        annotations->removeByIndex(i);
    return notes;
}

void putNotes(const LiftedNotes& notes, const uno::Reference<sheet::XSpreadsheet>& sheet)
{
    // An empty list touches nothing in the sheet.
    if (notes.empty())
        return;
    const auto annotations =
        uno::Reference<sheet::XSheetAnnotationsSupplier>(sheet, uno::UNO_QUERY_THROW)->getAnnotations();
    // insertNew needs a full cell address, so the sheet's own index in its document is read from
    // its range address.
    const sal_Int16 index =
        uno::Reference<sheet::XCellRangeAddressable>(sheet, uno::UNO_QUERY_THROW)->getRangeAddress().Sheet;
    for (const LiftedNote& note : notes) {
        annotations->insertNew(table::CellAddress(index, note.column, note.row), note.text);
        // insertNew takes only a position and text, so visibility is set afterwards through the
        // cell's annotation anchor.
        if (note.visible)
            uno::Reference<sheet::XSheetAnnotationAnchor>(sheet->getCellByPosition(note.column, note.row),
                                                          uno::UNO_QUERY_THROW)
                ->getAnnotation()
                ->setIsVisible(true);
    }
}

} // namespace slabwright
