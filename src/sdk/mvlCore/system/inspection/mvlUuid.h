// 128-bit type identifier: text form, byte order, ordering, combination and offset.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/utils/mvlString.h"

#include <cstdint>
#include <cstring>

namespace mvl
{

/// A 128-bit identifier, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in text. The three integers are
/// stored little-endian, so the 16 bytes in memory are exactly the bytes written to binary files.
class MVL_API Uuid
{
public:
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    /// Length of the text form, without terminator.
    static constexpr unsigned int TextLength = 36;

    /// The null identifier (all zeros).
    Uuid() = default;
    /// Parses the text form; upper- and lower-case digits are accepted. Members that a malformed
    /// text does not reach stay 0.
    explicit Uuid(const char* text);
    Uuid(const Uuid&) = default;
    Uuid& operator=(const Uuid&) = default;

    /// True when all 16 bytes are 0.
    bool isNull() const;

    /// The lower-case text form.
    MvlString getString() const;
    /// Writes the lower-case text form and its terminator into `text`; returns `text`.
    char* toChars(char (&text)[TextLength + 1]) const;

    /// Combination: data1..data3 add twice the right operand, each byte of data4 is twice the
    /// left byte plus the right byte (all modulo their widths). Not commutative.
    Uuid operator+(const Uuid& right) const;
    /// Offset: a copy with n added to data1.
    Uuid operator+(unsigned int n) const;

    /// Replaces the value by a newly generated identifier: the output of the command "uuidgen",
    /// or random bits (version 4) when that command is missing or prints no identifier.
    void createUuid();

    /// Equality of the 16 stored bytes.
    bool operator==(const Uuid& other) const
    {
        return (word(0) ^ other.word(0)) == 0 && (word(1) ^ other.word(1)) == 0;
    }
    bool operator!=(const Uuid& other) const { return !(*this == other); }
    /// Unsigned byte-wise order of the 16 stored bytes, first byte most significant. This is not
    /// the order of the text forms.
    bool operator<(const Uuid& other) const
    {
        uint64_t a = __builtin_bswap64(word(0));
        uint64_t b = __builtin_bswap64(other.word(0));
        if (a != b)
            return a < b;
        return __builtin_bswap64(word(1)) < __builtin_bswap64(other.word(1));
    }

private:
    // Half i of the stored bytes, loaded as one integer.
    uint64_t word(int i) const
    {
        uint64_t value;
        std::memcpy(&value, reinterpret_cast<const unsigned char*>(this) + 8 * i, 8);
        return value;
    }
};

static_assert(sizeof(Uuid) == 16, "a Uuid is stored as exactly 16 bytes");

/// Runs `command` through the shell and returns everything it printed; "ERROR" when the shell
/// cannot be started.
MVL_API MvlString exec(const char* command);

} // namespace mvl
