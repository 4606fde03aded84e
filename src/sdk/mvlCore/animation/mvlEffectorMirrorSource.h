// EffectorMirrorSource: for the effectors of one limb, the effectors of the mirror limb that
// mirror them.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

#include <cstddef>

namespace mvl
{

/// Entry k is the index, among the effectors of the mirror limb, of the effector that mirrors
/// effector k of this limb (-1: none).
class MVL_API EffectorMirrorSource
{
    MVL_DECLARE_RTTI()

public:
    /// effectorMirrorSourcesIdx.
    static void addRTTIAttributes();

    EffectorMirrorSource() = default;

    /// Fills the empty list with n entries -1 (fatal assertion when the list is not empty).
    void allocateSources(size_t n);
    /// Stores the source of effector effectorIdx (fatal assertion when out of range).
    void setSourceIdx(size_t effectorIdx, int source);
    const PODArray<int>& getSources() const { return _effectorMirrorSourcesIdx; }

    bool operator==(const EffectorMirrorSource& other) const;
    bool operator!=(const EffectorMirrorSource& other) const { return !(*this == other); }

private:
    PODArray<int> _effectorMirrorSourcesIdx;
};

} // namespace mvl
