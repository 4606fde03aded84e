// libFuzzer target: arbitrary bytes loaded as a binary character file (any version). Every
// input must end in a character or a loader code, without crash, hang or leak, and whatever
// loaded must be usable: lookups, weights and the exports stay inside its arrays.
#include "characterFuzzing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    characterFuzzing::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    characterFuzzing::run(data, size, ".chr");
    return 0;
}
