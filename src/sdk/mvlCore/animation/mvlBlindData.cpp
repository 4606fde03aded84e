// BlindData: attribute table, comparison and the matching of channel lists.
#include "mvlCore/animation/mvlBlindData.h"

#include "mvlCore/system/inspection/mvlAttribute.h"

#include <algorithm>

namespace mvl
{

// Registers BlindData for reflection, exposing type through its unsigned accessors rather than the
// field, and implements equality and the matching that fills one index of to per entry of from.
MVL_DEFINE_RTTI(BlindData, "mvl::BlindData", "b435308e-76f4-4289-9e46-93e0947f5037",
                &BlindData::addAttributes)

void BlindData::addAttributes()
{
    // clang-format off
    AttributeTable<BlindData>()
        .member   ("groupName", &BlindData::_groupName)
        .member   ("name",      &BlindData::_name)
        .accessors("type",      &BlindData::getTypeUInt, &BlindData::setTypeUInt);
    // clang-format on
}

bool BlindData::operator==(const BlindData& other) const
{
    return _groupName == other._groupName && _name == other._name && _type == other._type;
}

void automapBlindData(PODArray<int>& map, const Array<BlindData>& from, const Array<BlindData>& to,
                      int mode)
{
    map.resize(from.size());
    // Every entry starts as -1, so any entry left unmatched below, and every entry under an
    // unknown mode, ends as -1.
    std::fill(map.begin(), map.end(), -1);
    for (size_t i = 0; i < from.size(); ++i)
    {
        if (mode == 0)
        {
            if (i < to.size())
                map[i] = static_cast<int>(i);
            continue;
        }
        if (mode != 1)
            continue;
        for (size_t j = 0; j < to.size(); ++j)
        {
            const MvlString& groupFrom = from[i].getGroupName();
            const MvlString& groupTo = to[j].getGroupName();
            // For example, an entry named smile with an empty group matches the first to entry
            // named smile, whatever its group; with group face it matches only face or an empty
            // group.
            if (from[i].getName() == to[j].getName() &&
                (groupFrom == groupTo || groupFrom.empty() || groupTo.empty()))
            {
                map[i] = static_cast<int>(j);
                // The break keeps the first match, so duplicate names in to resolve to the lowest
                // index.
                break;
            }
        }
    }
}

} // namespace mvl
