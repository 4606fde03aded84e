// Writes the sample characters and the sample crowd of examples/ with the library's own savers:
//   mvlMakeExamples <folder>
// The files in examples/characters and examples/crowd.xml are this program's output; a test
// regenerates them and compares the bytes.
#include "mvlCore/animation/mvlHierarchicalSkeletonDescription.h"
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using mvl::AssetUnit;
using mvl::MorvelCharacter;
using mvl::ShaderAttribute;

/// Appends records to a character and returns their indices.
class Builder
{
public:
    // Every method appends to one of the character's arrays and returns the new record's index, so
    // later calls can refer to earlier records by number; the character must outlive the builder,
    // which holds only a reference.
    explicit Builder(MorvelCharacter& c) : _c(c) {}

    // Returns the mesh's index in _meshAssets; the excluded units are copied in the order given,
    // and the default empty list leaves the mesh excluding nothing.
    int mesh(const char* name, std::vector<AssetUnit> excluded = {})
    {
        mvl::MeshAsset asset(name);
        for (const AssetUnit& unit : excluded)
            asset._excludedAssets.push_back(unit);
        _c._meshAssets.push_back(asset);
        return int(_c._meshAssets.size() - 1);
    }
    // Children and weights are copied in the order given, so the nth weight goes with the nth
    // child; the groups below pass one weight per child, or no weights at all, as figure, base and
    // officers do.
    int group(const char* name, std::vector<AssetUnit> children, std::vector<float> weights,
              std::vector<AssetUnit> excluded = {})
    {
        mvl::AssetGroup group(name);
        for (const AssetUnit& unit : children)
            group._children.push_back(unit);
        for (float weight : weights)
            group._weights.push_back(weight);
        for (const AssetUnit& unit : excluded)
            group._excludedAssets.push_back(unit);
        _c._allAssetGroups.push_back(group);
        return int(_c._allAssetGroups.size() - 1);
    }
    // Takes an index returned by group() and makes that group one of the character's main groups.
    void main(int g) { _c._mainAssetGroups.push_back(g); }
    // The parent is the index of an earlier rendering type, or -1 for none; each override pairs a
    // group index with replacement weights, e.g. night's {headwear, {0, 1, 4}} turns the sun hat's
    // weight of 2 into 0.
    int renderingType(const char* name, int parent,
                      std::vector<std::pair<int, std::vector<float>>> overrides)
    {
        mvl::RenderingType type(name);
        type._parentRenderingType = parent;
        for (const auto& entry : overrides)
        {
            mvl::PODArray<float> weights;
            for (float weight : entry.second)
                weights.push_back(weight);
            type._weightOverrides.push_back(mvl::WeightOverride(entry.first, weights));
        }
        _c._renderingTypes.push_back(type);
        return int(_c._renderingTypes.size() - 1);
    }
    // Minimum and maximum are kept as text, e.g. "(0.6,0.5,0.4)" for a Vector attribute.
    int attribute(const char* name, int type, const char* minimum, const char* maximum,
                  const char* fileName = "", const char* ppAttr = "")
    {
        ShaderAttribute attribute;
        attribute._attributeName = name;
        attribute._attributeType = type;
        attribute._minValue = minimum;
        attribute._maxValue = maximum;
        attribute._fileName = fileName;
        attribute._ppAttr = ppAttr;
        // An attribute with no ppAttr name gets a random value; dirt, which names "dirtiness", is
        // the only one below where this is false.
        attribute._useRandomValue = ppAttr[0] == '\0';
        _c._shaderAttributes.push_back(attribute);
        return int(_c._shaderAttributes.size() - 1);
    }
    /// A shading group over the given attributes, with one shader, used by the given meshes.
    void shading(const char* name, const char* shader, std::vector<int> attributes,
                 std::vector<int> meshes)
    {
        // Each call adds a fresh shader asset, so the index of the last entry in _shaderAssets is
        // this group's only shader.
        _c._shaderAssets.push_back(mvl::ShaderAsset(shader, "surface"));
        mvl::ShadingGroup group(name);
        group._shaderAssets.push_back(int(_c._shaderAssets.size() - 1));
        for (int a : attributes)
            group._shaderAttributes.push_back(a);
        _c._shadingGroups.push_back(group);
        // The mesh indices must already exist in _meshAssets; each of those meshes gets the new
        // shading group's index appended.
        for (int m : meshes)
            _c._meshAssets[size_t(m)]._shadingGroups.push_back(int(_c._shadingGroups.size() - 1));
    }
    void geometry(const char* fileName, float halfHeight)
    {
        // halfHeight becomes the middle component, between the fixed 0.35 and 0.25.
        _c._geometryAssets.push_back(
            mvl::GeometryAsset(fileName, mvl::Vector3(0.35f, halfHeight, 0.25f)));
    }
    /// A small biped skeleton: hips, spine, head and two legs.
    void skeleton()
    {
        // A local description: the character keeps the duplicate made below, not this object.
        mvl::HierarchicalSkeletonDescription skeleton;
        skeleton.setName("biped");
        mvl::HierarchicalBone* hips = skeleton.addBone("hips", nullptr);
        mvl::HierarchicalBone* spine = skeleton.addBone("spine", hips);
        skeleton.addBone("head", spine);
        skeleton.addBone("leftLeg", hips);
        skeleton.addBone("rightLeg", hips);
        // Runs once all five bones exist, before the description is duplicated into the
        // character's converter mapping.
        skeleton.initSortedBones();
        _c._converterMapping.duplicateHierarchicalSkeletonDescription(skeleton);
    }

private:
    MorvelCharacter& _c;
};

AssetUnit meshUnit(int m)
{
    // The unused slot of the unit is -1: a mesh unit has no group.
    return AssetUnit(m, -1);
}

AssetUnit groupUnit(int g)
{
    // The unused slot of the unit is -1: a group unit has no mesh.
    return AssetUnit(-1, g);
}

/// Townsfolk: a body always shown, a weighted head, hair or headwear where a helmet excludes the
/// long hair, outfits in nested weighted groups; rendering types day, night (no sun hats) and
/// market (a child of day that favours aprons).
void makeTownsfolk(MorvelCharacter& c)
{
    c._name = "townsfolk";
    Builder b(c);
    b.skeleton();
    // Mesh creation order fixes the indices: body is 0 and the three heads, created left to right
    // in the braced list below, are 1, 2 and 3, which is what the literal 1, 2, 3 passed to skinSG
    // rely on.
    int body = b.mesh("body_base");
    int heads = b.group("heads",
                        {meshUnit(b.mesh("head_round")), meshUnit(b.mesh("head_long")),
                         meshUnit(b.mesh("head_square"))},
                        {1, 2, 1});
    int longHair = b.mesh("hair_long");
    int shortHair = b.mesh("hair_short");
    int hair = b.group("hair", {meshUnit(shortHair), meshUnit(longHair)}, {3, 2});
    // The sun hat excludes the long hair; the helmet excludes both hairs.
    int sunHat = b.mesh("hat_sun", {meshUnit(longHair)});
    int helmet = b.mesh("hat_helmet", {meshUnit(longHair), meshUnit(shortHair)});
    int headwear = b.group(
        "headwear", {meshUnit(sunHat), meshUnit(helmet), meshUnit(b.mesh("hat_none"))}, {2, 1, 4});
    int linen = b.mesh("shirt_linen");
    int wool = b.mesh("shirt_wool");
    int leather = b.mesh("apron_leather");
    int cloth = b.mesh("apron_cloth");
    int shirts = b.group("shirts", {meshUnit(linen), meshUnit(wool)}, {1, 1});
    int aprons = b.group("aprons", {meshUnit(leather), meshUnit(cloth)}, {1, 3});
    // The outfit nests groups: shirts against aprons at 3:1, which market turns into 1:3.
    int outfit = b.group("outfit", {groupUnit(shirts), groupUnit(aprons)}, {3, 1});
    b.main(b.group("figure", {meshUnit(body), groupUnit(heads)}, {}));
    b.main(headwear);
    b.main(hair);
    b.main(outfit);
    int day = b.renderingType("day", -1, {});
    b.renderingType("night", -1, {{headwear, {0, 1, 4}}});
    // day's index is market's parent; day and night have none.
    b.renderingType("market", day, {{outfit, {1, 3}}});

    int hue = b.attribute("hueShift", ShaderAttribute::Float, "-0.08", "0.08");
    int pattern = b.attribute("fabricPattern", ShaderAttribute::Integer, "0", "9");
    int skin = b.attribute("skinTexture", ShaderAttribute::FileName, "0", "0",
                           "textures/townsfolk_skin.tx");
    int tint = b.attribute("clothTint", ShaderAttribute::Vector, "(0.6,0.5,0.4)", "(1,0.9,0.8)");
    // Named "dirtiness", so this attribute does not get a random value.
    int dirt = b.attribute("dirt", ShaderAttribute::Float, "0", "1", "", "dirtiness");
    // body plus the three head meshes, indices 1 to 3, all take the skin shading group.
    b.shading("skinSG", "skinShader", {hue, skin}, {body, 1, 2, 3});
    b.shading("clothSG", "clothShader", {pattern, tint, dirt}, {linen, wool, leather, cloth});
    b.geometry("geometry/townsfolk.abc", 0.9f);
}

/// Soldier: a uniform always shown, weapons chosen by weight with a shield that excludes the
/// two-handed weapons, ranks as nested groups; rendering types parade and battle.
void makeSoldier(MorvelCharacter& c)
{
    c._name = "soldier";
    Builder b(c);
    b.skeleton();
    int uniform = b.mesh("uniform");
    int shield = b.mesh("shield_round");
    int pike = b.mesh("weapon_pike");
    int halberd = b.mesh("weapon_halberd");
    int sword = b.mesh("weapon_sword");
    int offHand = b.group("offHand", {meshUnit(shield), meshUnit(b.mesh("hand_free"))}, {1, 1});
    int weapons =
        b.group("weapons", {meshUnit(sword), meshUnit(pike), meshUnit(halberd)}, {2, 1, 1});
    int privates = b.group("privates", {meshUnit(b.mesh("badge_none"))}, {1});
    // Officers name no weights and exclude the whole offHand group.
    int officers = b.group("officers", {meshUnit(b.mesh("badge_star")), meshUnit(b.mesh("plume"))},
                           {}, {groupUnit(offHand)});
    // Privates against officers at 9:1; battle overrides this with 19:1.
    int rank = b.group("rank", {groupUnit(privates), groupUnit(officers)}, {9, 1});
    // The shield already exists, so its exclusions are pushed directly rather than through mesh();
    // it excludes both two-handed weapons.
    c._meshAssets[size_t(shield)]._excludedAssets.push_back(meshUnit(pike));
    c._meshAssets[size_t(shield)]._excludedAssets.push_back(meshUnit(halberd));
    b.main(b.group("base", {meshUnit(uniform)}, {}));
    b.main(rank);
    b.main(offHand);
    b.main(weapons);
    // Parade gives the sword a weight of 0, leaving pike and halberd at 1:1.
    b.renderingType("parade", -1, {{weapons, {0, 1, 1}}});
    b.renderingType("battle", -1, {{rank, {19, 1}}});

    int wear = b.attribute("wear", ShaderAttribute::Float, "0", "0.6");
    int regiment = b.attribute("regiment", ShaderAttribute::Integer, "1", "12");
    int insignia =
        b.attribute("insignia", ShaderAttribute::FileName, "0", "0", "textures/insignia.tx");
    int steel = b.attribute("steelTint", ShaderAttribute::Vector, "(0.7,0.7,0.75)", "(0.9,0.9,1)");
    b.shading("uniformSG", "clothShader", {wear, regiment, insignia}, {uniform});
    b.shading("steelSG", "metalShader", {steel}, {shield, pike, halberd, sword});
    b.geometry("geometry/soldier.abc", 0.95f);
}

bool save(const MorvelCharacter& c, const std::string& path, int version)
{
    // A return of 0 from saveCharacterFile is success; otherwise the path is reported and false
    // returned.
    if (c.saveCharacterFile(path.c_str(), version) == 0)
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The allocator is chosen before initCore, and finishCore runs only after the scope below has
    // ended.
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    bool ok = true;
    {
        MorvelCharacter townsfolk, soldier;
        makeTownsfolk(townsfolk);
        makeSoldier(soldier);
        // && stops at the first failed save; the same townsfolk is written at version 6 and again
        // at version 5.
        ok = save(townsfolk, folder + "/characters/townsfolk.mchr", 6) &&
             save(soldier, folder + "/characters/soldier.bin", 6) &&
             save(townsfolk, folder + "/characters/townsfolk_v5.bin", 5);

        // A crowd of 240 entities over both characters and every rendering type, in the order
        // a simulation might list them, with two entities left out (negative identifiers).
        mvl::AssetAssociations crowd;
        crowd._rngSeed = 2016;
        for (int e = 0; e < 240; ++e)
        {
            // Every third entity, e % 3 == 2, is the soldier (character 1), so two of every three
            // are townsfolk.
            int character = e % 3 == 2 ? 1 : 0;
            // Matches the rendering type counts: three for townsfolk, two for soldier.
            int types = character == 0 ? 3 : 2;
            // Entities 17 and 101 get the identifier -1; the others get 1000 + e, e.g. 1239 for
            // the last one.
            int id = e == 17 || e == 101 ? -1 : 1000 + e;
            // The type is (e / 3) % types: e = 4 is townsfolk, 1 % 3 = 1, night; e = 5 is soldier,
            // 1 % 2 = 1, battle.
            crowd._entityRenderInfo.push_back(mvl::RenderInfo(id, character, (e / 3) % types));
        }
        // The crowd file is not written when a character save already failed.
        ok = ok && mvl::saveCAAFile(crowd, (folder + "/crowd.xml").c_str());
    }
    mvl::finishCore();
    return ok ? 0 : 1;
}
