// Shared parts of the object streams' readers: deleting the objects a read made.
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"
#include "mvlCore/system/serialization/mvlObjectStreamPrivate.h"

namespace mvl
{
namespace streamDetail
{

const IRTTICreator& mathCreator(BuiltinType type)
{
    // Made once, on the first call, and shared by every later call; each one handles values of its
    // own type.
    static const RTTICreatorT<Vector2> vector2;
    static const RTTICreatorT<Vector3> vector3;
    static const RTTICreatorT<Vector4> vector4;
    static const RTTICreatorT<Quaternion> quaternion;
    switch (type)
    {
    case BuiltinType::Vector2:
        return vector2;
    case BuiltinType::Vector3:
        return vector3;
    case BuiltinType::Vector4:
        return vector4;
    // Any type other than the three vectors, Quaternion included, gets the quaternion creator.
    default:
        return quaternion;
    }
}

void destroyMade(const NumberedObject& entry)
{
    // A math value is recognised by its record being one of these four built-in slots, compared by
    // address; a match deletes through the matching creator and stops.
    for (BuiltinType type : {BuiltinType::Vector2, BuiltinType::Vector3, BuiltinType::Vector4,
                             BuiltinType::Quaternion})
        if (entry.record() == builtinRTTISlot(type))
        {
            mathCreator(type).destroy(entry.object);
            return;
        }
    // Otherwise the creator registered for the record's type identifier deletes it; when none is
    // found, the object is left undeleted.
    if (const IRTTICreator* creator = RTTI::getCreator(entry.record()->_typeID))
        creator->destroy(entry.object);
}

} // namespace streamDetail
} // namespace mvl
