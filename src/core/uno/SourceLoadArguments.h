#pragma once

#include <QByteArray>
#include <QString>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Sequence.hxx>

namespace slabwright {

// Adds to the arguments that load the source at path, whose content the program has read, what
// its kind of file needs: a comma-separated text file is read in the encoding and with the
// separator its first bytes show, with line breaks inside quoted fields kept in their field.
// Other files load as they are.
void addSourceLoadArguments(css::uno::Sequence<css::beans::PropertyValue>& arguments, const QString& path,
                            const QByteArray& content);

} // namespace slabwright
