#pragma once

#include <QString>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Sequence.hxx>

namespace slabwright {

// Adds to the arguments that load the source at path what its kind of file needs: a comma-
// separated text file is read in the encoding and with the separator its bytes show, with line
// breaks inside quoted fields kept in their field. Other files load as they are.
void addSourceLoadArguments(css::uno::Sequence<css::beans::PropertyValue>& arguments, const QString& path);

} // namespace slabwright
