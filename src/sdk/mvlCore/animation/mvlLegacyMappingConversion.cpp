// The steps shared by the conversions of mapping versions 0 to 4: skeleton and bone references.
#include "mvlCore/animation/mvlLegacyMappingConversionPrivate.h"
#include "mvlCore/animation/mvlLegacyMappingFields.h"
#include "mvlCore/animation/mvlSkeletonValidationPrivate.h"
#include "mvlCore/system/log/mvlLog.h"

#include <cstdint>
#include <string>

namespace mvl
{
namespace legacyMapping
{

bool convertBones(const LegacyMappingFields& old, ConvertedBones& out)
{
    // Nothing is checked or made without a skeleton, and out is left as it was.
    if (old._skeletonDescription == nullptr)
    {
        MVL_LOG_ERROR("The mapping holds no skeleton description.");
        return false;
    }
    // Every reference must name a bone of the list: the conversion reads its index, and a bone
    // outside the list has an index that means nothing here.
    const skeletonDetail::BonePositions<HierarchicalBoneV0> known(old._skeletonDescription->_bones);
    bool valid = true;
    // A null reference passes, because the bone is optional. Any other pointer must be one of the
    // old list's bones. SIZE_MAX means the reference has no position, giving "The mapping's pelvis
    // refers…", while limb 3 gives "The mapping's limb 3 refers…".
    auto check = [&](const HierarchicalBoneV0* bone, const char* what, size_t k)
    {
        if (bone == nullptr || known.contains(bone))
            return;
        MVL_LOG_ERROR("The mapping's " << what << (k != SIZE_MAX ? " " : "")
                                       << (k != SIZE_MAX ? std::to_string(k) : std::string())
                                       << " refers to a bone that is not in its skeleton "
                                          "description.");
        // The check only records the failure and does not stop, so every bad reference gets its
        // own log line.
        valid = false;
    };
    check(old._pelvisBone, "pelvis", SIZE_MAX);
    const struct
    {
        const char* what;
        const Array<GenericSpecificConverterBoneV0>* parts;
    } lists[] = {
        {"spine", &old._spineBones}, {"limb", &old._limbBones}, {"effector", &old._effectorBones}};
    // Each part has two chains, and both the first and last bone of each chain are checked.
    for (const auto& list : lists)
        for (size_t k = 0; k < list.parts->size(); ++k)
            for (unsigned int chain = 0; chain < 2; ++chain)
            {
                check((*list.parts)[k].getFirstBoneOfChain(chain), list.what, k);
                check((*list.parts)[k].getLastBoneOfChain(chain), list.what, k);
            }
    for (size_t k = 0; k < old._ikExcludedBones.size(); ++k)
        check(old._ikExcludedBones[k], "IK-excluded bone", k);
    // Nothing is allocated until every reference has passed.
    if (!valid)
        return false;

    HierarchicalSkeletonDescription* skeleton = new HierarchicalSkeletonDescription();
    // If createFrom fails, the new skeleton is deleted here and out.skeleton stays unset.
    if (!skeleton->createFrom(*old._skeletonDescription))
    {
        delete skeleton;
        return false;
    }
    // createFrom puts each bone at its old index, so old indices are the new ones.
    out.skeleton = skeleton;
    // Because createFrom puts each bone at its old index, the old specificBoneIndex is used
    // directly. A missing pelvis becomes -1.
    out.pelvisBoneIndex = old._pelvisBone != nullptr ? old._pelvisBone->_specificBoneIndex : -1;
    for (const auto& [target, source] :
         {std::pair{&out.spineBones, &old._spineBones}, std::pair{&out.limbBones, &old._limbBones},
          std::pair{&out.effectorBones, &old._effectorBones}})
    {
        // Each target is emptied first, so a second conversion into the same out replaces entries
        // instead of appending them. Each old part is then converted in order.
        target->clear();
        target->reserve(source->size());
        for (const GenericSpecificConverterBoneV0& part : *source)
            target->emplace_back(part);
    }
    // Null entries are dropped, so the converted list can be shorter than the old one.
    out.ikExcludedBones.clear();
    for (const HierarchicalBoneV0* bone : old._ikExcludedBones)
        if (bone != nullptr)
            out.ikExcludedBones.push_back(bone->_specificBoneIndex);
    return true;
}

void appendConfigurations(Array<BonePhysicConfiguration>& out,
                          const Array<BonePhysicConfigurationV0>& old)
{
    // The array is reserved once for the appended entries, and existing entries are kept in front.
    out.reserve(out.size() + old.size());
    for (const BonePhysicConfigurationV0& configuration : old)
        out.emplace_back(configuration);
}

// Entries follow group order, then weight order. For example, groups {face: a, b} and {eye: c}
// give three entries: face/a, face/b, eye/c.
void appendBlendShapes(Array<BlindData>& out, const Array<BlendShapeGroupV0>& groups)
{
    for (const BlendShapeGroupV0& group : groups)
        for (const MvlString& weight : group._weights)
            out.emplace_back(group._name, weight, BlindData::BlendShapeWeight);
}

} // namespace legacyMapping
} // namespace mvl
