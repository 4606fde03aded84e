// EffectorMirrorSource: attribute table and the source list.
#include "mvlCore/animation/mvlEffectorMirrorSource.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

#include <algorithm>

namespace mvl
{

// Registers the type with addRTTIAttributes as its attribute function.
MVL_DEFINE_RTTI(EffectorMirrorSource, "mvl::EffectorMirrorSource",
                "b0d9b338-07c2-477d-bcb9-87f045a64814", &EffectorMirrorSource::addRTTIAttributes)

void EffectorMirrorSource::addRTTIAttributes()
{
    // The single attribute is the whole index array.
    AttributeTable<EffectorMirrorSource>().member("effectorMirrorSourcesIdx",
                                                  &EffectorMirrorSource::_effectorMirrorSourcesIdx);
}

// Requires an empty array, so sources are allocated once. Every one of the `n` entries then starts
// at -1; with n = 0 the array stays empty.
void EffectorMirrorSource::allocateSources(size_t n)
{
    MVL_ASSERT(_effectorMirrorSourcesIdx.empty());
    _effectorMirrorSourcesIdx.resize(n);
    std::fill(_effectorMirrorSourcesIdx.begin(), _effectorMirrorSourcesIdx.end(), -1);
}

// The index must fall inside the array allocated by allocateSources. `source` itself is stored
// without a check.
void EffectorMirrorSource::setSourceIdx(size_t effectorIdx, int source)
{
    MVL_ASSERT(effectorIdx < static_cast<size_t>(_effectorMirrorSourcesIdx.size()));
    _effectorMirrorSourcesIdx[effectorIdx] = source;
}

// Sizes are compared first, so std::equal never reads past the end of `other`. The entries are
// then compared exactly and in order.
bool EffectorMirrorSource::operator==(const EffectorMirrorSource& other) const
{
    return _effectorMirrorSourcesIdx.size() == other._effectorMirrorSourcesIdx.size() &&
           std::equal(_effectorMirrorSourcesIdx.begin(), _effectorMirrorSourcesIdx.end(),
                      other._effectorMirrorSourcesIdx.begin());
}

} // namespace mvl
