// Identifier text form, stored bytes, ordering, combination and generation.
#include "mvlCore/system/inspection/mvlUuid.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

using mvl::Uuid;

std::string text(const Uuid& id)
{
    return id.getString().c_str();
}

TEST(UuidTest, ParsesToLittleEndianBytesAndPrintsBackInLowerCase)
{
    const unsigned char expected[16] = {0x96, 0xf0, 0x72, 0x66, 0xec, 0xb5, 0xa2, 0x4a,
                                        0x9a, 0xa0, 0xd2, 0x2c, 0x54, 0x69, 0x13, 0xf3};
    // Upper-case and lower-case text parse to the same stored bytes.
    for (const char* form :
         {"6672f096-b5ec-4aa2-9aa0-d22c546913f3", "6672F096-B5EC-4AA2-9AA0-D22C546913F3"})
    {
        SCOPED_TRACE(form);
        Uuid id(form);
        EXPECT_EQ(std::memcmp(&id, expected, 16), 0);
        // Printing always gives lower case, whichever case was parsed.
        EXPECT_EQ(text(id), "6672f096-b5ec-4aa2-9aa0-d22c546913f3");
    }
}

TEST(UuidTest, NullAndMalformedTexts)
{
    EXPECT_TRUE(Uuid().isNull());
    EXPECT_EQ(text(Uuid()), "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(Uuid("00000000-0000-0000-0000-000000000001").isNull());
    // The parse stops where the text stops matching; the rest stays zero.
    Uuid partial("12345678-zz");
    EXPECT_EQ(partial.data1, 0x12345678u);
    EXPECT_EQ(text(partial), "12345678-0000-0000-0000-000000000000");
    // An empty text and a null pointer both give the null identifier.
    EXPECT_TRUE(Uuid("").isNull());
    EXPECT_TRUE(Uuid(nullptr).isNull());
}

TEST(UuidTest, OrderIsByStoredBytesNotByText)
{
    // Text order puts a before b; the first stored byte (the low byte of data1) decides.
    Uuid a("00000001-0000-0000-0000-000000000000");
    Uuid b("00000100-0000-0000-0000-000000000000");
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a == Uuid(a));
    EXPECT_TRUE(a != b);
}

TEST(UuidTest, CombinationDoublesRightIntegersAndLeftBytes)
{
    Uuid left("00000001-0002-0003-0405-060708090a0b");
    Uuid right("00000010-0020-0030-4050-60708090a0b0");
    // Each field of left + right is left plus twice right for the integer groups and twice left
    // plus right for the bytes: 0x1 + 2·0x10 = 0x21, and 2·0x04 + 0x40 = 0x48.
    EXPECT_EQ(text(left + right), "00000021-0042-0063-485a-6c7e90a2b4c6");
    EXPECT_EQ(text(right + left), "00000012-0024-0036-84a5-c6e708294a6b");
    // Wrap-around of every member.
    Uuid high("ffffffff-ffff-ffff-ffff-ffffffffffff");
    // Three times 0xffffffff wraps to 0xfffffffd, and each byte wraps in the same way to 0xfd.
    EXPECT_EQ(text(high + high), "fffffffd-fffd-fffd-fdfd-fdfdfdfdfdfd");
}

TEST(UuidTest, OffsetAddsToTheFirstGroup)
{
    Uuid id("fffffffe-1111-2222-3333-444455556666");
    EXPECT_EQ(text(id + 1u), "ffffffff-1111-2222-3333-444455556666");
    // 0xfffffffe + 3 wraps past the top of the first group to 0x00000001; the other groups are
    // unchanged.
    EXPECT_EQ(text(id + 3u), "00000001-1111-2222-3333-444455556666");
}

TEST(UuidTest, DerivedMathIdentifiers)
{
    Uuid floatID("19da58d2-b2dc-4199-8985-029948867708");
    Uuid vectorSeed("8af3bb0a-57ce-44d5-b915-2ef523362c3c");
    // These sums, plus 2 and plus 3, are the Vector2 and Vector3 identifiers the registry test
    // expects.
    EXPECT_EQ(text((vectorSeed + floatID) + 2u), "bea86cb0-bd86-c807-fbaf-5e838ef2cf80");
    EXPECT_EQ(text((vectorSeed + floatID) + 3u), "bea86cb1-bd86-c807-fbaf-5e838ef2cf80");
    // The Quaternion and RotationMatrix identifiers are a seed combined with the float identifier.
    EXPECT_EQ(text(Uuid("3e67050a-c502-4170-80b9-c654c11d1695") + floatID),
              "721bb6ae-2aba-c4a2-89f7-8e41cac0a332");
    EXPECT_EQ(text(Uuid("f7dc7e88-49cf-400c-86f5-77da0923f7e6") + floatID),
              "2b91302c-af87-c33e-956f-f04d5acc65d4");
}

TEST(UuidTest, CreateUuidGivesDistinctWellFormedIdentifiers)
{
    Uuid a;
    Uuid b;
    a.createUuid();
    b.createUuid();
    EXPECT_FALSE(a.isNull());
    EXPECT_NE(a, b);
    // Printing a generated identifier and parsing the text back gives an equal identifier.
    EXPECT_EQ(Uuid(text(a).c_str()), a);
}

TEST(UuidTest, ExecReturnsTheCommandOutput)
{
    EXPECT_STREQ(mvl::exec("printf 'one\\ntwo'").c_str(), "one\ntwo");
    // Longer than one fgets piece.
    EXPECT_EQ(mvl::exec("printf '%0300d' 0").length(), 300u);
}

} // namespace
