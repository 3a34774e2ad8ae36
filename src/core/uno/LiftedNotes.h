#pragma once

#include <vector>

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <rtl/ustring.hxx>
#include <sal/types.h>

namespace slabwright {

// The notes of a source sheet whose sheet is copied whole. Copying a sheet with its notes into
// another document loses their text, and could crash the office where the source has a view; so
// the notes are taken off the loaded copy of the source once and written into each piece.
struct LiftedNote
{
    sal_Int32 column;
    sal_Int32 row;
    rtl::OUString text;
    bool visible;
};
using LiftedNotes = std::vector<LiftedNote>;

// Takes the notes off a sheet, returning them.
LiftedNotes liftNotes(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet);
// Writes lifted notes into a sheet.
void putNotes(const LiftedNotes& notes, const css::uno::Reference<css::sheet::XSpreadsheet>& sheet);

} // namespace slabwright
