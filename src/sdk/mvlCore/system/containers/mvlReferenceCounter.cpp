// ReferenceCounter: the out-of-line destructor that anchors its virtual table in the library.
#include "mvlCore/system/containers/mvlReferenceCounter.h"

namespace mvl
{

ReferenceCounter::~ReferenceCounter() = default;

} // namespace mvl
