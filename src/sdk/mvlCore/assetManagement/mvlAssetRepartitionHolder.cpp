// The repartition holder and the C interface that forwards to it.
#include "mvlCore/assetManagement/mvlAssetRepartitionHolder.h"

#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/mvlCoreC.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/log/mvlLog.h"

#include <climits>
#include <cstring>

namespace mvl
{

// Codes 0 to 4 each have their own sentence. Any other code, negative ones included, falls to the
// generic failure sentence, so a new loader code still gets a readable message.
const char* describeCharacterLoadCode(int code)
{
    switch (code)
    {
    case 0:
        return "The file was loaded.";
    case 1:
        return "The file does not exist!";
    case 2:
        return "The file version is incorrect!";
    case 3:
        return "The file is invalid!";
    case 4:
        return "The skeleton description is invalid!";
    default:
        return "The file could not be loaded!";
    }
}

AssetRepartitionHolder::AssetRepartitionHolder() = default;

// The holder owns every character it loaded. Slots left null by a failed refresh need no special
// case, because delete on a null pointer does nothing.
AssetRepartitionHolder::~AssetRepartitionHolder()
{
    for (MorvelCharacter* character : _characters)
        delete character;
}

MorvelCharacter* AssetRepartitionHolder::load(const char* path)
{
    // The character is allocated before loading, so a failed load must delete it here. Only code 0
    // counts as success; every other code is logged with its sentence.
    MorvelCharacter* character = new MorvelCharacter();
    int code = character->loadCharacterFile(MvlString(path), nullptr);
    if (code == 0)
        return character;
    delete character;
    MVL_LOG_ERROR("Failed to open character file '" << path << "'. "
                                                    << describeCharacterLoadCode(code));
    return nullptr;
}

int AssetRepartitionHolder::addCharacter(const char* path)
{
    // Indices are handed out as int, so the list stops growing at INT_MAX entries, which keeps -1
    // free as the failure value.
    if (path == nullptr || _characters.size() >= size_t(INT_MAX))
        return -1;
    for (size_t c = 0; c < _characterFiles.size(); ++c)
    {
        // Paths are compared byte for byte, so two spellings of the same file load two separate
        // characters with two indices.
        if (strcmp(_characterFiles[c].c_str(), path) != 0)
            continue;
        // A character whose refresh failed is loaded again rather than handed out empty.
        if (_characters[c] == nullptr)
        {
            _characters[c] = load(path);
            if (_characters[c] == nullptr)
                return -1;
            // A reload creates a new character object, so shader values drawn earlier are marked
            // stale.
            _shaderDataCurrent = false;
        }
        return static_cast<int>(c);
    }
    MorvelCharacter* character = load(path);
    if (character == nullptr)
        return -1;
    // Both lists are pushed together, so index c names the same path and the same character in
    // each.
    _characterFiles.push_back(MvlString(path));
    _characters.push_back(character);
    return static_cast<int>(_characters.size() - 1);
}

int AssetRepartitionHolder::refreshCharacter(int c)
{
    if (c < 0 || size_t(c) >= _characters.size())
        return 0;
    // The old object is deleted before the reload. On failure slot c holds null, so getCharacter
    // answers null for it and addCharacter with the same path tries to load it again.
    delete _characters[size_t(c)];
    _characters[size_t(c)] = load(_characterFiles[size_t(c)].c_str());
    // The values drawn for the old character may not match the new one's attributes.
    for (int& character : _shaderCharacters)
        if (character == c)
            character = -1;
    _shaderDataCurrent = false;
    return _characters[size_t(c)] != nullptr ? 1 : 0;
}

int AssetRepartitionHolder::addRenderInfo(int c, int renderingType)
{
    const MorvelCharacter* character = getCharacter(c);
    // Negative rendering types pass this check; only values at or above the count are refused. For
    // example, a character with 3 rendering types accepts -1, 0, 1 and 2 and refuses 3.
    if (character == nullptr || renderingType >= getRenderingTypeCount(c))
        return -1;
    Array<RenderInfo>& infos = _associations._entityRenderInfo;
    if (infos.size() >= size_t(INT_MAX))
        return -1;
    int e = static_cast<int>(infos.size());
    // The entity identifier is its position in the list, so the returned index is also the
    // RenderInfo's own identifier.
    infos.push_back(RenderInfo(e, c, renderingType));
    _shaderDataCurrent = false;
    return e;
}

void AssetRepartitionHolder::clearRenderInfos()
{
    _associations._entityRenderInfo.clear();
    _shaderDataCurrent = false;
}

void AssetRepartitionHolder::setSeed(int seed)
{
    // Only a changed seed marks the shader values stale, so setting the same seed twice keeps
    // them. A negative seed wraps, so -1 is stored as UINT_MAX.
    if (_associations._rngSeed != static_cast<unsigned int>(seed))
        _shaderDataCurrent = false;
    _associations._rngSeed = static_cast<unsigned int>(seed);
}

void AssetRepartitionHolder::computeAssetRepartition()
{
    const Array<RenderInfo>& infos = _associations._entityRenderInfo;
    // Meshes are recomputed on every call, but shader values only when stale. _meshCharacters
    // records each entity's character index from this run for the mesh-name queries.
    computeAssetAssociations(_entityMeshAssets, _associations, _characters, Array<AssetOverride>());
    _meshCharacters.resize(infos.size());
    for (size_t e = 0; e < infos.size(); ++e)
        _meshCharacters[e] = infos[e]._characterIdx;
    if (_shaderDataCurrent)
        return;
    _shaderData.clear();
    computeCharacterShaderData(_shaderData, _associations, _characters, 0, nullptr, nullptr, 0,
                               nullptr, nullptr, Array<ShaderOverride>());
    // The shader snapshot starts as a copy of the mesh snapshot. refreshCharacter later sets its
    // entries to -1, which makes getShaderDataAttribute answer 0 for refreshed characters.
    _shaderCharacters = _meshCharacters;
    _shaderDataCurrent = true;
}

const MorvelCharacter* AssetRepartitionHolder::getCharacter(int c) const
{
    return c >= 0 && size_t(c) < _characters.size() ? _characters[size_t(c)] : nullptr;
}

int AssetRepartitionHolder::getRenderingTypeCount(int c) const
{
    const MorvelCharacter* character = getCharacter(c);
    return character != nullptr ? static_cast<int>(character->_renderingTypes.size()) : 0;
}

const RenderingType* AssetRepartitionHolder::getRenderingType(int c, int r) const
{
    // getRenderingTypeCount is 0 for an unknown or unloaded character, so this check also guards
    // the dereference below.
    if (r < 0 || r >= getRenderingTypeCount(c))
        return nullptr;
    return &getCharacter(c)->_renderingTypes[size_t(r)];
}

int AssetRepartitionHolder::getMeshAssetCountForEntity(int e) const
{
    // The result holds only the entities of the last repartition, so entities added since then
    // answer 0.
    if (e < 0 || size_t(e) >= _entityMeshAssets.size())
        return 0;
    return static_cast<int>(_entityMeshAssets.getMeshCount(size_t(e)));
}

const char* AssetRepartitionHolder::getMeshNameInMeshAssetForEntity(int e, int i) const
{
    // When e is out of range its mesh count is 0, so this single check rejects both a bad i and a
    // bad e.
    if (i < 0 || i >= getMeshAssetCountForEntity(e))
        return nullptr;
    // The character the entity had at the repartition, as it is now: a refresh may have changed
    // its meshes.
    const MorvelCharacter* character = getCharacter(_meshCharacters[size_t(e)]);
    int m = _entityMeshAssets.getMeshes(size_t(e))[i];
    // The stored mesh index is checked again against the current character, because a refresh may
    // have shortened its mesh list.
    if (character == nullptr || m < 0 || size_t(m) >= character->_meshAssets.size())
        return nullptr;
    return character->_meshAssets[size_t(m)]._name.c_str();
}

const char* AssetRepartitionHolder::getGeometryFile(int c)
{
    const MorvelCharacter* character = getCharacter(c);
    if (character == nullptr)
        return nullptr;
    // Every geometry-file query writes into the one _returnedText buffer, which overwrites the
    // text returned by the previous query.
    character->getGeometryFile(_returnedText, 0);
    return _returnedText.c_str();
}

const char* AssetRepartitionHolder::getGeometryFileForRenderInfo(int e)
{
    const Array<RenderInfo>& infos = _associations._entityRenderInfo;
    // Unlike the mesh queries, this reads the current entity list, so it answers for entities
    // added after the last repartition.
    if (e < 0 || size_t(e) >= infos.size())
        return nullptr;
    return getGeometryFile(infos[size_t(e)]._characterIdx);
}

int AssetRepartitionHolder::getShaderDataAttribute(int e, const char* name, float& value) const
{
    if (name == nullptr || e < 0 || size_t(e) >= _shaderData.size())
        return 0;
    // The checks run in this order: e must have shader values, the character those values were
    // drawn for must still be loaded and not refreshed, and the attribute index must fall within
    // e's values.
    const MorvelCharacter* character = getCharacter(_shaderCharacters[size_t(e)]);
    if (character == nullptr)
        return 0;
    int a = character->findShaderAttributeIdx(MvlString(name));
    const Array<MvlString>& values = _shaderData[size_t(e)];
    if (a < 0 || size_t(a) >= values.size())
        return 0;
    return fromString<float>(values[size_t(a)], value) ? 1 : 0;
}

} // namespace mvl

// ---- C interface ----

mvlAssetRepartitionHolder* mvlCreateAssetRepartitionHolder(void)
{
    // Each C entry point below turns a null holder into the failure value its method uses (-1, 0
    // or null), so callers test a single value.
    return new mvl::AssetRepartitionHolder();
}

void mvlDestroyAssetRepartitionHolder(mvlAssetRepartitionHolder* holder)
{
    delete holder;
}

int mvlLoadCharacterFile(mvlAssetRepartitionHolder* holder, const char* path)
{
    return holder != nullptr ? holder->addCharacter(path) : -1;
}

int mvlRefreshCharacter(mvlAssetRepartitionHolder* holder, int c)
{
    return holder != nullptr ? holder->refreshCharacter(c) : 0;
}

int mvlAddRenderInfo(mvlAssetRepartitionHolder* holder, int c, int renderingType)
{
    return holder != nullptr ? holder->addRenderInfo(c, renderingType) : -1;
}

void mvlClearRenderInfos(mvlAssetRepartitionHolder* holder)
{
    if (holder != nullptr)
        holder->clearRenderInfos();
}

void mvlComputeAssetRepartition(mvlAssetRepartitionHolder* holder)
{
    if (holder != nullptr)
        holder->computeAssetRepartition();
}

void mvlSetAssetRepartitionSeed(mvlAssetRepartitionHolder* holder, int seed)
{
    if (holder != nullptr)
        holder->setSeed(seed);
}

int mvlGetRenderingTypeCount(mvlAssetRepartitionHolder* holder, int c)
{
    return holder != nullptr ? holder->getRenderingTypeCount(c) : 0;
}

const char* mvlGetRenderingTypeName(mvlAssetRepartitionHolder* holder, int c, int r)
{
    const mvl::RenderingType* type = holder != nullptr ? holder->getRenderingType(c, r) : nullptr;
    return type != nullptr ? type->_name.c_str() : nullptr;
}

int mvlGetMeshAssetCountForEntity(mvlAssetRepartitionHolder* holder, int e)
{
    return holder != nullptr ? holder->getMeshAssetCountForEntity(e) : 0;
}

const char* mvlGetMeshNameInMeshAssetForEntity(mvlAssetRepartitionHolder* holder, int e, int i)
{
    return holder != nullptr ? holder->getMeshNameInMeshAssetForEntity(e, i) : nullptr;
}

const char* mvlGetGeometryFileForRenderInfo(mvlAssetRepartitionHolder* holder, int e)
{
    return holder != nullptr ? holder->getGeometryFileForRenderInfo(e) : nullptr;
}

const char* mvlGetGeometryFile(mvlAssetRepartitionHolder* holder, int c)
{
    return holder != nullptr ? holder->getGeometryFile(c) : nullptr;
}

int mvlGetShaderDataAttribute(mvlAssetRepartitionHolder* holder, int e, const char* name,
                              float* value)
{
    // The method takes a reference, so a null output pointer is refused here before it is
    // dereferenced.
    if (holder == nullptr || value == nullptr)
        return 0;
    return holder->getShaderDataAttribute(e, name, *value);
}
