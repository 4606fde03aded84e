// RollAttributes: attribute table and comparison.
#include "mvlCore/animation/mvlRollAttributes.h"

#include "mvlCore/system/inspection/mvlAttribute.h"

#include <algorithm>

namespace mvl
{

// addAttributes is handed to the RTTI definition, so the attribute table built below belongs to
// the registered class.
MVL_DEFINE_RTTI(RollAttributes, "mvl::RollAttributes", "02770c08-b3be-47ad-8179-bc03bf04cf21",
                &RollAttributes::addAttributes)

void RollAttributes::addAttributes()
{
    // clang-format off
    AttributeTable<RollAttributes>()
        .member("farEndBoneIdx", &RollAttributes::_farEndBoneIdx)
        .member("rollBonesIdx",  &RollAttributes::_rollBonesIdx)
        .member("rollWeights",   &RollAttributes::_rollWeights);
    // clang-format on
}

bool RollAttributes::operator==(const RollAttributes& other) const
{
    // Each size is checked before its std::equal because that three-iterator form walks only this
    // object's range. Without the check, {1, 2} against {1, 2, 3} would compare equal, and a
    // shorter other array would be read past its end. Weights are compared exactly, with no
    // tolerance.
    return _farEndBoneIdx == other._farEndBoneIdx &&
           _rollBonesIdx.size() == other._rollBonesIdx.size() &&
           std::equal(_rollBonesIdx.begin(), _rollBonesIdx.end(), other._rollBonesIdx.begin()) &&
           _rollWeights.size() == other._rollWeights.size() &&
           std::equal(_rollWeights.begin(), _rollWeights.end(), other._rollWeights.begin());
}

} // namespace mvl
