// Splitting a path into directory, base name and extension, and joining them again.
#include "mvlCore/system/utils/mvlFileName.h"

#include "mvlCore/system/utils/mvlFileDir.h"

namespace mvl
{

FileName::FileName() : _pathname(".") {}

FileName::FileName(const MvlString& path)
{
    set(path);
}

FileName::~FileName() = default;

FileName& FileName::operator=(const FileName& other)
{
    _pathname = other._pathname;
    _filenameNoExt = other._filenameNoExt;
    _extension = other._extension;
    return *this;
}

void FileName::set(const MvlString& path)
{
    MvlString name = FileDir::correctPath(path);

    // A slash at position 0 is not taken as a separator: "/c.txt" has no directory part.
    size_t slash = name.find_last_of('/');
    if (slash == MvlString::npos || slash == 0)
    {
        _pathname = ".";
    }
    else
    {
        _pathname = name.substr(0, slash);
        name = name.substr(slash + 1);
    }

    // Likewise a leading dot names a hidden file, not an extension: ".profile" keeps it whole.
    size_t dot = name.find_last_of('.');
    if (dot == MvlString::npos || dot == 0)
    {
        _filenameNoExt = name;
        _extension = "";
    }
    else
    {
        _filenameNoExt = name.substr(0, dot);
        _extension = name.substr(dot + 1);
    }
}

void FileName::clear()
{
    _pathname = ".";
    _filenameNoExt = "";
    _extension = "";
}

MvlString FileName::pathname(bool withSeparator) const
{
    return withSeparator ? _pathname + "/" : _pathname;
}

void FileName::extension(const MvlString& extension)
{
    _extension = extension;
}

MvlString FileName::filename() const
{
    return filename(_extension);
}

MvlString FileName::filename(const MvlString& ext) const
{
    return _filenameNoExt + "." + ext;
}

MvlString FileName::fullname() const
{
    return fullname(_extension);
}

MvlString FileName::fullname(const MvlString& ext) const
{
    return fullnameNoExt() + "." + ext;
}

MvlString FileName::fullnameNoExt() const
{
    return _pathname + "/" + _filenameNoExt;
}

bool FileName::isAbsolute() const
{
    return _pathname.length() >= 3 && (_pathname[0] == '/' || _pathname[1] == ':');
}

} // namespace mvl
