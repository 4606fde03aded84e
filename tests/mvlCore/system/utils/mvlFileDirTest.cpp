// File-system functions on a scratch directory tree made for each test.
#include "mvlCore/system/utils/mvlFileDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using mvl::FileDir;
using mvl::MvlString;

class FileDirTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place and creates the directory, so each test
        // starts in its own empty tree.
        char pattern[] = "/tmp/mvlFileDirTest.XXXXXX";
        // Failing here stops the test before its body can run against an unset root.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _root = pattern;
    }
    // Removes the whole tree, including whatever a failing test left behind.
    void TearDown() override { fs::remove_all(_root); }

    /// Absolute path of a name inside the scratch directory.
    std::string path(const std::string& name) const { return _root + "/" + name; }
    MvlString mpath(const std::string& name) const { return MvlString(path(name)); }

    void write(const std::string& name, const std::string& bytes) const
    {
        // Parents are created first, so a test can write "sub/deeper/d.txt" in one call.
        fs::create_directories(fs::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        // Reads the whole file; a missing file gives an empty string because the stream never
        // opens.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string _root;
};

std::vector<std::string> sorted(const mvl::Array<MvlString>& found)
{
    std::vector<std::string> names;
    for (const MvlString& name : found)
        names.push_back(name.c_str());
    // The tests rely on no order from findFile, so both sides are compared after sorting.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileDirTest, ExistSizeRemoveAndCorrectPath)
{
    write("a.bin", std::string(3000, 'x'));
    // correctPath turns every backslash into a forward slash.
    EXPECT_EQ(FileDir::correctPath(MvlString("a\\b\\c")), "a/b/c");
    EXPECT_TRUE(FileDir::exist(mpath("a.bin")));
    EXPECT_TRUE(FileDir::exist(MvlString(_root.c_str())));
    EXPECT_EQ(FileDir::size(mpath("a.bin")), 3000u);
    // A missing file reports a size of 0 instead of failing.
    EXPECT_EQ(FileDir::size(mpath("missing")), 0u);

    EXPECT_FALSE(FileDir::remove(mpath("missing")));
    EXPECT_TRUE(FileDir::remove(mpath("a.bin")));
    EXPECT_FALSE(FileDir::exist(mpath("a.bin")));
}

TEST_F(FileDirTest, CreateDirSucceedsOnlyWhenADirectoryIsThere)
{
    EXPECT_TRUE(FileDir::createDir(mpath("made")));
    EXPECT_TRUE(fs::is_directory(path("made")));
    EXPECT_TRUE(FileDir::createDir(mpath("made"))); // already there
    write("plain", "x");
    EXPECT_FALSE(FileDir::createDir(mpath("plain"))); // a file of that name is no directory
    EXPECT_FALSE(FileDir::createDir(mpath("no/parent")));
}

TEST_F(FileDirTest, CopyRefusesWhatWouldLoseOrInventData)
{
    write("src.txt", "source bytes");
    write("empty.txt", "");
    write("other.txt", "keep me");
    fs::create_directory(path("dir"));
    struct Case
    {
        const char* name;
        std::string destination;
        std::string source;
    } refused[] = {
        {"onto itself", path("src.txt"), path("src.txt")},
        {"onto itself by another spelling", _root + "/./src.txt", path("src.txt")},
        {"empty source", path("other.txt"), path("empty.txt")},
        {"missing source", path("other.txt"), path("missing.txt")},
        {"directory source", path("other.txt"), path("dir")},
        {"destination folder missing", path("none/out.txt"), path("src.txt")},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        // Each refused copy must return false and leave both files as they were, which the checks
        // below confirm.
        EXPECT_FALSE(FileDir::copy(MvlString(c.destination.c_str()), MvlString(c.source.c_str())));
    }
    EXPECT_EQ(read("src.txt"), "source bytes");
    EXPECT_EQ(read("other.txt"), "keep me");
    // A copy refused for a missing destination folder must not create that folder.
    EXPECT_FALSE(fs::exists(path("none")));

    // Several chunks and a partial last one; an existing destination is replaced.
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += static_cast<char>(i * 7);
    write("big.bin", big);
    EXPECT_TRUE(FileDir::copy(mpath("other.txt"), mpath("big.bin")));
    EXPECT_EQ(read("other.txt"), big);
}

TEST_F(FileDirTest, SameContentComparesEveryByte)
{
    std::string base(2048, 'a'); // exactly two chunks
    write("one", base);
    write("same", base);
    // Only the very last byte differs, so a comparison that skipped the end of the final chunk
    // would pass wrongly.
    write("lastDiffers", base.substr(0, 2047) + "b");
    write("longer", base + "a");
    write("shorter", base.substr(0, 1024));
    write("emptyA", "");
    write("emptyB", "");
    EXPECT_TRUE(FileDir::sameContent(mpath("one"), mpath("same")));
    EXPECT_TRUE(FileDir::sameContent(mpath("emptyA"), mpath("emptyB")));
    EXPECT_FALSE(FileDir::sameContent(mpath("one"), mpath("lastDiffers")));
    EXPECT_FALSE(FileDir::sameContent(mpath("one"), mpath("longer")));
    // Both orders are checked, because the comparison must notice whichever file runs out first.
    EXPECT_FALSE(FileDir::sameContent(mpath("longer"), mpath("one")));
    EXPECT_FALSE(FileDir::sameContent(mpath("one"), mpath("shorter")));
}

TEST_F(FileDirTest, SameContentWithAMissingOrUnreadableFileReportsAndReturnsFalse)
{
    write("one", "x");
    write("locked", "x");
    // Mode 0 removes every permission from the file.
    chmod(path("locked").c_str(), 0);
    bool unreadable = access(path("locked").c_str(), R_OK) != 0; // root reads anything

    // Here sameContent reports a failed check on standard error and returns false instead of
    // ending the process; capturing the stream lets the test read those reports.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FileDir::sameContent(mpath("missing"), mpath("one")));
    EXPECT_FALSE(FileDir::sameContent(mpath("one"), mpath("missing")));
    if (unreadable)
    {
        EXPECT_FALSE(FileDir::sameContent(mpath("locked"), mpath("one")));
    }
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Morvel assert failed: exist(filePath1)"), std::string::npos);
    EXPECT_NE(report.find("Morvel assert failed: exist(filePath2)"), std::string::npos);
    if (unreadable)
    {
        EXPECT_NE(report.find("Morvel assert failed: file1.is_open()"), std::string::npos);
    }
}

TEST_F(FileDirTest, FindFileWalksTheTreeAsAsked)
{
    write("a.txt", "x");
    write("b.obj", "x");
    write(".hidden.txt", "x");
    write("sub/c.txt", "x");
    write("sub/deeper/d.txt", "x");
    write(".git/e.txt", "x");
    fs::create_directory(path("sub2"));
    fs::create_directory_symlink(_root, path("sub/loop")); // followed, it would never end
    const std::string dir = _root + "/";
    // ".hidden.txt" and ".git/e.txt" match ".txt" but appear in no expected list, so entries whose
    // names start with a dot are left out, and the loop link is never listed or walked.
    struct Case
    {
        const char* name;
        const char* pattern;
        bool recursive, directories, fullPath;
        std::vector<std::string> expected;
    } cases[] = {
        {"files here", ".txt", false, false, true, {dir + "a.txt"}},
        {"files below",
         ".txt",
         true,
         false,
         true,
         {dir + "a.txt", dir + "sub/c.txt", dir + "sub/deeper/d.txt"}},
        {"names only", ".txt", true, false, false, {"a.txt", "c.txt", "d.txt"}},
        // The pattern is looked for in the whole path, directories included.
        {"pattern in a folder name", "deeper", true, false, false, {"d.txt"}},
        {"folders here", "", false, true, true, {dir + "sub", dir + "sub2"}},
        {"folders below", "", true, true, false, {"deeper", "sub", "sub2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mvl::Array<MvlString> found;
        // dir ends in a slash, and full paths come back as dir followed by the path below it.
        FileDir::findFile(found, dir.c_str(), c.pattern, c.recursive, c.directories, c.fullPath);
        EXPECT_EQ(sorted(found), c.expected);
    }

    // Results are appended; a directory that cannot be opened adds nothing.
    mvl::Array<MvlString> found;
    found.push_back(MvlString("earlier"));
    // The starting directory does not exist, so nothing is added to what found already holds.
    FileDir::findFile(found, (dir + "missing/").c_str(), "", true, false, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "earlier");
}

TEST_F(FileDirTest, FindInSystemPathReturnsTheFirstDirectoryHoldingTheName)
{
    write("first/tool", "x");
    write("second/tool", "x");
    write("second/other", "x");
    const char* saved = getenv("PATH");
    std::string savedPath = saved != nullptr ? saved : "";
    // The first entry does not exist and must be passed over; "tool" is in both later entries, so
    // their order decides the answer.
    std::string list = path("none") + ":" + path("first") + ":" + path("second");
    setenv("PATH", list.c_str(), 1);
    // The directory that holds the name is returned, not the path of the file itself.
    EXPECT_EQ(FileDir::findInSystemPath(MvlString("tool")), path("first").c_str());
    EXPECT_EQ(FileDir::findInSystemPath(MvlString("other")), path("second").c_str());
    EXPECT_EQ(FileDir::findInSystemPath(MvlString("absent")), "");
    unsetenv("PATH");
    EXPECT_EQ(FileDir::findInSystemPath(MvlString("tool")), "");
    // Puts PATH back for the tests that run after this one.
    setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(FileDirTest, WorkingAndExecutableDirectoriesAndChangeTime)
{
    // Saved first, so the process returns to its starting directory after the test has moved it.
    MvlString saved = FileDir::getWorkingDirectory();
    ASSERT_EQ(FileDir::setWorkingDirectory(MvlString(_root.c_str())), 0);
    // canonical resolves any links in the scratch path, because the working directory is reported
    // resolved.
    EXPECT_EQ(FileDir::getWorkingDirectory(), fs::canonical(_root).c_str());
    EXPECT_NE(FileDir::setWorkingDirectory(mpath("missing")), 0);
    ASSERT_EQ(FileDir::setWorkingDirectory(saved), 0);

    // /proc/self/exe is a link to the running program, so its parent is the directory expected.
    EXPECT_EQ(FileDir::getExecutableDirectory(),
              fs::read_symlink("/proc/self/exe").parent_path().c_str());

    write("dated", "x");
    struct stat status;
    ASSERT_EQ(stat(path("dated").c_str(), &status), 0);
    unsigned long time = 0;
    EXPECT_TRUE(FileDir::getLastModificationTime(path("dated").c_str(), time));
    // The time reported is compared with st_ctime from stat.
    EXPECT_EQ(time, static_cast<unsigned long>(status.st_ctime));
    EXPECT_FALSE(FileDir::getLastModificationTime(path("missing").c_str(), time));
}

// Run only by ExecutableDirectoryOfALongPath, in a copy of this program: writes what
// getExecutableDirectory gives into the file the variable names.
TEST(FileDirChildTest, WritesItsExecutableDirectory)
{
    // Only the parent test sets this variable, so a normal run skips this test.
    const char* out = getenv("MVL_FILEDIR_TEST_OUT");
    if (out == nullptr)
        GTEST_SKIP() << "run by ExecutableDirectoryOfALongPath";
    // No newline is written, so the parent can compare the whole file with the path.
    std::ofstream(out) << FileDir::getExecutableDirectory().c_str();
}

TEST_F(FileDirTest, ExecutableDirectoryOfALongPath)
{
    // A copy of this program in a directory whose path is longer than a kilobyte, beside the
    // program itself (where programs may run).
    fs::path self = fs::read_symlink("/proc/self/exe");
    // The process id in the name keeps runs that happen at the same time apart.
    fs::path top = self.parent_path() / ("longPath" + std::to_string(getpid()));
    fs::path dir = top;
    // Six parts of 200 characters plus their separators make a path over 1200 characters long.
    for (int i = 0; i < 6; ++i)
        dir /= std::string(200, 'd');
    fs::create_directories(dir);
    fs::copy_file(self, dir / "copy");
    std::string out = path("exeDir.txt");
    // Both paths are quoted for the shell, the filter runs only the child test, and all output is
    // discarded.
    std::string command = "MVL_FILEDIR_TEST_OUT='" + out + "' '" + (dir / "copy").string() +
                          "' --gtest_filter=FileDirChildTest.* >/dev/null 2>&1";
    // std::system gives 0 only when the copy ran and its test passed.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read("exeDir.txt"), dir.string());
    // Removed here because it lies outside _root, which is all TearDown removes.
    fs::remove_all(top);
}

} // namespace
