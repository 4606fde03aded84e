// The programs users run: the examples are what their generator writes, the C procedural serves
// every entity, and mvlcrowd answers each subcommand and each bad argument or file with its
// message and exit code.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Runs the built tools as child processes through popen and checks their exit codes and merged
// output. run wraps one shell command and readFile loads a file whole. ToolTest gives each test an
// empty temporary folder, which TearDown removes. The tests check that the example generator
// reproduces the checked-in examples byte for byte and that the C procedural reports every entity
// served. They also check that mvlcrowd gives the expected code and message for each subcommand,
// argument error and file error, and for its JSON and CSV repartition output.
struct Outcome
{
    // Stays -1 when popen fails or the child does not exit normally, and no case expects -1.
    int code = -1;
    std::string out; // standard output and standard error together
};

Outcome run(const std::string& command)
{
    Outcome result;
    // Redirecting standard error into the pipe lets the cases match error messages and normal
    // output alike.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.out.append(buffer, n);
    int status = pclose(pipe);
    // pclose returns a wait status; WEXITSTATUS extracts the code only for a normal exit, and a
    // signal leaves -1.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file without newline translation; a missing file gives an empty string,
    // which the generator test catches with its empty check.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The paths of the built tool and of the example tree come from compile definitions.
const std::string kTool = MVL_CROWD_TOOL;
const std::string kExamples = MVL_EXAMPLES_DIR;
const std::string kTownsfolk = kExamples + "/characters/townsfolk.mchr";
const std::string kSoldier = kExamples + "/characters/soldier.bin";

class ToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/mvlToolTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _folder = pattern;
    }
    // Quoted with single quotes so a folder path with spaces is removed whole.
    void TearDown() override { run("rm -rf '" + _folder + "'"); }
    std::string _folder;
};

TEST_F(ToolTest, ExamplesAreWhatTheGeneratorWrites)
{
    ASSERT_EQ(run("mkdir -p '" + _folder + "/characters'").code, 0);
    // Writes the examples into the temporary folder, so the checked-in tree is only read.
    Outcome generated = run(std::string(MVL_MAKE_EXAMPLES) + " '" + _folder + "'");
    ASSERT_EQ(generated.code, 0) << generated.out;
    for (const char* file : {"characters/townsfolk.mchr", "characters/soldier.bin",
                             "characters/townsfolk_v5.bin", "crowd.xml"})
    {
        SCOPED_TRACE(file);
        std::string written = readFile(_folder + "/" + file);
        EXPECT_FALSE(written.empty());
        // The comparison is done with EXPECT_TRUE, so a mismatch reports only false and not the
        // binary contents.
        EXPECT_TRUE(written == readFile(kExamples + "/" + file));
    }
}

TEST_F(ToolTest, TheCProceduralServesEveryEntity)
{
    Outcome procedural =
        run(std::string(MVL_CROWD_PROCEDURAL) + " '" + kTownsfolk + "' '" + kSoldier + "'");
    EXPECT_EQ(procedural.code, 0) << procedural.out;
    EXPECT_NE(procedural.out.find("400 entities, all served"), std::string::npos) << procedural.out;
    EXPECT_NE(procedural.out.find("entity 0: geometry/townsfolk.abc"), std::string::npos);
}

TEST_F(ToolTest, SubcommandsAndTheirExitCodes)
{
    std::string broken = _folder + "/broken.bin";
    // The temporary stream is flushed and closed at the end of this statement, before any case
    // reads the file.
    std::ofstream(broken) << "not a character";
    struct Case
    {
        std::string arguments;
        int code;
        std::string expected; // in the output
    };
    // The convert to t4.mchr writes into the folder and is read back after the loop, so that case
    // must run. The empty-arguments case runs the tool with no subcommand, which gives exit code
    // 2.
    const Case cases[] = {
        {"info '" + kTownsfolk + "'", 0, "format:          XML, version 6"},
        {"info '" + kExamples + "/characters/townsfolk_v5.bin'", 0, "binary, version 5"},
        {"info '" + kSoldier + "'", 0, "rendering types: 2"},
        {"info '" + broken + "'", 1, "The file is invalid!"},
        {"info '" + _folder + "/missing.bin'", 2, "File does not exist"},
        {"validate '" + kTownsfolk + "' '" + kSoldier + "'", 0, "soldier.bin: ok (version 6)"},
        {"validate '" + kTownsfolk + "' '" + broken + "'", 1, "broken.bin: The file is invalid!"},
        {"convert '" + kTownsfolk + "' '" + _folder + "/t4.mchr' --version 4", 0,
         "(version 4, XML)"},
        {"convert '" + kTownsfolk + "' '" + _folder + "/t.bin' --xml", 2, "read as XML exactly"},
        {"convert '" + kTownsfolk + "' '" + _folder + "/t.bin' --version 7", 2, "--version"},
        {"convert '" + kTownsfolk + "' '" + _folder + "/no/such/dir.bin'", 1, "cannot be written"},
        {"repartition '" + kSoldier + "' --entities 10 --detail 1", 0, "soldier / parade: 10"},
        {"repartition '" + kSoldier + "'", 2, "--entities or --associations"},
        {"repartition '" + kSoldier + "' --entities 3 --associations '" + kExamples + "/crowd.xml'",
         2, "excludes"},
        {"repartition '" + kSoldier + "' --entities 3 --format yaml", 2, "--format"},
        {"repartition '" + kSoldier + "' --associations '" + broken + "'", 1,
         "Failed to read the asset association file"},
        {"frobnicate", 2, "subcommand"},
        {"", 2, "subcommand"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        Outcome result = run(kTool + " " + c.arguments);
        EXPECT_EQ(result.code, c.code) << result.out;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
    }
    // The converted file reads back as version 4.
    EXPECT_NE(run(kTool + " info '" + _folder + "/t4.mchr'").out.find("XML, version 4"),
              std::string::npos);
}

TEST_F(ToolTest, RepartitionOfTheExampleCrowdAsJsonAndCsv)
{
    Outcome json = run(kTool + " repartition '" + kTownsfolk + "' '" + kSoldier +
                       "' --associations '" + kExamples + "/crowd.xml' --format json --detail 4");
    ASSERT_EQ(json.code, 0) << json.out;
    // parse throws if the output is not JSON, for example when the tool prints anything besides
    // the document.
    nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["seed"], 2016);
    EXPECT_EQ(document["entityCount"], 240);
    ASSERT_EQ(document["entities"].size(), 4u);
    EXPECT_EQ(document["entities"][0]["character"], "townsfolk");
    EXPECT_EQ(document["entities"][0]["geometry"], "geometry/townsfolk.abc");
    EXPECT_EQ(document["entities"][0]["shaderValues"]["skinTexture"], "textures/townsfolk_skin.tx");
    // Every entity of a group picks one child of each weighted main group it reaches.
    size_t entities = 0;
    for (const auto& group : document["summary"])
    {
        entities += group["entities"].get<size_t>();
        for (const auto& weighted : group["groups"])
            if (weighted["group"] == "heads")
            {
                size_t picks = 0;
                for (const auto& child : weighted["children"])
                    picks += child["picks"].get<size_t>();
                EXPECT_EQ(picks, group["entities"].get<size_t>());
            }
    }
    EXPECT_EQ(entities, 238u); // two entities of the file have negative identifiers

    Outcome csv =
        run(kTool + " repartition '" + kSoldier + "' --entities 2 --format csv --jobs 2 --seed 5");
    ASSERT_EQ(csv.code, 0) << csv.out;
    // rfind starting at position 0 can only match at 0, so this checks that the output starts with
    // the header and the first row.
    EXPECT_EQ(csv.out.rfind("index,entityId,character,renderingType,meshes,geometry,"
                            "shaderValues\n0,0,soldier,parade,",
                            0),
              0u)
        << csv.out;
    // Expects the summary table after the entity rows; with two entities the round shield was
    // picked once, a share of 0.5 against an expected 0.5.
    EXPECT_NE(csv.out.find("\ncharacter,renderingType,group,child,weight,expectedShare,picks,"
                           "share\nsoldier,parade,offHand,shield_round,1,0.5,1,0.5\n"),
              std::string::npos)
        << csv.out;
}

} // namespace
