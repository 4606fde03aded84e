// Umbrella header: includes every public header of the mvlCore library.
#pragma once

#include "mvlCore/mvlCoreC.h"
#include "mvlCore/mvlCoreLifecycle.h"
#include "mvlCore/mvlExport.h"
#include "mvlCore/mvlProductInformation.h"

// ---- system/memory ----
#include "mvlCore/system/memory/mvlMemoryAllocator.h"
#include "mvlCore/system/memory/mvlMemoryAllocatorMalloc.h"
#include "mvlCore/system/memory/mvlProxyAllocator.h"

// ---- system/utils ----
#include "mvlCore/system/utils/mvlFileDir.h"
#include "mvlCore/system/utils/mvlFileName.h"
#include "mvlCore/system/utils/mvlRandomNumberGenerator.h"
#include "mvlCore/system/utils/mvlSingleton.h"
#include "mvlCore/system/utils/mvlString.h"
#include "mvlCore/system/utils/mvlStringOperators.h"

// ---- system/containers ----
#include "mvlCore/system/containers/mvlAlgorithm.h"
#include "mvlCore/system/containers/mvlArray.h"
#include "mvlCore/system/containers/mvlConcurrentDataStructures.h"
#include "mvlCore/system/containers/mvlContainerMemory.h"
#include "mvlCore/system/containers/mvlDataPtr.h"
#include "mvlCore/system/containers/mvlDeque.h"
#include "mvlCore/system/containers/mvlDoublyLinkedList.h"
#include "mvlCore/system/containers/mvlLogBuffer.h"
#include "mvlCore/system/containers/mvlMap.h"
#include "mvlCore/system/containers/mvlQueue.h"
#include "mvlCore/system/containers/mvlRedBlackTree.h"
#include "mvlCore/system/containers/mvlReferenceCounter.h"
#include "mvlCore/system/containers/mvlSet.h"
#include "mvlCore/system/containers/mvlSmartPointer.h"

// ---- system/thread ----
#include "mvlCore/system/thread/mvlAtomic.h"
#include "mvlCore/system/thread/mvlJobProcessor.h"
#include "mvlCore/system/thread/mvlJobQueue.h"
#include "mvlCore/system/thread/mvlJobScheduler.h"
#include "mvlCore/system/thread/mvlMutex.h"
#include "mvlCore/system/thread/mvlScopedLock.h"
#include "mvlCore/system/thread/mvlSpinLock.h"
#include "mvlCore/system/thread/mvlSynchroBarrier.h"
#include "mvlCore/system/thread/mvlThreading.h"

// ---- system/log ----
#include "mvlCore/system/log/mvlLog.h"
#include "mvlCore/system/log/mvlLogTask.h"
#include "mvlCore/system/log/mvlLogger.h"
#include "mvlCore/system/log/mvlLoggerBase.h"

// ---- system/debug ----
#include "mvlCore/system/debug/mvlAssert.h"
#include "mvlCore/system/debug/mvlStackCapture.h"

// ---- system/time ----

// ---- system/inspection ----
#include "mvlCore/system/inspection/mvlAbstractAttributeT.h"
#include "mvlCore/system/inspection/mvlAttribute.h"
#include "mvlCore/system/inspection/mvlRTTI.h"
#include "mvlCore/system/inspection/mvlRTTIAccessor.h"
#include "mvlCore/system/inspection/mvlReflectedClass.h"
#include "mvlCore/system/inspection/mvlUuid.h"

// ---- system/serialization ----
#include "mvlCore/system/serialization/mvlBinaryStream.h"
#include "mvlCore/system/serialization/mvlByteStream.h"
#include "mvlCore/system/serialization/mvlStreamTraits.h"
#include "mvlCore/system/serialization/mvlXMLStream.h"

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
#include "mvlCore/math/geometry2/mvlBox2.h"
#include "mvlCore/math/geometry2/mvlCircle2.h"
#include "mvlCore/math/geometry2/mvlConvexPolygon2.h"
#include "mvlCore/math/geometry2/mvlGeometry2.h"
#include "mvlCore/math/geometry2/mvlGeometry3.h"
#include "mvlCore/math/geometry2/mvlPlane3.h"
#include "mvlCore/math/geometry2/mvlRay3.h"
#include "mvlCore/math/geometry2/mvlSegment2.h"
#include "mvlCore/math/geometry2/mvlSegment3.h"
#include "mvlCore/math/geometry2/mvlTriangle2.h"
#include "mvlCore/math/geometry2/mvlTriangle3.h"
#include "mvlCore/math/geometry2/mvlVolume.h"

// ---- animation ----

// ---- assetManagement ----
