#pragma once

#include <utility>
#include <vector>

#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XInterface.hpp>
#include <rtl/ustring.hxx>

namespace slabwright {

// What a spreadsheet document decides for all its cells: its date system, how it calculates and
// how a number with no format of its own shows. A piece is a new document, born with the office's
// defaults; without its source's settings the same cells would show other dates, other results
// and other numbers.
class DocumentSettings
{
public:
    // Reads the settings of a loaded spreadsheet document.
    explicit DocumentSettings(const css::uno::Reference<css::uno::XInterface>& source);

    // Gives a new spreadsheet document the source's settings, before any cell lands in it. Only
    // what differs is set: a piece of a source with the defaults stays exactly as it was.
    void applyTo(const css::uno::Reference<css::uno::XInterface>& piece) const;

private:
    std::vector<std::pair<rtl::OUString, css::uno::Any>> m_properties;
    // The number format of the "Default" cell style, by its text: format keys are the document's own.
    bool m_hasDefaultFormat = false;
    rtl::OUString m_defaultFormat;
    css::lang::Locale m_defaultLocale;
};

} // namespace slabwright
