// Identifier parsing, text form, combination, offset and generation.
#include "mvlCore/system/inspection/mvlUuid.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace mvl
{

// data1..data3 are handled as host integers while randomUuid and word() copy the raw 16 bytes, so
// the memory layout matches the file layout only on a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "identifiers are stored in the host byte order, which files define as little-endian");

Uuid::Uuid(const char* text)
{
    if (text == nullptr)
        return;
    // Zeroed so that fields sscanf never reaches keep 0, since sscanf stops at the first mismatch;
    // each %02x byte is read into an unsigned int and narrowed below.
    unsigned int bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    unsigned int first = 0;
    unsigned short second = 0;
    unsigned short third = 0;
    sscanf(text, "%8X-%4hX-%4hX-%02x%02x-%02x%02x%02x%02x%02x%02x", &first, &second, &third,
           &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6], &bytes[7]);
    data1 = first;
    data2 = second;
    data3 = third;
    for (int i = 0; i < 8; ++i)
        data4[i] = static_cast<uint8_t>(bytes[i]);
}

bool Uuid::isNull() const
{
    // Both 8-byte halves are ORed, so the result is zero only when all 16 bytes are.
    return (word(0) | word(1)) == 0;
}

char* Uuid::toChars(char (&text)[TextLength + 1]) const
{
    // sizeof(text) is 37, exactly the 36 characters plus the terminator; the casts match the
    // unsigned int that %x expects.
    snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", data1,
             static_cast<unsigned int>(data2), static_cast<unsigned int>(data3),
             static_cast<unsigned int>(data4[0]), static_cast<unsigned int>(data4[1]),
             static_cast<unsigned int>(data4[2]), static_cast<unsigned int>(data4[3]),
             static_cast<unsigned int>(data4[4]), static_cast<unsigned int>(data4[5]),
             static_cast<unsigned int>(data4[6]), static_cast<unsigned int>(data4[7]));
    return text;
}

MvlString Uuid::getString() const
{
    char text[TextLength + 1];
    return MvlString(toChars(text));
}

Uuid Uuid::operator+(const Uuid& right) const
{
    Uuid result;
    // Example: left data1 1 and right data1 3 give 1 + 6 = 7; left data4 byte 0x80 and right byte
    // 1 give 257, stored as 1.
    result.data1 = data1 + 2u * right.data1;
    result.data2 = static_cast<uint16_t>(data2 + 2u * right.data2);
    result.data3 = static_cast<uint16_t>(data3 + 2u * right.data3);
    for (int i = 0; i < 8; ++i)
        result.data4[i] = static_cast<uint8_t>(2u * data4[i] + right.data4[i]);
    return result;
}

Uuid Uuid::operator+(unsigned int n) const
{
    Uuid result(*this);
    // Wraps modulo 2^32, so 0xFFFFFFFF + 1 gives data1 0.
    result.data1 += n;
    return result;
}

namespace
{

// A version-4 identifier from the kernel's random source, for hosts without "uuidgen".
Uuid randomUuid()
{
    Uuid result;
    unsigned char bytes[16] = {};
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        size_t got = 0;
        while (got < sizeof(bytes))
        {
            ssize_t n = read(fd, bytes + got, sizeof(bytes) - got);
            // End of input or an error stops the loop; bytes not yet filled stay 0.
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        close(fd);
    }
    // Byte 7 is the high byte of the little-endian data3, so the version lands in the first digit
    // of its text group.
    bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40); // version 4 in data3
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::memcpy(&result, bytes, sizeof(bytes));
    if (result.isNull())
        result.data1 = 1;
    return result;
}

// Only the first 36 characters are checked: dashes at 8, 13, 18 and 23, hex digits elsewhere.
bool isUuidText(const char* text, size_t length)
{
    if (length < Uuid::TextLength)
        return false;
    for (size_t i = 0; i < Uuid::TextLength; ++i)
    {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    return true;
}

} // namespace

void Uuid::createUuid()
{
    // uuidgen prints 36 characters plus a newline; a missing command gives empty output, and a
    // failed shell gives "ERROR", which fails the length check.
    MvlString output = exec("uuidgen 2>/dev/null");
    // Drop the line end, then accept only a complete identifier text.
    size_t length = output.length();
    if (length > 0)
        --length;
    if (isUuidText(output.c_str(), length))
        *this = Uuid(output.c_str());
    else
        *this = randomUuid();
}

MvlString exec(const char* command)
{
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr)
        return MvlString("ERROR");
    MvlString result;
    char buffer[128];
    // fgets returns at most 127 characters per call, so long lines are appended in pieces.
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        result += buffer;
    pclose(pipe);
    return result;
}

} // namespace mvl
