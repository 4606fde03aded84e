// One polygon shared by several threads through const queries only: the status each computes and
// caches, equality and containment all agree with the answers of one thread.
#include "mvlCore/math/geometry2/mvlConvexPolygon2.h"
#include "mvlCore/math/geometry2/mvlGeometry2.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace mvl;
using Status = ConvexPolygon2::MvlPolygonStatus;

namespace
{

constexpr int kThreads = 8;
constexpr int kRounds = 2000;

struct Answers
{
    Status::Value cached;
    Status::Value forced;
    bool equalsReversed;
    bool containsCentre;

    bool operator==(const Answers& o) const
    {
        return cached == o.cached && forced == o.forced && equalsReversed == o.equalsReversed &&
               containsCentre == o.containsCentre;
    }
};

/// The const queries every thread makes, each of which may compute and store a status.
Answers ask(const ConvexPolygon2& polygon, const ConvexPolygon2& reversed)
{
    Answers answers;
    answers.cached = polygon.getStatus(false, true);
    answers.equalsReversed = polygon == reversed && reversed == polygon;
    answers.forced = polygon.getStatus(true, false);
    answers.containsCentre = contains(polygon, Vector2(0.5f, 0.5f), 0.0f);
    return answers;
}

TEST(ConvexPolygon2ConcurrencyTest, ConstQueriesOfOneSharedPolygonFromEightThreads)
{
    const Array<Vector2> counterClockwise{Vector2(0, 0), Vector2(1, 0), Vector2(1, 1),
                                          Vector2(0, 1)};
    const Array<Vector2> clockwise{Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)};
    const Array<Vector2> bowTie{Vector2(0, 0), Vector2(1, 1), Vector2(1, 0), Vector2(0, 1)};
    for (const Array<Vector2>* vertices : {&counterClockwise, &clockwise, &bowTie})
    {
        Array<Vector2> backwards;
        for (size_t i = vertices->size(); i-- > 0;)
            backwards.push_back((*vertices)[i]);
        // Serial truth from fresh copies whose status is still unknown.
        const Answers expected = ask(ConvexPolygon2(*vertices, Status::Unknown),
                                     ConvexPolygon2(backwards, Status::Unknown));

        const ConvexPolygon2 shared(*vertices, Status::Unknown);
        const ConvexPolygon2 sharedReversed(backwards, Status::Unknown);
        std::vector<int> mismatches(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int round = 0; round < kRounds; ++round)
                        mismatches[t] += !(ask(shared, sharedReversed) == expected);
                });
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

} // namespace
