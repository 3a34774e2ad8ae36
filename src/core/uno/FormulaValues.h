#pragma once

#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XInterface.hpp>

namespace slabwright {

// Every formula of a document becomes its value, keeping the cell's formats: a piece that stands
// on its own for whoever receives it.
void replaceFormulasByValues(const css::uno::Reference<css::uno::XInterface>& document);

} // namespace slabwright
