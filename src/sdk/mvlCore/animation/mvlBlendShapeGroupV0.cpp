// BlendShapeGroupV0: registration.
#include "mvlCore/animation/mvlBlendShapeGroupV0.h"

#include "mvlCore/system/inspection/mvlAttribute.h"

namespace mvl
{

// Registers BlendShapeGroupV0 with the reflection system under its name and identifier, with
// addAttributes exposing the group name and its list of weight names as attributes.
MVL_DEFINE_RTTI(BlendShapeGroupV0, "mvl::BlendShapeGroupV0", "b11e063b-7be4-4f98-bc3c-4d521809f975",
                &BlendShapeGroupV0::addAttributes)

void BlendShapeGroupV0::addAttributes()
{
    // clang-format off
    AttributeTable<BlendShapeGroupV0>()
        .member("name",    &BlendShapeGroupV0::_name)
        .member("weights", &BlendShapeGroupV0::_weights);
    // clang-format on
}

} // namespace mvl
