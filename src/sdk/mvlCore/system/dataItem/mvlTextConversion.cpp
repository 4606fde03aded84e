// Number <-> text conversions with std::to_chars / std::from_chars, matching stream results.
#include "mvlCore/system/dataItem/mvlTextConversionPrivate.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace mvl
{
namespace text
{
namespace
{

// White space as the classic locale's isspace sees it.
inline bool isStreamSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline const char* skipSpace(const char* p)
{
    while (isStreamSpace(*p))
        ++p;
    return p;
}

// Reads the sign and the decimal digits of an integer; false when there is no digit.
bool readMagnitude(const char*& p, bool& negative, uint64_t& magnitude, bool& overflow)
{
    negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char* digits = p;
    magnitude = 0;
    overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        unsigned int digit = static_cast<unsigned int>(*p - '0');
        if (magnitude > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    return p != digits;
}

// The classic "C" locale, for the rare conversions std::from_chars leaves to strtof.
locale_t classicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

size_t formatInt(char* buffer, long long value)
{
    char* end = std::to_chars(buffer, buffer + kNumberTextSize - 1, value).ptr;
    *end = '\0';
    return static_cast<size_t>(end - buffer);
}

size_t formatUnsigned(char* buffer, unsigned long long value)
{
    char* end = std::to_chars(buffer, buffer + kNumberTextSize - 1, value).ptr;
    *end = '\0';
    return static_cast<size_t>(end - buffer);
}

size_t formatFloat(char* buffer, float value)
{
    char* end =
        std::to_chars(buffer, buffer + kNumberTextSize - 1, value, std::chars_format::general, 32)
            .ptr;
    *end = '\0';
    return static_cast<size_t>(end - buffer);
}

bool parseInt(const char* text, int& value)
{
    // Streams read a long and then check the int range.
    const char* p = skipSpace(text);
    bool negative;
    uint64_t magnitude;
    bool overflow;
    value = 0;
    if (!readMagnitude(p, negative, magnitude, overflow))
        return false;
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    if (overflow || magnitude > limit)
    {
        value = negative ? INT32_MIN : INT32_MAX;
        return false;
    }
    value =
        negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

bool parseUnsigned(const char* text, unsigned int& value)
{
    const char* p = skipSpace(text);
    bool negative;
    uint64_t magnitude;
    bool overflow;
    value = 0;
    if (!readMagnitude(p, negative, magnitude, overflow))
        return false;
    if (overflow || magnitude > UINT32_MAX)
    {
        value = UINT32_MAX;
        return false;
    }
    value = static_cast<unsigned int>(magnitude);
    if (negative)
        value = 0u - value;
    return true;
}

bool parseFloat(const char* text, float& value)
{
    // Gather the characters a stream accepts (sign, digits, one point, one exponent after a
    // digit), then convert them; the conversion must use them all.
    const char* p = skipSpace(text);
    char local[128];
    std::string heap;
    size_t length = 0;
    auto put = [&](char c)
    {
        if (length + 1 < sizeof(local))
            local[length] = c;
        else
        {
            if (heap.empty())
                heap.assign(local, length);
            heap.push_back(c);
        }
        ++length;
    };
    if (*p == '+' || *p == '-')
        put(*p++);
    bool mantissa = false;
    bool point = false;
    bool exponent = false;
    for (; *p == '0'; ++p)
    {
        if (!mantissa)
            put('0');
        mantissa = true;
    }
    for (;; ++p)
    {
        char c = *p;
        if (c >= '0' && c <= '9')
        {
            put(c);
            mantissa = true;
        }
        else if (c == '.' && !point && !exponent)
        {
            put('.');
            point = true;
        }
        else if ((c == 'e' || c == 'E') && !exponent && mantissa)
        {
            put('e');
            exponent = true;
            c = p[1];
            if (c == '+' || c == '-')
            {
                put(c);
                ++p;
            }
        }
        else
            break;
    }
    const char* first;
    if (heap.empty())
    {
        local[length] = '\0';
        first = local;
    }
    else
        first = heap.c_str();
    const char* last = first + length;

    value = 0.0f;
    const char* start = *first == '+' ? first + 1 : first;
    float result = 0.0f;
    std::from_chars_result parsed =
        std::from_chars(start, last, result, std::chars_format::general);
    if (parsed.ec == std::errc() && parsed.ptr == last)
    {
        value = result;
        return true;
    }
    if (parsed.ec != std::errc::result_out_of_range)
        return false;
    // Out of range: strtof gives the stream's answer (a denormal or zero on underflow, an
    // infinity on overflow, which streams turn into the largest float and a failure).
    char* end = nullptr;
    result = strtof_l(first, &end, classicLocale());
    if (end != last)
        return false;
    if (std::isinf(result))
    {
        value = result > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
        return false;
    }
    value = result;
    return true;
}

} // namespace text
} // namespace mvl
