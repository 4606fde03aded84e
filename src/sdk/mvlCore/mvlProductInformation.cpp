// Product information records and the composition of their one-line text.
#include "mvlCore/mvlProductInformation.h"

#include "mvlCore/system/debug/mvlAssert.h"

namespace mvl
{

namespace
{

// Maps a null pointer to an empty literal, so every strcpySafe call below gets a valid source and
// a missing text yields an empty field.
const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

ProductInformation::ProductInformation(const char* name, const char* description, uint32_t major,
                                       uint32_t minor, uint32_t patch, uint32_t build,
                                       const char* releaseVersion, const char* releaseDate)
    : _major(major), _minor(minor), _patch(patch), _build(build)
{
    strcpySafe(_name, sizeof(_name), orEmpty(name));
    strcpySafe(_description, sizeof(_description), orEmpty(description));
    strcpySafe(_releaseVersion, sizeof(_releaseVersion), orEmpty(releaseVersion));
    strcpySafe(_releaseDate, sizeof(_releaseDate), orEmpty(releaseDate));
    // Four texts of at most 255 characters and four numbers fit in this.
    char composed[2048];
    int length = sprintfSafe(composed, sizeof(composed), "%s - %u.%u.%u.%u - Release %s of %s",
                             _name, _major, _minor, _patch, _build, _releaseVersion, _releaseDate);
    // The description is appended only when it is non-empty and the first write reported a length
    // inside the buffer. This keeps composed + length in bounds; a negative or too large length
    // skips the append.
    if (_description[0] != '\0' && length >= 0 && length < static_cast<int>(sizeof(composed)))
        sprintfSafe(composed + length, sizeof(composed) - length, " - %s", _description);
    // The composed text can exceed the 1024-byte _cString and is truncated to it here.
    strcpySafe(_cString, sizeof(_cString), composed);
}

ProductInformation::~ProductInformation() = default;

ProductInformation ProductInformation::getDefaultUnknown()
{
    return ProductInformation("Unknown", "Unknown", 0, 0, 0, 0, "Unknown", "Unknown");
}

} // namespace mvl
