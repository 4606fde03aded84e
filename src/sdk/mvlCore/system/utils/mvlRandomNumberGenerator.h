// Deterministic pseudo-random numbers: a Mersenne Twister with the library's own seeding.
#pragma once

#include "mvlCore/mvlExport.h"
#include "mvlCore/system/utils/mvlSingleton.h"

#include <cstdint>

namespace mvl
{

/// MT19937 state and tempering, seeded by a linear congruential fill of its own (not the
/// published initialisation), so sequences match the ones stored with existing scenes.
/// No lock: one instance is used by one thread at a time.
class MVL_API RandomNumberGenerator
{
public:
    static constexpr unsigned int kStateSize = 624;

    explicit RandomNumberGenerator(unsigned int seed = 0);

    /// Restarts the sequence that belongs to seed.
    void setSeed(unsigned int seed);
    /// Next number of the sequence, uniform over the 32-bit range.
    unsigned int rand();

    unsigned int getSeed() const { return _seed; }

private:
    void regenerate();

    uint32_t _seed = 0;
    /// Byte offset of the next state word (4 x index); 4 x kStateSize means "regenerate first".
    uint32_t _position = 0;
    uint32_t _state[kStateSize];
};

extern template class Singleton<RandomNumberGenerator>;

/// The process-wide generator: created with seed 0 by initCore, destroyed by finishCore, null
/// outside that period. Shared without a lock.
MVL_API RandomNumberGenerator* getRNG();

} // namespace mvl
