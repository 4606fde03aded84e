// File-system functions: existence, size, copy, comparison, directory search, special folders.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstddef>

namespace mvl
{

/// Static file-system functions. Every path may use "\" or "/" as separator. Failures come back
/// as results (false, 0, ""); none ends the process.
class MVL_API FileDir
{
public:
    /// Copy of path with every "\" replaced by "/".
    static MvlString correctPath(const MvlString& path);
    /// True when the path exists (file, directory or anything else).
    static bool exist(const MvlString& path);
    /// Size in bytes of the file; 0 when it cannot be opened.
    static size_t size(const MvlString& path);
    /// Deletes the file when it exists; true when it existed and was deleted.
    static bool remove(const MvlString& path);
    /// Creates the directory (mode 0777 less the umask); true when it was created or a directory
    /// of that name already exists. The parent must exist.
    static bool createDir(MvlString path);
    /// Copies source onto destination in 1 KiB chunks. False, with destination untouched, when
    /// both name the same file, the source is missing, empty or not a regular file, or either
    /// cannot be opened; false as well when a write fails.
    static bool copy(const MvlString& destination, const MvlString& source);
    /// True when both files hold the same bytes. A missing or unreadable file is reported on
    /// standard error and in the log, and gives false.
    static bool sameContent(const MvlString& path1, const MvlString& path2);
    /// Appends the entries of directory (which ends with "/") that match: with directories
    /// false, the regular files whose whole path contains pattern; with directories true, the
    /// sub-directories. Names beginning with "." are skipped; recursive descends into
    /// sub-directories (never through symbolic links). Entries are appended with their path
    /// (fullPath) or by name, in the order the system lists them. A directory that cannot be
    /// opened adds nothing.
    static void findFile(Array<MvlString>& results, const char* directory, const char* pattern,
                         bool recursive, bool directories, bool fullPath);
    /// The first directory of PATH that contains name; "" when none does.
    static MvlString findInSystemPath(const MvlString& name);
    /// The current directory; "" when it cannot be read.
    static MvlString getWorkingDirectory();
    /// Changes the current directory of the process; returns chdir's result (0 on success).
    static int setWorkingDirectory(const MvlString& path);
    /// The directory of the running executable (no trailing "/"); "" when it cannot be read.
    static MvlString getExecutableDirectory();
    /// Stores the status change time (seconds since the epoch) of path; false when path cannot
    /// be examined.
    static bool getLastModificationTime(const char* path, unsigned long& time);
};

} // namespace mvl
