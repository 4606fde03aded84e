// Test helper: the Arnold shader library of one build, loaded as the renderer loads it.
#pragma once

#include "mvlAiInterface.h"
#include "mvlPluginLibrary.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace mvl
{
namespace test
{

/// One build of the shader library and the renderer version it must report.
struct ArnoldBuild
{
    const char* label;
    const char* path;
    const char* version;
};

/// Names the build in test output.
inline void PrintTo(const ArnoldBuild& build, std::ostream* os)
{
    *os << build.label;
}

inline std::vector<ArnoldBuild> allArnoldBuilds()
{
    return {{"Arnold41", MVL_ARNOLD41_SHADERS_PATH, "4.1.3.3"},
            {"Arnold42", MVL_ARNOLD42_SHADERS_PATH, "4.2.0.5"}};
}

inline std::string arnoldBuildName(const ::testing::TestParamInfo<ArnoldBuild>& info)
{
    return info.param.label;
}

/// Node indices of NodeLoader.
constexpr int kSwitchNodeIndex = 0;
constexpr int kHslNodeIndex = 1;

/// The library opened with dlopen and its NodeLoader entry point.
class ArnoldShaderLibrary
{
public:
    explicit ArnoldShaderLibrary(const std::string& path) : _library(path)
    {
        EXPECT_TRUE(_library.isLoaded()) << path << ": " << _library.error();
        _loader = _library.function<AtNodeLoaderFunc>("NodeLoader");
        EXPECT_NE(_loader, nullptr) << path;
    }

    bool isReady() const { return _loader != nullptr; }
    const PluginLibrary& library() const { return _library; }

    /// Calls NodeLoader(i, record) on a record pre-filled with recognisable junk.
    bool load(int i, AtNodeLib& record) const
    {
        record = AtNodeLib();
        record.node_type = -7;
        record.output_type = -7;
        record.name = "untouched";
        return _loader(i, &record);
    }

    /// The record of node `i`; fails the calling test when NodeLoader refuses it.
    AtNodeLib node(int i) const
    {
        AtNodeLib record;
        EXPECT_TRUE(load(i, record)) << "NodeLoader(" << i << ")";
        return record;
    }

    /// The exported function whose demangled name is `readable`, as a pointer of type F.
    template <class F> F colourFunction(const std::string& readable) const
    {
        const std::string mangled = findSymbol(_library.path(), readable);
        EXPECT_FALSE(mangled.empty()) << readable << " is not exported";
        return mangled.empty() ? nullptr : _library.function<F>(mangled.c_str());
    }

private:
    PluginLibrary _library;
    AtNodeLoaderFunc _loader = nullptr;
};

} // namespace test
} // namespace mvl
