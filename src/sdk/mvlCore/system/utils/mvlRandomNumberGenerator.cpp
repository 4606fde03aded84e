// Mersenne Twister recurrence and tempering over the library's own seeding.
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"

namespace mvl
{

// Instantiated here, once inside the library, to match the extern template declaration in the
// header, so every module reads the same _instance.
template class Singleton<RandomNumberGenerator>;

namespace
{
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kEndPosition = RandomNumberGenerator::kStateSize * kWordBytes;
} // namespace

RandomNumberGenerator::RandomNumberGenerator(unsigned int seed)
{
    setSeed(seed);
}

void RandomNumberGenerator::setSeed(unsigned int seed)
{
    _seed = seed;
    uint32_t x = seed;
    // Each state word comes from the next step of a linear congruence on x, with its 16-bit halves
    // swapped and then XORed with a constant, so equal seeds always give equal states.
    for (unsigned int i = 0; i < kStateSize; ++i)
    {
        x = x * 2147001325u + 715136305u;
        _state[i] = ((x >> 16) | (x << 16)) ^ 0x31415926u;
    }
    // The next rand() sees the end position and regenerates, so the raw seeded words are never
    // returned untempered.
    _position = kEndPosition;
}

void RandomNumberGenerator::regenerate()
{
    // Words are replaced in place in increasing k. Indexes k + 1 and k + 397 wrap modulo 624, so
    // from k = 227 on the recurrence reads words already replaced in this pass.
    for (unsigned int k = 0; k < kStateSize; ++k)
    {
        uint32_t y = (_state[k] & 0x80000000u) | (_state[(k + 1) % kStateSize] & 0x7FFFFFFFu);
        _state[k] = _state[(k + 397) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    _position = 0;
}

unsigned int RandomNumberGenerator::rand()
{
    if (_position >= kEndPosition)
    {
        // Any other value past the end means the state was never filled.
        if (_position != kEndPosition)
            setSeed(0);
        regenerate();
    }
    // _position is a byte offset, so dividing by 4 gives the word index; 624 reads happen between
    // regenerations.
    uint32_t y = _state[_position / kWordBytes];
    _position += kWordBytes;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

RandomNumberGenerator* getRNG()
{
    return Singleton<RandomNumberGenerator>::getInstance();
}

} // namespace mvl
