// The memory inspectables: building them from records, and loading a JSON allocation log back,
// whole or damaged.
#include "mvlCore/system/memory/mvlMemoryInspectable.h"

#include "mvlCore/system/memory/mvlMemoryOutputterJSON.h"
#include "mvlMemoryTestSupport.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

using mvl::MemoryAllocationLogInspectable;
using mvltest::makeCapture;

// Two records (one with two frames, one with none) and two resolved frames are copied into the
// inspectable. The size checks then show what each part counts.
TEST(MemoryInspectableTest, InstantiateCopiesRecordsFramesAndNames)
{
    mvl::TimeResolver timeResolver;
    mvl::MemoryAllocationInfo infos[2];
    mvl::convertMemoryCaptureToInfo(timeResolver, makeCapture(3, 40, 12, {0x10, 0x20}), infos[0]);
    mvl::convertMemoryCaptureToInfo(timeResolver, makeCapture(3, -40, 0), infos[1]);
    // Zero-initialized, so the fields that are never set, such as the second frame's file, are
    // empty strings.
    mvl::StackFrameResolved frames[2] = {};
    strcpy(frames[0].function, "main");
    strcpy(frames[0].file, "/src/a.cpp");
    frames[0].line = 9;
    frames[0].address = 0x10;
    strcpy(frames[1].function, "f()");
    frames[1].address = 0x20;

    MemoryAllocationLogInspectable log;
    ASSERT_TRUE(log.instantiate(2, infos, 2, frames));
    ASSERT_EQ(log._allocationCount, 2u);
    EXPECT_EQ(log._allocations[0]._allocationId, 3u);
    EXPECT_EQ(log._allocations[0]._requestedSize, 12);
    EXPECT_DOUBLE_EQ(log._allocations[0]._time, 2.5);
    ASSERT_EQ(log._allocations[0]._stackFrameCount, 2);
    EXPECT_EQ(log._allocations[0]._stackFrames[1], 0x20u);
    EXPECT_EQ(log._allocations[1]._allocatedSize, -40);
    EXPECT_EQ(log._allocations[1]._stackFrameCount, 0);

    const mvl::ResolvedStackFrameInspectable* main = log.findResolvedAddress(0x10);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->_functionName, "main");
    EXPECT_STREQ(main->_fileName, "/src/a.cpp");
    // Name lengths include the terminator: "main" gives 5 and "/src/a.cpp" gives 11.
    EXPECT_EQ(main->_functionNameLength, 5);
    EXPECT_EQ(main->_fileNameLength, 11);
    EXPECT_EQ(main->_line, 9u);
    EXPECT_EQ(log.findResolvedAddress(0x30), nullptr);

    // The first allocation holds two frame addresses, counted as 16 bytes. The resolved frame
    // counts its name bytes, 5 + 11 = 16.
    EXPECT_EQ(log._allocations[0].getAllocatedSize(), 16u);
    EXPECT_EQ(main->getAllocatedSize(), 16u);
    // The total adds both arrays of structs, the first record's 16 frame bytes, main's 16 name
    // bytes and 5 bytes for the second frame: "f()" with its terminator is 4, plus 1 for its empty
    // file name.
    EXPECT_EQ(log.getAllocatedSize(), 2 * sizeof(mvl::MemoryAllocationInspectable) +
                                          2 * sizeof(mvl::ResolvedStackFrameInspectable) + 16 + 16 +
                                          5);
    // destroy leaves no allocations and no resolved addresses behind.
    log.destroy();
    EXPECT_EQ(log._allocationCount, 0u);
    EXPECT_EQ(log.findResolvedAddress(0x10), nullptr);
}

TEST(MemoryInspectableTest, LoadsTheLogTheJSONOutputterWrote)
{
    const std::string base = mvltest::tempBasePath("memlog_load_");
    mvl::TimeResolver timeResolver;
    mvl::StackResolver stackResolver;
    mvl::MemoryOutputterJSON outputter(nullptr);
    ASSERT_TRUE(outputter.initialize(&timeResolver, &stackResolver, base.c_str()));
    // A real function address, so the stack resolver has a symbol to put into the stack-lines
    // file.
    const uintptr_t a = reinterpret_cast<uintptr_t>(&mvl::convertMemoryCaptureToInfo);
    outputter.start();
    outputter.outputAlloc(makeCapture(1, 48, 20, {a, a + 1}));
    outputter.outputAlloc(makeCapture(2, 64, 30, {a + 1}));
    outputter.outputFree(makeCapture(1, -48, 0, {a + 2, a}));
    outputter.stop();

    MemoryAllocationLogInspectable log;
    // Loads, from the same base path, the files the outputter wrote in the run above.
    ASSERT_TRUE(log.loadJSONLog(base.c_str()));
    ASSERT_EQ(log._allocationCount, 3u);
    EXPECT_EQ(log._allocations[0]._allocationId, 1u);
    EXPECT_EQ(log._allocations[0]._allocatedSize, 48);
    EXPECT_EQ(log._allocations[0]._requestedSize, 20);
    EXPECT_EQ(log._allocations[0]._pointer, reinterpret_cast<void*>(0x1100));
    EXPECT_EQ(log._allocations[0]._returnedPointer, reinterpret_cast<void*>(0x111a));
    EXPECT_EQ(log._allocations[0]._thread, 77u);
    EXPECT_EQ(log._allocations[0]._frame, 4u);
    EXPECT_EQ(log._allocations[0]._statId, 3u);
    EXPECT_DOUBLE_EQ(log._allocations[0]._time, 2.5);
    ASSERT_EQ(log._allocations[0]._stackFrameCount, 2);
    EXPECT_EQ(log._allocations[0]._stackFrames[0], a);
    EXPECT_EQ(log._allocations[0]._stackFrames[1], a + 1);
    EXPECT_EQ(log._allocations[1]._allocationId, 2u);
    // The deallocation comes last, as the capture had it.
    EXPECT_EQ(log._allocations[2]._allocationId, 1u);
    EXPECT_EQ(log._allocations[2]._allocatedSize, -48);
    EXPECT_EQ(log._allocations[2]._requestedSize, 0);
    ASSERT_EQ(log._allocations[2]._stackFrameCount, 2);
    EXPECT_EQ(log._allocations[2]._stackFrames[0], a + 2);

    // The three distinct addresses a, a + 1 and a + 2 each get one resolved entry.
    ASSERT_EQ(log._resolvedAddressCount, 3u);
    const mvl::ResolvedStackFrameInspectable* resolved = log.findResolvedAddress(a);
    ASSERT_NE(resolved, nullptr);
    EXPECT_NE(std::string(resolved->_functionName).find("convertMemoryCaptureToInfo"),
              std::string::npos)
        << resolved->_functionName;

    // A missing file leaves the object empty.
    std::remove((base + ".stacks.json").c_str());
    // With one file missing, the load fails and also drops what the previous load held.
    EXPECT_FALSE(log.loadJSONLog(base.c_str()));
    EXPECT_EQ(log._allocationCount, 0u);
    // Cleans up the remaining files; the stacks file was removed already.
    for (const char* kind : {"allocs", "frees", "stacklines", "alloctofree", "freetoalloc"})
        std::remove((base + "." + kind + ".json").c_str());
}

TEST(MemoryInspectableTest, DamagedLogsAreRefused)
{
    // A minimal allocation record with every key the loader accepts, on which the damaged variants
    // are based.
    const std::string alloc = "{\"a\":1,\"ptr\":\"0x10\",\"rt\":\"0x1a\",\"sz\":40,\"req\":8,"
                              "\"th\":1,\"t\":0.5,\"frm\":0,\"stId\":0,\"Id\":1,\"st\":0}";
    const std::string line = "{\"address\":\"0x10\",\"fn\":\"f\",\"f\":\"\",\"l\":0,\"s\":\"\"}";
    struct Case
    {
        const char* what;
        std::string allocs, frees, stacks, lines;
    };
    const Case good{"good", "[" + alloc + "]", "[]", "[[0]]", "[" + line + "]"};
    // Copies the good case and replaces one text, chosen by index: 0 allocs, 1 frees, 2 stacks, 3
    // stack lines.
    auto with = [&](const char* what, int file, std::string text)
    {
        Case c = good;
        c.what = what;
        (file == 0 ? c.allocs : file == 1 ? c.frees : file == 2 ? c.stacks : c.lines) = text;
        return c;
    };
    // Replaces the first occurrence of from in the record and wraps the result in a one-element
    // list.
    auto replaced = [&](const char* from, const char* to)
    {
        std::string text = alloc;
        text.replace(text.find(from), strlen(from), to);
        return "[" + text + "]";
    };
    // Apart from the first, every case damages exactly one text of the good case.
    const Case cases[] = {
        good,
        with("truncated", 0, "[" + alloc.substr(0, 30)),
        with("no closing bracket", 0, "[" + alloc),
        with("trailing text", 0, "[" + alloc + "]x"),
        with("key repeated", 0, replaced("\"Id\":1", "\"Id\":1,\"Id\":2")),
        with("key missing", 0, replaced(",\"frm\":0", "")),
        with("unknown key", 0, replaced("\"frm\"", "\"frame\"")),
        with("deallocation in the allocs file", 0, replaced("\"a\":1", "\"a\":0")),
        with("size beyond 32 bits", 0, replaced("\"sz\":40", "\"sz\":4294967296")),
        with("id beyond 64 bits", 0, replaced("\"Id\":1", "\"Id\":18446744073709551616")),
        with("pointer not hexadecimal", 0, replaced("0x10", "0xZZ")),
        with("number where a string belongs", 0, replaced("\"0x10\"", "16")),
        with("call stack out of range", 0, replaced("\"st\":0", "\"st\":1")),
        with("stack line out of range", 2, "[[1]]"),
        with("call stack longer than a capture", 2,
             "[[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]]"),
        with("negative stack line", 2, "[[-1]]"),
        with("nested too deep", 2, "[[[0]]]"),
        with("stack line without address", 3, "[{\"fn\":\"f\",\"f\":\"\",\"l\":0}]"),
        with("bad escape", 3, "[{\"address\":\"0x10\",\"fn\":\"\\q\",\"f\":\"\",\"l\":0}]"),
        with("empty file", 1, ""),
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MemoryAllocationLogInspectable log;
        // The loader reads the four texts straight from memory, so no files are involved.
        const mvl::MemoryLogTexts texts{c.allocs.data(), c.allocs.size(), c.frees.data(),
                                        c.frees.size(),  c.stacks.data(), c.stacks.size(),
                                        c.lines.data(),  c.lines.size()};
        // The good case is recognized by its address, as the first element.
        const bool isGood = &c == &cases[0];
        EXPECT_EQ(log.loadJSONLog(texts), isGood);
        // A refused load must leave no partial data: both counts stay zero.
        EXPECT_EQ(log._allocationCount, isGood ? 1u : 0u);
        EXPECT_EQ(log._resolvedAddressCount, isGood ? 1u : 0u);
    }
}

} // namespace
