// Number <-> text conversions of data-item attributes, giving the same text and values as the
// standard streams (decimal, precision 32, classic locale) without building a stream.
#pragma once

#include <cstddef>

namespace mvl
{
namespace text
{

/// Room for any text the format functions produce, terminator included.
constexpr size_t kNumberTextSize = 64;

/// Each writes the text and a NUL into buffer (kNumberTextSize bytes) and returns the length.
size_t formatInt(char* buffer, long long value);
size_t formatUnsigned(char* buffer, unsigned long long value);
/// The general notation with up to 32 significant digits, as a stream with precision 32 writes a
/// float: 0.1f gives "0.100000001490116119384765625".
size_t formatFloat(char* buffer, float value);

/// Each reads a number from the start of text as the stream extraction operators of the classic
/// locale do: leading white space skipped, an optional sign, then digits up to the first
/// character that does not belong to the number. True when a number was read. On failure the
/// value is what the stream would store: 0 when there is no number, the nearest limit when the
/// number is out of range. An unsigned read of a negative number wraps around, as streams do.
bool parseInt(const char* text, int& value);
bool parseUnsigned(const char* text, unsigned int& value);
bool parseFloat(const char* text, float& value);

} // namespace text
} // namespace mvl
