// A path split into directory, base name and extension, and put back together.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/utils/mvlString.h"

namespace mvl
{

/// Splits a path on its last "/" and the last "." after it ("\" counts as "/"). A path without
/// a directory part, or whose only "/" is its first character, gets the directory ".": so
/// "a/b/c.txt" is "a/b" + "c" + "txt", ".profile" is "." + ".profile" + "", and "/c.txt" is
/// "." + "/c" + "txt". The parts are always joined with ".", even for an empty extension.
class MVL_API FileName
{
public:
    /// Directory ".", empty base name and extension.
    FileName();
    explicit FileName(const MvlString& path);
    FileName(const FileName& other) = default;
    virtual ~FileName();
    FileName& operator=(const FileName& other);

    /// Replaces the parts with those of path.
    void set(const MvlString& path);
    /// Back to directory ".", empty base name and extension.
    void clear();

    /// The directory part, followed by "/" when withSeparator is true.
    MvlString pathname(bool withSeparator = false) const;
    /// The base name: the file name without its last "." and extension.
    const MvlString& filenameNoExt() const { return _filenameNoExt; }
    /// The extension, without the dot.
    const MvlString& extension() const { return _extension; }
    /// Replaces the extension (given without the dot).
    void extension(const MvlString& extension);

    /// base name + "." + extension.
    MvlString filename() const;
    /// base name + "." + ext.
    MvlString filename(const MvlString& ext) const;
    /// directory + "/" + base name + "." + extension.
    MvlString fullname() const;
    /// directory + "/" + base name + "." + ext.
    MvlString fullname(const MvlString& ext) const;
    /// directory + "/" + base name.
    MvlString fullnameNoExt() const;

    /// True when the directory part has at least 3 characters and begins with "/" or has ":"
    /// as its second character.
    bool isAbsolute() const;

private:
    MvlString _pathname;
    MvlString _filenameNoExt;
    MvlString _extension;
};

} // namespace mvl
