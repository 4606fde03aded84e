// The memory log outputters: the exact shapes of the JSON files (empty run, paired records,
// shared call stacks), the text files, and initialize's checks.
#include "mvlCore/system/memory/mvlMemoryOutputterJSON.h"
#include "mvlMemoryTestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace
{

using mvltest::makeCapture;
using mvltest::readFile;

// Each test gets a fresh base path and an outputter that is already initialized and started.
// TearDown removes all six JSON files.
class MemoryOutputterJSONTest : public testing::Test
{
protected:
    void SetUp() override
    {
        base = mvltest::tempBasePath("memlog_json_");
        ASSERT_TRUE(outputter.initialize(&timeResolver, &stackResolver, base.c_str()));
        outputter.start();
    }
    void TearDown() override
    {
        for (const char* kind :
             {"allocs", "frees", "stacks", "stacklines", "alloctofree", "freetoalloc"})
            std::remove(file(kind).c_str());
    }
    // Builds the path of one output file, for example base + ".allocs.json".
    std::string file(const char* kind) const { return base + "." + kind + ".json"; }

    mvl::TimeResolver timeResolver; // origin 0, nanoseconds
    mvl::StackResolver stackResolver;
    mvl::MemoryOutputterJSON outputter{nullptr};
    std::string base;
};

// With no records, the four list files hold an empty bracketed list, while the two pairing files
// hold a bare "[]". The output mode is expected to be 3.
TEST_F(MemoryOutputterJSONTest, RunWithoutRecordsWritesEmptyLists)
{
    outputter.stop();
    EXPECT_EQ(readFile(file("allocs")), "[\n\n]\n");
    EXPECT_EQ(readFile(file("frees")), "[\n\n]\n");
    EXPECT_EQ(readFile(file("stacks")), "[\n\n]\n");
    EXPECT_EQ(readFile(file("stacklines")), "[\n\n]\n");
    EXPECT_EQ(readFile(file("alloctofree")), "[]");
    EXPECT_EQ(readFile(file("freetoalloc")), "[]");
    EXPECT_EQ(outputter.getOutputMode(), 3);
}

TEST_F(MemoryOutputterJSONTest, RunWithOneAllocationAndItsDeallocation)
{
    outputter.outputAlloc(makeCapture(7, 48, 20, {0x10}));
    outputter.outputFree(makeCapture(7, -48, 0, {0x10}));
    outputter.stop();
    // Allocation records carry "req"; the deallocation record shown next has no such key.
    EXPECT_EQ(readFile(file("allocs")),
              "[\n{\"a\":1,\"ptr\":\"0x1700\",\"rt\":\"0x171a\",\"sz\":48,\"req\":20,"
              "\"th\":77,\"t\":2.5,\"frm\":4,\"stId\":3,\"Id\":7,\"st\":0}\n]\n");
    EXPECT_EQ(readFile(file("frees")),
              "[\n{\"a\":0,\"ptr\":\"0x1700\",\"rt\":\"0x171a\",\"sz\":48,\"th\":77,"
              "\"t\":2.5,\"frm\":4,\"stId\":3,\"Id\":7,\"st\":0}\n]\n");
    EXPECT_EQ(readFile(file("stacks")), "[\n[0]\n]\n");
    const std::string lines = readFile(file("stacklines"));
    EXPECT_EQ(lines.rfind("[\n{\"address\":\"0x10\",\"fn\":\"", 0), 0u) << lines;
    // No file is known; its short name is what basename makes of "", ".".
    const std::string tail = "\",\"f\":\"\",\"l\":0,\"s\":\".\"}\n]\n";
    EXPECT_EQ(lines.substr(lines.size() - tail.size()), tail);
    // The single allocation pairs with deallocation 0, and that deallocation pairs back with
    // allocation 0.
    EXPECT_EQ(readFile(file("alloctofree")), "[0]");
    EXPECT_EQ(readFile(file("freetoalloc")), "[0]");
}

TEST_F(MemoryOutputterJSONTest, RecordsArePairedByAllocationId)
{
    outputter.outputAlloc(makeCapture(7, 48, 20));
    outputter.outputAlloc(makeCapture(8, 64, 30));
    outputter.outputFree(makeCapture(9, -16, 0)); // allocated before the run
    outputter.outputFree(makeCapture(7, -48, 0));
    outputter.stop();

    EXPECT_EQ(readFile(file("allocs")),
              "[\n"
              "{\"a\":1,\"ptr\":\"0x1700\",\"rt\":\"0x171a\",\"sz\":48,\"req\":20,\"th\":77,"
              "\"t\":2.5,\"frm\":4,\"stId\":3,\"Id\":7,\"st\":0},\n"
              "{\"a\":1,\"ptr\":\"0x1800\",\"rt\":\"0x181a\",\"sz\":64,\"req\":30,\"th\":77,"
              "\"t\":2.5,\"frm\":4,\"stId\":3,\"Id\":8,\"st\":0}\n"
              "]\n");
    EXPECT_EQ(readFile(file("frees")),
              "[\n"
              "{\"a\":0,\"ptr\":\"0x1900\",\"rt\":\"0x191a\",\"sz\":16,\"th\":77,\"t\":2.5,"
              "\"frm\":4,\"stId\":3,\"Id\":9,\"st\":0},\n"
              "{\"a\":0,\"ptr\":\"0x1700\",\"rt\":\"0x171a\",\"sz\":48,\"th\":77,\"t\":2.5,"
              "\"frm\":4,\"stId\":3,\"Id\":7,\"st\":0}\n"
              "]\n");
    // Allocation id 7 (index 0) is freed by deallocation index 1, and id 8 is never freed, giving
    // -1. In the reverse file, id 9 has no allocation in this run (-1), and id 7 maps to
    // allocation 0.
    EXPECT_EQ(readFile(file("alloctofree")), "[1, -1]");
    EXPECT_EQ(readFile(file("freetoalloc")), "[-1, 0]");
    // Records without frames share the one empty call stack.
    EXPECT_EQ(readFile(file("stacks")), "[\n[]\n]\n");
}

TEST_F(MemoryOutputterJSONTest, CallStacksAndStackLinesAreShared)
{
    // Two records from one call site, one from a site sharing its outer frames, one whose
    // frames are all known but in another combination.
    const uintptr_t a = reinterpret_cast<uintptr_t>(&mvl::convertMemoryCaptureToInfo);
    const uintptr_t b = a + 4, c = a + 8;
    outputter.outputAlloc(makeCapture(1, 40, 8, {a, b}));
    outputter.outputAlloc(makeCapture(2, 40, 8, {a, b}));
    outputter.outputAlloc(makeCapture(3, 40, 8, {c, b}));
    outputter.outputFree(makeCapture(1, -40, 0, {c, a}));
    outputter.outputFree(makeCapture(2, -40, 0, {a, b}));
    outputter.stop();

    const std::string allocs = readFile(file("allocs"));
    EXPECT_NE(allocs.find("\"Id\":1,\"st\":0}"), std::string::npos) << allocs;
    EXPECT_NE(allocs.find("\"Id\":2,\"st\":0}"), std::string::npos) << allocs;
    EXPECT_NE(allocs.find("\"Id\":3,\"st\":1}"), std::string::npos) << allocs;
    const std::string frees = readFile(file("frees"));
    EXPECT_NE(frees.find("\"Id\":1,\"st\":2}"), std::string::npos) << frees;
    EXPECT_NE(frees.find("\"Id\":2,\"st\":0}"), std::string::npos) << frees;
    // Addresses are numbered in first-seen order, a 0, b 1, c 2, so {a,b} is [0,1], {c,b} is [2,1]
    // and {c,a} is [2,0]. The deallocation of id 2 reuses stack 0.
    EXPECT_EQ(readFile(file("stacks")), "[\n[0,1],[2,1],[2,0]\n]\n");

    // One resolved line per distinct address, in first-seen order.
    const std::string lines = readFile(file("stacklines"));
    char expectedStart[64];
    // Formats a in lower-case hex with the same "0x" prefix the outputter writes for addresses
    // such as "0x10".
    std::snprintf(expectedStart, sizeof(expectedStart), "[\n{\"address\":\"0x%lx\",",
                  static_cast<unsigned long>(a));
    EXPECT_EQ(lines.rfind(expectedStart, 0), 0u) << lines;
    // Three objects, one each for a, b and c, are counted by their opening braces.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '{'), 3);
    EXPECT_EQ(lines.substr(lines.size() - 3), "\n]\n");
}

TEST_F(MemoryOutputterJSONTest, StartAfterStopBeginsNewFiles)
{
    outputter.outputAlloc(makeCapture(1, 40, 8, {0x10}));
    outputter.stop();
    outputter.start();
    outputter.outputAlloc(makeCapture(2, 40, 8, {0x20}));
    outputter.stop();
    // Only the second run's records remain: its one allocation is never freed, and its call stack
    // is numbered from 0 again.
    EXPECT_EQ(readFile(file("alloctofree")), "[-1]");
    EXPECT_EQ(readFile(file("stacks")), "[\n[0]\n]\n");
    EXPECT_NE(readFile(file("allocs")).find("\"Id\":2,\"st\":0}"), std::string::npos);
}

TEST(MemoryOutputterTextTest, WritesAllocationsAndDeallocationsIntoTheirFiles)
{
    const std::string base = mvltest::tempBasePath("memlog_text_");
    mvl::TimeResolver timeResolver;
    mvl::StackResolver stackResolver;
    mvl::MemoryOutputterText outputter;
    ASSERT_TRUE(outputter.initialize(&timeResolver, &stackResolver, base.c_str()));
    outputter.start();
    outputter.outputAlloc(makeCapture(5, 48, 20, {0x10}));
    outputter.outputFree(makeCapture(5, -48, 0));
    outputter.stop();

    const std::string allocs = readFile(base + ".allocs.txt");
    // rfind at position 0 is a prefix check, as only the start of the line is fixed. The resolved
    // function name follows it.
    EXPECT_EQ(allocs.rfind("0x1500 (returned 0x151a): 48 bytes allocated (20 bytes requested) "
                           "from thread 77 at 2.500000 (frame 4)\n0x10 : from function ",
                           0),
              0u)
        << allocs;
    EXPECT_EQ(allocs.substr(allocs.size() - 20), " in file  at line 0\n");
    EXPECT_EQ(readFile(base + ".frees.txt"),
              "0x1500 (returned 0x151a): 48 bytes freed from thread 77 at 2.500000 (frame 4)\n");
    std::remove((base + ".allocs.txt").c_str());
    std::remove((base + ".frees.txt").c_str());
}

TEST(MemoryOutputterTest, InitializeNeedsBothResolversAndWritableFiles)
{
    mvl::TimeResolver timeResolver;
    mvl::StackResolver stackResolver;
    const std::string base = mvltest::tempBasePath("memlog_init_");
    const std::string missingDirectory = base + "/no/such/dir/log";
    struct Case
    {
        const mvl::TimeResolver* time;
        const mvl::StackResolver* stack;
        std::string path;
        bool expected;
    };
    // Initialization fails when either resolver is missing or the path's directory does not exist,
    // and succeeds only with both resolvers and a writable base path.
    const Case cases[] = {{nullptr, &stackResolver, base, false},
                          {&timeResolver, nullptr, base, false},
                          {&timeResolver, &stackResolver, missingDirectory, false},
                          {&timeResolver, &stackResolver, base, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path + (c.time ? " time" : " no time") + (c.stack ? " stack" : " none"));
        mvl::MemoryOutputterText text;
        mvl::MemoryOutputterJSON json(nullptr);
        mvl::MemoryOutputterDebugConsole console;
        EXPECT_EQ(text.initialize(c.time, c.stack, c.path.c_str()), c.expected);
        EXPECT_EQ(json.initialize(c.time, c.stack, c.path.c_str()), c.expected);
        // The debug console takes no path, so only the two resolvers decide its result.
        EXPECT_EQ(console.initialize(c.time, c.stack), c.time != nullptr && c.stack != nullptr);
    }
    // Removes the files left by the successful case.
    for (const char* kind : {"allocs.txt", "frees.txt", "allocs.json", "frees.json", "stacks.json",
                             "stacklines.json", "alloctofree.json", "freetoalloc.json"})
        std::remove((base + "." + kind).c_str());
}

} // namespace
