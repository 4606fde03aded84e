// Shared part of the attribute descriptors: name normalisation and type names for reports.
#include "mvlCore/system/inspection/mvlAbstractAttributeT.h"

#include "mvlCore/system/utils/mvlStringOperators.h"

namespace mvl
{

// Stores the normalised name returned by alphaNumerizeNameStr, not the caller's string, so
// getName() may differ from the declared text.
AbstractAttribute::AbstractAttribute(int32_t accessKind, const char* name, const RTTI* owner)
    : _accessKind(accessKind), _name(alphaNumerizeNameStr(name)), _owner(owner)
{
}

AbstractAttribute::~AbstractAttribute() = default;

const RTTI* AbstractAttribute::getOwnerRTTI() const
{
    return _owner;
}

const char* AbstractAttribute::valueTypeName() const
{
    const RTTI* record = getAttributeRTTI();
    // Falls back to "unknown" so the accessor failure text can still be formatted for a value type
    // without a record.
    return record != nullptr ? record->_typeName : "unknown";
}

const char* AbstractAttribute::ownerTypeName() const
{
    return _owner != nullptr ? _owner->_typeName : "unknown";
}

const RTTI* AbstractAttribute::descriptorRTTI(const char* seed) const
{
    const RTTI* value = getAttributeRTTI();
    // The identifier needs both type IDs, so a missing record gives null instead of a lookup.
    if (value == nullptr || _owner == nullptr)
        return nullptr;
    // Combines the seed, then the value type ID, then the owner type ID; the result is only looked
    // up, never registered here.
    return RTTI::getRTTI((Uuid(seed) + value->_typeID) + _owner->_typeID);
}

} // namespace mvl
