// Library start and shutdown: the order in which process-wide state is built and released, and
// the table of reflected classes registered by the library.
#include "mvlCore/animation/mvlBlendShapeGroupV0.h"
#include "mvlCore/animation/mvlBlindData.h"
#include "mvlCore/animation/mvlBonePhysicConfiguration.h"
#include "mvlCore/animation/mvlBonePhysicConfigurationV0.h"
#include "mvlCore/animation/mvlCharacterUserData.h"
#include "mvlCore/animation/mvlEffectorMirrorSource.h"
#include "mvlCore/animation/mvlGenericSpecificConverterBone.h"
#include "mvlCore/animation/mvlGenericSpecificConverterBoneV0.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV0.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV1.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV2.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV3.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV4.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV5.h"
#include "mvlCore/animation/mvlHierarchicalBone.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"
#include "mvlCore/animation/mvlHierarchicalSkeletonDescriptionV0.h"
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/animation/mvlMorvelCharacterV0.h"
#include "mvlCore/animation/mvlRollAttributes.h"
#include "mvlCore/animation/mvlSpecificPosture.h"
#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/assetManagement/mvlAssetGroup.h"
#include "mvlCore/assetManagement/mvlAssetManagerV0.h"
#include "mvlCore/assetManagement/mvlMeshAsset.h"
#include "mvlCore/assetManagement/mvlRenderingType.h"
#include "mvlCore/assetManagement/mvlShaderAsset.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/containers/mvlReferenceCounter.h"
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/inspection/mvlRTTI.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/memory/mvlMemoryInspectable.h"
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"
#include "mvlCore/system/utils/mvlSingleton.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

#include <cstdint>

namespace mvl
{

namespace
{

/// initCore calls not yet balanced by finishCore. Plain integer: start and shutdown run on one
/// thread while nothing else uses the library.
int32_t initCount = 0;

// One entry of the registration table: the pair of static functions that build and tear down one
// reflected class's type information. initCore and finishCore pass true to both each time.
struct ReflectedClass
{
    // Called once per class, on the initCore call that does the setup; initCore ignores the
    // returned pointer.
    RTTI* (*createClassRTTI)(bool withAttributes);
    void (*destroyClassRTTI)(bool withAttributes);
};

/// Every reflected class of the library, in registration order (finishCore unregisters them in
/// reverse order). Their type names and identifiers are written into files. A class joins the
/// library by un-commenting its numbered line here (and including its header above).
// clang-format off
#define MVL_REFLECTED_CLASS(Class) {&Class::createClassRTTI, &Class::destroyClassRTTI}
// The entry count, 58 here, is taken from sizeof in finishCore, so adding or removing a line needs
// no other change in this file.
const ReflectedClass kReflectedClasses[] = {
    /*  1 */ MVL_REFLECTED_CLASS(MemoryAllocationInspectable),
    /*  2 */ MVL_REFLECTED_CLASS(ResolvedStackFrameInspectable),
    /*  3 */ MVL_REFLECTED_CLASS(MemoryAllocationLogInspectable),
    /*  4 */ MVL_REFLECTED_CLASS(SpecificPosture),
    /*  5 */ MVL_REFLECTED_CLASS(EffectorMirrorSource),
    /*  6 */ MVL_REFLECTED_CLASS(GenericSpecificConverterMapping),
    /*  7 */ MVL_REFLECTED_CLASS(GenericSpecificConverterMappingV0),
    /*  8 */ MVL_REFLECTED_CLASS(GenericSpecificConverterMappingV1),
    /*  9 */ MVL_REFLECTED_CLASS(GenericSpecificConverterMappingV2),
    /* 10 */ MVL_REFLECTED_CLASS(GenericSpecificConverterMappingV3),
    /* 11 */ MVL_REFLECTED_CLASS(GenericSpecificConverterMappingV4),
    /* 12 */ MVL_REFLECTED_CLASS(GenericSpecificConverterMappingV5),
    /* 13 */ MVL_REFLECTED_CLASS(GenericSpecificConverterBone),
    /* 14 */ MVL_REFLECTED_CLASS(GenericSpecificConverterBoneV0),
    /* 15 */ MVL_REFLECTED_CLASS(BonePhysicConfiguration),
    /* 16 */ MVL_REFLECTED_CLASS(BonePhysicConfigurationV0),
    /* 17 */ MVL_REFLECTED_CLASS(RollAttributes),
    /* 18 */ MVL_REFLECTED_CLASS(HierarchicalBone),
    /* 19 */ MVL_REFLECTED_CLASS(HierarchicalBoneV0),
    /* 20 */ MVL_REFLECTED_CLASS(AssetAssociations),
    /* 21 */ MVL_REFLECTED_CLASS(GeometryAsset),
    /* 22 */ MVL_REFLECTED_CLASS(GeometryAssetV0),
    /* 23 */ MVL_REFLECTED_CLASS(GeometryGroupV0),
    /* 24 */ MVL_REFLECTED_CLASS(ShaderAttribute),
    /* 25 */ MVL_REFLECTED_CLASS(ShaderAsset),
    /* 26 */ MVL_REFLECTED_CLASS(ShaderAssetV0),
    /* 27 */ MVL_REFLECTED_CLASS(ShaderGroupV0),
    /* 28 */ MVL_REFLECTED_CLASS(ShadingGroup),
    /* 29 */ MVL_REFLECTED_CLASS(MeshAsset),
    /* 30 */ MVL_REFLECTED_CLASS(MeshAssetV0),
    /* 31 */ MVL_REFLECTED_CLASS(AssetsGroupV0),
    /* 32 */ MVL_REFLECTED_CLASS(AssetGroup),
    /* 33 */ MVL_REFLECTED_CLASS(AssetUnit),
    /* 34 */ MVL_REFLECTED_CLASS(RenderingType),
    /* 35 */ MVL_REFLECTED_CLASS(WeightOverride),
    /* 36 */ MVL_REFLECTED_CLASS(RenderingTypeV0),
    /* 37 */ MVL_REFLECTED_CLASS(RenderingTypeV1),
    /* 38 */ MVL_REFLECTED_CLASS(RenderingTypeV2),
    /* 39 */ MVL_REFLECTED_CLASS(AssetManagerV0),
    /* 40 */ MVL_REFLECTED_CLASS(AssetManagerV1),
    /* 41 */ MVL_REFLECTED_CLASS(AssetManagerV2),
    /* 42 */ MVL_REFLECTED_CLASS(AssetManagerV3),
    /* 43 */ MVL_REFLECTED_CLASS(BlendShapeGroupV0),
    /* 44 */ MVL_REFLECTED_CLASS(BlindData),
    /* 45 */ MVL_REFLECTED_CLASS(MorvelCharacter),
    /* 46 */ MVL_REFLECTED_CLASS(MorvelCharacterV0),
    /* 47 */ MVL_REFLECTED_CLASS(MorvelCharacterV1),
    /* 48 */ MVL_REFLECTED_CLASS(MorvelCharacterV2),
    /* 49 */ MVL_REFLECTED_CLASS(MorvelCharacterV3),
    /* 50 */ MVL_REFLECTED_CLASS(MorvelCharacterV4),
    /* 51 */ MVL_REFLECTED_CLASS(MorvelCharacterV5),
    /* 52 */ MVL_REFLECTED_CLASS(RenderInfo),
    /* 53 */ MVL_REFLECTED_CLASS(AssetOverride),
    /* 54 */ MVL_REFLECTED_CLASS(ShaderOverride),
    /* 55 */ MVL_REFLECTED_CLASS(CharacterUserData),
    /* 56 */ MVL_REFLECTED_CLASS(HierarchicalSkeletonDescription),
    /* 57 */ MVL_REFLECTED_CLASS(HierarchicalSkeletonDescriptionV0),
    /* 58 */ MVL_REFLECTED_CLASS(ReferenceCounter),
};
// clang-format on

#undef MVL_REFLECTED_CLASS

} // namespace

// Nested calls only raise the counter. The full setup runs only while the counter is 0, and
// initCount becomes 1 only after every step, so getInitCoreCount reads 0 while the setup is under
// way.
void initCore()
{
    // Example: a second initCore after the first takes this branch and raises the count from 1 to
    // 2, so two finishCore calls are then needed before teardown runs.
    if (initCount != 0)
    {
        ++initCount;
        return;
    }
    resetAlphaNumericCopiesBuffer();
    RTTI::resetNameArena();
    // Checked before the default allocator is handed to the string and RTTI setup on the next two
    // lines; a missing allocator stops here rather than inside that setup.
    MVL_ASSERT(mvl::getDefaultAllocator() != NULL);
    // finishCore undoes these two steps last, after the log and the type information are released,
    // in the reverse of this order.
    initializeStringAllocator(getDefaultAllocator());
    initializeRTTIAllocator(getDefaultAllocator());
    allocateLog();
    // The static RTTIs are allocated before createRTTIs and before the per-class loop below;
    // finishCore releases them in the opposite sequence.
    RTTI::allocateStaticRTTIs();
    RTTI::createRTTIs();
    // Built here, before any worker thread could race to build them.
    Vector3::getNullVector();
    Quaternion::getNullVector();
    Quaternion::getIdentity();
    // Walks the table front to back, so the table order is the registration order that finishCore
    // reverses.
    for (const ReflectedClass& reflected : kReflectedClasses)
        reflected.createClassRTTI(true);
    // Created after every class is registered, and destroyed first in finishCore.
    Singleton<RandomNumberGenerator>::create();
    // Set only here, at the end of the setup; together with the early return above, the first
    // completed call leaves the count at exactly 1.
    initCount = 1;
}

// A call with the count at 0 (never initialised, or already finished) returns without touching
// anything, so the count never goes negative.
void finishCore()
{
    if (initCount <= 0)
        return;
    // Example: after two initCore calls the count is 2. The first finishCore lowers it to 1 and
    // returns; the second lowers it to 0 and falls through to teardown.
    if (--initCount != 0)
        return;
    Singleton<RandomNumberGenerator>::destroy();
    constexpr size_t count = sizeof(kReflectedClasses) / sizeof(kReflectedClasses[0]);
    // The test i-- > 0 checks before decrementing, so the loop visits count-1 down to 0 and stops
    // without wrapping the unsigned index below zero.
    for (size_t i = count; i-- > 0;)
        kReflectedClasses[i].destroyClassRTTI(true);
    // Type information is released in the reverse of its build order: created RTTIs, then the
    // static ones, both before the log and the allocators that were set up ahead of them.
    RTTI::destroyRTTIs();
    RTTI::deallocateStaticRTTIs();
    deallocateLog();
    // The RTTI and string allocators go last, the reverse of their setup at the start of initCore.
    uninitializeRTTIAllocator();
    uninitializeStringAllocator();
}

int getInitCoreCount()
{
    return initCount;
}

const ProductInformation& getCoreProductInformation()
{
    // A function-local static is built on the first call and shared by every later call. C++11
    // makes that first construction thread-safe, which is what allows calls from any thread.
    static const ProductInformation information("MorvelCore",
                                                "Core library of the crowd simulation kit", 5, 0, 4,
                                                0, "5.0.4", "2016/03/30");
    return information;
}

} // namespace mvl

// C-linkage wrapper that only forwards to the C++ function, so the same counting and single-thread
// rules apply.
void mvlInitCore(void)
{
    mvl::initCore();
}

// Forwards to finishCore. Extra calls beyond the balance return early there.
void mvlFinishCore(void)
{
    mvl::finishCore();
}
