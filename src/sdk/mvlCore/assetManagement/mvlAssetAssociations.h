// The entity list of a crowd render (which character and rendering type each entity uses), its
// asset-association file, and the per-entity overrides of meshes and shader values.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// What one entity renders as: its character (an index into the list of characters the caller
/// passes) and that character's rendering type (-1: the default, no weight overrides).
class MVL_API RenderInfo
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    RenderInfo() = default;
    RenderInfo(int entityId, int characterIdx, int renderingTypeIdx)
        : _entityId(entityId), _characterIdx(characterIdx), _renderingTypeIdx(renderingTypeIdx)
    {
    }

    /// The entity's identifier in the simulation; a negative identifier skips the entity.
    int _entityId = -1;
    int _characterIdx = -1;
    int _renderingTypeIdx = -1;
};

/// The entities of a crowd and the seed of their random shader values. The position of a
/// RenderInfo in _entityRenderInfo is the entity's index in every result and override.
class MVL_API AssetAssociations
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    unsigned int _rngSeed = 0;
    Array<RenderInfo> _entityRenderInfo;
};

/// Replaces the meshes computed for one entity: by those of another entity when
/// _sourceEntityIdx >= 0, else by _meshAssets (indices into the character's meshAssets).
class MVL_API AssetOverride
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    AssetOverride() = default;

    int _entityIdx = -1;
    /// Not stored in files: only callers that build overrides in memory set it.
    int _sourceEntityIdx = -1;
    PODArray<int> _meshAssets;
};

/// Replaces the whole list of shader values of one entity.
class MVL_API ShaderOverride
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    ShaderOverride() = default;

    int _entityIdx = -1;
    Array<MvlString> _shaderValues;
};

/// Reads an asset-association file (the XML form of one AssetAssociations) into out. False,
/// with an error logged and out unchanged, when the file is missing, is not an XML document, or
/// holds no readable AssetAssociations.
MVL_API bool loadCAAFile(AssetAssociations& out, const MvlString& path);
/// Writes associations as an asset-association file; false, with an error logged, when the file
/// cannot be written.
MVL_API bool saveCAAFile(const AssetAssociations& associations, const MvlString& path);

} // namespace mvl
