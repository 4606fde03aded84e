// The mapping golden files: the objects of every file version as the software of that version
// held them, and their bytes in both forms. The checked-in files under tests/data/animation/ were
// made from these (see the README there).
#pragma once

#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV0.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV1.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV2.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV3.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV4.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV5.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace mvltest
{
namespace golden
{

using mvl::Quaternion;
using mvl::Vector3;

/// The skeleton of every golden file, bone indices in the order listed:
///  0 pelvis; 1 spine (0); 2 head (1); 3 armL (1); 4 handL (3); 5 armR (1); 6 handR (5);
///  7 thighL (0); 8 footL (7); 9 thighR (0); 10 footR (9).
struct BoneRow
{
    const char* name;
    int father;
    Vector3 position;
};
inline const BoneRow kBones[] = {
    {"pelvis", -1, Vector3(0, 0, 1)},     {"spine", 0, Vector3(0, 0, 0.25f)},
    {"head", 1, Vector3(0, 0, 0.5f)},     {"armL", 1, Vector3(0, 0.25f, 0.25f)},
    {"handL", 3, Vector3(0, 0.5f, 0)},    {"armR", 1, Vector3(0, -0.25f, 0.25f)},
    {"handR", 5, Vector3(0, -0.5f, 0)},   {"thighL", 0, Vector3(0, 0.125f, 0)},
    {"footL", 7, Vector3(0, 0, -0.875f)}, {"thighR", 0, Vector3(0, -0.125f, 0)},
    {"footR", 9, Vector3(0, 0, -0.875f)},
};
constexpr int kBoneCount = 11;
/// Local orientation of bone 3 (a quarter turn about x); bone 4 also carries a pre-rotation,
/// which the conversion drops.
inline const Quaternion kArmOrientation(0.70710677f, 0, 0, 0.70710677f);

inline mvl::HierarchicalSkeletonDescriptionV0* makeSkeletonV0()
{
    auto* skeleton = new mvl::HierarchicalSkeletonDescriptionV0();
    skeleton->_name = "golden";
    for (const BoneRow& row : kBones)
        skeleton->addBone(row.name, row.father >= 0 ? skeleton->_bones[row.father] : nullptr,
                          row.position);
    skeleton->_bones[3]->_baseLocalOri = kArmOrientation;
    skeleton->_bones[4]->_preRotation = Quaternion(0, 0, 1, 0);
    return skeleton;
}

inline mvl::HierarchicalSkeletonDescription* makeSkeleton()
{
    auto* skeleton = new mvl::HierarchicalSkeletonDescription("golden");
    for (int i = 0; i < kBoneCount; ++i)
    {
        const BoneRow& row = kBones[i];
        skeleton->addBone(row.name, row.father >= 0 ? skeleton->touchBone(row.father) : nullptr,
                          row.position, i == 3 ? kArmOrientation : Quaternion());
    }
    return skeleton;
}

/// The parts of every version: a spine (1 -> 1), arms (3 -> 4, 5 -> 6), legs (7 -> 8, 9 -> 10) and
/// hands as effectors (4 -> 4, 6 -> 6). Chain ends go through `end` (an index, or a bone of the
/// version-0 skeleton).
template <typename Part, typename End>
void fillParts(Part* spines, Part* limbs, Part* effectors, End end)
{
    using C = mvl::CoronalPlaneLocation;
    using T = mvl::TransversePlaneLocation;
    using S = mvl::SagittalPlaneLocation;
    using P = mvl::SkeletonPartType;
    spines->resize(1);
    (*spines)[0].setType(P::Spine);
    (*spines)[0].setFirstBoneOfChain(1, end(1));
    (*spines)[0].setLastBoneOfChain(1, end(1));
    (*spines)[0].setIkNomalPlane(1, Vector3(0, 1, 0));
    const struct
    {
        P::Value type;
        int first, last;
        S::Value side;
        T::Value level;
    } limbRows[] = {{P::Arm, 3, 4, S::Left, T::Upper},
                    {P::Arm, 5, 6, S::Right, T::Upper},
                    {P::Leg, 7, 8, S::Left, T::Lower},
                    {P::Leg, 9, 10, S::Right, T::Lower}};
    limbs->resize(4);
    for (int i = 0; i < 4; ++i)
    {
        auto& limb = (*limbs)[i];
        limb.setType(limbRows[i].type);
        limb.setFirstBoneOfChain(1, end(limbRows[i].first));
        limb.setLastBoneOfChain(1, end(limbRows[i].last));
        limb.setCoronalLocation(C::Center);
        limb.setTransverseLocation(limbRows[i].level);
        limb.setSagittalLocation(limbRows[i].side);
        limb.setIkNomalPlane(1, Vector3(0, 0, i < 2 ? -1.0f : 1.0f));
        limb.setComputeFullExtentLength(1, i < 2);
    }
    mvl::Array<mvl::RollAttributes> rolls;
    rolls.resize(1);
    rolls[0]._farEndBoneIdx = 4;
    rolls[0]._rollBonesIdx.push_back(3);
    rolls[0]._rollWeights.push_back(0.5f);
    (*limbs)[0].setRollAttributes(1, rolls);
    effectors->resize(2);
    for (int i = 0; i < 2; ++i)
    {
        (*effectors)[i].setFirstBoneOfChain(1, end(4 + 2 * i));
        (*effectors)[i].setLastBoneOfChain(1, end(4 + 2 * i));
    }
}

/// Up along y (stored unnormalised by the old files: the conversion normalises), front along z.
inline const Vector3 kUpAxis(0, 2, 0);
inline const Vector3 kFrontAxis(0, 0, 1);

/// The members every version 0 to 4 object shares.
inline void fillLegacy(mvl::LegacyMappingFields& m, size_t configurations)
{
    m._skeletonDescription = makeSkeletonV0();
    const auto& bones = m._skeletonDescription->_bones;
    m._pelvisBone = bones[0];
    fillParts(&m._spineBones, &m._limbBones, &m._effectorBones,
              [&](int i) -> const mvl::HierarchicalBoneV0* { return bones[i]; });
    m._ikExcludedBones.push_back(bones[3]);
    m._upAxis = kUpAxis;
    m._frontAxis = kFrontAxis;
    m._boneConfigurations.resize(configurations);
    if (configurations > 2)
    {
        m._boneConfigurations[2]._bodyShape = mvl::BodyShape::Sphere;
        m._boneConfigurations[2]._friction = 0.25f;
    }
    m._channelMirrorSources = {1, 0, 3, 2};
    m._effectorMirrorSources.resize(4);
    m._effectorMirrorSources[0].allocateSources(1);
    m._effectorMirrorSources[0].setSourceIdx(0, 1);
}

inline void fillVersion1Names(mvl::GenericSpecificConverterMappingV1& m)
{
    m._spineBoneNames = {"Spine"};
    m._limbBoneNames = {"LeftArm", "RightArm", "LeftLeg", "RightLeg"};
    m._effectorBoneNames = {"LeftHand", "RightHand"};
}

inline void fillBlendShapes(mvl::Array<mvl::BlendShapeGroupV0>& groups)
{
    groups.resize(2);
    groups[0]._name = "face";
    groups[0]._weights = {"smile", "blink"};
    groups[1]._name = "body";
    groups[1]._weights = {"breath"};
}

/// Version 0: two bone configurations for eleven bones and no ground heights, as old files had.
inline void fill(mvl::GenericSpecificConverterMappingV0& m)
{
    fillLegacy(m, 2);
    m._channelNames = {"chanA", "chanB", "chanC", "chanD"};
    m._effectorNamesStartIndex = {0, 1, 2, 2};
    m._effectorNamesCount = {1, 1, 0, 0};
    m._effectorNames = {"handOfA", "handOfB"};
}

inline void fill(mvl::GenericSpecificConverterMappingV1& m)
{
    fillLegacy(m, kBoneCount);
    fillVersion1Names(m);
    m._groundHeightArray = {0.5f, 0.5f, 0, 0};
}

inline void fill(mvl::GenericSpecificConverterMappingV2& m)
{
    fill(static_cast<mvl::GenericSpecificConverterMappingV1&>(m));
    fillBlendShapes(m._blendShapeGroups);
}

inline void fill(mvl::GenericSpecificConverterMappingV3& m)
{
    fill(static_cast<mvl::GenericSpecificConverterMappingV2&>(m));
    for (int i = 0; i < kBoneCount; ++i)
        m._squashStretchWeightsArray.push_back(1.0f - 0.0625f * static_cast<float>(i));
    m._cacheAllowed = {true, false, true};
}

/// Version 4: three scale modes for eleven bones (the conversion pads them).
inline void fill(mvl::GenericSpecificConverterMappingV4& m)
{
    fill(static_cast<mvl::GenericSpecificConverterMappingV3&>(m));
    m._bonesSnsScaleModes = {2, 1, 2};
}

inline void fill(mvl::GenericSpecificConverterMappingV5& m)
{
    m._skeletonDescription = makeSkeleton();
    m._pelvisBoneIndex = 0;
    fillParts(&m._spineBones, &m._limbBones, &m._effectorBones, [](int i) { return i; });
    m._spineBoneNames = {"Spine"};
    m._limbBoneNames = {"LeftArm", "RightArm", "LeftLeg", "RightLeg"};
    m._effectorBoneNames = {"LeftHand", "RightHand"};
    m._ikExcludedBones = {3};
    m._upAxis = kUpAxis;
    m._frontAxis = kFrontAxis;
    m._boneConfigurations.resize(kBoneCount);
    m._boneConfigurations[2]._bodyShape = mvl::BodyShape::Sphere;
    m._boneConfigurations[2]._friction = 0.25f;
    m._boneConfigurations[5]._color = 0x10ff20;
    m._channelMirrorSources = {1, 0, 3, 2};
    m._effectorMirrorSources.resize(4);
    m._effectorMirrorSources[0].allocateSources(1);
    m._effectorMirrorSources[0].setSourceIdx(0, 1);
    m._groundHeightArray = {0.5f, 0.5f, 0, 0};
    fillBlendShapes(m._blendShapeGroups);
    for (int i = 0; i < kBoneCount; ++i)
        m._squashStretchWeightsArray.push_back(1.0f - 0.0625f * static_cast<float>(i));
    m._bonesSnsScaleModes = {2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    m._cacheAllowed = {true, false, true};
}

/// Version 6: the version-5 content converted, plus blind data of another type.
inline void fill(mvl::GenericSpecificConverterMapping& m)
{
    mvl::GenericSpecificConverterMappingV5 v5;
    fill(v5);
    m.createFromV5(v5);
    m.touchBlindDataInfo().push_back(mvl::BlindData("", "custom", 3));
    m.touchSkeletonDescription()->initSortedBones();
}

/// The name old software wrote the top-level object under: the class of its time, the current
/// class's name (without namespace before version 3).
inline const char* writtenTypeName(int version)
{
    return version < 3 ? "GenericSpecificConverterMapping" : "mvl::GenericSpecificConverterMapping";
}

/// The bytes of a binary mapping file: the version, then the object.
template <typename Object> std::string binaryFile(const Object& object, int32_t version)
{
    mvl::BinaryStream stream;
    stream.writeObject(object);
    return std::string(reinterpret_cast<const char*>(&version), 4) + stream._stream.str();
}

/// The text of an XML mapping file, the object's "typeName" as old software wrote it.
template <typename Object> std::string xmlFile(const Object& object, int version)
{
    mvl::XMLStream stream;
    stream._root.setName("mvmpContainer");
    stream._root.addAttribute("Version", version);
    stream.pack(stream._root, object);
    mvl::DataItem& element = stream._root.touchChildAt(0);
    mvl::DataItem renamed("morvelObject");
    for (unsigned int i = 0; i < element.getAttributesCount(); ++i)
    {
        const mvl::DataItem::AttributeItem& attribute = element.getAttributeItem(i);
        renamed.addAttribute(attribute._name.c_str(), attribute._name == "typeName"
                                                          ? writtenTypeName(version)
                                                          : attribute._value.c_str());
    }
    renamed.reserveChildren(element.getChildrenCount());
    for (unsigned int i = 0; i < element.getChildrenCount(); ++i)
        renamed.addChild() = element.getChildAt(i);
    element = renamed;
    std::ostringstream text;
    mvl::XMLDataFileParser().writeToBuffer(text, stream._root);
    return text.str();
}

/// The file of a version in one form, made from the objects above.
inline std::string makeFile(int version, bool xml)
{
    auto make = [&](auto object)
    {
        fill(*object);
        std::string bytes = xml ? xmlFile(*object, version) : binaryFile(*object, version);
        delete object;
        return bytes;
    };
    switch (version)
    {
    case 0:
        return make(new mvl::GenericSpecificConverterMappingV0());
    case 1:
        return make(new mvl::GenericSpecificConverterMappingV1());
    case 2:
        return make(new mvl::GenericSpecificConverterMappingV2());
    case 3:
        return make(new mvl::GenericSpecificConverterMappingV3());
    case 4:
        return make(new mvl::GenericSpecificConverterMappingV4());
    case 5:
        return make(new mvl::GenericSpecificConverterMappingV5());
    default:
        return make(new mvl::GenericSpecificConverterMapping());
    }
}

inline std::string fileName(int version, bool xml)
{
    return "mappingV" + std::to_string(version) + (xml ? ".xml" : ".bin");
}

} // namespace golden
} // namespace mvltest
