// The output of `mvlcrowd repartition`: entities in detail and the picks of every weighted group
// against its weights, as a table, JSON or CSV.
#pragma once

#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/assetManagement/mvlAssetRepartition.h"
#include "mvlCore/assetManagement/mvlCharacterShaderData.h"

#include <ostream>
#include <string>
#include <vector>

namespace mvl
{
class MorvelCharacter;
}

/// One weighted group's child in the summary.
struct ChildPicks
{
    std::string _label;
    float _weight = 0.0f;
    double _expectedShare = 0.0;
    size_t _picks = 0;
    double _share = 0.0;
};

/// The picks of one weighted group among the entities of one character and rendering type.
struct GroupPicks
{
    std::string _group;
    std::vector<ChildPicks> _children;
};

/// The entities of one character and rendering type.
struct CrowdGroup
{
    int _character = -1;
    int _renderingType = -1;
    size_t _entities = 0;
    std::vector<GroupPicks> _groups;
};

class CrowdReport
{
public:
    CrowdReport(const mvl::AssetAssociations& crowd,
                const mvl::PODArray<mvl::MorvelCharacter*>& characters,
                const mvl::RepartitionResult& meshes,
                const mvl::ShaderAssetDataContainer& shaderValues,
                const std::vector<std::string>& warnings);

    /// Writes the first `detail` entities and the summary in format "table", "json" or "csv".
    void write(std::ostream& out, const std::string& format, size_t detail) const;

    const std::vector<CrowdGroup>& getGroups() const { return _groups; }

private:
    std::string characterName(size_t e) const;
    std::string renderingTypeName(size_t e) const;
    /// The rendering type the repartition used for entity e (-1: the default).
    int effectiveRenderingType(size_t e) const;
    const mvl::MorvelCharacter* characterOf(size_t e) const;
    std::vector<std::string> meshNames(size_t e) const;
    std::string geometry(size_t e) const;
    std::vector<std::pair<std::string, std::string>> shaderValues(size_t e) const;
    void summarise();

    void writeTable(std::ostream& out, size_t detail) const;
    void writeJson(std::ostream& out, size_t detail) const;
    void writeCsv(std::ostream& out, size_t detail) const;

    const mvl::AssetAssociations& _crowd;
    const mvl::PODArray<mvl::MorvelCharacter*>& _characters;
    const mvl::RepartitionResult& _meshes;
    const mvl::ShaderAssetDataContainer& _shaderValues;
    std::vector<std::string> _warnings;
    std::vector<CrowdGroup> _groups;
};
