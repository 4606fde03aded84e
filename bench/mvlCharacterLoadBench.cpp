// Character files: loading a character of about 20 MB of XML and its binary twin against the
// bare stream reads of the same object graph (what loading adds: the header, the version
// dispatch, the reference checks, the skeleton check), the peak memory of each load against the
// file size, and the conversion of a large version-4 character; the load reporting its progress
// against the load without. Variants compared with each other run side by side in the same
// iterations.
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/animation/mvlMorvelCharacterV0.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"
#include "mvlCore/system/time/mvlProgress.h"
#include "mvlLargeCharacter.h"
#include "mvlPeakMemory.h"
#include "mvlSideBySide.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using namespace mvl;

// Sets up the core for the whole process; files() holds it as a function-local static, so it is
// built once, before the first benchmark needs the library, and torn down at exit.
struct Library
{
    Library()
    {
        // The allocator is chosen before initCore and only errors of the Core log are printed, so
        // the repeated loads add nothing to the benchmark's own output.
        useCoreDefaultAllocator();
        initCore();
        setLogVerbosity(Log::Core, Log::Error);
    }
    // As a static built before the Files object in files(), this runs after the Files destructor
    // has removed the two files.
    ~Library() { finishCore(); }
};

// ---- the character ----

struct Files
{
    std::string xml;
    std::string binary;
    Files()
    {
        // The process id in the name keeps two benchmark runs on one machine from writing over
        // each other's files in /tmp.
        std::string base = "/tmp/mvlCharacterLoadBench" + std::to_string(getpid());
        xml = base + ".mchr";
        binary = base + ".chr";
        MorvelCharacter c;
        mvlbench::fillLargeCharacter(c);
        // Both files are saved from the same filled character with the same version argument, so
        // the XML and binary loads read the same object graph.
        c.saveCharacterFileXML(xml.c_str(), 6);
        c.saveCharacterFileBinary(binary.c_str(), 6);
    }
    ~Files()
    {
        // Runs at process exit, since the only Files object is the static in files().
        std::remove(xml.c_str());
        std::remove(binary.c_str());
    }
};

// Every benchmark calls this before its timed loop, so building and saving the character happens
// once, on the first call, outside any measurement. The statics are built in order and destroyed
// in reverse: the core is up before the character is made and still up when the files are removed.
const Files& files()
{
    static Library library;
    static Files made;
    return made;
}

double sizeMiB(const std::string& path)
{
    // Value-initialised so that every field of the stat record starts at zero.
    struct stat info
    {
    };
    stat(path.c_str(), &info);
    // Bytes over 2^20: a file of 20,971,520 bytes gives 20.0.
    return static_cast<double>(info.st_size) / (1 << 20);
}

// ---- side by side ----

void loadCharacter(const std::string& path)
{
    MorvelCharacter character;
    // A failed load aborts the run rather than letting the timing measure an early return.
    if (character.loadCharacterFile(path.c_str()) != 0)
        std::abort();
}

/// The load reporting to a progress whose listener counts the events (what a host's display
/// costs the load, the display itself aside).
void loadCharacterWithProgress(const std::string& path)
{
    // The listener only counts, so the cost measured is the reporting inside the load and not any
    // display; the count is checked below to be sure events were really sent.
    struct Counter : IProgressListener
    {
        size_t events = 0;
        void onProgressEvent(const ProgressEvent&) override { ++events; }
    } counter;
    SmartPointer<Progress> progress = new Progress("load");
    progress->addListener(&counter);
    MorvelCharacter character;
    if (character.loadCharacterFile(path.c_str(), nullptr, progress.get()) != 0 ||
        counter.events == 0)
        std::abort();
    // Detaches the stack listener from the progress before the function returns and the listener
    // goes out of scope.
    progress->removeListener(&counter);
}

/// The same graph read with the stream alone: no header check, dispatch or checks after.
void bareXml(const std::string& path)
{
    XMLStream stream;
    MorvelCharacter character;
    // Unpacks straight from the parsed root into the character, skipping what loadCharacterFile
    // adds around the same read.
    if (!stream.importFrom(path.c_str()) || !stream.unpack(stream._root, character))
        std::abort();
}

void bareBinary(const std::string& path)
{
    BinaryStream stream;
    MorvelCharacter character;
    char header[6];
    // The first 6 bytes are read into header and skipped unchecked, so readObject starts at the
    // same point as the full load does after its header.
    if (!stream.importFrom(path.c_str()) || !stream._stream.read(header, 6) ||
        !stream.readObject(character))
        std::abort();
}

void BM_LoadXml(benchmark::State& state)
{
    const Files& made = files();
    // The three variants run in the same iterations, so each one meets the same machine load as
    // the others.
    mvlbench::sideBySide(state,
                         {{"load", [&] { loadCharacter(made.xml); }},
                          {"bareStream", [&] { bareXml(made.xml); }},
                          {"loadWithProgress", [&] { loadCharacterWithProgress(made.xml); }}});
    // The file size is reported alongside the times so that a load time can be read per MiB.
    state.counters["file_MiB"] = sizeMiB(made.xml);
}

void BM_LoadBinary(benchmark::State& state)
{
    const Files& made = files();
    mvlbench::sideBySide(state,
                         {{"load", [&] { loadCharacter(made.binary); }},
                          {"bareStream", [&] { bareBinary(made.binary); }},
                          {"loadWithProgress", [&] { loadCharacterWithProgress(made.binary); }}});
    state.counters["file_MiB"] = sizeMiB(made.binary);
}

// ---- peak memory ----

using mvlBench::peakGrowthKiB;

// Measures the peak memory growth of each load and bare read, in KiB, then turns each into a ratio
// to its file size. For example, a growth of 102,400 KiB (100 MiB) on a 20 MiB file gives 5.0.
void BM_PeakMemory(benchmark::State& state)
{
    const Files& made = files();
    long xml = 0, xmlBare = 0, binary = 0, binaryBare = 0;
    // Each pass overwrites the four values, so the counters report the last pass; the benchmark is
    // registered with a single iteration.
    for (auto _ : state)
    {
        xml = peakGrowthKiB([&] { loadCharacter(made.xml); });
        xmlBare = peakGrowthKiB([&] { bareXml(made.xml); });
        binary = peakGrowthKiB([&] { loadCharacter(made.binary); });
        binaryBare = peakGrowthKiB([&] { bareBinary(made.binary); });
    }
    double xmlMiB = sizeMiB(made.xml);
    double binaryMiB = sizeMiB(made.binary);
    state.counters["xml_file_MiB"] = xmlMiB;
    // Dividing by 1024 turns KiB into MiB before dividing by the file's MiB.
    state.counters["xml_load_per_file"] = static_cast<double>(xml) / 1024 / xmlMiB;
    state.counters["xml_bare_per_file"] = static_cast<double>(xmlBare) / 1024 / xmlMiB;
    state.counters["binary_file_MiB"] = binaryMiB;
    state.counters["binary_load_per_file"] = static_cast<double>(binary) / 1024 / binaryMiB;
    state.counters["binary_bare_per_file"] = static_cast<double>(binaryBare) / 1024 / binaryMiB;
}

// ---- the version-4 conversion ----

/// 2,000 groups listing 5,000 mesh assets (each in two groups), one shader group per mesh name
/// among 100, 20 rendering types weighing every group.
void fillVersion4(MorvelCharacterV4& old)
{
    constexpr int kGroups = 2000;
    constexpr int kMeshes = 5000;
    AssetManagerV3* manager = new AssetManagerV3();
    old._assetManager = manager;
    std::vector<MeshAssetV0*> meshes;
    // Mesh i gets the name meshi, the same key used for it in _meshesShaders below.
    for (int i = 0; i < kMeshes; ++i)
    {
        MeshAssetV0* mesh = new MeshAssetV0(("asset" + std::to_string(i)).c_str());
        mesh->_meshNames.push_back(("mesh" + std::to_string(i)).c_str());
        mesh->_assetManager = manager;
        meshes.push_back(mesh);
    }
    for (int i = 0; i < kGroups; ++i)
    {
        AssetsGroupV0* group = new AssetsGroupV0(("group" + std::to_string(i)).c_str());
        // The 2,000 groups fill 10,000 slots over 5,000 meshes, so group i and group i+1000 list
        // the same five meshes. For example, mesh 7 is slot 2 of group 1 and of group 1001, since
        // 5007 % 5000 is 7.
        for (int k = 0; k < 5; ++k)
            group->_assets.push_back(meshes[static_cast<size_t>((i * 5 + k) % kMeshes)]);
        manager->_assetGroups.push_back(group);
    }
    std::vector<ShaderGroupV0*> shaders;
    for (int i = 0; i < 100; ++i)
    {
        ShaderGroupV0* group = new ShaderGroupV0(("shading" + std::to_string(i)).c_str());
        group->_shaderAssets.push_back(new ShaderAsset(("shader" + std::to_string(i)).c_str(), ""));
        ShaderAttribute* attribute = new ShaderAttribute();
        // The attribute names repeat every 10 groups: shading3, shading13 and the others ending in
        // 3 all carry attribute3.
        attribute->_attributeName = ("attribute" + std::to_string(i % 10)).c_str();
        group->_shaderAttributes.push_back(attribute);
        shaders.push_back(group);
    }
    // Mesh i maps to shader group i % 100; for example, mesh 4321 maps to shading21.
    for (int i = 0; i < kMeshes; ++i)
        manager->_meshesShaders[("mesh" + std::to_string(i)).c_str()].push_back(
            shaders[static_cast<size_t>(i % 100)]);
    for (int t = 0; t < 20; ++t)
    {
        RenderingTypeV1* type = new RenderingTypeV1();
        type->_name = ("type" + std::to_string(t)).c_str();
        // Type t weighs groups t, t+2 and onward below 2,000, so each type covers the groups of
        // its parity from t up. Types 0 and 1 list 1,000 groups each, and type 19 lists 991.
        for (int g = t; g < kGroups; g += 2)
        {
            PODArray<float> weights;
            // There are five weights per entry, matching the five assets of each group.
            weights.resize(5);
            type->_assetWeights.push_back({("group" + std::to_string(g)).c_str(), weights});
        }
        manager->_renderingTypes.push_back(type);
    }
    old._converterMapping = new GenericSpecificConverterMappingV5();
}

void BM_ConvertVersion4(benchmark::State& state)
{
    // Called only to bring the core library up; the character files it also creates go unused
    // here.
    files(); // the library
    for (auto _ : state)
    {
        // Building and freeing both characters is excluded from the timing, so each iteration
        // measures createFromV4 alone on a freshly filled version-4 character.
        state.PauseTiming();
        MorvelCharacterV4* old = new MorvelCharacterV4();
        fillVersion4(*old);
        MorvelCharacter* character = new MorvelCharacter();
        state.ResumeTiming();
        character->createFromV4(*old);
        state.PauseTiming();
        // Reading the converted group count keeps the conversion's result observed.
        benchmark::DoNotOptimize(character->_allAssetGroups.size());
        delete character;
        delete old;
        state.ResumeTiming();
    }
}

} // namespace

// Fixed iteration counts keep the runs over a 20 MB file short; the peak memory runs once, as its
// counters come from a single pass.
BENCHMARK(BM_LoadXml)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertVersion4)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
