// ReferenceCounter: its registration statics and the out-of-line destructor that anchors its
// virtual table in the library.
#include "mvlCore/system/containers/mvlReferenceCounter.h"

namespace mvl
{

MVL_DEFINE_RTTI(ReferenceCounter, "mvl::ReferenceCounter", "f6d44596-134b-406d-804e-3eb0e5326a0e",
                nullptr)

ReferenceCounter::~ReferenceCounter() = default;

} // namespace mvl
