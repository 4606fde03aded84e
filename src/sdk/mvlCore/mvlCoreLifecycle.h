// Library start and shutdown (reference-counted) and the core library's product information.
#pragma once

#include "mvlCore/mvlCoreC.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/mvlProductInformation.h"

namespace mvl
{

/// Brings the library up on the first call (string and RTTI allocators, the log, the type
/// registry with the built-in types and every reflected class, shared math constants, the random
/// number generator); later calls only count. A default allocator must be set before (fatal
/// assertion otherwise). One thread, while no other thread uses the library.
MVL_API void initCore();
/// Undoes initCore on the call that balances the first one, in reverse order; calls beyond the
/// balance are ignored. Same thread rules as initCore.
MVL_API void finishCore();
/// Number of initCore calls not yet balanced by finishCore.
MVL_API int getInitCoreCount();

/// The core library's name, version and release. Safe from any thread.
MVL_API const ProductInformation& getCoreProductInformation();

} // namespace mvl
