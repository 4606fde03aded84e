// Entity lists and overrides: registration and the asset-association file.
#include "mvlCore/assetManagement/mvlAssetAssociations.h"

#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/utils/mvlFileDir.h"

#include <utility>

namespace mvl
{

MVL_DEFINE_RTTI(RenderInfo, "RenderInfo", "b2f19df0-70a1-405c-850e-7a3f97ef9bc8",
                &RenderInfo::addAttributes)
void RenderInfo::addAttributes()
{
    // clang-format off
    AttributeTable<RenderInfo>()
        .member("entityId",         &RenderInfo::_entityId)
        .member("characterIdx",     &RenderInfo::_characterIdx)
        .member("renderingTypeIdx", &RenderInfo::_renderingTypeIdx);
    // clang-format on
}

MVL_DEFINE_RTTI(AssetAssociations, "AssetAssociations", "0e0a1888-492a-49e3-9dcb-398d9fbbe0d8",
                &AssetAssociations::addAttributes)
void AssetAssociations::addAttributes()
{
    // clang-format off
    AttributeTable<AssetAssociations>()
        .member("rngSeed",          &AssetAssociations::_rngSeed)
        .member("entityRenderInfo", &AssetAssociations::_entityRenderInfo);
    // clang-format on
}

// Only _entityIdx and _meshAssets are registered, so _sourceEntityIdx never takes part in packing
// or unpacking and a loaded override always has its default there.
MVL_DEFINE_RTTI(AssetOverride, "AssetOverride", "4a13084c-1ae6-46e3-a7e5-aeae98b6f0a6",
                &AssetOverride::addAttributes)
void AssetOverride::addAttributes()
{
    // clang-format off
    AttributeTable<AssetOverride>()
        .member("entityIdx",  &AssetOverride::_entityIdx)
        .member("meshAssets", &AssetOverride::_meshAssets);
    // clang-format on
}

MVL_DEFINE_RTTI(ShaderOverride, "ShaderOverride", "0f478a26-65a0-4c56-b152-36561ea39b26",
                &ShaderOverride::addAttributes)
void ShaderOverride::addAttributes()
{
    // clang-format off
    AttributeTable<ShaderOverride>()
        .member("entityIdx",    &ShaderOverride::_entityIdx)
        .member("shaderValues", &ShaderOverride::_shaderValues);
    // clang-format on
}

bool loadCAAFile(AssetAssociations& out, const MvlString& path)
{
    // The existence check comes first so that a missing file gets its own message, apart from a
    // file that exists but does not parse.
    if (!FileDir::exist(path))
    {
        MVL_LOG_ERROR("Failed to open the asset association file '" << path.c_str() << "'");
        return false;
    }
    // Read into a fresh object so that a rejected file leaves out as it was.
    XMLStream stream;
    AssetAssociations read;
    // Both failures take this path: the file does not import as XML, or its root does not unpack
    // into an AssetAssociations. The partly filled `read` is then dropped.
    if (!stream.importFrom(path.c_str()) || !stream.unpack(stream._root, read))
    {
        MVL_LOG_ERROR("Failed to read the asset association file '"
                      << path.c_str() << "': it holds no readable asset associations");
        return false;
    }
    // The parsed object replaces out as a whole: entries out held before are not merged with the
    // file's.
    out = std::move(read);
    return true;
}

bool saveCAAFile(const AssetAssociations& associations, const MvlString& path)
{
    XMLStream stream;
    stream.pack(stream._root, associations);
    // exportTo reports success as 0, and any other value counts as a write failure.
    if (stream.exportTo(path.c_str()) != 0)
    {
        MVL_LOG_ERROR("Failed to write the asset association file '" << path.c_str() << "'");
        return false;
    }
    return true;
}

} // namespace mvl
