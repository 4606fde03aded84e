// Fuzzes asset-association files: arbitrary bytes read with loadCAAFile must give a list of
// entities or a refusal, never a crash, hang or leak; a list that loads is then run through the
// repartition and the shader values of two small characters, whatever indices it names.
#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/assetManagement/mvlAssetRepartition.h"
#include "mvlCore/assetManagement/mvlCharacterShaderData.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/memory/mvlMemoryAllocator.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

// Built once by the static local in the fuzz entry point: a quiet library and two small characters
// shared by every input.
struct Fixture
{
    Fixture()
    {
        mvl::useCoreDefaultAllocator();
        mvl::initCore();
        mvl::setLogVerbosity(mvl::Log::Core, -1);
        mvl::setLogVerbosity(mvl::Log::Legacy, -1);
        for (int i = 0; i < 2; ++i)
        {
            mvl::MorvelCharacter& c = characters[i];
            for (int m = 0; m < 3; ++m)
                c._meshAssets.push_back(mvl::MeshAsset(("m" + std::to_string(m)).c_str()));
            mvl::AssetGroup group("g");
            for (int m = 0; m < 3; ++m)
            {
                group._children.push_back(mvl::AssetUnit(m, -1));
                // Mesh m gets weight m + 1, so the group's weights are 1, 2 and 3.
                group._weights.push_back(float(m + 1));
            }
            c._allAssetGroups.push_back(group);
            c._mainAssetGroups.push_back(0);
            c._renderingTypes.push_back(mvl::RenderingType("t"));
            mvl::ShaderAttribute attribute;
            // Character 0 has a Float attribute with maximum "1" and character 1 a Vector with
            // "(1,1,1)", so shader values go through both kinds.
            attribute._attributeType =
                i == 0 ? mvl::ShaderAttribute::Float : mvl::ShaderAttribute::Vector;
            attribute._maxValue = i == 0 ? "1" : "(1,1,1)";
            c._shaderAttributes.push_back(attribute);
            list.push_back(&c);
        }
        // A third, null entry, so lists naming character 2 meet a missing character.
        list.push_back(nullptr); // a character whose reload failed
        // The process identifier keeps parallel fuzzing processes from writing the same file.
        path = "/tmp/fuzzAssetAssociations." + std::to_string(getpid()) + ".xml";
    }
    mvl::MorvelCharacter characters[2];
    mvl::PODArray<mvl::MorvelCharacter*> list;
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set up on the first input only.
    static Fixture fixture;
    FILE* file = std::fopen(fixture.path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    mvl::AssetAssociations crowd;
    // Inputs naming more than 4096 entities are loaded but not computed, which bounds the work per
    // input.
    if (mvl::loadCAAFile(crowd, fixture.path.c_str()) && crowd._entityRenderInfo.size() <= 4096)
    {
        mvl::RepartitionResult meshes;
        mvl::computeAssetAssociations(meshes, crowd, fixture.list,
                                      mvl::Array<mvl::AssetOverride>());
        mvl::ShaderAssetDataContainer values;
        mvl::computeCharacterShaderData(values, crowd, fixture.list, 0, nullptr, nullptr, 0,
                                        nullptr, nullptr, mvl::Array<mvl::ShaderOverride>());
    }
    // The file is removed whether or not it loaded.
    std::remove(fixture.path.c_str());
    return 0;
}
