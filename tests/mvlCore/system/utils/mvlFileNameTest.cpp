// Splitting paths into directory, base name and extension, and joining them back.
#include "mvlCore/system/utils/mvlFileName.h"

#include <gtest/gtest.h>

namespace
{

TEST(FileNameTest, SplitsAndJoinsPaths)
{
    struct Case
    {
        const char* path;
        const char* pathname;
        const char* base;
        const char* extension;
        const char* filename;
        const char* fullname;
        bool absolute;
    } cases[] = {
        {"a/b/c.txt", "a/b", "c", "txt", "c.txt", "a/b/c.txt", false},
        {"c.tar.gz", ".", "c.tar", "gz", "c.tar.gz", "./c.tar.gz", false},
        // A leading dot is part of the name; the parts are joined with "." all the same.
        {".profile", ".", ".profile", "", ".profile.", "./.profile.", false},
        {"noext", ".", "noext", "", "noext.", "./noext.", false},
        // A slash only at position 0 is not a separator.
        {"/c.txt", ".", "/c", "txt", "/c.txt", ".//c.txt", false},
        {"dir\\sub\\f.obj", "dir/sub", "f", "obj", "f.obj", "dir/sub/f.obj", false},
        // Only a dot after the last slash starts an extension.
        {"dir.d/file", "dir.d", "file", "", "file.", "dir.d/file.", false},
        {"dir/.hidden", "dir", ".hidden", "", ".hidden.", "dir/.hidden.", false},
        {"/usr/lib/x.so", "/usr/lib", "x", "so", "x.so", "/usr/lib/x.so", true},
        {"/a/x.so", "/a", "x", "so", "x.so", "/a/x.so", false},
        {"C:\\data\\m.mchr", "C:/data", "m", "mchr", "m.mchr", "C:/data/m.mchr", true},
        {"", ".", "", "", ".", "./.", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        mvl::FileName name{mvl::MvlString(c.path)};
        EXPECT_EQ(name.pathname(false), c.pathname);
        EXPECT_EQ(name.pathname(true), mvl::MvlString(c.pathname) + "/");
        EXPECT_EQ(name.filenameNoExt(), c.base);
        EXPECT_EQ(name.extension(), c.extension);
        EXPECT_EQ(name.filename(), c.filename);
        EXPECT_EQ(name.fullname(), c.fullname);
        EXPECT_EQ(name.fullnameNoExt(), mvl::MvlString(c.pathname) + "/" + c.base);
        EXPECT_EQ(name.isAbsolute(), c.absolute);
    }
}

TEST(FileNameTest, DefaultClearCopyAndOtherExtensions)
{
    mvl::FileName name;
    EXPECT_EQ(name.pathname(false), ".");
    EXPECT_EQ(name.filenameNoExt(), "");
    EXPECT_EQ(name.extension(), "");

    name.set(mvl::MvlString("chars/hero.mchr"));
    EXPECT_EQ(name.filename(mvl::MvlString("bak")), "hero.bak");
    EXPECT_EQ(name.fullname(mvl::MvlString("mvmp")), "chars/hero.mvmp");
    name.extension(mvl::MvlString("xml"));
    EXPECT_EQ(name.fullname(), "chars/hero.xml");

    mvl::FileName copy(name);
    mvl::FileName assigned;
    assigned = name;
    name.clear();
    EXPECT_EQ(name.fullname(), "./.");
    EXPECT_EQ(copy.fullname(), "chars/hero.xml");
    EXPECT_EQ(assigned.fullname(), "chars/hero.xml");

    // set replaces every part, including a directory the new path lacks.
    assigned.set(mvl::MvlString("plain"));
    EXPECT_EQ(assigned.fullname(), "./plain.");
}

} // namespace
