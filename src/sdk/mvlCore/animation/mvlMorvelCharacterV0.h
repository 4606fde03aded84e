// File-version character classes: versions 0 to 4 hold an older asset manager, a mapping of an
// older version and user data, all owned; version 5 holds index-linked records like the current
// class. They exist while a file is read or written.
#pragma once

#include "mvlCore/animation/mvlCharacterUserData.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMappingV5.h"
#include "mvlCore/assetManagement/mvlAssetGroup.h"
#include "mvlCore/assetManagement/mvlAssetManagerV0.h"
#include "mvlCore/assetManagement/mvlMeshAsset.h"
#include "mvlCore/assetManagement/mvlRenderingTypeV0.h"
#include "mvlCore/assetManagement/mvlShaderAsset.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

class GenericSpecificConverterMappingV4;

/// Versions 0 to 4 own their three pointers (any may be null in a damaged file).

/// Version 0: a version-0 asset manager and a version-4 mapping.
class MVL_API MorvelCharacterV0
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MorvelCharacterV0() = default;
    MorvelCharacterV0(const MorvelCharacterV0&) = delete;
    MorvelCharacterV0& operator=(const MorvelCharacterV0&) = delete;
    ~MorvelCharacterV0();

    AssetManagerV0* _assetManager = nullptr;
    GenericSpecificConverterMappingV4* _converterMapping = nullptr;
    CharacterUserData* _characterUserData = nullptr;
};

/// Version 1: a version-0 asset manager and a version-5 mapping.
class MVL_API MorvelCharacterV1
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MorvelCharacterV1() = default;
    MorvelCharacterV1(const MorvelCharacterV1&) = delete;
    MorvelCharacterV1& operator=(const MorvelCharacterV1&) = delete;
    ~MorvelCharacterV1();

    AssetManagerV0* _assetManager = nullptr;
    GenericSpecificConverterMappingV5* _converterMapping = nullptr;
    CharacterUserData* _characterUserData = nullptr;
};

/// Version 2: a version-1 asset manager.
class MVL_API MorvelCharacterV2
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MorvelCharacterV2() = default;
    MorvelCharacterV2(const MorvelCharacterV2&) = delete;
    MorvelCharacterV2& operator=(const MorvelCharacterV2&) = delete;
    ~MorvelCharacterV2();

    AssetManagerV1* _assetManager = nullptr;
    GenericSpecificConverterMappingV5* _converterMapping = nullptr;
    CharacterUserData* _characterUserData = nullptr;
};

/// Version 3: a version-2 asset manager (rendering types with parents).
class MVL_API MorvelCharacterV3
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MorvelCharacterV3() = default;
    MorvelCharacterV3(const MorvelCharacterV3&) = delete;
    MorvelCharacterV3& operator=(const MorvelCharacterV3&) = delete;
    ~MorvelCharacterV3();

    AssetManagerV2* _assetManager = nullptr;
    GenericSpecificConverterMappingV5* _converterMapping = nullptr;
    CharacterUserData* _characterUserData = nullptr;
};

/// Version 4: a version-3 asset manager. Every older version is converted through it.
class MVL_API MorvelCharacterV4
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MorvelCharacterV4() = default;
    MorvelCharacterV4(const MorvelCharacterV4&) = delete;
    MorvelCharacterV4& operator=(const MorvelCharacterV4&) = delete;
    ~MorvelCharacterV4();

    /// Each fills this (new) object from an older one: the asset manager is upgraded to
    /// version 3, the mapping and user data are taken over (version 0's mapping is converted).
    /// False, with nothing taken, when `old` has no asset manager or no mapping (and from
    /// createFromV0, once the rest is taken, when its version-4 mapping cannot be converted).
    bool createFromV0(MorvelCharacterV0& old);
    bool createFromV1(MorvelCharacterV1& old);
    bool createFromV2(MorvelCharacterV2& old);
    bool createFromV3(MorvelCharacterV3& old);
    /// Gives `out` (expected new) a version-2 copy of the asset manager and lends it this
    /// object's mapping and user data: call clearExportToV3 before either object is deleted.
    void exportToV3(MorvelCharacterV3& out) const;
    /// Takes the lent mapping and user data back out of `out` (it deletes only its manager).
    void clearExportToV3(MorvelCharacterV3& out) const;

    AssetManagerV3* _assetManager = nullptr;
    GenericSpecificConverterMappingV5* _converterMapping = nullptr;
    CharacterUserData* _characterUserData = nullptr;
};

/// Version 5: index-linked records, rendering types without parents, a version-5 mapping. The
/// mapping of version-5 files is the version-5 mapping class (blend-shape groups, not blind
/// data): files of that release could hold nothing else, and the current mapping class, read in
/// its place, would misread the per-bone arrays that the two classes order differently.
class MVL_API MorvelCharacterV5
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MorvelCharacterV5() = default;
    MorvelCharacterV5(const MorvelCharacterV5&) = delete;
    MorvelCharacterV5& operator=(const MorvelCharacterV5&) = delete;

    const GenericSpecificConverterMappingV5& getConverterMapping() const
    {
        return _converterMapping;
    }
    /// Replaces the mapping by a deep copy of `mapping` (through a binary stream).
    void setConverterMapping(const GenericSpecificConverterMappingV5& mapping);
    const CharacterUserData& getCharacterUserData() const { return _characterUserData; }
    void setCharacterUserData(const CharacterUserData& userData);

    MvlString _name{"Character"};
    PODArray<int> _mainAssetGroups;
    Array<AssetGroup> _allAssetGroups;
    Array<MeshAsset> _meshAssets;
    Array<GeometryAsset> _geometryAssets;
    Array<ShadingGroup> _shadingGroups;
    Array<ShaderAttribute> _shaderAttributes;
    Array<ShaderAsset> _shaderAssets;
    Array<RenderingTypeV2> _renderingTypes;
    GenericSpecificConverterMappingV5 _converterMapping;
    CharacterUserData _characterUserData;
};

} // namespace mvl
