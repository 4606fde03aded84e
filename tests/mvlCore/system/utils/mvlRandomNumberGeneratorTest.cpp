// Sequences of the library's random number generator and its process-wide holder.
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

TEST(RandomNumberGeneratorTest, FirstNumbersOfKnownSeeds)
{
    mvl::RandomNumberGenerator zero;
    // These fixed values pin the exact output, so any change to the algorithm or to its seeding
    // fails here.
    EXPECT_EQ(zero.rand(), 1389714085u);
    EXPECT_EQ(zero.rand(), 190512437u);
    EXPECT_EQ(zero.rand(), 792236180u);

    mvl::RandomNumberGenerator one(1);
    EXPECT_EQ(one.rand(), 893384187u);
    EXPECT_EQ(one.rand(), 1869952938u);
}

std::vector<unsigned int> draw(mvl::RandomNumberGenerator& generator, size_t count)
{
    std::vector<unsigned int> values(count);
    for (unsigned int& value : values)
        value = generator.rand();
    return values;
}

TEST(RandomNumberGeneratorTest, ReseedingRestartsTheSequenceExactly)
{
    // 1500 numbers cross two regenerations of the 624-word state.
    mvl::RandomNumberGenerator reference(7);
    std::vector<unsigned int> expected = draw(reference, 1500);

    mvl::RandomNumberGenerator generator(3);
    draw(generator, 700); // mid-sequence, past one regeneration
    // setSeed must reset the whole internal state and position, not just the stored seed, for the
    // next 1500 draws to match.
    generator.setSeed(7);
    EXPECT_EQ(generator.getSeed(), 7u);
    EXPECT_EQ(draw(generator, 1500), expected);

    // A second reseed, this time after 1500 draws, shows that restarting works from any point.
    generator.setSeed(7);
    EXPECT_EQ(draw(generator, 1500), expected);
}

TEST(RandomNumberGeneratorTest, DifferentSeedsGiveDifferentSequences)
{
    // The two seeds differ only in their top bit, so the sequences differ only if seeding uses all
    // 32 bits.
    mvl::RandomNumberGenerator a(0), b(0x80000000u);
    EXPECT_NE(draw(a, 16), draw(b, 16));
}

TEST(RandomNumberGeneratorTest, SingletonIsSharedWithTheLibrary)
{
    using Holder = mvl::Singleton<mvl::RandomNumberGenerator>;
    // Destroying first makes the test start with no instance, whatever earlier tests did.
    Holder::destroy();
    EXPECT_EQ(mvl::getRNG(), nullptr);
    Holder::create();
    mvl::RandomNumberGenerator* generator = Holder::getInstance();
    ASSERT_NE(generator, nullptr);
    // The same object seen from inside the library, and create() keeps an existing instance.
    EXPECT_EQ(mvl::getRNG(), generator);
    Holder::create();
    EXPECT_EQ(mvl::getRNG(), generator);
    // A freshly created instance gives the same first number as a default-constructed generator.
    EXPECT_EQ(generator->rand(), 1389714085u);
    Holder::destroy();
    EXPECT_EQ(mvl::getRNG(), nullptr);
    // After destroy, the holder and getRNG both report null.
    EXPECT_EQ(Holder::getInstance(), nullptr);
}

} // namespace
