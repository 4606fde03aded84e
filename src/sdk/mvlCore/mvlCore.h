// Umbrella header: includes every public header of the mvlCore library.
#pragma once

#include "mvlCore/mvlExport.h"

// system/debug
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/debug/mvlStackCapture.h"
