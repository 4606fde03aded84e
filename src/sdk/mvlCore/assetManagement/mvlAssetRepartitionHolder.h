// The object a renderer procedural asks, per crowd entity, for meshes, geometry file and shader
// values: it loads the characters, collects the entities and runs the repartition.
#pragma once

#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/assetManagement/mvlAssetRepartition.h"
#include "mvlCore/assetManagement/mvlCharacterShaderData.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

class MorvelCharacter;
class RenderingType;

/// The reason a character loader's code stands for, as a sentence ("The file does not exist!").
MVL_API const char* describeCharacterLoadCode(int code);

/// Loads character files, collects one render information per entity, runs the repartition and
/// the shader values, and answers queries by entity index (the order of addRenderInfo). Every
/// query answers an index out of range, an entity without results or a character that failed
/// to reload with 0 or null. Returned strings point into the holder and stay valid until it is
/// destroyed or the character is refreshed; geometry-file strings until the next geometry-file
/// query. Not synchronised: one thread at a time (several holders may be used at once).
///
/// Mesh queries answer from the last repartition, with the characters the entities had then.
/// Shader values are computed by the first repartition and kept while the entity list, the seed
/// and the characters stay the same; a repartition after one of them changed computes them
/// again (the values are a function of those three, so unchanged inputs give the same values).
class MVL_API AssetRepartitionHolder
{
public:
    AssetRepartitionHolder();
    ~AssetRepartitionHolder();
    AssetRepartitionHolder(const AssetRepartitionHolder&) = delete;
    AssetRepartitionHolder& operator=(const AssetRepartitionHolder&) = delete;

    /// Loads a character file and returns its index; the index of the character already loaded
    /// from exactly that path (reloaded when its last refresh failed). -1 when the file does not
    /// load (the error is logged) or path is null.
    int addCharacter(const char* path);
    /// Reloads character c from its path: 1 on success; 0 when c is out of range or the file
    /// no longer loads (the character is then unusable until a refresh or addCharacter works).
    int refreshCharacter(int c);
    /// Appends an entity of character c with a rendering type (-1 or any negative value: the
    /// default, reported during the repartition) and returns its index; -1 when c is out of
    /// range or not loaded, or renderingType is not below the character's rendering type count.
    int addRenderInfo(int c, int renderingType);
    /// Empties the entity list; new entities start again at index 0.
    void clearRenderInfos();
    /// The seed of the random shader values (taken as unsigned).
    void setSeed(int seed);
    /// The repartition of every entity (no overrides), then the shader values when needed.
    void computeAssetRepartition();

    int getRenderingTypeCount(int c) const;
    const RenderingType* getRenderingType(int c, int r) const;
    int getMeshAssetCountForEntity(int e) const;
    /// Name of the i-th mesh asset chosen for entity e.
    const char* getMeshNameInMeshAssetForEntity(int e, int i) const;
    /// File name of character c's first geometry asset; "" when it has none.
    const char* getGeometryFile(int c);
    /// getGeometryFile of the character of entity e.
    const char* getGeometryFileForRenderInfo(int e);
    /// Entity e's value of the shader attribute named name, read as a float: 1 when it reads,
    /// 0 otherwise (unknown name, vector value, no values for e).
    int getShaderDataAttribute(int e, const char* name, float& value) const;

    int getCharacterCount() const { return static_cast<int>(_characters.size()); }
    /// Character c, or null when out of range or not loaded.
    const MorvelCharacter* getCharacter(int c) const;
    const AssetAssociations& getAssociations() const { return _associations; }
    const RepartitionResult& getEntityMeshAssets() const { return _entityMeshAssets; }
    const ShaderAssetDataContainer& getShaderData() const { return _shaderData; }

private:
    /// A new character loaded from path, or null (logged) when it does not load.
    static MorvelCharacter* load(const char* path);

    Array<MvlString> _characterFiles;
    PODArray<MorvelCharacter*> _characters;
    AssetAssociations _associations;
    RepartitionResult _entityMeshAssets;
    /// The character of each entity of _entityMeshAssets, at that repartition.
    PODArray<int> _meshCharacters;
    ShaderAssetDataContainer _shaderData;
    /// The character each entity's shader values were drawn for; -1 once it was refreshed.
    PODArray<int> _shaderCharacters;
    /// False when the entity list, the seed or a character changed since the values were drawn.
    bool _shaderDataCurrent = false;
    MvlString _returnedText;
};

} // namespace mvl
