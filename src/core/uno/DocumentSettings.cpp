/*
 * The constructor reads those listed settings that the source offers, along with its Default cell
 * style's number format as text and locale. applyTo writes onto a new piece each setting whose
 * value differs, in the stored order. It then points the piece's Default style at a matching
 * format in the piece's own table, adding one if none exists.
 */
#include "uno/DocumentSettings.h"

#include <algorithm>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

using namespace css;

namespace slabwright {

namespace {

// The document's settings that change what its cells show. The two ways of matching text in
// formulas exclude each other: setting one on turns the other off, so they come last, the one
// that is on after the one that is off.
constexpr const char* kSettings[] = {"NullDate",           "IsIterationEnabled", "IterationCount",
                                     "IterationEpsilon",   "IgnoreCase",         "CalcAsShown",
                                     "LookUpLabels",       "MatchWholeCell",     "StandardDecimals",
                                     "RegularExpressions", "Wildcards"};

// Gives a null reference when the document has no style families, no CellStyles family, or no
// Default style. Callers then leave the number format alone.
uno::Reference<beans::XPropertySet> defaultCellStyle(const uno::Reference<uno::XInterface>& document)
{
    const uno::Reference<style::XStyleFamiliesSupplier> families(document, uno::UNO_QUERY);
    if (!families.is())
        return {};
    const uno::Reference<container::XNameAccess> cellStyles(
        families->getStyleFamilies()->getByName("CellStyles"), uno::UNO_QUERY);
    if (!cellStyles.is() || !cellStyles->hasByName("Default"))
        return {};
    return uno::Reference<beans::XPropertySet>(cellStyles->getByName("Default"), uno::UNO_QUERY);
}

} // namespace

DocumentSettings::DocumentSettings(const uno::Reference<uno::XInterface>& source)
{
    const uno::Reference<beans::XPropertySet> properties(source, uno::UNO_QUERY_THROW);
    const auto info = properties->getPropertySetInfo();
    // A setting the source does not offer is not stored, so applyTo never sets it on the piece.
    for (const char* name : kSettings) {
        const rtl::OUString property = rtl::OUString::createFromAscii(name);
        if (info->hasPropertyByName(property))
            m_properties.emplace_back(property, properties->getPropertyValue(property));
    }
    // The matching that is on goes last.
    const auto on = [](const auto& setting) {
        // A matching setting counts as on only when its value extracts as a bool that is true.
        bool value = false;
        return (setting.first == "RegularExpressions" || setting.first == "Wildcards") &&
               (setting.second >>= value) && value;
    };
    // The stable partition keeps the list order within each group. With RegularExpressions on and
    // Wildcards off, the order ends in Wildcards then RegularExpressions, so applyTo turns the off
    // one off before setting the on one. The on one then stays on.
    std::stable_partition(m_properties.begin(), m_properties.end(), [&](const auto& s) { return !on(s); });

    const auto style = defaultCellStyle(source);
    const uno::Reference<util::XNumberFormatsSupplier> formats(source, uno::UNO_QUERY);
    sal_Int32 key = 0;
    // A format is recorded only if the style's key, its format text and its locale all extract.
    if (style.is() && formats.is() && (style->getPropertyValue("NumberFormat") >>= key)) {
        const auto format = formats->getNumberFormats()->getByKey(key);
        m_hasDefaultFormat = (format->getPropertyValue("FormatString") >>= m_defaultFormat) &&
                             (format->getPropertyValue("Locale") >>= m_defaultLocale);
    }
}

void DocumentSettings::applyTo(const uno::Reference<uno::XInterface>& piece) const
{
    const uno::Reference<beans::XPropertySet> properties(piece, uno::UNO_QUERY_THROW);
    // Compares each stored value with the piece's current one, so a piece that already matches
    // gets no writes.
    for (const auto& [name, value] : m_properties)
        if (properties->getPropertyValue(name) != value)
            properties->setPropertyValue(name, value);

    if (!m_hasDefaultFormat)
        return;
    const auto style = defaultCellStyle(piece);
    const uno::Reference<util::XNumberFormatsSupplier> supplier(piece, uno::UNO_QUERY);
    if (!style.is() || !supplier.is())
        return;
    const auto formats = supplier->getNumberFormats();
    sal_Int32 current = 0;
    style->getPropertyValue("NumberFormat") >>= current;
    rtl::OUString currentFormat;
    lang::Locale currentLocale;
    const auto shown = formats->getByKey(current);
    shown->getPropertyValue("FormatString") >>= currentFormat;
    shown->getPropertyValue("Locale") >>= currentLocale;
    // Same text and the same language, country and variant means the piece already shows numbers
    // this way.
    if (currentFormat == m_defaultFormat && currentLocale.Language == m_defaultLocale.Language &&
        currentLocale.Country == m_defaultLocale.Country && currentLocale.Variant == m_defaultLocale.Variant)
        return;
    // Finds a key in the piece's own format table for this text and locale. A negative key means
    // there is none, so the format is added and its new key is used.
    sal_Int32 key = formats->queryKey(m_defaultFormat, m_defaultLocale, false);
    if (key < 0)
        key = formats->addNew(m_defaultFormat, m_defaultLocale);
    style->setPropertyValue("NumberFormat", uno::Any(key));
}

} // namespace slabwright
