// Small helpers shared by the geometry tests: a scripted generator and a seeded LCG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvltest
{

/// Returns the given draws in order, then repeats the last one.
struct ScriptedGenerator
{
    std::vector<uint32_t> draws;
    size_t next = 0;
    uint32_t rand()
    {
        const uint32_t v = draws[next < draws.size() ? next : draws.size() - 1];
        ++next;
        return v;
    }
};

/// Deterministic draws for randomized comparisons (fixed seed, never random_device).
struct Lcg
{
    uint32_t state;
    explicit Lcg(uint32_t seed) : state(seed) {}
    uint32_t rand()
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    /// Uniform in [lo, hi).
    float uniform(float lo, float hi)
    {
        return lo + (hi - lo) * static_cast<float>(rand() >> 8) / 16777216.0f;
    }
    /// A whole number in [lo, hi].
    int integer(int lo, int hi) { return lo + static_cast<int>(rand() % (hi - lo + 1)); }
};

} // namespace mvltest
