// Test helper: one pattern library loaded as the renderer loads it, with a pattern instance.
#pragma once

#include "mvlPluginLibrary.h"
#include "mvlRixInterface.h"
#include "mvlRixTestHost.h"

#include <gtest/gtest.h>
#include <string>

namespace mvl
{
namespace test
{

/// Pattern library paths of this build (one renderer generation per test program).
#ifdef MVL_RIX_HSL_PATH
constexpr bool kHasHslAndSwitch = true;
#else
constexpr bool kHasHslAndSwitch = false;
#endif

/// Loads a pattern library, resolves CreateRixPattern / DestroyRixPattern and creates one
/// instance, initialised through a renderer context. Check `isReady()` before use.
class RixPatternPlugin
{
public:
    explicit RixPatternPlugin(const std::string& path) : _library(path)
    {
        EXPECT_TRUE(_library.isLoaded()) << path << ": " << _library.error();
        _create = _library.function<RixCreatePatternFunc>("CreateRixPattern");
        _destroy = _library.function<RixDestroyPatternFunc>("DestroyRixPattern");
        EXPECT_NE(_create, nullptr) << path;
        EXPECT_NE(_destroy, nullptr) << path;
        if (_create != nullptr && _destroy != nullptr)
        {
            _pattern = _create();
            EXPECT_NE(_pattern, nullptr);
        }
        if (_pattern != nullptr)
        {
            EXPECT_EQ(_pattern->Init(_context, path.c_str()), 0);
        }
    }
    ~RixPatternPlugin()
    {
        if (_pattern != nullptr)
        {
            _pattern->Finalize(_context);
            _destroy(_pattern);
        }
    }
    RixPatternPlugin(const RixPatternPlugin&) = delete;
    RixPatternPlugin& operator=(const RixPatternPlugin&) = delete;

    bool isReady() const { return _pattern != nullptr; }
    RixPattern& pattern() const { return *_pattern; }
    const PluginLibrary& library() const { return _library; }
    RixCreatePatternFunc create() const { return _create; }
    RixDestroyPatternFunc destroy() const { return _destroy; }
    TestRixContext& context() { return _context; }

private:
    PluginLibrary _library;
    TestRixContext _context;
    RixCreatePatternFunc _create = nullptr;
    RixDestroyPatternFunc _destroy = nullptr;
    RixPattern* _pattern = nullptr;
};

/// What one ComputeOutputParams call returned.
struct PatternResult
{
    int status = -100;
    RtInt outputCount = -1;
    RixPattern::OutputSpec* outputs = nullptr;

    /// The values of output 0 as T (null when there is no output or no point).
    template <class T> const T* values() const
    {
        return outputCount >= 1 && outputs != nullptr ? static_cast<const T*>(outputs[0].value)
                                                      : nullptr;
    }
};

inline PatternResult compute(RixPattern& pattern, const TestShadingContext& context)
{
    PatternResult result;
    result.status = pattern.ComputeOutputParams(&context, &result.outputCount, &result.outputs,
                                                nullptr, nullptr);
    return result;
}

/// Checks the shape every crowd pattern's result has: status 0, one varying output with id 0,
/// and a value array exactly when the batch has points.
inline void expectSingleVaryingOutput(const PatternResult& result, int pointCount)
{
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.outputCount, 1);
    ASSERT_NE(result.outputs, nullptr);
    EXPECT_EQ(result.outputs[0].paramId, 0);
    EXPECT_EQ(result.outputs[0].detail, k_RixSCVarying);
    if (pointCount > 0)
    {
        EXPECT_NE(result.outputs[0].value, nullptr);
    }
    else
    {
        EXPECT_EQ(result.outputs[0].value, nullptr);
    }
}

} // namespace test
} // namespace mvl
