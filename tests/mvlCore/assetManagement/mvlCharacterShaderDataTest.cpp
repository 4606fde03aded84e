// Shader values of a crowd: the draw order over entities and attributes, simulation values,
// missing simulation values, skipped entities, overrides and the compute-once rule.
#include "mvlCore/assetManagement/mvlCharacterShaderData.h"

#include "mvlAssetTestSupport.h"
#include "mvlCharacterBuilder.h"
#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using mvl::Array;
using mvl::AssetAssociations;
using mvl::MorvelCharacter;
using mvl::MvlString;
using mvl::PODArray;
using mvl::RandomNumberGenerator;
using mvl::RenderInfo;
using mvl::ShaderAssetDataContainer;
using mvl::ShaderAttribute;
using mvltest::CharacterBuilder;
using Values = std::vector<std::vector<std::string>>;

// Expected values are formatted with %g (six significant digits), the text the tests expect the
// library's strings to match.
std::string g(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

// Maps a 32-bit draw to [0, 1] by multiplying by 2^-32; for example, 2147483648 gives 0.5. The
// largest draws round to 1.0 in float.
float unit(uint32_t r)
{
    return static_cast<float>(r) * 0x1p-32f;
}

// Gives one vector of strings per entity, in the container's order.
Values values(const ShaderAssetDataContainer& data)
{
    Values out;
    for (const Array<MvlString>& entity : data)
    {
        out.emplace_back();
        for (const MvlString& value : entity)
            out.back().push_back(value.c_str());
    }
    return out;
}

/// Simulation values as the renderer procedural hands them over: fixed-size names and one
/// array per name.
struct Simulation
{
    // emplace_back zero-fills the 256-byte name, and at most 255 characters are copied, so the
    // last byte stays zero and the name is terminated.
    void addFloats(const char* name, std::vector<float> values)
    {
        floatNames.emplace_back();
        std::strncpy(floatNames.back().data(), name, 255);
        floatArrays.push_back(values);
    }
    void addVectors(const char* name, std::vector<std::array<float, 3>> values)
    {
        vectorNames.emplace_back();
        std::strncpy(vectorNames.back().data(), name, 255);
        vectorArrays.push_back(values);
    }
    // Kept in parallel: name i goes with array i, and each array holds one value per processed
    // entity.
    std::vector<std::array<char, 256>> floatNames, vectorNames;
    std::vector<std::vector<float>> floatArrays;
    std::vector<std::vector<std::array<float, 3>>> vectorArrays;
};

class CharacterShaderDataTest : public mvltest::AssetLibraryTest
{
protected:
    // Computes into a fresh, empty container.
    Values compute(const AssetAssociations& assoc, std::vector<MorvelCharacter*> characters,
                   const Simulation& simulation = Simulation(),
                   const std::vector<mvl::ShaderOverride>& overrides = {})
    {
        ShaderAssetDataContainer data;
        computeInto(data, assoc, characters, simulation, overrides);
        return values(data);
    }
    // Converts the simulation to the raw form the library takes: a count, a pointer to the
    // 256-char name rows, and one data pointer per array. Empty lists are passed as null with a
    // count of 0. The pointer vectors live in this frame, which covers the call.
    void computeInto(ShaderAssetDataContainer& data, const AssetAssociations& assoc,
                     std::vector<MorvelCharacter*> characters, const Simulation& simulation,
                     const std::vector<mvl::ShaderOverride>& overrides = {})
    {
        PODArray<MorvelCharacter*> list;
        for (MorvelCharacter* c : characters)
            list.push_back(c);
        std::vector<const float*> floats;
        for (const auto& array : simulation.floatArrays)
            floats.push_back(array.data());
        std::vector<const float(*)[3]> vectors;
        for (const auto& array : simulation.vectorArrays)
            vectors.push_back(reinterpret_cast<const float(*)[3]>(array.data()));
        Array<mvl::ShaderOverride> overrideList;
        for (const mvl::ShaderOverride& o : overrides)
            overrideList.push_back(o);
        auto names = [](const std::vector<std::array<char, 256>>& n)
        { return n.empty() ? nullptr : reinterpret_cast<const char(*)[256]>(n.data()); };
        mvl::computeCharacterShaderData(data, assoc, list, unsigned(floats.size()),
                                        names(simulation.floatNames),
                                        floats.empty() ? nullptr : floats.data(),
                                        unsigned(vectors.size()), names(simulation.vectorNames),
                                        vectors.empty() ? nullptr : vectors.data(), overrideList);
    }
    // Pairs are (entity id, character index); every entity gets rendering type -1, and the seed
    // goes into _rngSeed.
    static AssetAssociations entities(unsigned seed, std::vector<std::array<int, 2>> infos)
    {
        AssetAssociations assoc;
        assoc._rngSeed = seed;
        for (const auto& info : infos)
            assoc._entityRenderInfo.push_back(RenderInfo(info[0], info[1], -1));
        return assoc;
    }
};

// With seed 0 each entity's single float is unit() of a fixed draw. The container is then reused:
// computing into one that is not empty leaves it as it was, even after the seed changes.
TEST_F(CharacterShaderDataTest, FirstDrawAfterSeedingAndComputedOnce)
{
    MorvelCharacter c;
    CharacterBuilder(c).attribute("u", ShaderAttribute::Float, "0", "1");
    AssetAssociations assoc = entities(0, {{0, 0}, {1, 0}});
    EXPECT_EQ(compute(assoc, {&c}), (Values{{g(unit(1389714085u))}, {g(unit(190512437u))}}));

    ShaderAssetDataContainer data;
    computeInto(data, assoc, {&c}, Simulation());
    Values first = values(data);
    EXPECT_EQ(first, compute(assoc, {&c})); // a fresh container, the same seed: the same text
    assoc._rngSeed = 99;
    computeInto(data, assoc, {&c}, Simulation());
    EXPECT_EQ(values(data), first); // not empty: untouched, whatever the seed
}

// A single generator is seeded with the associations' seed and drawn entity by entity, attribute
// by attribute. An integer takes one draw, a float one and a vector three. File names (written as
// their fileName), simulation-fed attributes and the unknown type 9 (written "") take none.
// Skipped entities get empty lists and take no draws.
TEST_F(CharacterShaderDataTest, DrawsGoInEntityThenAttributeOrder)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    b.attribute("count", ShaderAttribute::Integer, "2", "4");
    b.attribute("texture", ShaderAttribute::FileName, "1", "9", true, "", "skin.tx");
    b.attribute("speed", ShaderAttribute::Float, "0", "1", false, "speed");
    b.attribute("tint", ShaderAttribute::Vector, "(0,0,0)", "(1,2,4)");
    b.attribute("odd", 9, "0", "1");
    b.attribute("scale", ShaderAttribute::Float, "-1", "1");
    MorvelCharacter other;
    CharacterBuilder(other).attribute("flag", ShaderAttribute::Integer, "-3", "3");

    // Entities: c, skipped (negative id), other, skipped (bad character), c.
    AssetAssociations assoc = entities(7, {{0, 0}, {-1, 0}, {2, 1}, {3, 5}, {4, 0}});
    Simulation simulation;
    simulation.addFloats("speed", {0.5f, 99.0f, 0.25f}); // by processed entity: 0, 1 (other), 2

    RandomNumberGenerator draws(7);
    // Integer draw: low + draw modulo the range size, so 2..4 uses modulo 3.
    auto integer = [&](int low, int high)
    { return std::to_string(low + int(draws.rand() % uint32_t(high - low + 1))); };
    // Float draw: low + unit(draw) * (high - low), formatted with %g.
    auto number = [&](float low, float high) { return g(low + unit(draws.rand()) * (high - low)); };
    Values expected(5);
    for (size_t e : {size_t(0), size_t(2), size_t(4)})
    {
        // Entity 2 belongs to the other character, whose one integer attribute takes its draw
        // between entity 0's and entity 4's draws.
        if (e == 2)
        {
            expected[e] = {integer(-3, 3)};
            continue;
        }
        std::string count = integer(2, 4);
        std::string x = number(0, 1), y = number(0, 2), z = number(0, 4);
        std::string scale = number(-1, 1);
        // Entity 4 is the third processed entity and reads 0.25. The 99 at index 1 belongs to the
        // other character's entity, which has no "speed" attribute.
        expected[e] = {count, "skin.tx", e == 0 ? "0.5" : "0.25", "(" + x + "," + y + "," + z + ")",
                       "",    scale};
    }
    EXPECT_EQ(compute(assoc, {&c, &other}, simulation), expected);
}

// Simulation values replace the draw and are converted to the attribute's type. Integers truncate
// toward zero (2.9 → 2, -2.9 → -2), NaN becomes 0, and values past the int range clamp to
// 2147483647 and -2147483648. Two attributes may read the same simulation name, as "level" and
// "ratio" do.
TEST_F(CharacterShaderDataTest, SimulationValuesAreWrittenInTheAttributeType)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    b.attribute("level", ShaderAttribute::Integer, "0", "0", false, "level");
    b.attribute("ratio", ShaderAttribute::Float, "0", "0", false, "level");
    b.attribute("color", ShaderAttribute::Vector, "(0,0,0)", "(0,0,0)", false, "color");
    AssetAssociations assoc = entities(1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    Simulation simulation;
    simulation.addFloats("levelx", {7, 7, 7, 7, 7}); // a longer name is another name
    simulation.addFloats("level", {2.9f, -2.9f, std::nanf(""), 1e20f, -1e20f});
    simulation.addVectors(
        "color", {{{1, 0.5f, 0}}, {{0, 0, 0}}, {{-1, 2, 3}}, {{0, 0, 1e6f}}, {{0.25f, 0, 0}}});
    Values result = compute(assoc, {&c}, simulation);
    EXPECT_EQ(result, (Values{{"2", "2.9", "(1,0.5,0)"},
                              {"-2", "-2.9", "(0,0,0)"},
                              {"0", "nan", "(-1,2,3)"},
                              {"2147483647", "1e+20", "(0,0,1e+06)"},
                              {"-2147483648", "-1e+20", "(0.25,0,0)"}}));
}

// When the named value is missing, or exists only as a vector for a float attribute, the attribute
// is drawn from its range in the usual order. The warning names the entity by index (0 and 1), not
// by id (5 and 6).
TEST_F(CharacterShaderDataTest, MissingSimulationValuesWarnAndDrawAtRandom)
{
    MorvelCharacter c;
    CharacterBuilder b(c);
    b.attribute("age", ShaderAttribute::Float, "10", "20", false, "age");
    b.attribute("tint", ShaderAttribute::Vector, "(0,0,0)", "(1,1,1)", false, "tint");
    AssetAssociations assoc = entities(3, {{5, 0}, {6, 0}});
    Simulation simulation;
    simulation.addVectors("age", {{{1, 1, 1}}, {{1, 1, 1}}}); // a vector, not a float: not used
    mvltest::LogRecorder log;
    Values result = compute(assoc, {&c}, simulation);

    RandomNumberGenerator draws(3);
    Values expected;
    for (int e = 0; e < 2; ++e)
    {
        std::string age = g(10 + unit(draws.rand()) * 10.0f);
        std::string x = g(unit(draws.rand())), y = g(unit(draws.rand())), z = g(unit(draws.rand()));
        expected.push_back({age, "(" + x + "," + y + "," + z + ")"});
    }
    EXPECT_EQ(result, expected);
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{
                  "Shader Attribute 'age': unable to find PP Attribute 'age' on entity '0' in the "
                  "Simulation Cache. Using random values instead.",
                  "Shader Attribute 'tint': unable to find PP Attribute 'tint' on entity '0' in "
                  "the Simulation Cache. Using random values instead.",
                  "Shader Attribute 'age': unable to find PP Attribute 'age' on entity '1' in the "
                  "Simulation Cache. Using random values instead.",
                  "Shader Attribute 'tint': unable to find PP Attribute 'tint' on entity '1' in "
                  "the Simulation Cache. Using random values instead."}));
}

// Overrides replace an entity's whole list by index. Index 2 gets two values for one attribute.
// Index 1 is a skipped entity yet takes its override. Index 3 names character 1, a null pointer,
// and stays empty. Index 4 is past the four entities and is ignored.
TEST_F(CharacterShaderDataTest, OverridesReplaceWholeListsAndSkippedEntitiesStayEmpty)
{
    MorvelCharacter c;
    CharacterBuilder(c).attribute("n", ShaderAttribute::Integer, "1", "1");
    AssetAssociations assoc = entities(0, {{0, 0}, {-2, 0}, {2, 0}, {3, 1}});
    std::vector<mvl::ShaderOverride> overrides(3);
    overrides[0]._entityIdx = 2;
    overrides[0]._shaderValues.push_back("a");
    overrides[0]._shaderValues.push_back("b");
    overrides[1]._entityIdx = 4;
    overrides[1]._shaderValues.push_back("outside");
    overrides[2]._entityIdx = 1;
    overrides[2]._shaderValues.push_back("skipped but overridden");
    EXPECT_EQ(compute(assoc, {&c, nullptr}, Simulation(), overrides),
              (Values{{"1"}, {"skipped but overridden"}, {"a", "b"}, {}}));
}

} // namespace
