// The character: registration, lookups, geometry files, copies of its mapping and user data,
// and the version-5 conversions.
#include "mvlCore/animation/mvlMorvelCharacter.h"

#include "mvlCore/animation/mvlCharacterAttributesPrivate.h"
#include "mvlCore/animation/mvlCharacterCopyPrivate.h"
#include "mvlCore/animation/mvlMorvelCharacterV0.h"
#include "mvlCore/system/inspection/mvlAttribute.h"

#include <utility>

namespace mvl
{

namespace
{

// Linear scan comparing each record's name through the pointer-to-member. With records "a", "b",
// "a" and wanted "a" it returns 0, because the first match wins. An empty array or no match gives
// -1.
template <typename T>
int findByName(const Array<T>& records, MvlString T::*name, const MvlString& wanted)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].*name == wanted)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// Registers the class with addAttributes as the callback that declares its streamed attributes.
MVL_DEFINE_RTTI(MorvelCharacter, "mvl::MorvelCharacter", "5f5ef6ae-41eb-41b6-bec0-b0186a88faca",
                &MorvelCharacter::addAttributes)
void MorvelCharacter::addAttributes()
{
    declareCharacterAttributes<MorvelCharacter>();
}

MorvelCharacter::MorvelCharacter() = default;
MorvelCharacter::~MorvelCharacter() = default;

// Versions 0 to 2, 6 and any other number fall to the default and give the empty string.
const char* MorvelCharacter::getCharacterVersionName(int version)
{
    switch (version)
    {
    case 3:
        return "4.0.2";
    case 4:
        return "4.0.3";
    case 5:
        return "5.0.1";
    default:
        return "";
    }
}

// ---- lookups ----

int MorvelCharacter::findShaderAttributeIdx(const MvlString& name) const
{
    return findByName(_shaderAttributes, &ShaderAttribute::_attributeName, name);
}

int MorvelCharacter::findRenderingTypeIdx(const MvlString& name) const
{
    return findByName(_renderingTypes, &RenderingType::_name, name);
}

int MorvelCharacter::findShaderAssetIdx(const MvlString& name) const
{
    return findByName(_shaderAssets, &ShaderAsset::_name, name);
}

int MorvelCharacter::findShadingGroupIdx(const MvlString& name) const
{
    return findByName(_shadingGroups, &ShadingGroup::_name, name);
}

int MorvelCharacter::findMeshAssetIdx(const MvlString& name) const
{
    return findByName(_meshAssets, &MeshAsset::_name, name);
}

int MorvelCharacter::findAssetGroupIdx(const MvlString& name) const
{
    return findByName(_allAssetGroups, &AssetGroup::_name, name);
}

// index is unsigned, so a -1 converted by the caller becomes a very large value and also takes the
// "none" branch.
void MorvelCharacter::getGeometryFile(MvlString& out, unsigned int index) const
{
    if (index < _geometryAssets.size())
        out = _geometryAssets[index]._filename;
    else
        out.clear();
}

void MorvelCharacter::getAbsoluteGeometryFile(MvlString& out, const char* directory,
                                              unsigned int index) const
{
    MvlString name;
    getGeometryFile(name, index);
    // At least two characters are needed because the drive test below reads name[1]. For example,
    // "a" gives "" rather than a relative path.
    if (name.length() < 2)
    {
        out.clear();
        return;
    }
    // "C:x.geo" and "/x.geo" are kept as they are. With directory "d" and name "x.geo" the result
    // is "d/x.geo". A null or empty directory also keeps the name alone.
    if (name[1] == ':' || name[0] == '/' || directory == nullptr || directory[0] == '\0')
    {
        out = name;
        return;
    }
    out = directory;
    out += "/";
    out += name;
}

const Vector3& MorvelCharacter::getGeometryHalfExtents(unsigned int index) const
{
    // A function-local static, so the returned reference stays valid after the call when the index
    // has no asset.
    static const Vector3 unit(1.0f, 1.0f, 1.0f);
    return index < _geometryAssets.size() ? _geometryAssets[index]._halfExtents : unit;
}

const WeightOverride* MorvelCharacter::findWeightOverride(const Array<RenderingType>& types,
                                                          int typeIndex, int groupIndex)
{
    // The qualified call reaches the free function of the same name, so the static member does not
    // call itself.
    return mvl::findWeightOverride(types, typeIndex, groupIndex);
}

int MorvelCharacter::findShaderAsset(const ShadingGroup& group, const MvlString& category) const
{
    // Each index is checked against shaderAssets before use. Negative or too-large entries are
    // skipped, never returned.
    for (int index : group._shaderAssets)
        if (index >= 0 && static_cast<size_t>(index) < _shaderAssets.size() &&
            _shaderAssets[static_cast<size_t>(index)].hasCategory(category))
            return index;
    return -1;
}

// ---- mapping and user data ----

void MorvelCharacter::setConverterMapping(const GenericSpecificConverterMapping& mapping)
{
    // copyFrom empties the target first, which would wipe the source when both are the same
    // mapping, hence the early return.
    if (&mapping == &_converterMapping)
        return;
    // Into an emptied mapping (reading over the old one would leave its skeleton behind), with
    // the sorted bones rebuilt.
    _converterMapping.copyFrom(mapping);
}

void MorvelCharacter::setCharacterUserData(const CharacterUserData& userData)
{
    // Only _nodesPositions is copied; any other member of the user data keeps its current value.
    _characterUserData._nodesPositions = userData._nodesPositions;
}

// ---- version 5 ----

bool MorvelCharacter::createFromV5(MorvelCharacterV5& old)
{
    // _mainAssetGroups is copied, while the other record arrays are taken from old by move. Those
    // arrays of old should not be relied on afterwards.
    _name = old._name;
    _mainAssetGroups = old._mainAssetGroups;
    _allAssetGroups = std::move(old._allAssetGroups);
    _meshAssets = std::move(old._meshAssets);
    _geometryAssets = std::move(old._geometryAssets);
    _shadingGroups = std::move(old._shadingGroups);
    _shaderAttributes = std::move(old._shaderAttributes);
    _shaderAssets = std::move(old._shaderAssets);
    // Rendering types are rebuilt one by one because the version-5 type has no parent. Each new
    // type gets its name through the constructor and takes its overrides by move.
    _renderingTypes.clear();
    _renderingTypes.reserve(old._renderingTypes.size());
    for (RenderingTypeV2& type : old._renderingTypes)
    {
        RenderingType& converted = _renderingTypes.emplace_back(type._name);
        converted._weightOverrides = std::move(type._weightOverrides);
    }
    // The user data is still copied when the mapping fails, so a false return leaves the assets
    // filled.
    bool converted = _converterMapping.createFromV5(old._converterMapping);
    setCharacterUserData(old._characterUserData);
    return converted;
}

void MorvelCharacter::exportToV5(MorvelCharacterV5& out) const
{
    out._name = _name;
    out._mainAssetGroups = _mainAssetGroups;
    out._allAssetGroups = _allAssetGroups;
    out._meshAssets = _meshAssets;
    out._geometryAssets = _geometryAssets;
    out._shadingGroups = _shadingGroups;
    out._shaderAttributes = _shaderAttributes;
    out._shaderAssets = _shaderAssets;
    // out's rendering types are cleared first, so an out that is not new does not keep its old
    // types. Parents are not carried over.
    out._renderingTypes.clear();
    out._renderingTypes.reserve(_renderingTypes.size());
    for (const RenderingType& type : _renderingTypes)
    {
        RenderingTypeV2& exported = out._renderingTypes.emplace_back();
        exported._name = type._name;
        exported._weightOverrides = type._weightOverrides;
    }
    // The mapping goes through its own exporter and the user data through out's setter, mirroring
    // createFromV5.
    _converterMapping.exportToV5(out._converterMapping);
    out.setCharacterUserData(_characterUserData);
}

// ---- helpers over a character ----

void computeWeights(PODArray<float>& out, const MorvelCharacter& character, int groupIdx,
                    int renderingTypeIdx)
{
    // Forwards the character's asset groups and rendering types to the overload over arrays.
    computeWeights(out, character._allAssetGroups, character._renderingTypes, groupIdx,
                   renderingTypeIdx);
}

void AssetGroup::getAllMeshAssets(PODArray<int>& out, const MorvelCharacter& character) const
{
    // Passes the character's groups and the number of its mesh assets to the overload over arrays.
    getAllMeshAssets(out, character._allAssetGroups, character._meshAssets.size());
}

} // namespace mvl
