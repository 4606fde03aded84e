// File-system functions over POSIX calls and standard file streams.
#include "mvlCore/system/utils/mvlFileDir.h"

#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mvl
{
namespace
{

constexpr size_t kCopyChunkSize = 1024;

/// Reports a failed check of sameContent the way assertions do, without ending the process.
void reportFailedCheck(const char* check, const char* function, unsigned int line)
{
    assertFailedOutput(check, "mvlFileDir", function, line, nullptr);
}

bool isNonEmptyRegularFile(const char* path)
{
    struct stat status;
    // stat follows links, so a link to a non-empty file passes. Directories, other non-regular
    // files and empty files fail.
    return ::stat(path, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

bool sameFile(const char* path1, const char* path2)
{
    struct stat status1, status2;
    // Equal device and inode mean one file under different spellings, hard links or symbolic
    // links. A path that does not exist makes the result false, so a new destination never
    // matches.
    return ::stat(path1, &status1) == 0 && ::stat(path2, &status2) == 0 &&
           status1.st_dev == status2.st_dev && status1.st_ino == status2.st_ino;
}

} // namespace

MvlString FileDir::correctPath(const MvlString& path)
{
    // Backslashes become slashes, so a path written as a\b reaches the POSIX calls as a/b.
    return replaceChar(path, '\\', '/');
}

bool FileDir::exist(const MvlString& path)
{
    // F_OK tests only existence, not read or write permission.
    return ::access(correctPath(path).c_str(), F_OK) == 0;
}

size_t FileDir::size(const MvlString& path)
{
    // Opened at its end (ate), so tellg gives the byte count. A file that cannot be opened, or a
    // failed tellg returning -1, gives 0.
    std::ifstream file(correctPath(path).c_str(), std::ios::binary | std::ios::ate);
    if (!file.is_open())
        return 0;
    std::streamoff end = file.tellg();
    return end > 0 ? static_cast<size_t>(end) : 0;
}

bool FileDir::remove(const MvlString& path)
{
    MvlString corrected = correctPath(path);
    // A missing path returns false without calling remove.
    return exist(corrected) && ::remove(corrected.c_str()) == 0;
}

bool FileDir::createDir(MvlString path)
{
    path = correctPath(path);
    // Only the last component is created, with mode 0777 reduced by the process umask. A missing
    // parent makes mkdir fail with ENOENT, and the result is false.
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // An existing directory counts as success; an existing file of that name does not.
    struct stat status;
    return errno == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool FileDir::copy(const MvlString& destination, const MvlString& source)
{
    MvlString to = correctPath(destination);
    MvlString from = correctPath(source);
    // Opening the destination would empty the source when both name the same file, whether
    // spelled alike or not.
    if (to == from || sameFile(to.c_str(), from.c_str()))
        return false;
    // A directory as source would only leave an emptied destination behind.
    if (!isNonEmptyRegularFile(from.c_str()))
        return false;

    std::ifstream in(from.c_str(), std::ios::binary);
    if (!in.is_open())
        return false;
    std::ofstream out(to.c_str(), std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    char chunk[kCopyChunkSize];
    // Reads until end of file or an error, writing each chunk by its gcount: 2500 bytes go out as
    // 1024, 1024 and 452.
    while (in)
    {
        in.read(chunk, sizeof(chunk));
        std::streamsize count = in.gcount();
        if (count > 0)
            out.write(chunk, count);
    }
    // Closed before the check, so that a failure while flushing shows in out.fail().
    out.close();
    // Reaching the end of input sets failbit, so only bad() counts as a read error on the input
    // side.
    return !in.bad() && !out.fail();
}

bool FileDir::sameContent(const MvlString& path1, const MvlString& path2)
{
    MvlString filePath1 = correctPath(path1);
    MvlString filePath2 = correctPath(path2);
    if (!exist(filePath1))
    {
        reportFailedCheck("exist(filePath1)", __FUNCTION__, __LINE__);
        return false;
    }
    if (!exist(filePath2))
    {
        reportFailedCheck("exist(filePath2)", __FUNCTION__, __LINE__);
        return false;
    }
    std::ifstream file1(filePath1.c_str(), std::ios::binary);
    std::ifstream file2(filePath2.c_str(), std::ios::binary);
    if (!file1.is_open())
    {
        reportFailedCheck("file1.is_open()", __FUNCTION__, __LINE__);
        return false;
    }
    if (!file2.is_open())
    {
        reportFailedCheck("file2.is_open()", __FUNCTION__, __LINE__);
        return false;
    }

    char chunk1[kCopyChunkSize], chunk2[kCopyChunkSize];
    for (;;)
    {
        file1.read(chunk1, sizeof(chunk1));
        file2.read(chunk2, sizeof(chunk2));
        std::streamsize count1 = file1.gcount(), count2 = file2.gcount();
        // Different read counts mean different sizes. memcmp then compares only the bytes both
        // reads returned.
        if (count1 != count2 || memcmp(chunk1, chunk2, static_cast<size_t>(count1)) != 0)
            return false;
        if (file1.bad() || file2.bad())
            return false; // a read error is not an end of file
        // A short read means both files ended at the same length. A size that is a multiple of
        // 1024 ends with one more read of 0 bytes on each side, which compares equal.
        if (count1 < static_cast<std::streamsize>(sizeof(chunk1)))
            return true; // both ended at the same place
    }
}

void FileDir::findFile(Array<MvlString>& results, const char* directory, const char* pattern,
                       bool recursive, bool directories, bool fullPath)
{
    if (directory == nullptr)
        return;
    DIR* dir = ::opendir(directory);
    if (dir == nullptr)
        return;
    if (pattern == nullptr)
        pattern = "";
    while (const dirent* entry = ::readdir(dir))
    {
        // Also skips "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        // No separator is added, so directory is expected to end with "/"; the recursive call
        // appends one.
        MvlString candidate = MvlString(directory) + entry->d_name;

        // Symbolic links are neither: following them could loop forever.
        unsigned char type = entry->d_type;
        // When the file system does not report a type, lstat, which does not follow links,
        // classifies the entry. Anything that is neither a directory nor a regular file becomes
        // DT_LNK and is skipped.
        if (type == DT_UNKNOWN)
        {
            struct stat status;
            if (::lstat(candidate.c_str(), &status) != 0)
                continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
        }

        if (type == DT_DIR)
        {
            // Directories are listed without the pattern test, and only when directories is true.
            // They are searched whether listed or not.
            if (directories)
                results.push_back(fullPath ? candidate : MvlString(entry->d_name));
            candidate += "/";
            if (recursive)
                findFile(results, candidate.c_str(), pattern, recursive, directories, fullPath);
        }
        else if (type == DT_REG)
        {
            // pattern is a substring test on the whole path, directory part included, so "src"
            // matches every file under a directory named src. An empty pattern matches every file.
            if (!directories && strstr(candidate.c_str(), pattern) != nullptr)
                results.push_back(fullPath ? candidate : MvlString(entry->d_name));
        }
    }
    ::closedir(dir);
}

MvlString FileDir::findInSystemPath(const MvlString& name)
{
    const char* path = ::getenv("PATH");
    if (path == nullptr)
        return MvlString("");
    const char* start = path;
    for (;;)
    {
        // PATH entries are split at ':' and tried in order. The first directory holding name is
        // returned, without a trailing slash.
        const char* end = strchr(start, ':');
        size_t length = end != nullptr ? static_cast<size_t>(end - start) : strlen(start);
        MvlString directory(start, length);
        if (exist(directory + "/" + name))
            return directory;
        if (end == nullptr)
            return MvlString("");
        start = end + 1;
    }
}

MvlString FileDir::getWorkingDirectory()
{
    char buffer[4096];
    // A working directory longer than 4095 characters makes getcwd fail, and the result is empty.
    if (::getcwd(buffer, sizeof(buffer)) == nullptr)
        return MvlString("");
    return MvlString(buffer);
}

int FileDir::setWorkingDirectory(const MvlString& path)
{
    return ::chdir(correctPath(path).c_str());
}

MvlString FileDir::getExecutableDirectory()
{
    // Room for any path the system resolves; a result that fills the buffer may be cut short.
    char buffer[PATH_MAX + 1];
    // readlink adds no terminating null, so one byte is kept for it. A length that reaches the
    // reserved limit is rejected as possibly cut short.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer) - 1)
        return MvlString("");
    buffer[length] = '\0';
    // Cutting at the last slash leaves the directory: /usr/bin/app gives /usr/bin.
    if (char* lastSlash = strrchr(buffer, '/'))
        *lastSlash = '\0';
    return MvlString(buffer);
}

bool FileDir::getLastModificationTime(const char* path, unsigned long& time)
{
    if (path == nullptr)
        return false;
    struct stat status;
    if (::stat(correctPath(MvlString(path)).c_str(), &status) != 0)
        return false;
    // st_ctime is the time of the last status change (of the content or of the metadata), in
    // seconds since the epoch.
    time = static_cast<unsigned long>(status.st_ctime);
    return true;
}

} // namespace mvl
