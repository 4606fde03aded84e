// The crowd character: its assets (index-linked records), the converter mapping of its skeleton
// and its user data; lookups, conversions from and to older file versions, and its files.
#pragma once

#include "mvlCore/animation/mvlCharacterUserData.h"
#include "mvlCore/animation/mvlGenericSpecificConverterMapping.h"
#include "mvlCore/assetManagement/mvlAssetGroup.h"
#include "mvlCore/assetManagement/mvlMeshAsset.h"
#include "mvlCore/assetManagement/mvlRenderingType.h"
#include "mvlCore/assetManagement/mvlShaderAsset.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

class MorvelCharacterV4;
class MorvelCharacterV5;

/// A character. Every index held by its records is into one of its own arrays (-1: none).
/// Not copyable (the mapping is copied through a stream); owns everything it holds. The
/// streams read the mapping and the user data in place (mvlInPlaceReferencePrivate.h): read
/// into a fresh character. The mapping
/// and the user data are streamed as the members they are (the files are those of a
/// getter/setter pair): a load reads them in place, with no temporary copy, and a damaged
/// skeleton's stray bones stay where the loader frees them. Read into a fresh character.
///
/// Character files (binary: any extension but "mchr"; XML: "mchr") hold one of seven versions:
/// 0 to 4 keep the assets in an older asset manager's pointer graph and are converted through
/// version 4 (createFromV4), 5 holds index-linked records without rendering-type parents, 6 is
/// this class. Loader codes: 0 loaded; 1 file missing or unreadable; 2 unsupported version or
/// damaged content (the stream refused it, the version-0 to 4 object has no asset manager, an
/// XML document holds no character); 3 bad magic or a binary file shorter than its 6-byte header;
/// 4 no mapping, no skeleton, an invalid skeleton, a skeleton linking bones its bone list does
/// not hold, or a mapping that cannot be converted. Savers: 0 written, 1 any open or write
/// failed.
///
/// References that point outside the character's own arrays (main groups, group children and
/// exclusions, mesh exclusions and shading groups, the shader assets and attributes of shading
/// groups, rendering-type parents, weight-override group indices) never refuse a file: older
/// tools left such references behind where nothing used them. Each one is neutralised after the
/// load, with a warning naming the file, the array and the index: list entries (main groups,
/// shading groups of a mesh, shader assets and attributes of a shading group, weight overrides)
/// are removed; a unit's index or a parent index becomes -1 (the unit stays, empty, so that the
/// weights keep their positions). Weight arrays longer than their group's children are cut to
/// the children. After a successful load every lookup, getAllMeshAssets, computeWeights and the
/// repartition stay inside the arrays, and the mapping holds one scale mode per bone (padded
/// with 0 or cut, whatever the version).
class MVL_API MorvelCharacter
{
    MVL_DECLARE_RTTI()
    static void addAttributes();

    MorvelCharacter();
    ~MorvelCharacter();
    MorvelCharacter(const MorvelCharacter&) = delete;
    MorvelCharacter& operator=(const MorvelCharacter&) = delete;

    /// The file version this class is: 6.
    static int getCurrentVersionNumber() { return 6; }
    /// The product release in which a file version appeared: 3 "4.0.2", 4 "4.0.3", 5 "5.0.1",
    /// any other version "".
    static const char* getCharacterVersionName(int version);

    // ---- lookups: the index of the first record of that name, or -1 ----

    int findShaderAttributeIdx(const MvlString& name) const;
    int findRenderingTypeIdx(const MvlString& name) const;
    int findShaderAssetIdx(const MvlString& name) const;
    int findShadingGroupIdx(const MvlString& name) const;
    int findMeshAssetIdx(const MvlString& name) const;
    int findAssetGroupIdx(const MvlString& name) const;

    /// out becomes the file name of geometry asset `index`, or "" when there is none.
    void getGeometryFile(MvlString& out, unsigned int index) const;
    /// The same made absolute: a name shorter than two characters gives ""; a name starting with
    /// "/" or whose second character is ":" is kept; otherwise `directory` + "/" + name when a
    /// directory is given (non-null), else the name.
    void getAbsoluteGeometryFile(MvlString& out, const char* directory, unsigned int index) const;
    /// Half extents of geometry asset `index`, or (1, 1, 1) when there is none.
    const Vector3& getGeometryHalfExtents(unsigned int index) const;

    /// The first override of `groupIndex` in rendering type `typeIndex` or its ancestors; null
    /// when none, when an index leaves the array or when the parents form a cycle.
    static const WeightOverride* findWeightOverride(const Array<RenderingType>& types,
                                                    int typeIndex, int groupIndex);
    /// Index (into shaderAssets) of the group's first shader asset whose category contains
    /// `category` ignoring case (the first one for ""); -1 when none matches. Indices of the group
    /// outside shaderAssets are passed over.
    int findShaderAsset(const ShadingGroup& group, const MvlString& category) const;

    const GenericSpecificConverterMapping& getConverterMapping() const { return _converterMapping; }
    /// Replaces the mapping by a deep copy of `mapping` (through a binary stream), starting from
    /// an empty one; the sorted bones are rebuilt when the copied skeleton is valid.
    void setConverterMapping(const GenericSpecificConverterMapping& mapping);
    const CharacterUserData& getCharacterUserData() const { return _characterUserData; }
    void setCharacterUserData(const CharacterUserData& userData);

    // ---- conversions ----

    /// Fills this (new) character from a version-4 object: the asset manager becomes index-linked
    /// records, the mapping is converted. The manager's distinct shader groups become shading
    /// groups in order of first appearance (mesh names ascending, each list in order), so a file
    /// always gives the same shading indices. Each distinct mesh asset becomes one sub-group
    /// (all null entries share one, "[empty]"). False, with nothing converted, when `old` has no
    /// asset manager or no mapping; false after the assets were converted when the mapping could
    /// not be (reason logged).
    bool createFromV4(MorvelCharacterV4& old);
    /// Gives `out` (expected new) an asset manager, a mapping and user data of its own built
    /// from this character. Rendering-type inheritance is flattened into each exported type.
    void exportToV4(MorvelCharacterV4& out) const;
    /// Fills this (new) character from a version-5 object (whose records it takes), rendering
    /// types without parent. False when the mapping could not be converted (reason logged).
    bool createFromV5(MorvelCharacterV5& old);
    /// Fills `out` (expected new); rendering-type parents are dropped.
    void exportToV5(MorvelCharacterV5& out) const;

    // ---- files (codes in the class comment) ----

    /// XML for the extension "mchr", binary otherwise. `version` (may be null) receives the
    /// version the file holds once it was read. `progress` (may be null) is started and reports
    /// the phases read, parse, convert (from an older version) and finish; it ends with a success
    /// at 1, or a failure with the reason, and is left without a child or listener of the load.
    int loadCharacterFile(const MvlString& path, int* version = nullptr,
                          Progress* progress = nullptr);
    int loadCharacterFileBinary(const MvlString& path, int* version = nullptr,
                                Progress* progress = nullptr);
    int loadCharacterFileXML(const MvlString& path, int* version = nullptr,
                             Progress* progress = nullptr);
    /// Writes version 3, 4 or 5 for older readers, or the current version for any other value.
    /// The character is left unchanged. `progress` (may be null) reports the phases convert (to
    /// the older version), pack and write, ending like a load's.
    int saveCharacterFile(const MvlString& path, int version = 6,
                          Progress* progress = nullptr) const;
    int saveCharacterFileBinary(const MvlString& path, int version = 6,
                                Progress* progress = nullptr) const;
    int saveCharacterFileXML(const MvlString& path, int version = 6,
                             Progress* progress = nullptr) const;

    MvlString _name{"Character"};
    PODArray<int> _mainAssetGroups;
    Array<AssetGroup> _allAssetGroups;
    Array<MeshAsset> _meshAssets;
    Array<GeometryAsset> _geometryAssets;
    Array<ShadingGroup> _shadingGroups;
    Array<ShaderAttribute> _shaderAttributes;
    Array<ShaderAsset> _shaderAssets;
    Array<RenderingType> _renderingTypes;
    GenericSpecificConverterMapping _converterMapping;
    CharacterUserData _characterUserData;
};

/// computeWeights over the character's asset groups and rendering types.
MVL_API void computeWeights(PODArray<float>& out, const MorvelCharacter& character, int groupIdx,
                            int renderingTypeIdx);

} // namespace mvl
