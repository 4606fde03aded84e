// Progress of the character and mapping file loads and saves: every file version reports rising
// progress that ends at 1, and a failure ends the caller's progress cleanly, leaving it with no
// child or listener of the load and ready for the next one.
#include "mvlCharacterTestSupport.h"
#include "mvlCore/assetManagement/mvlAssetManagementUtils.h"
#include "mvlCore/system/time/mvlProgress.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace
{

using namespace characterTest;

// Keeps each event's type, progress and message at the same index of the three vectors.
struct Recorder : IProgressListener
{
    std::vector<ProgressEvent::Type::Value> types;
    std::vector<float> values;
    std::vector<std::string> messages;
    void onProgressEvent(const ProgressEvent& event) override
    {
        types.push_back(event.getType());
        values.push_back(event.getProgress());
        messages.push_back(event.getMessage().c_str());
    }
};

/// Runs `operation` on a progress with a recorder; checks that the progress started, only rose,
/// ended as expected and kept nothing of the operation. Returns the operation's code.
int runObserved(const std::function<int(Progress*)>& operation, Recorder& recorder,
                Progress& progress)
{
    // The recorder is attached only while `operation` runs.
    progress.addListener(&recorder);
    const int code = operation(&progress);
    // `removeListener` returning true shows the operation left the recorder registered. The zero
    // counts show it left no listener or child of its own on the progress.
    EXPECT_TRUE(progress.removeListener(&recorder));
    EXPECT_EQ(progress.getListenerCount(), 0u);
    EXPECT_EQ(progress.getChildCount(), 0u);
    EXPECT_FALSE(progress.isRunning());
    // With no event there is nothing to check the order of.
    if (recorder.types.empty())
    {
        ADD_FAILURE() << "no event";
        return code;
    }
    EXPECT_EQ(recorder.types.front(), ProgressEvent::Type::Started);
    // Progress may stay level but never fall, across every event including the last one.
    for (size_t i = 1; i < recorder.values.size(); ++i)
        EXPECT_GE(recorder.values[i], recorder.values[i - 1]) << "event " << i;
    // Success must end with Succeeded at exactly 1.0. Failure must end with Failed and a non-empty
    // message.
    if (code == 0)
    {
        EXPECT_EQ(recorder.types.back(), ProgressEvent::Type::Succeeded);
        EXPECT_EQ(recorder.values.back(), 1.0f);
    }
    else
    {
        EXPECT_EQ(recorder.types.back(), ProgressEvent::Type::Failed);
        EXPECT_FALSE(recorder.messages.back().empty());
    }
    return code;
}

// Counts the Progressed events strictly between 0 and 1. For example, Started 0, Progressed 0.3,
// Progressed 0.7, Succeeded 1 gives 2.
size_t risesBelowOne(const Recorder& recorder)
{
    size_t n = 0;
    for (size_t i = 0; i < recorder.types.size(); ++i)
        n += recorder.types[i] == ProgressEvent::Type::Progressed && recorder.values[i] > 0.0f &&
             recorder.values[i] < 1.0f;
    return n;
}

std::string data(const std::string& name)
{
    return std::string(MVL_TEST_DATA_DIR "/animation/") + name;
}

using FileProgressTest = CharacterTest;

TEST_F(FileProgressTest, LoadsAndSavesOfEveryVersionRiseToOne)
{
    struct Case
    {
        std::string name;
        std::function<int(Progress*)> operation;
    };
    std::vector<Case> cases;
    // Each version 0 to 6 adds four loads (binary and XML character, binary and XML mapping), 28
    // in all.
    for (int version = 0; version <= 6; ++version)
    {
        const std::string v = std::to_string(version);
        for (const char* extension : {".chr", ".mchr"})
        {
            const std::string file = data("characters/heroV" + v + extension);
            // `file` is captured by value because the lambda outlives this loop iteration.
            cases.push_back({file, [file](Progress* p) {
                                 return MorvelCharacter().loadCharacterFile(file.c_str(), nullptr,
                                                                            p);
                             }});
        }
        const std::string binary = data("mappingV" + v + ".bin");
        cases.push_back({binary, [binary](Progress* p) {
                             return GenericSpecificConverterMapping().loadMapping(binary.c_str(),
                                                                                  p);
                         }});
        const std::string xml = data("mappingV" + v + ".xml");
        cases.push_back({xml, [xml](Progress* p) {
                             return GenericSpecificConverterMapping().loadMappingXML(xml.c_str(),
                                                                                     p);
                         }});
    }
    // Loaded once without a progress; the save cases capture `hero` by reference and run while it
    // is still in scope.
    MorvelCharacter hero;
    ASSERT_EQ(hero.loadCharacterFile(data("characters/heroV6.chr").c_str()), 0);
    for (int version : {3, 6})
        for (const char* name : {"out.chr", "out.mchr"})
        {
            const MvlString out = path(name);
            cases.push_back({std::string("save ") + name + " v" + std::to_string(version),
                             [&hero, out, version](Progress* p)
                             { return hero.saveCharacterFile(out, version, p); }});
        }
    // Both mapping saves write this one file; each case overwrites it.
    const std::string mappingOut = path("out.map").c_str();
    cases.push_back({"save mapping", [&hero, mappingOut](Progress* p)
                     { return hero._converterMapping.saveMapping(mappingOut.c_str(), p); }});
    cases.push_back({"save mapping XML", [&hero, mappingOut](Progress* p)
                     { return hero._converterMapping.saveMappingXML(mappingOut.c_str(), p); }});
    // Three paths joined by ';' with a missing one in the middle. The case passes when exactly 2
    // characters come back, so the missing file must not stop the others.
    const std::string several = data("characters/heroV0.chr") + ";" + data("missing.chr") + ";" +
                                data("characters/heroV6.mchr");
    cases.push_back({"several files", [several](Progress* p)
                     {
                         PODArray<MorvelCharacter*> characters;
                         loadCharacterFiles(characters, several.c_str(), p);
                         const int loaded = static_cast<int>(characters.size());
                         for (MorvelCharacter* character : characters)
                             delete character;
                         return loaded == 2 ? 0 : 1;
                     }});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new progress per case keeps one case's events away from the next case's recorder.
        SmartPointer<Progress> progress = new Progress("file");
        Recorder recorder;
        EXPECT_EQ(runObserved(c.operation, recorder, *progress), 0);
        // The phases show between the start and the end.
        EXPECT_GE(risesBelowOne(recorder), 2u);
    }
}

TEST_F(FileProgressTest, AFailedLoadEndsCleanlyAndTheProgressServesAgain)
{
    const MvlString truncated = path("truncated.chr");
    const MvlString badMagic = path("badMagic.chr");
    const MvlString truncatedMapping = path("truncated.map");
    {
        std::ifstream in(data("characters/heroV0.chr"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(truncated.c_str(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::ofstream(badMagic.c_str(), std::ios::binary) << "\x12\x34" << bytes.substr(2);
        std::ifstream mapping(data("mappingV0.bin"), std::ios::binary);
        std::string mappingBytes((std::istreambuf_iterator<char>(mapping)),
                                 std::istreambuf_iterator<char>());
        std::ofstream(truncatedMapping.c_str(), std::ios::binary)
            << mappingBytes.substr(0, mappingBytes.size() / 2);
    }
    struct Case
    {
        const char* name;
        std::function<int(Progress*)> operation;
    };
    // Every case here is expected to return a nonzero code.
    const Case cases[] = {
        {"missing character", [&](Progress* p)
         { return MorvelCharacter().loadCharacterFile(path("none.chr"), nullptr, p); }},
        {"missing XML character", [&](Progress* p)
         { return MorvelCharacter().loadCharacterFile(path("none.mchr"), nullptr, p); }},
        {"directory", [&](Progress* p)
         { return MorvelCharacter().loadCharacterFile(directory.c_str(), nullptr, p); }},
        {"truncated character",
         [&](Progress* p) { return MorvelCharacter().loadCharacterFile(truncated, nullptr, p); }},
        {"bad magic",
         [&](Progress* p) { return MorvelCharacter().loadCharacterFile(badMagic, nullptr, p); }},
        {"missing mapping", [&](Progress* p)
         { return GenericSpecificConverterMapping().loadMapping(path("none.map").c_str(), p); }},
        {"truncated mapping", [&](Progress* p)
         { return GenericSpecificConverterMapping().loadMapping(truncatedMapping.c_str(), p); }},
        {"unwritable save", [&](Progress* p)
         { return MorvelCharacter().saveCharacterFile(path("no/such/dir.chr"), 6, p); }},
    };
    const std::string good = data("characters/heroV0.chr");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A host's tree: the load's progress is one weighted child of the host's root.
        SmartPointer<Progress> root = new Progress("host");
        SmartPointer<Progress> progress = new Progress("file");
        root->addChild(progress, 1);
        Recorder failed;
        EXPECT_NE(runObserved(c.operation, failed, *progress), 0);
        // The failure must leave the file progress attached to the host's tree.
        EXPECT_EQ(root->getChildCount(), 1u);
        // The same progress reports the next load from its start.
        Recorder next;
        // The same progress, reused, must again start with Started and end at 1.
        EXPECT_EQ(
            runObserved([&](Progress* p)
                        { return MorvelCharacter().loadCharacterFile(good.c_str(), nullptr, p); },
                        next, *progress),
            0);
        // With its only child complete, the root reports 1.
        EXPECT_EQ(root->getProgress(), 1.0f);
    }
}

} // namespace
