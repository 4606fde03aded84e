// Spatial distance and ray-box tests on plain values.
#pragma once

#include "mvlCore/math/geometry2/mvlSegment3.h"
#include "mvlCore/math/types/mvlVector3.h"
#include "mvlCore/mvlExport.h"

namespace mvl
{

/// Distance from p to the segment; a degenerate segment (ends within 1e-5) gives |p - a|.
MVL_API float distance(const Vector3& p, const Segment3& segment);

/// Slab test of the ray origin + t direction against the box [min, max]. A direction component
/// of magnitude at most 0.001 counts as parallel: the origin must then lie within the slab. On
/// success tNear and tFar (starting from -99999 and 99999) bound the ray's part inside the box
/// and true is returned; on failure neither is written.
MVL_API bool intersectRayAABox(const Vector3& origin, const Vector3& direction, const Vector3& min,
                               const Vector3& max, float& tNear, float& tFar);

} // namespace mvl
