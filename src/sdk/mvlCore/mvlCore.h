// Umbrella header: includes every public header of the mvlCore library.
#pragma once

#include "mvlCore/mvlExport.h"

// ---- system/memory ----

// ---- system/utils ----

// ---- system/containers ----

// ---- system/thread ----

// ---- system/log ----

// ---- system/debug ----
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/debug/mvlStackCapture.h"

// ---- system/time ----

// ---- system/inspection ----

// ---- system/serialization ----

// ---- system/dataItem and system/xml ----

// ---- math/types ----
#include "mvlCore/math/types/mvlAngleUtils.h"
#include "mvlCore/math/types/mvlAxis.h"
#include "mvlCore/math/types/mvlAxisAngle.h"
#include "mvlCore/math/types/mvlColor.h"
#include "mvlCore/math/types/mvlDistanceUnit.h"
#include "mvlCore/math/types/mvlEulerAngles.h"
#include "mvlCore/math/types/mvlMathDefs.h"
#include "mvlCore/math/types/mvlMatrix4.h"
#include "mvlCore/math/types/mvlNoise.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlCore/math/types/mvlRotationMatrix.h"
#include "mvlCore/math/types/mvlVector2.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/math/types/mvlVector4.h"

// ---- math/geometry2 ----

// ---- animation ----

// ---- assetManagement ----
