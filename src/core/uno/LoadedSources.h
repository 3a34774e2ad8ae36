#pragma once

#include "uno/FormulaFreezer.h"
#include "uno/LiftedNotes.h"
#include "uno/PlainAreas.h"

#include <memory>
#include <utility>
#include <vector>

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>

namespace slabwright {

// The documents a connection loaded and the sheets handed out from them, with what the
// connection keeps of each: the formulas of a document, the notes taken off a sheet copied whole,
// the plain areas of a readied sheet.
class LoadedSources
{
public:
    void loaded(const css::uno::Reference<css::uno::XInterface>& document);
    // Notes that sheet was handed out from document, where this connection loaded document.
    void handedOut(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet,
                   const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document);
    // Forgets a closed document and everything of its sheets.
    void forget(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document);

    // The loaded document a sheet was handed out from; null for any other sheet.
    css::uno::Reference<css::sheet::XSpreadsheetDocument>
    ownerOf(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet) const;
    // The same, for a sheet that must have been handed out from a loaded document.
    css::uno::Reference<css::sheet::XSpreadsheetDocument>
    knownOwnerOf(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet) const;

    // The freezer of the formulas of the sheet's document.
    FormulaFreezer& freezerOf(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet);
    // The notes taken off a source sheet, taken off at the first asking.
    const LiftedNotes& notesOf(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet);
    // The plain areas of a readied sheet (null before it is readied, and where no piece document
    // is kept).
    void setPlainAreas(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet,
                       std::shared_ptr<const PlainAreas> areas);
    const PlainAreas* plainAreasOf(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet) const;

private:
    using Key = css::uno::Reference<css::uno::XInterface>;
    std::vector<css::uno::Reference<css::sheet::XSpreadsheetDocument>> m_loaded;
    std::vector<std::pair<Key, css::uno::Reference<css::sheet::XSpreadsheetDocument>>> m_sheetOwners;
    std::vector<
        std::pair<css::uno::Reference<css::sheet::XSpreadsheetDocument>, std::unique_ptr<FormulaFreezer>>>
        m_freezers;
    std::vector<std::pair<Key, LiftedNotes>> m_liftedNotes;
    std::vector<std::pair<Key, std::shared_ptr<const PlainAreas>>> m_plainAreas;
};

} // namespace slabwright
