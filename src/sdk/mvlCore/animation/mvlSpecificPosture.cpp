// SpecificPosture: filling a pose from the rest pose, an entity placement or rest-relative
// orientations, and the conversion back.
#include "mvlCore/animation/mvlSpecificPosture.h"

#include "mvlCore/animation/mvlHierarchicalBone.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

#include <cmath>
#include <utility>
#include <vector>

namespace mvl
{

MVL_DEFINE_RTTI(SpecificPosture, "mvl::SpecificPosture", "8a8484fb-6bf8-41e8-b7f9-a6675f6a17b4",
                &SpecificPosture::addAttributes)

void SpecificPosture::addAttributes()
{
    // An empty table: no member of SpecificPosture is declared as an attribute.
    AttributeTable<SpecificPosture>();
}

namespace
{

/// Position of a bone in the list: its specificBoneIndex when the list holds it there, else -1.
int slotOf(const Array<HierarchicalBone*>& bones, const HierarchicalBone* bone)
{
    // A bone counts only at the position of its own index. For example, index 3 with bones[3] ==
    // bone gives 3, but a list of 3 bones gives -1. Children listed elsewhere are therefore not
    // walked.
    const int index = bone->getSpecificBoneIndex();
    return index >= 0 && static_cast<size_t>(index) < bones.size() && bones[index] == bone ? index
                                                                                           : -1;
}

/// Calls visit(slot, fatherSlot) for every bone reachable from the bones of the list that have
/// no father (fatherSlot -1 for those), each father before its children.
template <class Visit> void walkFromRoots(const Array<HierarchicalBone*>& bones, Visit visit)
{
    std::vector<std::pair<int, int>> pending;
    // Roots are pushed in reverse so that popping from the back visits them in list order.
    for (size_t i = bones.size(); i-- > 0;)
        if (bones[i] != nullptr && bones[i]->getFather() == nullptr)
            pending.emplace_back(static_cast<int>(i), -1);
    while (!pending.empty())
    {
        // A pair is pushed only after its father has been visited, so every father is visited
        // before its children.
        const auto [slot, fatherSlot] = pending.back();
        pending.pop_back();
        visit(slot, fatherSlot);
        const Array<HierarchicalBone*>& children = bones[slot]->getChildren();
        // Children are also pushed in reverse, so the first child and its subtree are visited
        // before the next child.
        for (size_t c = children.size(); c-- > 0;)
        {
            const int child = slotOf(bones, children[c]);
            if (child >= 0)
                pending.emplace_back(child, slot);
        }
    }
}

// The array only ever grows. Entries past bones.size(), and entries of bones that are skipped or
// unreached, keep whatever they held before.
template <class T> void growTo(PODArray<T>& values, size_t n)
{
    if (values.size() < n)
        values.resize(n);
}

bool closeOrOpposite(const Quaternion& a, const Quaternion& b)
{
    // A quaternion and its negation are the same rotation, so either sign is accepted within
    // 0.001.
    return a.approxEqual(b, 0.001f) || a.approxEqual(-b, 0.001f);
}

bool close(const Vector4& a, const Vector4& b)
{
    // Each component is compared against an absolute tolerance. For example, w 1.0 against 1.0009
    // is close, but against 1.002 it is not.
    const float eps = 0.001f;
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps &&
           std::fabs(a.z - b.z) <= eps && std::fabs(a.w - b.w) <= eps;
}

/// The forward computation; `scales` null for the form without scales.
void composeRestRelative(PODArray<Vector3>& positions, PODArray<Quaternion>& orientations,
                         const Array<HierarchicalBone*>& bones, const Vector3& rootPosition,
                         const Quaternion& rootOrientation, const Quaternion* restRelative,
                         float scale, const PODArray<Vector4>* scales)
{
    growTo(positions, bones.size());
    growTo(orientations, bones.size());
    walkFromRoots(bones,
                  [&](int i, int f)
                  {
                      // A root takes the given root pose directly. Its own local position and its
                      // restRelative entry are not used.
                      if (f < 0)
                      {
                          positions[i] = rootPosition;
                          orientations[i] = rootOrientation;
                          return;
                      }
                      const HierarchicalBone* bone = bones[i];
                      // The local offset is scaled uniformly and then by the father's w scale,
                      // when an entry exists. For example, (0,2,0) with scale 0.5 and father w 3
                      // gives (0,3,0).
                      Vector3 offset = bone->getLocalPosUnscaled() * scale;
                      if (scales != nullptr && static_cast<size_t>(f) < scales->size())
                          offset = offset * (*scales)[f].w;
                      // Father world orientation, then the rest local orientation, then the
                      // rest-relative delta. An identity delta reproduces the rest pose hanging
                      // from the root.
                      orientations[i] = orientations[f] * bone->getLocalOri() * restRelative[i];
                      // The offset is rotated by the father's orientation, not the bone's own. A
                      // bone's delta therefore moves its children but never its own position.
                      positions[i] = positions[f] + orientations[f] * offset;
                  });
}

} // namespace

bool SpecificPosture::operator==(const SpecificPosture& other) const
{
    // Counts, the scale flag and the array sizes must match exactly. Only the values are compared
    // with a tolerance.
    if (_boneCount != other._boneCount || _useScales != other._useScales ||
        _positions.size() != other._positions.size() ||
        _orientations.size() != other._orientations.size() ||
        _scales.size() != other._scales.size())
        return false;
    for (size_t i = 0; i < _positions.size(); ++i)
        if (!_positions[i].approxEqual(other._positions[i], 0.001f))
            return false;
    for (size_t i = 0; i < _orientations.size(); ++i)
        if (!closeOrOpposite(_orientations[i], other._orientations[i]))
            return false;
    for (size_t i = 0; i < _scales.size(); ++i)
        if (!close(_scales[i], other._scales[i]))
            return false;
    return true;
}

void SpecificPosture::init(size_t boneCount)
{
    // finish() runs first, so any scales from a previous use are dropped and _useScales is reset.
    finish();
    _boneCount = boneCount;
    _positions.resize(boneCount);
    _orientations.resize(boneCount);
}

void SpecificPosture::finish()
{
    _boneCount = 0;
    _positions.clear();
    _orientations.clear();
    _scales.clear();
    _useScales = false;
}

void SpecificPosture::setUseScales(bool useScales)
{
    // Turning scales off frees them. Turning them on when already on keeps the current values.
    // Turning them on from off fills _boneCount entries with (1,1,1,1), so this must follow
    // init().
    if (!useScales)
        _scales.clear();
    else if (!_useScales)
    {
        _scales.resize(_boneCount);
        for (Vector4& s : _scales)
            s = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    _useScales = useScales;
}

void SpecificPosture::initFromSkeleton(const Array<HierarchicalBone*>& bones, float scale)
{
    init(bones.size());
    // Each position is the bone's unscaled world position times scale. Each orientation is its
    // world orientation.
    computePostureFromSkeleton(_positions, _orientations, bones, scale);
}

void SpecificPosture::initFromEntity(const Array<HierarchicalBone*>& bones, float scale,
                                     const Vector3& entityPosition,
                                     const Quaternion& entityOrientation,
                                     const Quaternion& axisRotation)
{
    init(bones.size());
    computePostureFromEntity(_positions, _orientations, bones, scale, entityPosition,
                             entityOrientation, axisRotation);
}

void SpecificPosture::updateFromEntity(const Array<HierarchicalBone*>& bones, float scale,
                                       const Vector3& entityPosition,
                                       const Quaternion& entityOrientation,
                                       const Quaternion& axisRotation)
{
    // Unlike initFromEntity, this keeps the arrays and any scales, and overwrites only the entries
    // of non-null bones.
    MVL_ASSERT(bones.size() == _boneCount);
    computePostureFromEntity(_positions, _orientations, bones, scale, entityPosition,
                             entityOrientation, axisRotation);
}

void SpecificPosture::initFromRestRelativesOrientation(const Array<HierarchicalBone*>& bones,
                                                       const Vector3& rootPosition,
                                                       const Quaternion& rootOrientation,
                                                       const Quaternion* restRelative, float scale)
{
    init(bones.size());
    computePostureFromRestRelativeOrientations(_positions, _orientations, bones, rootPosition,
                                               rootOrientation, restRelative, scale);
}

void SpecificPosture::initFromRestRelativesOrientation(const Array<HierarchicalBone*>& bones,
                                                       const Vector3& rootPosition,
                                                       const Quaternion& rootOrientation,
                                                       const Quaternion* restRelative, float scale,
                                                       const PODArray<Vector4>& scales)
{
    init(bones.size());
    computePostureFromRestRelativeOrientations(_positions, _orientations, bones, rootPosition,
                                               rootOrientation, restRelative, scale, scales);
    // init() has just cleared _useScales, so this fills every entry with ones. The copy then
    // overwrites up to min(_boneCount, scales.size()) entries. For example, with 5 bones and 3
    // scales, the last 2 stay (1,1,1,1).
    setUseScales(true);
    for (size_t i = 0; i < _boneCount && i < scales.size(); ++i)
        _scales[i] = scales[i];
}

void SpecificPosture::applyCoordinateTransform(const Quaternion& q)
{
    // Positions are rotated about the origin and orientations are premultiplied. Scales are left
    // unchanged.
    for (Vector3& p : _positions)
        p = q * p;
    for (Quaternion& o : _orientations)
        o = q * o;
}

void SpecificPosture::computePostureFromSkeleton(PODArray<Vector3>& positions,
                                                 PODArray<Quaternion>& orientations,
                                                 const Array<HierarchicalBone*>& bones, float scale)
{
    growTo(positions, bones.size());
    growTo(orientations, bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
    {
        // A null bone is skipped, so its entries keep their previous values.
        if (bones[i] == nullptr)
            continue;
        positions[i] = bones[i]->getWorldPosUnscaled() * scale;
        orientations[i] = bones[i]->getWorldOri();
    }
}

void SpecificPosture::computePostureFromEntity(PODArray<Vector3>& positions,
                                               PODArray<Quaternion>& orientations,
                                               const Array<HierarchicalBone*>& bones, float scale,
                                               const Vector3& entityPosition,
                                               const Quaternion& entityOrientation,
                                               const Quaternion& axisRotation)
{
    growTo(positions, bones.size());
    growTo(orientations, bones.size());
    // axisRotation is applied to the skeleton pose first, then entityOrientation. The translation
    // by entityPosition comes last.
    const Quaternion placement = entityOrientation * axisRotation;
    for (size_t i = 0; i < bones.size(); ++i)
    {
        if (bones[i] == nullptr)
            continue;
        // The scale applies before the rotation, so entityPosition itself is never scaled.
        positions[i] = entityPosition + placement * (bones[i]->getWorldPosUnscaled() * scale);
        orientations[i] = placement * bones[i]->getWorldOri();
    }
}

void SpecificPosture::computePostureFromRestRelativeOrientations(
    PODArray<Vector3>& positions, PODArray<Quaternion>& orientations,
    const Array<HierarchicalBone*>& bones, const Vector3& rootPosition,
    const Quaternion& rootOrientation, const Quaternion* restRelative, float scale)
{
    // This form applies no per-father scale; only the uniform scale is used.
    composeRestRelative(positions, orientations, bones, rootPosition, rootOrientation, restRelative,
                        scale, nullptr);
}

void SpecificPosture::computePostureFromRestRelativeOrientations(
    PODArray<Vector3>& positions, PODArray<Quaternion>& orientations,
    const Array<HierarchicalBone*>& bones, const Vector3& rootPosition,
    const Quaternion& rootOrientation, const Quaternion* restRelative, float scale,
    const PODArray<Vector4>& scales)
{
    // The scales only stretch child offsets through their w component. They are not stored here;
    // initFromRestRelativesOrientation stores them.
    composeRestRelative(positions, orientations, bones, rootPosition, rootOrientation, restRelative,
                        scale, &scales);
}

void SpecificPosture::computeRestRelativesOrientationFromPosture(
    const PODArray<Quaternion>& orientations, const Array<HierarchicalBone*>& bones,
    const Quaternion& reference, Quaternion* restRelative)
{
    // This inverts composeRestRelative. Solving O[i] = O[f] * local * r for r gives r = conj(O[f]
    // * local) * O[i]. The conjugate acts as the inverse for unit quaternions.
    const int count = static_cast<int>(orientations.size());
    walkFromRoots(bones,
                  [&](int i, int f)
                  {
                      // A bone is skipped when it, or its father, lies past the orientations
                      // array. Its restRelative entry is left as it was, and so is the entry of
                      // any bone the walk does not reach.
                      if (i >= count || f >= count)
                          return;
                      if (f < 0)
                      {
                          // A root is measured against the reference orientation.
                          // composeRestRelative ignores the root's entry, so composing the result
                          // back uses rootOrientation instead.
                          restRelative[i] = reference.getConjugate() * orientations[i];
                          return;
                      }
                      restRelative[i] = (orientations[f] * bones[i]->getLocalOri()).getConjugate() *
                                        orientations[i];
                  });
}

} // namespace mvl
