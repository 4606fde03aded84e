// The output of `mvlcrowd repartition`.
#include "mvlCrowdReport.h"

#include "mvlCore/animation/mvlMorvelCharacter.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace
{

// Puts the separator between parts only, never after the last, so {"a", "b"} with " " gives "a b",
// and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

/// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string csvField(const std::string& text)
{
    // Text with no comma, quote, CR or LF is returned unchanged. Otherwise the whole field is
    // wrapped in quotes and each inner quote is doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Takes a fraction, not a percentage, so 0.25 prints as "25.0%". The %% in the format writes a
// literal percent sign.
std::string percent(double share)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.1f%%", share * 100.0);
    return buffer;
}

// %g drops trailing zeros, so 2.0f prints as "2" and 0.5f as "0.5".
std::string number(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", double(value));
    return buffer;
}

} // namespace

// The crowd, characters, repartition and shader values are held by reference and must outlive the
// report; only the warnings are copied. The summary is computed once here, while the per-entity
// detail is read through the references each time write runs.
CrowdReport::CrowdReport(const mvl::AssetAssociations& crowd,
                         const mvl::PODArray<mvl::MorvelCharacter*>& characters,
                         const mvl::RepartitionResult& meshes,
                         const mvl::ShaderAssetDataContainer& shaderValues,
                         const std::vector<std::string>& warnings)
    : _crowd(crowd), _characters(characters), _meshes(meshes), _shaderValues(shaderValues),
      _warnings(warnings)
{
    summarise();
}

// Returns null when the entity id or character index is negative, or the index is past the
// character list. Every caller treats null as a skipped entity.
const mvl::MorvelCharacter* CrowdReport::characterOf(size_t e) const
{
    const mvl::RenderInfo& info = _crowd._entityRenderInfo[e];
    if (info._entityId < 0 || info._characterIdx < 0 ||
        size_t(info._characterIdx) >= _characters.size())
        return nullptr;
    return _characters[size_t(info._characterIdx)];
}

// Keeps the stored index only if the entity's character has that many rendering types. For
// example, index 5 on a character with 2 types becomes -1, the default.
int CrowdReport::effectiveRenderingType(size_t e) const
{
    const mvl::MorvelCharacter* c = characterOf(e);
    int t = _crowd._entityRenderInfo[e]._renderingTypeIdx;
    return c != nullptr && t >= 0 && size_t(t) < c->_renderingTypes.size() ? t : -1;
}

// Empty for a skipped entity.
std::string CrowdReport::characterName(size_t e) const
{
    const mvl::MorvelCharacter* c = characterOf(e);
    return c != nullptr ? c->_name.c_str() : "";
}

// A skipped entity gives "", and an entity whose effective type is -1 gives "(default)".
std::string CrowdReport::renderingTypeName(size_t e) const
{
    const mvl::MorvelCharacter* c = characterOf(e);
    int t = effectiveRenderingType(e);
    if (c == nullptr)
        return "";
    return t < 0 ? "(default)" : c->_renderingTypes[size_t(t)]._name.c_str();
}

// Empty when the entity is skipped or lies past the repartition result. A chosen index outside the
// character's mesh assets is shown as "?" so the list keeps one name per chosen mesh.
std::vector<std::string> CrowdReport::meshNames(size_t e) const
{
    std::vector<std::string> names;
    const mvl::MorvelCharacter* c = characterOf(e);
    if (c == nullptr || e >= _meshes.size())
        return names;
    for (size_t i = 0; i < _meshes.getMeshCount(e); ++i)
    {
        int m = _meshes.getMeshes(e)[i];
        names.push_back(m >= 0 && size_t(m) < c->_meshAssets.size()
                            ? c->_meshAssets[size_t(m)]._name.c_str()
                            : "?");
    }
    return names;
}

// Asks the character for its geometry file with argument 0. A skipped entity leaves the string as
// default-constructed.
std::string CrowdReport::geometry(size_t e) const
{
    const mvl::MorvelCharacter* c = characterOf(e);
    mvl::MvlString file;
    if (c != nullptr)
        c->getGeometryFile(file, 0);
    return file.c_str();
}

// Pairs the character's shader attribute names with the entity's value texts by position. It stops
// at the shorter of the two lists, so surplus values or attributes are dropped.
std::vector<std::pair<std::string, std::string>> CrowdReport::shaderValues(size_t e) const
{
    std::vector<std::pair<std::string, std::string>> values;
    const mvl::MorvelCharacter* c = characterOf(e);
    if (c == nullptr || e >= _shaderValues.size())
        return values;
    const mvl::Array<mvl::MvlString>& texts = _shaderValues[e];
    for (size_t a = 0; a < texts.size() && a < c->_shaderAttributes.size(); ++a)
        values.emplace_back(c->_shaderAttributes[a]._attributeName.c_str(), texts[a].c_str());
    return values;
}

void CrowdReport::summarise()
{
    // Entities of each (character, rendering type), in the repartition's order.
    std::map<std::pair<int, int>, std::vector<size_t>> members;
    // The map orders keys by character index, then by rendering type, so each character's default
    // group (-1) comes before its types 0, 1 and so on. Skipped entities appear in no group.
    for (size_t e = 0; e < _crowd._entityRenderInfo.size(); ++e)
        if (characterOf(e) != nullptr)
            members[{_crowd._entityRenderInfo[e]._characterIdx, effectiveRenderingType(e)}]
                .push_back(e);
    for (const auto& entry : members)
    {
        CrowdGroup group;
        group._character = entry.first.first;
        group._renderingType = entry.first.second;
        group._entities = entry.second.size();
        // Cannot be null, because only entities with a character were collected into members.
        const mvl::MorvelCharacter& c = *_characters[size_t(group._character)];
        for (size_t g = 0; g < c._allAssetGroups.size(); ++g)
        {
            const mvl::AssetGroup& assetGroup = c._allAssetGroups[g];
            // Groups without weights are left out of the summary.
            if (assetGroup._weights.empty())
                continue;
            mvl::PODArray<float> weights;
            // Weights are computed for this entity group's effective rendering type, so a default
            // group and a typed group of the same character can expect different shares.
            mvl::computeWeights(weights, c, int(g), group._renderingType);
            // A mismatch between the weight and child counts ignores the surplus on either side.
            size_t count = std::min(weights.size(), assetGroup._children.size());
            GroupPicks picks;
            picks._group = assetGroup._name.c_str();
            // The total normalises the expected shares: weights 1 and 3 give 25% and 75%. An
            // all-zero total leaves every expected share at 0.
            float total = 0.0f;
            for (size_t k = 0; k < count; ++k)
                total += weights[k];
            size_t allPicks = 0;
            for (size_t k = 0; k < count; ++k)
            {
                const mvl::AssetUnit& unit = assetGroup._children[k];
                ChildPicks child;
                child._weight = weights[k];
                child._expectedShare = total > 0.0f ? double(weights[k]) / double(total) : 0.0;
                // A child is picked for an entity that shows its mesh, or one of its group's.
                mvl::PODArray<int> childMeshes;
                // A child group counts the mesh assets it reports through getAllMeshAssets, and a
                // mesh child counts its own index. A child that is neither, or has an out-of-range
                // index, is labelled "(nothing)" and can never be picked.
                if (unit.isGroup() && size_t(unit._assetGroupIdx) < c._allAssetGroups.size())
                {
                    child._label = std::string("group ") +
                                   c._allAssetGroups[size_t(unit._assetGroupIdx)]._name.c_str();
                    c._allAssetGroups[size_t(unit._assetGroupIdx)].getAllMeshAssets(childMeshes, c);
                }
                else if (unit.isMesh() && size_t(unit._meshAssetIdx) < c._meshAssets.size())
                {
                    child._label = c._meshAssets[size_t(unit._meshAssetIdx)]._name.c_str();
                    childMeshes.push_back(unit._meshAssetIdx);
                }
                else
                {
                    child._label = "(nothing)";
                }
                // The break counts an entity at most once per child, even if several of its chosen
                // meshes match. If children share meshes, one entity can count for several
                // children, so allPicks may exceed the group's entity count.
                std::set<int> wanted(childMeshes.begin(), childMeshes.end());
                for (size_t e : entry.second)
                {
                    const int* chosen = _meshes.getMeshes(e);
                    for (size_t i = 0; i < _meshes.getMeshCount(e); ++i)
                        if (wanted.count(chosen[i]) != 0)
                        {
                            ++child._picks;
                            break;
                        }
                }
                allPicks += child._picks;
                picks._children.push_back(child);
            }
            // Computed only after every child's picks are known. Shares are relative to the sum of
            // picks, not to entities: picks of 30 and 10 give 75% and 25%. No picks at all gives 0
            // for each child.
            for (ChildPicks& child : picks._children)
                child._share = allPicks > 0 ? double(child._picks) / double(allPicks) : 0.0;
            group._groups.push_back(picks);
        }
        _groups.push_back(group);
    }
}

void CrowdReport::write(std::ostream& out, const std::string& format, size_t detail) const
{
    // Clamped so that asking for more than exist lists every entity. An unknown format falls
    // through to the table.
    detail = std::min(detail, _crowd._entityRenderInfo.size());
    if (format == "json")
        writeJson(out, detail);
    else if (format == "csv")
        writeCsv(out, detail);
    else
        writeTable(out, detail);
}

void CrowdReport::writeTable(std::ostream& out, size_t detail) const
{
    // The table has a header, then the summary, then at most one warning line, then the entities.
    out << _crowd._entityRenderInfo.size() << " entities, seed " << _crowd._rngSeed << "\n\n";
    out << "Picks against the weights\n";
    for (const CrowdGroup& group : _groups)
    {
        const mvl::MorvelCharacter& c = *_characters[size_t(group._character)];
        out << "\n"
            << c._name.c_str() << " / "
            << (group._renderingType < 0
                    ? "(default)"
                    : c._renderingTypes[size_t(group._renderingType)]._name.c_str())
            << ": " << group._entities << " entities\n";
        for (const GroupPicks& picks : group._groups)
        {
            out << "  " << picks._group << "\n";
            // std::left and std::right persist on the stream, so alignment is reset to right right
            // after the 22-column label for the numeric columns.
            for (const ChildPicks& child : picks._children)
                out << "    " << std::left << std::setw(22) << child._label << std::right
                    << " weight " << std::setw(6) << number(child._weight) << "  expected "
                    << std::setw(6) << percent(child._expectedShare) << "  picked " << std::setw(8)
                    << child._picks << " " << std::setw(6) << percent(child._share) << "\n";
        }
    }
    // Only the count and the first warning text are printed; JSON output carries every warning.
    if (!_warnings.empty())
        out << "\n" << _warnings.size() << " warning(s), the first: " << _warnings[0] << "\n";
    // A detail of 0 ends the table after the summary.
    if (detail == 0)
        return;
    out << "\nEntities\n";
    for (size_t e = 0; e < detail; ++e)
    {
        out << "\n#" << e << " id " << _crowd._entityRenderInfo[e]._entityId;
        // Skipped entities still show their index and id, so numbering stays continuous.
        if (characterOf(e) == nullptr)
        {
            out << ": skipped\n";
            continue;
        }
        out << ": " << characterName(e) << " / " << renderingTypeName(e) << "\n"
            << "  meshes:   " << joined(meshNames(e), " ") << "\n"
            << "  geometry: " << geometry(e) << "\n";
        for (const auto& value : shaderValues(e))
            out << "  " << std::left << std::setw(16) << value.first << std::right << value.second
                << "\n";
    }
}

void CrowdReport::writeJson(std::ostream& out, size_t detail) const
{
    // ordered_json keeps keys in insertion order, so the output follows the order of these
    // assignments.
    nlohmann::ordered_json document;
    document["seed"] = _crowd._rngSeed;
    document["entityCount"] = _crowd._entityRenderInfo.size();
    nlohmann::ordered_json summary = nlohmann::ordered_json::array();
    for (const CrowdGroup& group : _groups)
    {
        const mvl::MorvelCharacter& c = *_characters[size_t(group._character)];
        nlohmann::ordered_json item;
        item["character"] = c._name.c_str();
        // The default rendering type is JSON null in the summary. Per-entity items use the string
        // "(default)" through renderingTypeName.
        item["renderingType"] =
            group._renderingType < 0
                ? nlohmann::ordered_json(nullptr)
                : nlohmann::ordered_json(
                      c._renderingTypes[size_t(group._renderingType)]._name.c_str());
        item["entities"] = group._entities;
        item["groups"] = nlohmann::ordered_json::array();
        for (const GroupPicks& picks : group._groups)
        {
            nlohmann::ordered_json groupItem;
            groupItem["group"] = picks._group;
            groupItem["children"] = nlohmann::ordered_json::array();
            for (const ChildPicks& child : picks._children)
                groupItem["children"].push_back({{"child", child._label},
                                                 {"weight", child._weight},
                                                 {"expectedShare", child._expectedShare},
                                                 {"picks", child._picks},
                                                 {"share", child._share}});
            item["groups"].push_back(groupItem);
        }
        summary.push_back(item);
    }
    document["summary"] = summary;
    nlohmann::ordered_json entities = nlohmann::ordered_json::array();
    for (size_t e = 0; e < detail; ++e)
    {
        nlohmann::ordered_json item;
        item["index"] = e;
        item["entityId"] = _crowd._entityRenderInfo[e]._entityId;
        // A skipped entity carries only index, entityId and skipped.
        if (characterOf(e) == nullptr)
        {
            item["skipped"] = true;
            entities.push_back(item);
            continue;
        }
        item["character"] = characterName(e);
        item["renderingType"] = renderingTypeName(e);
        item["meshes"] = meshNames(e);
        item["geometry"] = geometry(e);
        // Starting from object() writes {} rather than null when there are no values. A repeated
        // attribute name keeps the last value.
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        for (const auto& value : shaderValues(e))
            values[value.first] = value.second;
        item["shaderValues"] = values;
        entities.push_back(item);
    }
    document["entities"] = entities;
    document["warnings"] = _warnings;
    // Indented by two spaces.
    out << document.dump(2) << "\n";
}

void CrowdReport::writeCsv(std::ostream& out, size_t detail) const
{
    // The entity rows come first, then a blank line and the summary rows. Both header lines are
    // written even when detail is 0.
    out << "index,entityId,character,renderingType,meshes,geometry,shaderValues\n";
    for (size_t e = 0; e < detail; ++e)
    {
        std::vector<std::string> values;
        for (const auto& value : shaderValues(e))
            values.push_back(value.first + "=" + value.second);
        // Skipped entities still get a row, with empty text in every field after entityId, because
        // each helper returns an empty result for them.
        out << e << "," << _crowd._entityRenderInfo[e]._entityId << ","
            << csvField(characterName(e)) << "," << csvField(renderingTypeName(e)) << ","
            << csvField(joined(meshNames(e), ";")) << "," << csvField(geometry(e)) << ","
            << csvField(joined(values, ";")) << "\n";
    }
    out << "\ncharacter,renderingType,group,child,weight,expectedShare,picks,share\n";
    for (const CrowdGroup& group : _groups)
    {
        const mvl::MorvelCharacter& c = *_characters[size_t(group._character)];
        // Spelled as in the table, unlike the JSON null.
        std::string type = group._renderingType < 0
                               ? "(default)"
                               : c._renderingTypes[size_t(group._renderingType)]._name.c_str();
        for (const GroupPicks& picks : group._groups)
            for (const ChildPicks& child : picks._children)
                out << csvField(c._name.c_str()) << "," << csvField(type) << ","
                    << csvField(picks._group) << "," << csvField(child._label) << ","
                    << number(child._weight) << "," << child._expectedShare << "," << child._picks
                    << "," << child._share << "\n";
    }
}
