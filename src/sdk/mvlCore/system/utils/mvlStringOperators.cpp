// Free string functions and the process-wide buffer of alphanumerised names.
#include "mvlCore/system/utils/mvlStringOperators.h"

#include "mvlCore/system/debug/mvlAssert.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mvl
{
namespace
{

// Copies made by alphaNumerizeNameStr live here until initCore starts the buffer again.
char s_alphaNumericCopiesBuffer[ALPHANUM_BUFFER_SIZE];
uint32_t s_alphaNumericCopiesBufferIndex = 0;

// The ISO 8859-1 accented vowels that lose their accent, or 0.
char unaccented(unsigned char c)
{
    switch (c)
    {
    case 0xE0:
    case 0xE2:
        return 'a';
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
        return 'e';
    case 0xEE:
    case 0xEF:
        return 'i';
    case 0xF4:
    case 0xF6:
        return 'o';
    case 0xF9:
    case 0xFB:
        return 'u';
    default:
        return 0;
    }
}

// Writes the converted name (dst may be src: the output never runs ahead of the input) and
// returns whether any byte changed. A run of spaces is dropped and the character after it is
// converted like any other, then upper-cased, so that no space, punctuation or raw byte can
// reach the result (see the header).
bool alphaNumerize(const char* src, char* dst)
{
    bool changed = false;
    bool upperNext = false;
    for (; *src != '\0'; ++src)
    {
        unsigned char c = static_cast<unsigned char>(*src);
        if (c == ' ')
        {
            changed = true;
            upperNext = true;
            continue;
        }
        char out;
        if (isalnum(c))
        {
            out = static_cast<char>(c);
        }
        else
        {
            changed = true;
            out = unaccented(c);
            if (out == 0)
                out = '_';
        }
        if (upperNext)
        {
            out = static_cast<char>(toupper(static_cast<unsigned char>(out)));
            upperNext = false;
        }
        *dst++ = out;
    }
    *dst = '\0';
    return changed;
}

// Whether alphaNumerize would leave src as it is.
bool isAlphaNumeric(const char* src)
{
    for (; *src != '\0'; ++src)
        if (!isalnum(static_cast<unsigned char>(*src)))
            return false;
    return true;
}

} // namespace

void split(const MvlString& s, const MvlString& sep, Array<MvlString>& out)
{
    if (s.empty() || sep.empty())
        return;
    size_t start = 0;
    for (;;)
    {
        size_t found = s.find(sep, start);
        if (found == MvlString::npos)
        {
            out.push_back(MvlString(s.c_str() + start, s.length() - start));
            return;
        }
        out.push_back(MvlString(s.c_str() + start, found - start));
        start = found + sep.length();
    }
}

MvlString trim(const MvlString& s, char c)
{
    size_t first = s.find_first_not_of(c);
    if (first == MvlString::npos) // empty, or nothing but c
        return MvlString("");
    size_t last = s.find_last_not_of(c);
    return MvlString(s.c_str() + first, last + 1 - first);
}

MvlString toLower(const MvlString& s)
{
    MvlString copy(s);
    copy.toLowerSelf();
    return copy;
}

MvlString toUpper(const MvlString& s)
{
    MvlString copy(s);
    copy.toUpperSelf();
    return copy;
}

bool endsWith(const MvlString& s, const MvlString& suffix)
{
    size_t length = s.length();
    size_t suffixLength = suffix.length();
    return suffixLength <= length &&
           memcmp(s.c_str() + length - suffixLength, suffix.c_str(), suffixLength) == 0;
}

MvlString replaceChar(const MvlString& s, char from, char to)
{
    MvlString copy(s);
    for (char& c : copy)
        if (c == from)
            c = to;
    return copy;
}

unsigned int longuestCommonSubstring(MvlString& result, const MvlString& a, const MvlString& b)
{
    size_t aLength = a.length();
    size_t bLength = b.length();
    // Run lengths of common suffixes ending at (i - 1, j) and (i, j): two rows as long as b.
    std::vector<unsigned int> previous(bLength, 0);
    std::vector<unsigned int> current(bLength, 0);
    unsigned int best = 0;
    size_t bestEnd = 0; // index in a just past the best run
    for (size_t i = 0; i < aLength; ++i)
    {
        for (size_t j = 0; j < bLength; ++j)
        {
            if (a[i] != b[j])
            {
                current[j] = 0;
                continue;
            }
            current[j] = (i == 0 || j == 0) ? 1 : previous[j - 1] + 1;
            if (current[j] > best)
            {
                best = current[j];
                bestEnd = i + 1;
            }
        }
        previous.swap(current);
    }
    result.assign(a.c_str() + bestEnd - best, best);
    return best;
}

bool alphaNumerizeNameWithCopy(const char* src, char* dst)
{
    return alphaNumerize(src, dst);
}

const char* alphaNumerizeNameStr(const char* src)
{
    // Names that need no change are returned without touching the buffer.
    if (isAlphaNumeric(src))
        return src;
    size_t length = 0; // of the copy: the input less its spaces
    for (const char* p = src; *p != '\0'; ++p)
        length += *p != ' ';
    size_t alphaNumericCopiesBufferIndex = s_alphaNumericCopiesBufferIndex + length + 1;
    MVL_ASSERT(alphaNumericCopiesBufferIndex <= ALPHANUM_BUFFER_SIZE);
    char* copy = s_alphaNumericCopiesBuffer + s_alphaNumericCopiesBufferIndex;
    alphaNumerize(src, copy);
    s_alphaNumericCopiesBufferIndex += static_cast<uint32_t>(length + 1);
    return copy;
}

bool alphaNumerizeName(MvlString& s)
{
    char* text = s.data();
    if (s.capacity() == 0 || isAlphaNumeric(text))
        return false;
    alphaNumerize(text, text);
    s.erase(strlen(text)); // the text can only have become shorter
    return true;
}

void resetAlphaNumericCopiesBuffer()
{
    s_alphaNumericCopiesBufferIndex = 0;
}

size_t getAlphaNumericCopiesBufferIndex()
{
    return s_alphaNumericCopiesBufferIndex;
}

unsigned int getHashCode(const char* s)
{
    uint32_t hash = 0;
    for (; *s != '\0'; ++s)
    {
        hash = (hash << 7) | (hash >> 25);
        hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
    }
    return hash + (hash >> 16);
}

void replaceBackSlashWithForwardSlash(char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (s[i] == '\\')
            s[i] = '/';
}

} // namespace mvl
