// The random rule of one shader attribute with its bounds read once, and the text forms of
// shader values written into a caller's buffer.
#pragma once

#include "mvlCore/assetManagement/mvlShaderAsset.h"

#include <cstddef>
#include <cstdint>

namespace mvl
{

class RandomNumberGenerator;

namespace shaderdata
{

/// Room for any value text, terminator included.
constexpr size_t kValueTextSize = 64;

/// Each writes the text into buffer (kValueTextSize bytes, NUL-terminated) and returns its length.
size_t formatInteger(char* buffer, int value);
size_t formatFloat(char* buffer, float value);
size_t formatVector(char* buffer, float x, float y, float z);

/// An attribute's random rule, with its minimum and maximum read from their texts.
class RandomRule
{
public:
    /// Reads the bounds of attribute's type; texts that do not read are logged (see
    /// drawShaderAttributeValue).
    void prepare(const ShaderAttribute& attribute);
    /// Draws a value (one draw for integers and floats, three for vectors, none for other types)
    /// and writes its text into buffer; returns the length (0 for other types).
    size_t draw(char* buffer, RandomNumberGenerator& generator) const;

private:
    int _type = -1;
    /// Integers: the lower bound and max - min + 1, which is 1 to 2^32.
    int64_t _low = 0;
    uint64_t _span = 1;
    /// Floats (component 0) and vectors.
    float _min[3] = {0.0f, 0.0f, 0.0f};
    float _max[3] = {0.0f, 0.0f, 0.0f};
};

} // namespace shaderdata
} // namespace mvl
