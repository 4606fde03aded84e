// One-dimensional simplex noise on a fixed permutation table.
#pragma once

#include "mvlCore/mvlExport.h"

#include <cstdint>

namespace mvl
{

/// One-dimensional simplex noise (without its derivative), about in [-1, 1]. Zero at every whole
/// number; periodic with period 256; the same value for the same x on every run. A non-finite x
/// gives 0.
MVL_API float sdnoise1(float x);

/// The noise permutation of 0 ... 255 stored twice in a row (512 entries).
MVL_API const uint8_t* getNoisePermutation();

} // namespace mvl
