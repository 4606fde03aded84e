// Name, version and release of a software component, with its composed one-line text.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstdint>

namespace mvl
{

/// Describes one software component. Every text is copied and truncated to its buffer.
class MVL_API ProductInformation
{
public:
    /// Fills every member (null texts count as empty) and composes the one-line text:
    /// "name - major.minor.patch.build - Release releaseVersion of releaseDate", followed by
    /// " - description" when the description is not empty.
    ProductInformation(const char* name, const char* description, uint32_t major, uint32_t minor,
                       uint32_t patch, uint32_t build, const char* releaseVersion,
                       const char* releaseDate);
    virtual ~ProductInformation();

    /// The composed text (at most 1023 characters).
    const char* getCString() const { return _cString; }

    /// Texts "Unknown", numbers 0.
    static ProductInformation getDefaultUnknown();

    char _name[256];
    char _description[256];
    uint32_t _major;
    uint32_t _minor;
    uint32_t _patch;
    uint32_t _build;
    char _releaseVersion[256];
    char _releaseDate[256];
    char _cString[1024];
};

} // namespace mvl
