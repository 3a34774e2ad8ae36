#pragma once

#include "office/Office.h"

#include <memory>
#include <utility>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XInterface.hpp>

namespace slabwright {

// One named argument of an office call.
inline css::beans::PropertyValue property(const char* name, const css::uno::Any& value)
{
    css::beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

// What a handle of the real office holds.
struct UnoObject : OfficeObject
{
    explicit UnoObject(css::uno::Reference<css::uno::XInterface> reference) : ref(std::move(reference)) {}
    css::uno::Reference<css::uno::XInterface> ref;
};

// A document made without a view (see UnoOffice::newDocumentWithoutView): it stands for its own
// frame, since saving is all that frame is used for.
struct ViewlessDocument : UnoObject
{
    using UnoObject::UnoObject;
};

template <class Handle> Handle wrap(const css::uno::Reference<css::uno::XInterface>& ref)
{
    return Handle(std::make_shared<UnoObject>(ref));
}

template <class Kind> const css::uno::Reference<css::uno::XInterface>& refOf(const OfficeHandle<Kind>& handle)
{
    const auto* object = handle.template as<UnoObject>();
    if (!object)
        throw OfficeError(QStringLiteral("No such office object."));
    return object->ref;
}

template <class Interface, class Kind> css::uno::Reference<Interface> as(const OfficeHandle<Kind>& handle)
{
    return css::uno::Reference<Interface>(refOf(handle), css::uno::UNO_QUERY_THROW);
}

} // namespace slabwright
