/*
 * Keeps per-connection records in plain vectors keyed by object identity. loaded() registers a
 * document, and handedOut() maps a sheet to that document only if it is registered. The lookups
 * search the vectors linearly, comparing interface pointers, and forget() removes a document
 * together with its sheet owners and its freezer.
 */
#include "uno/LoadedSources.h"

#include "office/Office.h"

#include <algorithm>

using namespace css;

namespace slabwright {

void LoadedSources::loaded(const uno::Reference<uno::XInterface>& document)
{
    // Throws when the object is not a spreadsheet document.
    m_loaded.emplace_back(document, uno::UNO_QUERY_THROW);
}

void LoadedSources::handedOut(const uno::Reference<sheet::XSpreadsheet>& sheet,
                              const uno::Reference<sheet::XSpreadsheetDocument>& document)
{
    // Sheets of documents not registered through loaded() are skipped, which is why ownerOf()
    // returns null for them.
    if (std::any_of(m_loaded.cbegin(), m_loaded.cend(),
                    [&](const auto& source) { return source.get() == document.get(); }))
        m_sheetOwners.emplace_back(Key(sheet, uno::UNO_QUERY_THROW), document);
}

void LoadedSources::forget(const uno::Reference<sheet::XSpreadsheetDocument>& document)
{
    if (!document.is())
        return;
    // Identity is the raw pointer of the reference; two references to the same document compare
    // equal.
    const auto same = [&](const auto& other) {
        return other.get() == document.get();
    };
    std::erase_if(m_loaded, same);
    std::erase_if(m_sheetOwners, [&](const auto& entry) { return same(entry.second); });
    std::erase_if(m_freezers, [&](const auto& entry) { return same(entry.first); });
}

uno::Reference<sheet::XSpreadsheetDocument>
LoadedSources::ownerOf(const uno::Reference<sheet::XSpreadsheet>& sheet) const
{
    // Sheets are keyed by their XInterface, so the same sheet matches whichever interface reached
    // it. UNO_QUERY turns a null sheet into a null key, which matches no entry.
    const Key key(sheet, uno::UNO_QUERY);
    for (const auto& [handedOut, owner] : m_sheetOwners)
        if (handedOut.get() == key.get())
            return owner;
    return {};
}

uno::Reference<sheet::XSpreadsheetDocument>
LoadedSources::knownOwnerOf(const uno::Reference<sheet::XSpreadsheet>& sheet) const
{
    const Key key(sheet, uno::UNO_QUERY_THROW);
    const auto owner = std::find_if(m_sheetOwners.cbegin(), m_sheetOwners.cend(),
                                    [&](const auto& entry) { return entry.first.get() == key.get(); });
    if (owner == m_sheetOwners.cend())
        throw OfficeError(QStringLiteral("The sheet's document is not known."));
    return owner->second;
}

FormulaFreezer& LoadedSources::freezerOf(const uno::Reference<sheet::XSpreadsheet>& sheet)
{
    const auto owner = knownOwnerOf(sheet);
    auto found = std::find_if(m_freezers.begin(), m_freezers.end(),
                              [&](const auto& entry) { return entry.first.get() == owner.get(); });
    if (found == m_freezers.end()) {
        // Each owning document gets one freezer, made at its first request and shared by all its
        // sheets. The unique_ptr keeps the returned reference valid when the vector grows.
        m_freezers.emplace_back(owner, std::make_unique<FormulaFreezer>(owner));
        found = std::prev(m_freezers.end());
    }
    return *found->second;
}

const LiftedNotes& LoadedSources::notesOf(const uno::Reference<sheet::XSpreadsheet>& sheet)
{
    const Key key(sheet, uno::UNO_QUERY_THROW);
    for (const auto& [lifted, notes] : m_liftedNotes)
        if (lifted.get() == key.get())
            return notes;
    // Only the first request lifts the notes, changing the sheet; later requests return the stored
    // list. The reference points into a vector, so it holds only until another sheet's notes are
    // added.
    return m_liftedNotes.emplace_back(key, liftNotes(sheet)).second;
}

void LoadedSources::setPlainAreas(const uno::Reference<sheet::XSpreadsheet>& sheet,
                                  std::shared_ptr<const PlainAreas> areas)
{
    const Key key(sheet, uno::UNO_QUERY_THROW);
    // Setting the areas again replaces the earlier entry for the sheet instead of adding a second
    // one.
    std::erase_if(m_plainAreas, [&](const auto& entry) { return entry.first.get() == key.get(); });
    m_plainAreas.emplace_back(key, std::move(areas));
}

const PlainAreas* LoadedSources::plainAreasOf(const uno::Reference<sheet::XSpreadsheet>& sheet) const
{
    const Key key(sheet, uno::UNO_QUERY_THROW);
    // The pointer stays valid while this entry's shared_ptr is held here, that is, until
    // setPlainAreas replaces it.
    for (const auto& [readied, areas] : m_plainAreas)
        if (readied.get() == key.get())
            return areas.get();
    return nullptr;
}

} // namespace slabwright
