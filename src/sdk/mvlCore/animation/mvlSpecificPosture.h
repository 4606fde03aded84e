// SpecificPosture: one pose of a character's own skeleton in world space, filled from the rest
// pose, from an entity's placement or from rest-relative orientations, and converted back.
#pragma once

#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"

#include <cstddef>

namespace mvl
{

class HierarchicalBone;

/// For every bone of a skeleton a world position, a world orientation and, optionally, a scale
/// (x, y, z and a uniform w that the children's offsets use). Registered without attributes:
/// postures are never written to files.
///
/// Every function takes the bones as a skeleton description's bone list, entry i being the bone
/// of specificBoneIndex i. Nothing assumes that bone 0 is the root or that fathers come before
/// their children in the list: poses built from rest-relative orientations are computed by
/// walking the tree from the bones without father. A bone that this walk cannot reach (a list
/// whose bone at position i has another index, or whose father is missing from the list) is
/// left unwritten.
///
/// Reading rest transforms fills the bones' caches: postures of one skeleton are computed by one
/// thread at a time.
class MVL_API SpecificPosture
{
    MVL_DECLARE_RTTI()

public:
    /// Declares no attribute.
    static void addAttributes();

    SpecificPosture() = default;

    /// Same bone count and scale flag; positions within 0.001 per component; orientations within
    /// 0.001 per component, or of the negated orientation (q and -q are one rotation); with
    /// scales, scales within 0.001.
    bool operator==(const SpecificPosture& other) const;
    bool operator!=(const SpecificPosture& other) const { return !(*this == other); }

    /// finish(), then boneCount positions and orientations whose values the caller writes.
    void init(size_t boneCount);
    /// No bones, every array empty, scales off.
    void finish();
    /// Off empties the scales; on, when scales were off, gives every bone (1, 1, 1, 1). Turning
    /// scales on again keeps their values.
    void setUseScales(bool useScales);

    size_t getBoneCount() const { return _boneCount; }
    bool getUseScales() const { return _useScales; }
    const PODArray<Vector3>& getPositions() const { return _positions; }
    PODArray<Vector3>& touchPositions() { return _positions; }
    const PODArray<Quaternion>& getOrientations() const { return _orientations; }
    PODArray<Quaternion>& touchOrientations() { return _orientations; }
    /// Empty when scales are off.
    const PODArray<Vector4>& getScales() const { return _scales; }
    PODArray<Vector4>& touchScales() { return _scales; }

    // ---- filling (each starts with finish(), so scales are off unless given) ----

    /// The rest pose, positions multiplied by scale.
    void initFromSkeleton(const Array<HierarchicalBone*>& bones, float scale);
    /// The rest pose placed in the scene (see computePostureFromEntity).
    void initFromEntity(const Array<HierarchicalBone*>& bones, float scale,
                        const Vector3& entityPosition, const Quaternion& entityOrientation,
                        const Quaternion& axisRotation);
    /// Recomputes positions and orientations in place, keeping the size and the scales. The bone
    /// list must have getBoneCount() bones (fatal assertion otherwise).
    void updateFromEntity(const Array<HierarchicalBone*>& bones, float scale,
                          const Vector3& entityPosition, const Quaternion& entityOrientation,
                          const Quaternion& axisRotation);
    /// The pose given by rest-relative orientations, one per bone (see
    /// computePostureFromRestRelativeOrientations).
    void initFromRestRelativesOrientation(const Array<HierarchicalBone*>& bones,
                                          const Vector3& rootPosition,
                                          const Quaternion& rootOrientation,
                                          const Quaternion* restRelative, float scale);
    /// The same with per-bone scales, which the posture then holds (turning scales on). Bones
    /// beyond the given scales count as (1, 1, 1, 1).
    void initFromRestRelativesOrientation(const Array<HierarchicalBone*>& bones,
                                          const Vector3& rootPosition,
                                          const Quaternion& rootOrientation,
                                          const Quaternion* restRelative, float scale,
                                          const PODArray<Vector4>& scales);

    /// Every position becomes q applied to it and every orientation q * orientation.
    void applyCoordinateTransform(const Quaternion& q);

    // ---- computing into arrays (output arrays shorter than the bone list are grown) ----

    /// positions[i] = scale * world position of bone i; orientations[i] = its world orientation.
    static void computePostureFromSkeleton(PODArray<Vector3>& positions,
                                           PODArray<Quaternion>& orientations,
                                           const Array<HierarchicalBone*>& bones, float scale);
    /// With p = scale * world position of bone i and E = entityOrientation * axisRotation (the
    /// mapping's axis rotation, which turns the skeleton's axes into the scene's):
    /// positions[i] = entityPosition + E p and orientations[i] = E * world orientation.
    static void computePostureFromEntity(PODArray<Vector3>& positions,
                                         PODArray<Quaternion>& orientations,
                                         const Array<HierarchicalBone*>& bones, float scale,
                                         const Vector3& entityPosition,
                                         const Quaternion& entityOrientation,
                                         const Quaternion& axisRotation);
    /// A root (a bone without father) takes rootPosition and rootOrientation; below it, with f
    /// the father: orientations[i] = orientations[f] * local orientation of i * restRelative[i]
    /// and positions[i] = positions[f] + orientations[f] (scale * relative position of i).
    /// restRelative holds one entry per bone; a root's entry is not read.
    static void computePostureFromRestRelativeOrientations(
        PODArray<Vector3>& positions, PODArray<Quaternion>& orientations,
        const Array<HierarchicalBone*>& bones, const Vector3& rootPosition,
        const Quaternion& rootOrientation, const Quaternion* restRelative, float scale);
    /// The same, each relative position also multiplied by the w of its father's scale.
    static void computePostureFromRestRelativeOrientations(
        PODArray<Vector3>& positions, PODArray<Quaternion>& orientations,
        const Array<HierarchicalBone*>& bones, const Vector3& rootPosition,
        const Quaternion& rootOrientation, const Quaternion* restRelative, float scale,
        const PODArray<Vector4>& scales);
    /// The inverse: for a root, restRelative = conj(reference) * its orientation; below it,
    /// restRelative[i] = conj(orientations[f] * local orientation of i) * orientations[i]. Fed
    /// back with rootOrientation = reference * restRelative[root], the forward computation gives
    /// the same orientations (up to rounding). Orientations must be unit quaternions.
    static void computeRestRelativesOrientationFromPosture(const PODArray<Quaternion>& orientations,
                                                           const Array<HierarchicalBone*>& bones,
                                                           const Quaternion& reference,
                                                           Quaternion* restRelative);

private:
    size_t _boneCount = 0;
    PODArray<Vector3> _positions;
    PODArray<Quaternion> _orientations;
    bool _useScales = false;
    PODArray<Vector4> _scales;
};

} // namespace mvl
