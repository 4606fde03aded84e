// Per-entity shader values: the random rules of the attribute types, their text forms and the
// computation over a crowd.
#include "mvlCore/assetManagement/mvlCharacterShaderData.h"

#include "mvlCore/animation/mvlMorvelCharacter.h"
#include "mvlCore/assetManagement/mvlAssetAssociations.h"
#include "mvlCore/assetManagement/mvlShaderValuePrivate.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/dataItem/mvlTextConversionPrivate.h"
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

namespace mvl
{
namespace shaderdata
{

namespace
{

const MvlString& boundText(const ShaderAttribute& attribute, bool minimum)
{
    return minimum ? attribute._minValue : attribute._maxValue;
}

// Logs which bound of the attribute could not be read, the text it held, what was expected and the
// value put in its place.
void warnUnreadBound(const ShaderAttribute& attribute, bool minimum, const char* expected,
                     const std::string& used)
{
    MVL_LOG_WARNING("Shader Attribute '" << attribute._attributeName.c_str() << "': the "
                                         << (minimum ? "minimum" : "maximum") << " value '"
                                         << boundText(attribute, minimum).c_str() << "' is not "
                                         << expected << "; using " << used << ".");
}

/// A bound as an int or a float; a text without a number (or out of range) gives what the text
/// reader stores (0, or the nearest limit) and a warning.
template <typename T, bool (*Parse)(const char*, T&)>
T readNumber(const ShaderAttribute& attribute, bool minimum, const char* expected)
{
    // Starts at 0 so that a parser which stores nothing still leaves a defined value to return.
    T value = 0;
    if (!Parse(boundText(attribute, minimum).c_str(), value))
    {
        // The fallback is printed through a stream so that the warning shows the same value that
        // is returned.
        std::ostringstream used;
        used << value;
        warnUnreadBound(attribute, minimum, expected, used.str());
    }
    return value;
}

/// The vector reader of data items: "(x,y,z)"; any other form leaves (0, 0, 0), with a warning.
Vector3 readVector(const ShaderAttribute& attribute, bool minimum)
{
    const MvlString& text = boundText(attribute, minimum);
    Vector3 value(0.0f, 0.0f, 0.0f);
    std::istringstream stream(std::string(text.c_str(), text.length()));
    stream >> value;
    std::string token;
    // A second stream reads from the start of the text, because the first one has already consumed
    // part of it; only the first whitespace-separated token is checked.
    std::istringstream(std::string(text.c_str(), text.length())) >> token;
    size_t commas = 0;
    for (char c : token)
        commas += c == ',' ? 1 : 0;
    // Only the shape of the token decides the warning, not what the first stream read: "(1,2,3)"
    // has seven characters and two commas and passes, while "1 2 3" gives the token "1" and warns.
    if (token.size() <= 4 || commas != 2)
        warnUnreadBound(attribute, minimum, "a vector (x,y,z)", "(0,0,0)");
    return value;
}

/// min + f x (max - min), each a float operation. When the range itself overflows (the bounds
/// near the float limits, of opposite signs) the same formula is evaluated in double and rounded
/// once, instead of giving infinity.
float interpolate(float low, float high, float f)
{
    // The float formula is kept when the range is finite or a bound is already infinite or NaN,
    // where double precision would not help. Example: low -3e38 and high 3e38 give a range of
    // 6e38, which is infinite in float; in double, f = 0.5 gives 0.
    float range = high - low;
    if (std::isfinite(range) || !std::isfinite(low) || !std::isfinite(high))
        return low + f * range;
    return static_cast<float>(static_cast<double>(low) +
                              static_cast<double>(f) *
                                  (static_cast<double>(high) - static_cast<double>(low)));
}

/// float(r) x 2^-32: r rounded to float first, then scaled exactly.
float unitDraw(RandomNumberGenerator& generator)
{
    // A draw of 2^32 - 1 rounds to 2^32 as a float, so the result can be exactly 1 and the maximum
    // itself can come out.
    return static_cast<float>(generator.rand()) * 0x1p-32f;
}

} // namespace

void RandomRule::prepare(const ShaderAttribute& attribute)
{
    // The type is kept so that draw takes the same branch that prepare filled.
    _type = attribute._attributeType;
    switch (_type)
    {
    case ShaderAttribute::Integer:
    {
        // The bounds are held in int64 so that high - low + 1 cannot overflow: INT_MIN and INT_MAX
        // give a span of 2^32.
        int64_t a = readNumber<int, text::parseInt>(attribute, true, "an integer");
        int64_t b = readNumber<int, text::parseInt>(attribute, false, "an integer");
        // A maximum below the minimum draws from the same range taken the other way round.
        _low = a < b ? a : b;
        // Counts the integers in the range inclusively: bounds 3 and 5 give low 3 and span 3.
        _span = static_cast<uint64_t>((a < b ? b : a) - _low + 1);
        break;
    }
    case ShaderAttribute::Float:
        // Float bounds are not reordered; with min 2 and max 1, interpolate walks downward, so f =
        // 0.25 gives 1.75.
        _min[0] = readNumber<float, text::parseFloat>(attribute, true, "a number");
        _max[0] = readNumber<float, text::parseFloat>(attribute, false, "a number");
        break;
    case ShaderAttribute::Vector:
    {
        // Each component gets its own bounds and, in draw, its own interpolation.
        Vector3 low = readVector(attribute, true);
        Vector3 high = readVector(attribute, false);
        const float lows[3] = {low.x, low.y, low.z};
        const float highs[3] = {high.x, high.y, high.z};
        for (int i = 0; i < 3; ++i)
        {
            _min[i] = lows[i];
            _max[i] = highs[i];
        }
        break;
    }
    // File names and unknown types store nothing here, and draw then writes empty text.
    default:
        break;
    }
}

size_t RandomRule::draw(char* buffer, RandomNumberGenerator& generator) const
{
    switch (_type)
    {
    case ShaderAttribute::Integer:
    {
        // The span is 1 to 2^32, so the sum stays within [low, high].
        int64_t value = _low + static_cast<int64_t>(generator.rand() % _span);
        return formatInteger(buffer, static_cast<int32_t>(value));
    }
    case ShaderAttribute::Float:
        return formatFloat(buffer, interpolate(_min[0], _max[0], unitDraw(generator)));
    case ShaderAttribute::Vector:
    {
        // Three draws in x, y, z order; this order fixes which generator values each component
        // gets.
        float x = interpolate(_min[0], _max[0], unitDraw(generator));
        float y = interpolate(_min[1], _max[1], unitDraw(generator));
        float z = interpolate(_min[2], _max[2], unitDraw(generator));
        return formatVector(buffer, x, y, z);
    }
    default:
        buffer[0] = '\0';
        return 0;
    }
}

size_t formatInteger(char* buffer, int value)
{
    // One character is held back so that the terminator always fits.
    char* end = std::to_chars(buffer, buffer + kValueTextSize - 1, value).ptr;
    *end = '\0';
    return static_cast<size_t>(end - buffer);
}

size_t formatFloat(char* buffer, float value)
{
    // General format with six significant digits, independent of the locale.
    char* end =
        std::to_chars(buffer, buffer + kValueTextSize - 1, value, std::chars_format::general, 6)
            .ptr;
    *end = '\0';
    return static_cast<size_t>(end - buffer);
}

size_t formatVector(char* buffer, float x, float y, float z)
{
    // Each component takes at most 13 characters ("-1.17549e-38").
    size_t n = 0;
    // Each formatFloat writes a terminator that the next separator overwrites; the final one is
    // written after ")".
    buffer[n++] = '(';
    n += formatFloat(buffer + n, x);
    buffer[n++] = ',';
    n += formatFloat(buffer + n, y);
    buffer[n++] = ',';
    n += formatFloat(buffer + n, z);
    buffer[n++] = ')';
    buffer[n] = '\0';
    return n;
}

} // namespace shaderdata

namespace
{

/// How one attribute of a character gets its value, read once per computation.
struct AttributeSource
{
    // Points into the character's _shaderAttributes, at the same index as this source.
    const ShaderAttribute* _attribute = nullptr;
    shaderdata::RandomRule _random;
    /// The simulation values named by ppAttr (null when missing or not used).
    const float* _floats = nullptr;
    // One three-float row per processed entity.
    const float (*_vectors)[3] = nullptr;
};

/// Index of the first of `count` names equal to name, or -1.
int findName(const char (*names)[256], unsigned count, const MvlString& name)
{
    // A null name list never matches, whatever the count.
    if (names == nullptr)
        return -1;
    for (unsigned j = 0; j < count; ++j)
    {
        // strnlen stops at 256 because a name may fill its whole buffer with no terminator.
        // Comparing lengths first keeps "ab" from matching "abc". With duplicate names, the first
        // one wins.
        size_t length = strnlen(names[j], 256);
        if (length == name.length() && memcmp(names[j], name.c_str(), length) == 0)
            return static_cast<int>(j);
    }
    return -1;
}

/// The integer a simulation value is written as: truncated toward zero, limited to the int
/// range, NaN as 0.
int truncateToInt(float value)
{
    // 2^31 is exactly representable but INT_MAX is not, so anything at or above 2^31 is clamped;
    // -2^31 fits, so only values below it are clamped. Examples: 3e9 gives INT_MAX, and -2.5 gives
    // -2.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value < -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::vector<AttributeSource> prepareCharacter(const MorvelCharacter& character, unsigned nf,
                                              const char (*floatNames)[256],
                                              const float** floatValues, unsigned nv,
                                              const char (*vectorNames)[256],
                                              const float (**vectorValues)[3])
{
    // One source per attribute, in the same order, so the values of an entity line up with the
    // attributes.
    std::vector<AttributeSource> sources(character._shaderAttributes.size());
    for (size_t a = 0; a < sources.size(); ++a)
    {
        const ShaderAttribute& attribute = character._shaderAttributes[a];
        AttributeSource& source = sources[a];
        source._attribute = &attribute;
        int type = attribute._attributeType;
        if (type != ShaderAttribute::Integer && type != ShaderAttribute::Float &&
            type != ShaderAttribute::Vector)
            continue;
        // The random rule is prepared even for simulation-backed attributes, because a missing
        // name falls back to it. Bound warnings are therefore logged once per character.
        source._random.prepare(attribute);
        // Random attributes never look up a name, so both value pointers stay null and draw is
        // used.
        if (attribute._useRandomValue)
            continue;
        if (type == ShaderAttribute::Vector)
        {
            int j = findName(vectorNames, nv, attribute._ppAttr);
            // When the name is found but the value table is null, the pointer stays null and the
            // random rule applies.
            if (j >= 0 && vectorValues != nullptr)
                source._vectors = vectorValues[j];
        }
        else
        {
            int j = findName(floatNames, nf, attribute._ppAttr);
            if (j >= 0 && floatValues != nullptr)
                source._floats = floatValues[j];
        }
    }
    return sources;
}

} // namespace

void computeCharacterShaderData(ShaderAssetDataContainer& out, const AssetAssociations& assoc,
                                const PODArray<MorvelCharacter*>& characters, unsigned nf,
                                const char (*floatNames)[256], const float** floatValues,
                                unsigned nv, const char (*vectorNames)[256],
                                const float (**vectorValues)[3],
                                const Array<ShaderOverride>& overrides)
{
    if (!out.empty())
        return;
    // The generator is local to this call and seeded, so equal inputs draw equal values.
    RandomNumberGenerator generator(assoc._rngSeed);
    const Array<RenderInfo>& infos = assoc._entityRenderInfo;
    // Sized for every entity; skipped entities keep an empty list.
    out.resize(infos.size());
    // Characters are prepared lazily and only once, so name lookups and bound warnings happen per
    // character, not per entity.
    std::vector<std::vector<AttributeSource>> prepared(characters.size());
    std::vector<bool> isPrepared(characters.size(), false);
    char buffer[shaderdata::kValueTextSize];
    size_t processed = 0;
    for (size_t e = 0; e < infos.size(); ++e)
    {
        const RenderInfo& info = infos[e];
        int c = info._characterIdx;
        if (info._entityId < 0 || c < 0 || size_t(c) >= characters.size() ||
            characters[size_t(c)] == nullptr)
            continue;
        if (!isPrepared[size_t(c)])
        {
            prepared[size_t(c)] = prepareCharacter(*characters[size_t(c)], nf, floatNames,
                                                   floatValues, nv, vectorNames, vectorValues);
            isPrepared[size_t(c)] = true;
        }
        // k counts only the entities that pass the checks, and the simulation arrays are indexed
        // by it rather than by e: if entity 0 is skipped, entity 1 reads row 0.
        const size_t k = processed++;
        Array<MvlString>& values = out[e];
        values.reserve(prepared[size_t(c)].size());
        for (const AttributeSource& source : prepared[size_t(c)])
        {
            const ShaderAttribute& attribute = *source._attribute;
            size_t length = 0;
            switch (attribute._attributeType)
            {
            // continue skips the emplace at the end of the loop, since the file name is pushed as
            // it is.
            case ShaderAttribute::FileName:
                values.push_back(attribute._fileName);
                continue;
            case ShaderAttribute::Integer:
            case ShaderAttribute::Float:
            case ShaderAttribute::Vector:
                // prepareCharacter sets _floats only for integer and float attributes and _vectors
                // only for vectors, so each type reaches its own branch. Integers are truncated
                // before they are formatted.
                if (source._floats != nullptr)
                {
                    float value = source._floats[k];
                    length = attribute._attributeType == ShaderAttribute::Integer
                                 ? shaderdata::formatInteger(buffer, truncateToInt(value))
                                 : shaderdata::formatFloat(buffer, value);
                }
                else if (source._vectors != nullptr)
                {
                    const float* value = source._vectors[k];
                    length = shaderdata::formatVector(buffer, value[0], value[1], value[2]);
                }
                else
                {
                    // Only attributes that expected a simulation value warn; random attributes
                    // draw without a message.
                    if (!attribute._useRandomValue)
                        MVL_LOG_WARNING("Shader Attribute '"
                                        << attribute._attributeName.c_str()
                                        << "': unable to find PP Attribute '"
                                        << attribute._ppAttr.c_str() << "' on entity '" << e
                                        << "' in the Simulation Cache. Using random values "
                                           "instead.");
                    length = source._random.draw(buffer, generator);
                }
                break;
            // Unknown types still add an empty text, so later values keep their attribute index.
            default:
                buffer[0] = '\0';
                break;
            }
            values.emplace_back(buffer, length);
        }
    }
    // Overrides are applied after every entity is computed and replace whole lists; when several
    // name the same index, the last one wins.
    for (const ShaderOverride& override : overrides)
    {
        if (override._entityIdx >= 0 && size_t(override._entityIdx) < out.size())
            out[size_t(override._entityIdx)] = override._shaderValues;
    }
}

void drawShaderAttributeValue(MvlString& out, const ShaderAttribute& attribute,
                              RandomNumberGenerator& generator)
{
    // A file name consumes no draw, so the generator is left untouched.
    if (attribute._attributeType == ShaderAttribute::FileName)
    {
        out = attribute._fileName;
        return;
    }
    // The rule is prepared on every call, so a bad bound is warned about on each call.
    shaderdata::RandomRule rule;
    rule.prepare(attribute);
    char buffer[shaderdata::kValueTextSize];
    size_t length = rule.draw(buffer, generator);
    out = MvlString(buffer, length);
}

void formatShaderFloat(MvlString& out, float value)
{
    char buffer[shaderdata::kValueTextSize];
    size_t length = shaderdata::formatFloat(buffer, value);
    out = MvlString(buffer, length);
}

} // namespace mvl
