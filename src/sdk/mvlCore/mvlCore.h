// Umbrella header: includes every public header of the mvlCore library.
#pragma once

#include "mvlCore/mvlCoreC.h"
#include "mvlCore/mvlExport.h"

// ---- system/memory ----
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/memory/mvlProxyAllocator.h"

// ---- system/utils ----
#include "mvlCore/system/utils/mvlString.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

// ---- system/containers ----
#include "mvlCore/system/containers/mvlAlgorithm.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlContainerMemory.h"
#include "mvlCore/system/containers/mvlDataPtr.h"
#include "mvlCore/system/containers/mvlDeque.h"
#include "mvlCore/system/containers/mvlDoublyLinkedList.h"
#include "mvlCore/system/containers/mvlMap.h"
#include "mvlCore/system/containers/mvlQueue.h"
#include "mvlCore/system/containers/mvlRedBlackTree.h"
#include "mvlCore/system/containers/mvlReferenceCounter.h"
#include "mvlCore/system/containers/mvlSet.h"
#include "mvlCore/system/containers/mvlSmartPointer.h"

// ---- system/thread ----
#include "mvlCore/system/thread/mvlAtomic.h"
#include "mvlCore/system/thread/mvlMutex.h"
#include "mvlCore/system/thread/mvlScopedLock.h"
#include "mvlCore/system/thread/mvlSpinLock.h"
#include "mvlCore/system/thread/mvlSynchroBarrier.h"
#include "mvlCore/system/thread/mvlThreading.h"

// ---- system/log ----

// ---- system/debug ----
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/debug/mvlStackCapture.h"

// ---- system/time ----

// ---- system/inspection ----

// ---- system/serialization ----

// ---- system/dataItem and system/xml ----
#include "mvlCore/system/dataItem/mvlAbstractDataFileParser.h"
#include "mvlCore/system/dataItem/mvlDataItem.h"
#include "mvlCore/system/xml/mvlXMLDataFileParser.h"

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
