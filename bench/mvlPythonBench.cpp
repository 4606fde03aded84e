// The Python package against the same work in C++, side by side in the same iterations: the
// repartition of a million entities through mvlcore.Crowd against the C interface's holder, and
// the load of the large character (about 20 MB of XML, and its binary twin) through
// mvlcore.Character.load against MorvelCharacter::loadCharacterFile. The Python side runs in
// an embedded interpreter importing the package from the build tree.
#include <benchmark/benchmark.h>

#ifdef MVL_BENCH_WITHOUT_PYTHON

int main()
{
    std::puts("mvlPythonBench: built without the Python package; nothing to measure");
    return 0;
}

#else

#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/mvlCoreC.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlLargeCharacter.h"
#include "mvlSideBySide.h"

#include <cstdint>
#include <cstdio>
#include <pybind11/embed.h>
#include <pybind11/numpy.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace py = pybind11;

namespace
{

constexpr int kEntities = 1000000;
const char* const kTownsfolk = MVL_EXAMPLES_DIR "/characters/townsfolk.mchr";
const char* const kSoldier = MVL_EXAMPLES_DIR "/characters/soldier.bin";

/// The interpreter with the package imported, and the library with the log quiet.
struct Interpreter
{
    py::scoped_interpreter interpreter;
    py::module_ mvlcore;
    Interpreter()
    {
        py::module_::import("sys").attr("path").attr("insert")(0, MVL_PYTHON_PACKAGE_DIR);
        mvlcore = py::module_::import("mvlcore");
        mvlcore.attr("set_log_level")(40); // logging.ERROR, for both sides
    }
};

Interpreter& interpreter()
{
    static Interpreter made;
    return made;
}

/// A million entities over the two example characters, every valid rendering type.
struct Entities
{
    std::vector<int32_t> characters;
    std::vector<int32_t> types;
    Entities()
    {
        std::mt19937 random(5);
        for (int e = 0; e < kEntities; ++e)
        {
            int32_t c = static_cast<int32_t>(random() % 2);
            characters.push_back(c);
            types.push_back(static_cast<int32_t>(random() % (c == 0 ? 3 : 2)));
        }
    }
};

const Entities& entities()
{
    static Entities made;
    return made;
}

/// The procedural's work through the C interface: load, add, compute, then every entity's
/// meshes, geometry file and one shader value.
double crowdThroughC()
{
    const Entities& in = entities();
    mvlAssetRepartitionHolder* holder = mvlCreateAssetRepartitionHolder();
    mvlLoadCharacterFile(holder, kTownsfolk);
    mvlLoadCharacterFile(holder, kSoldier);
    for (int e = 0; e < kEntities; ++e)
        mvlAddRenderInfo(holder, in.characters[size_t(e)], in.types[size_t(e)]);
    mvlSetAssetRepartitionSeed(holder, 2016);
    mvlComputeAssetRepartition(holder);
    double sum = 0.0;
    size_t names = 0;
    for (int e = 0; e < kEntities; ++e)
    {
        int count = mvlGetMeshAssetCountForEntity(holder, e);
        for (int i = 0; i < count; ++i)
            names += mvlGetMeshNameInMeshAssetForEntity(holder, e, i)[0] != 0;
        names += mvlGetGeometryFileForRenderInfo(holder, e)[0] != 0;
        float value = 0.0f;
        if (mvlGetShaderDataAttribute(holder, e, "hueShift", &value) != 0)
            sum += value;
    }
    mvlDestroyAssetRepartitionHolder(holder);
    return sum + static_cast<double>(names);
}

/// The same through the package: bulk input, compute, bulk results (mesh indices with the
/// name tables, the characters' geometry files, one shader value column).
const char* const kPythonCrowd = R"(
def crowd_through_python(characters, types, townsfolk, soldier):
    crowd = mvlcore.Crowd(seed=2016)
    crowd.add_character(townsfolk)
    crowd.add_character(soldier)
    crowd.add_entities(characters, types)
    crowd.compute()
    offsets, meshes = crowd.mesh_assets()
    names = [crowd.mesh_asset_names(c) for c in range(crowd.character_count)]
    geometry = [crowd.geometry_file(e) for e in (0, 1)]
    entity_characters = crowd.entity_characters()
    values = crowd.shader_values("hueShift")
    return len(meshes) + len(names) + len(geometry) + len(entity_characters) + len(values)

def load_through_python(path):
    return mvlcore.Character.load(path)
)";

py::dict& pythonFunctions()
{
    static py::dict scope = []
    {
        py::dict s;
        s["mvlcore"] = interpreter().mvlcore;
        py::exec(kPythonCrowd, s);
        return s;
    }();
    return scope;
}

void BM_Repartition1M(benchmark::State& state)
{
    interpreter();
    const Entities& in = entities();
    py::array_t<int32_t> characters(kEntities, in.characters.data());
    py::array_t<int32_t> types(kEntities, in.types.data());
    py::object python = pythonFunctions()["crowd_through_python"];
    mvlbench::sideBySide(
        state, {{"python", [&]
                 { benchmark::DoNotOptimize(python(characters, types, kTownsfolk, kSoldier)); }},
                {"c", [&] { benchmark::DoNotOptimize(crowdThroughC()); }}});
}

struct LargeFiles
{
    std::string xml;
    std::string binary;
    LargeFiles()
    {
        interpreter();
        std::string base = "/tmp/mvlPythonBench" + std::to_string(getpid());
        xml = base + ".mchr";
        binary = base + ".chr";
        mvl::MorvelCharacter c;
        mvlbench::fillLargeCharacter(c);
        c.saveCharacterFileXML(xml.c_str(), 6);
        c.saveCharacterFileBinary(binary.c_str(), 6);
    }
    ~LargeFiles()
    {
        std::remove(xml.c_str());
        std::remove(binary.c_str());
    }
};

const LargeFiles& largeFiles()
{
    static LargeFiles made;
    return made;
}

void loadSideBySide(benchmark::State& state, const std::string& path)
{
    py::object python = pythonFunctions()["load_through_python"];
    py::str pyPath(path);
    mvlbench::sideBySide(state, {{"python", [&] { benchmark::DoNotOptimize(python(pyPath)); }},
                                 {"cpp", [&]
                                  {
                                      mvl::MorvelCharacter character;
                                      if (character.loadCharacterFile(path.c_str()) != 0)
                                          std::abort();
                                  }}});
}

void BM_LoadLargeXml(benchmark::State& state)
{
    loadSideBySide(state, largeFiles().xml);
}
void BM_LoadLargeBinary(benchmark::State& state)
{
    loadSideBySide(state, largeFiles().binary);
}

} // namespace

BENCHMARK(BM_Repartition1M)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeXml)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeBinary)->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

#endif
