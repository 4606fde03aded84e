// Stack capture, resolution and the three frame text forms.
#include "mvlCore/system/debug/mvlStackCapture.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

// The callback writes to a fresh temporary file. The inner scope closes the stream so everything
// is flushed before the file is read back and removed.
std::string writeAndRead(void (*write)(std::ofstream&))
{
    char path[] = "/tmp/mvlStackCaptureTestXXXXXX";
    // mkstemp fills in the XXXXXX and creates the file; only the name is used after that.
    int fd = mkstemp(path);
    close(fd);
    {
        std::ofstream out(path);
        write(out);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

// snprintf bounds each string to its array and always terminates it.
mvl::StackFrameResolved makeFrame(uint64_t address, const char* function, const char* file,
                                  uint64_t line)
{
    mvl::StackFrameResolved frame{};
    snprintf(frame.function, sizeof(frame.function), "%s", function);
    snprintf(frame.file, sizeof(frame.file), "%s", file);
    frame.line = line;
    frame.address = address;
    return frame;
}

TEST(StackCaptureTest, CaptureDropsOuterFramesAndNullsTheRest)
{
    mvl::StackCapture capture;
    // 1000 is more frames than this stack holds, so the capture fails and count stays 0.
    EXPECT_FALSE(mvl::captureStackFramesOnThread(capture, 1000, 0));
    EXPECT_EQ(capture.count, 0u);

    ASSERT_TRUE(mvl::captureStackFramesOnThread(capture, 1, 0));
    EXPECT_GT(capture.count, 0u);

    void* frames[4];
    unsigned int full = mvl::countStackFramesOnThread();
    ASSERT_GT(full, 2u);
    // Dropping 1000 frames keeps none, and all four slots must be set to nullptr rather than left
    // unset.
    unsigned int kept = mvl::captureStackFramesOnThread(frames, 4, 1000);
    EXPECT_EQ(kept, 0u);
    for (void* frame : frames)
        EXPECT_EQ(frame, nullptr);
}

TEST(StackCaptureTest, ResolverNamesExportedFunction)
{
    mvl::StackResolver resolver;
    ASSERT_TRUE(resolver.initialize(nullptr));
    mvl::StackFrameResolved out = makeFrame(0, "", "keep.cpp", 9);
    auto address = reinterpret_cast<unsigned long>(&mvl::countStackFramesOnThread);
    // Only function and address are filled in; file and line keep the values makeFrame set.
    EXPECT_TRUE(resolver.resolveStackFrame(out, address));
    EXPECT_EQ(std::string(out.function), "mvl::countStackFramesOnThread()");
    EXPECT_EQ(out.address, address);
    EXPECT_STREQ(out.file, "keep.cpp");
    EXPECT_EQ(out.line, 9u);
}

TEST(StackCaptureTest, FrameTextForms)
{
    EXPECT_EQ(writeAndRead(
                  [](std::ofstream& out)
                  {
                      char buffer[256];
                      // A resolved frame reads as "address : from function ... in file ... at line
                      // ...".
                      mvl::writeToFile(makeFrame(0x10, "f()", "/a/mvlFoo", 3), buffer,
                                       sizeof(buffer), out);
                  }),
              "0x10 : from function f() in file /a/mvlFoo at line 3\n");
    EXPECT_EQ(writeAndRead(
                  [](std::ofstream& out)
                  {
                      char buffer[64];
                      // An unresolved frame is written as its address alone, in lower-case hex
                      // without padding.
                      mvl::writeToFile(mvl::StackFrame{0xabc}, buffer, sizeof(buffer), out);
                  }),
              "0xabc\n");
    EXPECT_EQ(writeAndRead(
                  [](std::ofstream& out)
                  {
                      char buffer[256];
                      // In JSON, "s" is the file's short name: "/a/mvlFoo" loses its directory and
                      // the "mvl" prefix to give "Foo", while "plain.cpp" is kept whole.
                      mvl::writeToFileJSON(makeFrame(0x10, "f()", "/a/mvlFoo", 3), buffer,
                                           sizeof(buffer), out);
                  }),
              R"j({"address":"0x10","fn":"f()","f":"/a/mvlFoo","l":3,"s":"Foo"})j");
    EXPECT_EQ(writeAndRead(
                  [](std::ofstream& out)
                  {
                      char buffer[256];
                      mvl::writeToFileJSON(makeFrame(0x1, "g", "plain.cpp", 0), buffer,
                                           sizeof(buffer), out);
                  }),
              R"j({"address":"0x1","fn":"g","f":"plain.cpp","l":0,"s":"plain.cpp"})j");
}

} // namespace
