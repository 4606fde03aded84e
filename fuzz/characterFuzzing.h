// Shared by the character file fuzzers: the library set up quietly, the input written to a file
// the loader reads, and everything a host may do with a character that loaded.
#pragma once

#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/animation/mvlMorvelCharacterV0.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/time/mvlProgress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace characterFuzzing
{

inline void initialise()
{
    mvl::useCoreDefaultAllocator();
    mvl::initCore();
    // Damaged input is reported at every step; the reports are not what is fuzzed.
    mvl::setLogVerbosity(mvl::Log::Core, -1);
    mvl::setLogVerbosity(mvl::Log::Legacy, -1);
}

/// A file of this process holding the input, named with the extension the loader dispatches on.
inline std::string writeInput(const uint8_t* data, size_t size, const char* extension)
{
    std::string path = "/tmp/mvlCharacterFuzz" + std::to_string(getpid()) + extension;
    FILE* file = fopen(path.c_str(), "wb");
    if (file != nullptr)
    {
        if (size != 0)
            fwrite(data, 1, size, file);
        fclose(file);
    }
    return path;
}

/// Every lookup and conversion over a loaded character: all must stay inside its arrays.
inline void exercise(const mvl::MorvelCharacter& character)
{
    using namespace mvl;
    int groups = static_cast<int>(character._allAssetGroups.size());
    int types = static_cast<int>(character._renderingTypes.size());
    PODArray<int> meshes;
    PODArray<float> weights;
    volatile size_t sink = 0;
    for (int group = -1; group <= groups; ++group)
    {
        if (group >= 0 && group < groups)
        {
            meshes.clear();
            character._allAssetGroups[static_cast<size_t>(group)].getAllMeshAssets(meshes,
                                                                                   character);
            for (int mesh : meshes)
                sink = sink + character._meshAssets[static_cast<size_t>(mesh)]._name.size();
        }
        for (int type = -1; type <= types; ++type)
        {
            computeWeights(weights, character, group, type);
            sink = sink + weights.size();
        }
    }
    for (const ShadingGroup& shading : character._shadingGroups)
        sink = sink + static_cast<size_t>(character.findShaderAsset(shading, "a") + 1);
    MvlString file;
    character.getAbsoluteGeometryFile(file, "/data", 0);
    sink = sink + file.size() + (character.getGeometryHalfExtents(0).x > 0.0f ? 1 : 0);
    MorvelCharacterV4 v4;
    character.exportToV4(v4);
    MorvelCharacterV5 v5;
    character.exportToV5(v5);
    (void)sink;
}

/// Loads the input as a character file of `extension`, reporting to a progress that must end
/// cleanly whatever the input (at 1 exactly when the load succeeded, never left running, with no
/// child of the load), and exercises what loaded.
inline void run(const uint8_t* data, size_t size, const char* extension)
{
    std::string path = writeInput(data, size, extension);
    mvl::MorvelCharacter character;
    int version = 0;
    mvl::SmartPointer<mvl::Progress> progress = new mvl::Progress("load");
    const int code = character.loadCharacterFile(path.c_str(), &version, progress.get());
    const mvl::ProgressEvent::Type::Value end = progress->getCurrentEvent().getType();
    if (progress->isRunning() || progress->getChildCount() != 0 ||
        (code == 0) != (end == mvl::ProgressEvent::Type::Succeeded) ||
        (code == 0 && progress->getProgress() != 1.0f))
        std::abort();
    if (code == 0)
        exercise(character);
}

} // namespace characterFuzzing
