// Character user data: registration.
#include "mvlCore/animation/mvlCharacterUserData.h"

#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

// Registered under the unqualified name "CharacterUserData", unlike the mvl:: names of the other
// types here.
MVL_DEFINE_RTTI(CharacterUserData, "CharacterUserData", "acfc75d4-ba38-4e41-aede-46b112854eac",
                &CharacterUserData::addAttributes)
void CharacterUserData::addAttributes()
{
    // The only attribute: the editor's node positions, stored and read back as they are.
    AttributeTable<CharacterUserData>().member("nodesPositions",
                                               &CharacterUserData::_nodesPositions);
}

} // namespace mvl
