// Free string functions: splitting, trimming, case, suffixes, common substrings, name
// alphanumerising, hashing and path separators.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstddef>

namespace mvl
{

/// Size in bytes of the process-wide buffer that keeps the copies made by alphaNumerizeNameStr.
constexpr size_t ALPHANUM_BUFFER_SIZE = 65536;

/// Appends to `out` (not cleared first) the pieces of s between occurrences of sep. Nothing is
/// appended when s or sep is empty; adjacent, leading and trailing separators give empty pieces
/// ('a,,b,' gives 'a', '', 'b', ''); a string without sep gives itself.
MVL_API void split(const MvlString& s, const MvlString& sep, Array<MvlString>& out);

/// Copy of s without leading and trailing characters c.
MVL_API MvlString trim(const MvlString& s, char c);

/// Copies with each character through the C library's tolower / toupper.
MVL_API MvlString toLower(const MvlString& s);
MVL_API MvlString toUpper(const MvlString& s);

/// True when s ends with suffix (always for an empty suffix).
MVL_API bool endsWith(const MvlString& s, const MvlString& suffix);

/// Copy of s with every `from` replaced by `to`.
MVL_API MvlString replaceChar(const MvlString& s, char from, char to);

/// Stores in result the longest substring common to a and b (the one that ends first in a when
/// several are as long) and returns its length; "" and 0 when they share no character.
MVL_API unsigned int longuestCommonSubstring(MvlString& result, const MvlString& a,
                                             const MvlString& b);

/// Writes the alphanumerised form of src into dst (strlen(src) + 1 bytes are enough) and returns
/// whether any character had to change. Alphanumeric bytes are kept; a space is dropped and the
/// next character upper-cased ('left arm' gives 'leftArm'); the accented ISO 8859-1 letters
/// a, e, i, o, u lose their accent; every other byte becomes '_'.
/// The result is always made of letters, digits and '_', so that it can name an XML element:
/// a run of spaces counts as one, and the byte after it goes through the same rules before it
/// is upper-cased ('a  b' gives 'aB', 'a -b' gives 'a_b', 'a \xE9' gives 'aE'). Upper-casing that
/// byte as it stands would leave a space, punctuation or a raw byte in the name ('a b', 'a-b').
MVL_API bool alphaNumerizeNameWithCopy(const char* src, char* dst);

/// src itself when it is already alphanumeric; otherwise its alphanumerised copy, kept in the
/// process-wide copies buffer until resetAlphaNumericCopiesBuffer (called by initCore). Not
/// thread-safe: meant for class registration. A copy that does not fit in the remaining room of
/// the 65536-byte buffer is a fatal assertion.
MVL_API const char* alphaNumerizeNameStr(const char* src);

/// Alphanumerises s in place; returns whether any character changed.
MVL_API bool alphaNumerizeName(MvlString& s);

/// Forgets every copy of alphaNumerizeNameStr: the next copy goes to the start of the buffer.
MVL_API void resetAlphaNumericCopiesBuffer();

/// Fill position of the copies buffer, in bytes.
MVL_API size_t getAlphaNumericCopiesBufferIndex();

/// Hash of a C string: h = rotate-left(h, 7) + c for each byte c (as signed char), modulo 2^32,
/// then h + (h >> 16). "" gives 0, "a" 97, "abc" 1601915.
MVL_API unsigned int getHashCode(const char* s);

/// Replaces each "\" among the first n bytes of s with "/".
MVL_API void replaceBackSlashWithForwardSlash(char* s, size_t n);

} // namespace mvl
