// Planar containment, intersection, distance and collision tests.
#include "mvlCore/math/geometry2/mvlGeometry2.h"

#include "mvlCore/math/geometry2/mvlClosestApproachPrivate.h"
#include "mvlCore/math/types/mvlMathDefs.h"

#include <cmath>

namespace mvl
{

// ---- containment ----

bool contains(const Box2& box, const Vector2& p, float eps)
{
    // The point is expressed in the box's own frame: u along the width edge, v along the height
    // edge, both from the translation corner. Inside means 0 < u < width and 0 < v < height, each
    // widened by eps; the strict comparisons put a point exactly on the widened border outside.
    const Vector2 d = p - box.getTranslation();
    const float u = d.dot(Vector2(box.getCos(), box.getSin()));
    const float v = d.dot(Vector2(-box.getSin(), box.getCos()));
    return -eps < u && u < box.getWidth() + eps && -eps < v && v < box.getHeight() + eps;
}

bool contains(const Circle2& circle, const Vector2& p, float eps)
{
    // eps widens the squared radius, not the radius; with eps 0 a point exactly on the circle is
    // outside because the comparison is strict.
    return circle.getRadius2() + eps > (p - circle.getCenter()).squaredLength();
}

bool contains(const Triangle2& triangle, const Vector2& p, float eps)
{
    const Vector2& p0 = triangle[0];
    const Vector2& p1 = triangle[1];
    const Vector2& p2 = triangle[2];
    // Each value is twice the signed area of p with one edge: positive when p is left of that
    // edge.
    const float a0 = (p1 - p0).cross(p - p0);
    const float a1 = (p2 - p1).cross(p - p1);
    const float a2 = (p0 - p2).cross(p - p2);
    // With a0 clearly positive, p is inside only if neither other edge puts it clearly on the
    // right; the mirrored rule below serves clockwise triangles, so both vertex orders work.
    if (a0 > eps)
    {
        return !(a1 < -eps) && a2 >= -eps;
    }
    if (a0 < -eps)
    {
        return !(a1 > eps) && a2 <= eps;
    }
    // Here p lies on the first edge's line within eps; the remaining edges decide in the same way.
    if (a1 > eps)
    {
        return a2 >= -eps;
    }
    if (a1 < -eps)
    {
        return a2 <= eps;
    }
    // With a0 and a1 both near zero, a clearly non-zero a2 means p sits near p1, where those two
    // edge lines meet.
    if (std::fabs(a2) > eps)
    {
        return true;
    }
    // All three areas vanish: a degenerate triangle with p on its line.
    return (p0 - p).dot(p1 - p) <= eps || (p1 - p).dot(p2 - p) <= eps;
}

bool contains(const ConvexPolygon2& polygon, const Vector2& p, float eps)
{
    const size_t n = polygon.countVertices();
    if (n == 0)
    {
        return false;
    }
    // The walk starts with the closing edge from the last vertex to the first.
    const Vector2* previous = &polygon[n - 1];
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2& vertex = polygon[i];
        // p must be left of each edge previous -> vertex, or within eps of it, so vertices are
        // expected counter-clockwise; interior points of a clockwise polygon fail here. The
        // negated comparison also rejects a NaN product.
        if (!((*previous - p).cross(vertex - p) > -eps))
        {
            return false;
        }
        previous = &vertex;
    }
    return true;
}

bool contains(const Array<Vector2>& polygon, const Vector2& p)
{
    return mvlContainsInPolygon(polygon.data(), polygon.size(), p);
}

bool mvlContainsInPolygon(const Vector2* vertices, size_t count, const Vector2& p)
{
    bool inside = false;
    // j trails i, so the first edge is the closing one from the last vertex to vertex 0; with
    // count 0 the body never runs and the result is false.
    for (size_t i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector2& vi = vertices[i];
        const Vector2& vj = vertices[j];
        // The division only runs when the edge straddles p.y, so vj.y != vi.y there.
        if ((p.y < vj.y) != (p.y < vi.y) &&
            p.x < (vj.x - vi.x) * (p.y - vi.y) / (vj.y - vi.y) + vi.x)
        {
            // Ray cast toward +x: each edge crossed right of p flips the parity. For the unit
            // square and p = (0.5, 0.5), the edges at x = 1 and x = 0 straddle y = 0.5; only x = 1
            // lies right of p, so one flip gives inside. The half-open test on y counts a vertex
            // at p's height on one edge only.
            inside = !inside;
        }
    }
    return inside;
}

bool containsInPolygon(const Vector2* vertices, size_t count, const Vector2& p, float eps)
{
    // A non-positive eps falls back to the exact even-odd test.
    if (eps <= 0.0f)
    {
        return mvlContainsInPolygon(vertices, count, p);
    }
    for (size_t i = 0; i < count; ++i)
    {
        // A point within eps of a vertex counts as inside even when p and every probe fall
        // outside.
        if (vertices[i].approxEqual(p, eps))
        {
            return true;
        }
    }
    // p and the four corners of a square of half-side eps around it; any one inside accepts p, so
    // points just outside an edge also count.
    const Vector2 probes[5] = {p, p + Vector2(-eps, -eps), p + Vector2(eps, -eps),
                               p + Vector2(eps, eps), p + Vector2(-eps, eps)};
    for (const Vector2& probe : probes)
    {
        if (mvlContainsInPolygon(vertices, count, probe))
        {
            return true;
        }
    }
    return false;
}

// ---- collisions ----

bool mvlAreColliding(const Vector2& aMin, const Vector2& aMax, const Vector2& bMin,
                     const Vector2& bMax, float eps)
{
    // The boxes overlap unless one lies beyond the other by more than eps on some axis; touching
    // boxes collide.
    return !(aMin.x - eps > bMax.x || bMin.x - eps > aMax.x || aMin.y - eps > bMax.y ||
             bMin.y - eps > aMax.y);
}

namespace
{

void boundingBox(const Triangle2& t, Vector2& min, Vector2& max)
{
    min = t[0];
    max = t[0];
    for (size_t i = 1; i < 3; ++i)
    {
        min = Vector2(std::fmin(min.x, t[i].x), std::fmin(min.y, t[i].y));
        max = Vector2(std::fmax(max.x, t[i].x), std::fmax(max.y, t[i].y));
    }
}

bool inWidenedRect(const Vector2& p, const Vector2& rectMin, const Vector2& rectMax, float eps)
{
    // Inclusive on every side, so a point exactly on the widened border is inside.
    return p.x >= rectMin.x - eps && p.x <= rectMax.x + eps && p.y >= rectMin.y - eps &&
           p.y <= rectMax.y + eps;
}

/// The rectangle's edges: min -> (max.x, min.y) -> max -> (min.x, max.y) -> min.
void rectEdges(const Vector2& rectMin, const Vector2& rectMax, Segment2 edges[4])
{
    const Vector2 c1(rectMax.x, rectMin.y);
    const Vector2 c3(rectMin.x, rectMax.y);
    edges[0] = Segment2(rectMin, c1);
    edges[1] = Segment2(c1, rectMax);
    edges[2] = Segment2(rectMax, c3);
    edges[3] = Segment2(c3, rectMin);
}

// The 2D triangle-triangle overlap test of Guigue and Devillers: orientation predicates only,
// both triangles counter-clockwise; touching triangles overlap.
inline float orient(const Vector2& a, const Vector2& b, const Vector2& c)
{
    // Twice the signed area of triangle a, b, c: positive when they run counter-clockwise, zero
    // when collinear.
    return (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
}

// Called with p1 outside both edges of the second triangle that meet at r2, as the parameters are
// named; the remaining signs decide whether the first triangle still reaches the second.
bool testVertex(const Vector2& p1, const Vector2& q1, const Vector2& r1, const Vector2& p2,
                const Vector2& q2, const Vector2& r2)
{
    if (orient(r2, p2, q1) >= 0.0f)
    {
        if (orient(r2, q2, q1) <= 0.0f)
        {
            if (orient(p1, p2, q1) > 0.0f)
            {
                return orient(p1, q2, q1) <= 0.0f;
            }
            return orient(p1, p2, r1) >= 0.0f && orient(q1, r1, p2) >= 0.0f;
        }
        return orient(p1, q2, q1) <= 0.0f && orient(r2, q2, r1) <= 0.0f &&
               orient(q1, r1, q2) >= 0.0f;
    }
    if (orient(r2, p2, r1) >= 0.0f)
    {
        if (orient(q1, r1, r2) >= 0.0f)
        {
            return orient(p1, p2, r1) >= 0.0f;
        }
        return orient(q1, r1, q2) >= 0.0f && orient(r2, r1, q2) >= 0.0f;
    }
    return false;
}

// Called with p1 outside only the edge r2 -> p2 of the second triangle; the q2 corner takes no
// part in the signs tested.
bool testEdge(const Vector2& p1, const Vector2& q1, const Vector2& r1, const Vector2& p2,
              const Vector2& /*q2*/, const Vector2& r2)
{
    if (orient(r2, p2, q1) >= 0.0f)
    {
        if (orient(p1, p2, q1) >= 0.0f)
        {
            return orient(p1, q1, r2) >= 0.0f;
        }
        return orient(q1, r1, p2) >= 0.0f && orient(r1, p1, p2) >= 0.0f;
    }
    if (orient(r2, p2, r1) >= 0.0f)
    {
        if (orient(p1, p2, r1) >= 0.0f)
        {
            return orient(p1, r1, r2) >= 0.0f || orient(q1, r1, r2) >= 0.0f;
        }
    }
    return false;
}

bool counterClockwiseOverlap(const Vector2& p1, const Vector2& q1, const Vector2& r1,
                             const Vector2& p2, const Vector2& q2, const Vector2& r2)
{
    // The first signs place p1 against the edges p2q2, q2r2 and r2p2: inside all three means p1 is
    // in the second triangle; outside one or two edges sends the case, with the second triangle's
    // vertices rotated so the edge or vertex region comes out the same, to testEdge or testVertex.
    if (orient(p2, q2, p1) >= 0.0f)
    {
        if (orient(q2, r2, p1) >= 0.0f)
        {
            if (orient(r2, p2, p1) >= 0.0f)
            {
                return true;
            }
            return testEdge(p1, q1, r1, p2, q2, r2);
        }
        if (orient(r2, p2, p1) >= 0.0f)
        {
            return testEdge(p1, q1, r1, r2, p2, q2);
        }
        return testVertex(p1, q1, r1, p2, q2, r2);
    }
    if (orient(q2, r2, p1) >= 0.0f)
    {
        if (orient(r2, p2, p1) >= 0.0f)
        {
            return testEdge(p1, q1, r1, q2, r2, p2);
        }
        return testVertex(p1, q1, r1, q2, r2, p2);
    }
    return testVertex(p1, q1, r1, r2, p2, q2);
}

bool trianglesOverlap(const Triangle2& a, const Triangle2& b)
{
    // A clockwise triangle is made counter-clockwise by swapping its second and third vertices, as
    // the overlap test requires; a zero orientation keeps the given order.
    const bool aClockwise = orient(a[0], a[1], a[2]) < 0.0f;
    const bool bClockwise = orient(b[0], b[1], b[2]) < 0.0f;
    const Vector2& q1 = aClockwise ? a[2] : a[1];
    const Vector2& r1 = aClockwise ? a[1] : a[2];
    const Vector2& q2 = bClockwise ? b[2] : b[1];
    const Vector2& r2 = bClockwise ? b[1] : b[2];
    return counterClockwiseOverlap(a[0], q1, r1, b[0], q2, r2);
}

/// True when an edge of a crosses an edge of b, or a vertex of one lies in the other.
bool edgesOrVerticesMeet(const Triangle2& a, const Triangle2& b, float eps)
{
    // Exact segment crossings first, then containment of each vertex with eps, which catches one
    // triangle lying wholly inside the other.
    for (size_t i = 0; i < 3; ++i)
    {
        Segment2 ea;
        a.computeEdge(i, ea);
        for (size_t j = 0; j < 3; ++j)
        {
            Segment2 eb;
            b.computeEdge(j, eb);
            if (intersection(ea, eb))
            {
                return true;
            }
        }
    }
    for (size_t i = 0; i < 3; ++i)
    {
        if (contains(b, a[i], eps) || contains(a, b[i], eps))
        {
            return true;
        }
    }
    return false;
}

} // namespace

bool areColliding(const Triangle2& triangle, const Vector2& rectMin, const Vector2& rectMax,
                  float eps)
{
    Vector2 triMin;
    Vector2 triMax;
    boundingBox(triangle, triMin, triMax);
    // Bounding boxes apart by more than eps rule the collision out cheaply.
    if (!mvlAreColliding(triMin, triMax, rectMin, rectMax, eps))
    {
        return false;
    }
    const Vector2 corners[4] = {rectMin, Vector2(rectMax.x, rectMin.y), rectMax,
                                Vector2(rectMin.x, rectMax.y)};
    // A rectangle corner in the triangle covers a rectangle touched or enclosed by the triangle, a
    // triangle vertex in the rectangle covers the reverse; otherwise only crossing edges remain,
    // tested without eps.
    for (const Vector2& corner : corners)
    {
        if (contains(triangle, corner, eps))
        {
            return true;
        }
    }
    for (size_t i = 0; i < 3; ++i)
    {
        if (inWidenedRect(triangle[i], rectMin, rectMax, eps))
        {
            return true;
        }
    }
    Segment2 edges[4];
    rectEdges(rectMin, rectMax, edges);
    for (size_t i = 0; i < 3; ++i)
    {
        Segment2 triEdge;
        triangle.computeEdge(i, triEdge);
        for (const Segment2& edge : edges)
        {
            if (intersection(triEdge, edge))
            {
                return true;
            }
        }
    }
    return false;
}

bool areColliding(const Segment2& segment, const Vector2& rectMin, const Vector2& rectMax,
                  float eps)
{
    // An end point in the rectangle widened by eps collides at once, which also covers a segment
    // wholly inside it.
    if (inWidenedRect(segment.a, rectMin, rectMax, eps) ||
        inWidenedRect(segment.b, rectMin, rectMax, eps))
    {
        return true;
    }
    Vector2 segMin;
    Vector2 segMax;
    segment.getBoundingBox(segMin, segMax);
    if (!mvlAreColliding(segMin, segMax, rectMin, rectMax, eps))
    {
        return false;
    }
    // Past the box test the segment can only collide by crossing a rectangle edge, tested exactly.
    Segment2 edges[4];
    rectEdges(rectMin, rectMax, edges);
    for (const Segment2& edge : edges)
    {
        if (intersection(segment, edge))
        {
            return true;
        }
    }
    return false;
}

bool areColliding(const Triangle2& a, const Triangle2& b, float eps)
{
    Vector2 aMin;
    Vector2 aMax;
    Vector2 bMin;
    Vector2 bMax;
    boundingBox(a, aMin, aMax);
    boundingBox(b, bMin, bMax);
    if (!mvlAreColliding(aMin, aMax, bMin, bMax, eps))
    {
        return false;
    }
    const bool aPoint = a.isPoint(eps);
    const bool bPoint = b.isPoint(eps);
    if (!aPoint && !bPoint)
    {
        // Exact zero test: nearly flat triangles still take the orientation-predicate path.
        const bool aFlat = orient(a[0], a[1], a[2]) == 0.0f;
        const bool bFlat = orient(b[0], b[1], b[2]) == 0.0f;
        if (!aFlat && !bFlat)
        {
            return trianglesOverlap(a, b);
        }
        // The orientation-predicate test assumes two proper triangles and reports false overlaps
        // for a flat one (three collinear vertices); such a triangle is its longest edge, so the
        // edges and vertices decide.
        return edgesOrVerticesMeet(a, b, eps);
    }
    // When both count as points, a is taken as the point and b as the other; only its vertices are
    // tested for containment.
    const Triangle2& point = aPoint ? a : b;
    const Triangle2& other = aPoint ? b : a;
    for (size_t i = 0; i < 3; ++i)
    {
        if (contains(other, point[i], eps))
        {
            return true;
        }
    }
    return false;
}

// ---- intersections ----

bool intersection(const Vector2& p, const Vector2& u, const Vector2& q, const Vector2& v, float& s)
{
    // Lines p + t u and q + s v meet where s = u x (p - q) / (u x v); only the parameter on the
    // second line is returned. Parallel lines, coincident or not, give false with s at the float
    // maximum.
    const float c = u.cross(v);
    if (c != 0.0f)
    {
        s = u.cross(p - q) / c;
        return true;
    }
    s = kFloatMax;
    return false;
}

bool intersection(const Vector2& p, const Vector2& u, float& t, const Vector2& q, const Vector2& v,
                  float& s)
{
    const Vector2 w = p - q;
    const float c = u.cross(v);
    const float nt = v.cross(w);
    const float ns = u.cross(w);
    // t runs along the first line and s along the second, from cross-product ratios with the same
    // denominator.
    if (c != 0.0f)
    {
        t = nt / c;
        s = ns / c;
        return true;
    }
    // Parallel and coincident lines: every parameter pair works, and 0, 0 is reported as a
    // meeting.
    if (nt == 0.0f && ns == 0.0f)
    {
        t = 0.0f;
        s = 0.0f;
        return true;
    }
    t = kFloatMax;
    s = kFloatMax;
    return false;
}

namespace
{
bool intervalsTouch(float a0, float a1, float b0, float b1)
{
    const float aMin = std::fmin(a0, a1);
    const float aMax = std::fmax(a0, a1);
    const float bMin = std::fmin(b0, b1);
    const float bMax = std::fmax(b0, b1);
    return aMin <= bMax && bMin <= aMax;
}
} // namespace

bool intersection(const Segment2& s1, const Segment2& s2)
{
    const Vector2 u = s1.b - s1.a;
    const Vector2 v = s2.b - s2.a;
    const Vector2 w = s1.a - s2.a;
    const float den = u.cross(v);
    const float na = v.cross(w);
    const float nb = u.cross(w);
    // ua and ub are the parameters along s1 and s2; both within [0, 1], end points included, means
    // the segments meet.
    if (den != 0.0f)
    {
        const float ua = na / den;
        const float ub = nb / den;
        return ua >= 0.0f && ua <= 1.0f && ub >= 0.0f && ub <= 1.0f;
    }
    if (na != 0.0f || nb != 0.0f)
    {
        return false;
    }
    // Collinear. The line is vertical, or s1 is a single point, when a.x = b.x; only when all
    // four x coordinates agree do the y intervals decide (a point beside a horizontal segment
    // must still be compared on x).
    if (s1.a.x == s1.b.x && s2.a.x == s2.b.x && s1.a.x == s2.a.x)
    {
        return intervalsTouch(s1.a.y, s1.b.y, s2.a.y, s2.b.y);
    }
    return intervalsTouch(s1.a.x, s1.b.x, s2.a.x, s2.b.x);
}

bool areCollinear(const Vector2& u, const Vector2& v, float eps)
{
    // A vector within eps of zero counts as collinear with anything; otherwise the cross product
    // is compared with eps directly, so the test scales with the vectors' lengths.
    if ((std::fabs(u.x) <= eps && std::fabs(u.y) <= eps) ||
        (std::fabs(v.x) <= eps && std::fabs(v.y) <= eps))
    {
        return true;
    }
    return std::fabs(u.x * v.y - v.x * u.y) <= eps;
}

void computeBarycentricsCoordinates(const Vector2& p, const Vector2& a, const Vector2& b,
                                    const Vector2& c, float out[3])
{
    // Weights are solved relative to vertex c: p - c = out[0] (a - c) + out[1] (b - c).
    Vector2 e1 = a - c;
    Vector2 e2 = b - c;
    Vector2 w = p - c;
    Vector2 e3 = a - b;
    Vector2 wb = p - b;
    float m = 0.0f;
    for (float component : {e1.x, e1.y, e2.x, e2.y})
    {
        m = component > m ? component : m;
    }
    // Dividing every vector by one factor leaves the weights unchanged and keeps the cross
    // products smaller; the factor is the largest positive component of e1 and e2.
    if (m > 1.0f)
    {
        e1 /= m;
        e2 /= m;
        w /= m;
        e3 /= m;
        wb /= m;
    }
    const float den = e1.cross(e2);
    if (std::fabs(den) > 1e-5f)
    {
        // Cramer's rule. For a = (1,0), b = (0,1), c = (0,0) and p = (0.25, 0.5): den = 1 and out
        // = (0.25, 0.5, 0.25).
        out[0] = w.cross(e2) / den;
        out[1] = e1.cross(w) / den;
        out[2] = 1.0f - out[0] - out[1];
        return;
    }
    // A flat triangle: p is projected on its longest edge and the vertex not on that edge gets
    // weight 0; when every squared edge length is at most 1e-5, the three weights are equal.
    const float l1 = e1.squaredLength();
    const float l2 = e2.squaredLength();
    const float l3 = e3.squaredLength();
    const float longest = std::fmax(l1, std::fmax(l2, l3));
    if (longest <= 1e-5f)
    {
        out[0] = out[1] = out[2] = 0.33333334f;
        return;
    }
    // Ties between equal lengths fall to the later branches, so e3 (a - b) wins a three-way tie.
    if (l1 > l2 && l1 > l3)
    {
        out[1] = 0.0f;
        out[0] = e1.dot(w) / l1;
        out[2] = 1.0f - out[0];
    }
    else if (l2 > l3)
    {
        out[0] = 0.0f;
        out[1] = e2.dot(w) / l2;
        out[2] = 1.0f - out[1];
    }
    else
    {
        out[2] = 0.0f;
        out[0] = e3.dot(wb) / l3;
        out[1] = 1.0f - out[0];
    }
}

bool lexicoGraphicCompare(const Vector2& a, const Vector2& b)
{
    // Strict weak order on x then y, as std::sort needs; equal points compare false both ways.
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// ---- distances ----

float distance2(const Vector2& p, const Segment2& segment)
{
    // t is p's projection on the segment scaled by its squared length, so the foot lies inside
    // when 0 < t < l2; a segment shorter than about 1e-3 counts as its end point a.
    const Vector2 d = segment.b - segment.a;
    const float t = (p - segment.a).dot(d);
    const float l2 = d.squaredLength();
    if (t <= 0.0f || l2 < 1e-6f)
    {
        return (p - segment.a).squaredLength();
    }
    if (t >= l2)
    {
        return (p - segment.b).squaredLength();
    }
    // For a = (0,0), b = (2,0) and p = (1,1): t = 2, l2 = 4, foot (1,0), result 1.
    return (p - (segment.a + d * (t / l2))).squaredLength();
}

float distance2(const Segment2& s1, const Segment2& s2)
{
    const Vector2 u = s1.b - s1.a;
    const Vector2 v = s2.b - s2.a;
    const Vector2 w = s1.a - s2.a;
    float sc;
    float tc;
    // With w = s1.a - s2.a the arguments are A = u.u, B = u.v, C = v.v, D = u.w, E = v.w; the
    // result is the squared gap between the two closest points.
    closestApproach(u.dot(u), u.dot(v), v.dot(v), u.dot(w), v.dot(w), sc, tc);
    return (w + u * sc - v * tc).squaredLength();
}

float distance2(const Box2& box, const Vector2& p)
{
    // The point is taken into the box frame and clamped to [0, width] x [0, height]; points inside
    // give 0.
    const Vector2 d = p - box.getTranslation();
    const float u = d.dot(Vector2(box.getCos(), box.getSin()));
    const float v = d.dot(Vector2(-box.getSin(), box.getCos()));
    const float cu = clampf(u, 0.0f, box.getWidth());
    const float cv = clampf(v, 0.0f, box.getHeight());
    return (u - cu) * (u - cu) + (v - cv) * (v - cv);
}

namespace
{
/// The smallest edgeDistance2(edge) over the triangle's three edges, stopping at the first 0
/// (3.4028235e38 when every distance is NaN).
template <class EdgeDistance2>
float smallestEdgeDistance2(const Triangle2& triangle, EdgeDistance2 edgeDistance2)
{
    float best = kFloatMax;
    for (size_t i = 0; i < 3; ++i)
    {
        Segment2 edge;
        triangle.computeEdge(i, edge);
        const float d = edgeDistance2(edge);
        if (d < best)
        {
            best = d;
            // Zero cannot be beaten, so the remaining edges are skipped.
            if (best == 0.0f)
            {
                return 0.0f;
            }
        }
    }
    return best;
}
} // namespace

// Only edges are compared, up to nine segment pairs: one triangle strictly inside the other gets
// the gap between their boundaries, not 0.
float distance2Optimized(const Triangle2& a, const Triangle2& b)
{
    // Each edge of a against its nearest edge of b.
    const auto toNearestEdgeOfB = [&b](const Segment2& ea)
    { return smallestEdgeDistance2(b, [&ea](const Segment2& eb) { return distance2(ea, eb); }); };
    return smallestEdgeDistance2(a, toNearestEdgeOfB);
}

float distance2Optimized(const Triangle2& triangle, const Segment2& segment)
{
    // A segment crossing an edge gets 0 from the segment distance; one wholly inside the triangle
    // is measured to the nearest edge.
    return smallestEdgeDistance2(triangle, [&segment](const Segment2& edge)
                                 { return distance2(edge, segment); });
}

// The distance from p to the triangle's boundary, so interior points get a positive value;
// distance() below checks containment first.
float distance2Optimized(const Triangle2& triangle, const Vector2& p)
{
    return smallestEdgeDistance2(triangle,
                                 [&p](const Segment2& edge) { return distance2(p, edge); });
}

float distance2(const Triangle2& triangle, const Segment2& segment)
{
    // Either end point inside (tolerance 1e-5) gives 0; otherwise a segment meeting the triangle
    // must cross an edge, which the edge distances report as 0.
    if (contains(triangle, segment.a, 1e-5f) || contains(triangle, segment.b, 1e-5f))
    {
        return 0.0f;
    }
    return distance2Optimized(triangle, segment);
}

float distance(const Triangle2& triangle, const Vector2& p)
{
    // Interior points give 0 here, where the edge distances alone would measure to the boundary.
    if (contains(triangle, p, 1e-5f))
    {
        return 0.0f;
    }
    return std::sqrt(distance2Optimized(triangle, p));
}

bool circleTangents(const Circle2& circle, const Vector2& p, Vector2& t1, Vector2& t2)
{
    // Points inside or on the circle, within the tolerance, have no tangents, and t1 and t2 are
    // left untouched.
    if (contains(circle, p, 1e-5f))
    {
        return false;
    }
    const Vector2& c = circle.getCenter();
    const float d = (p - c).length();
    const Vector2 n = (p - c) / d;
    const float r2 = circle.getRadius2();
    // a is the distance from the centre along n to the chord joining the tangent points, h is half
    // that chord: with r2 the squared radius, a = r^2 / d and h = sqrt(r^2 - a^2). For radius 1 at
    // the origin and p = (2, 0): a = 0.5, h = 0.866, t1 = (0.5, -0.866), t2 = (0.5, 0.866). The
    // fmax keeps rounding from taking the root of a negative number.
    const float a = r2 / d;
    const float h = std::sqrt(std::fmax(r2 - a * a, 0.0f));
    const Vector2 side(n.y, -n.x);
    t1 = c + n * a + side * h;
    t2 = c + n * a - side * h;
    return true;
}

} // namespace mvl
