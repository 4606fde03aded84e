// Normalisation, rotation and matrix kernels of the math library side by side with the same
// operations of glm: vector and quaternion normalisation, quaternion product, quaternion-vector
// rotation, axis-angle and Euler angles to quaternion (sine and cosine), quaternion <-> 3x3 matrix
// and 4x4 product. Each benchmark walks the same arrays of inputs so that nothing folds into a
// constant.
#include "mvlCore/math/types/mvlMatrix4.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlRotationConversions.h"
#include "mvlCore/math/types/mvlTrigonometry.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace
{

// Must stay a power of two, because following() wraps with the mask kCount - 1.
constexpr size_t kCount = 1024;

struct Inputs
{
    std::vector<mvl::Quaternion> quats;
    std::vector<mvl::Quaternion> rawQuats; // not normalised
    std::vector<mvl::Vector3> vectors;
    std::vector<mvl::EulerAngles> eulers;
    std::vector<mvl::AxisAngle> axisAngles;
    std::vector<mvl::RotationMatrix> rotations;
    std::vector<mvl::Matrix4> matrices;
    // The glm vectors hold the same numbers as the mvl ones, so each mvl/glm pair works on
    // identical values.
    std::vector<glm::quat> glmQuats;
    std::vector<glm::quat> glmRawQuats;
    std::vector<glm::vec3> glmVectors;
    std::vector<glm::vec3> glmEulers;
    std::vector<glm::vec3> glmAxes;
    std::vector<glm::mat3> glmRotations;
    std::vector<glm::mat4> glmMatrices;

    Inputs()
    {
        // A fixed seed, so every run and every benchmark sees the same inputs.
        uint32_t state = 12345u;
        auto next = [&state]
        {
            // A linear congruential step; unsigned arithmetic wraps modulo 2^32.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits over 2^24 give a value in [0, 1), which is then mapped to [-1, 1).
            // For example, state >> 8 = 12,582,912 gives 0.75 × 2 - 1 = 0.5.
            return static_cast<float>(state >> 8) / 16777216.0f * 2.0f - 1.0f;
        };
        for (size_t i = 0; i < kCount; ++i)
        {
            // The quaternion is stored once raw and once after normalizeSelf, so the normalisation
            // benchmarks get inputs that still need work.
            mvl::Quaternion q(next(), next(), next(), next());
            rawQuats.push_back(q);
            // glm::quat takes w first, so its components line up with q's x, y, z and w.
            glmRawQuats.push_back(glm::quat(q.w, q.x, q.y, q.z));
            q.normalizeSelf();
            quats.push_back(q);
            glmQuats.push_back(glm::quat(q.w, q.x, q.y, q.z));
            // Each component of the vectors lies in [-10, 10).
            const mvl::Vector3 v(next() * 10, next() * 10, next() * 10);
            vectors.push_back(v);
            glmVectors.push_back(glm::vec3(v.x, v.y, v.z));
            // The angles lie within ±3, ±1.5 and ±3.
            const mvl::EulerAngles e(next() * 3, next() * 1.5f, next() * 3);
            eulers.push_back(e);
            glmEulers.push_back(glm::vec3(e[0], e[1], e[2]));
            // The axis is the vector just drawn; glmAxes reads the axis back out of axisAngle, so
            // glm gets whatever axis the mvl object stored.
            const mvl::AxisAngle axisAngle(v, next() * 3);
            axisAngles.push_back(axisAngle);
            glmAxes.push_back(glm::vec3(axisAngle.axis.x, axisAngle.axis.y, axisAngle.axis.z));
            mvl::RotationMatrix r;
            // Both rotation matrices are built from the normalised q.
            mvl::toRotationMatrix(r, q);
            rotations.push_back(r);
            glmRotations.push_back(glm::mat3_cast(glmQuats.back()));
            // Every entry is overwritten below, so the constructor argument does not affect the
            // values.
            mvl::Matrix4 m(false);
            glm::mat4 g(1.0f);
            for (int row = 0; row < 4; ++row)
            {
                for (int col = 0; col < 4; ++col)
                {
                    const float value = next();
                    // Both matrices are indexed [row][col] alike. glm's first index selects a
                    // column, so g equals m only if mvl's first index does too; the cost of a
                    // product does not depend on which is the case.
                    m[row][col] = value;
                    g[row][col] = value;
                }
            }
            matrices.push_back(m);
            glmMatrices.push_back(g);
        }
    }
};

const Inputs& inputs()
{
    // Built on the first call, which each benchmark makes before its timed loop, so input
    // generation is never timed.
    static const Inputs data;
    return data;
}

/// Times kernel(out[i], i) over the kCount inputs, the outputs kept alive past each pass.
template <class Out, class Kernel> void runOverInputs(benchmark::State& state, Kernel kernel)
{
    // The outputs are allocated once, outside the timed loop.
    std::vector<Out> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            kernel(out[i], i);
        }
        // DoNotOptimize on the output pointer, followed by ClobberMemory, makes the compiler keep
        // every store of the pass.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One item per kernel call, so kCount items per iteration.
    state.SetItemsProcessed(state.iterations() * kCount);
}

/// The input after i, wrapping at the end, as the second operand of the products.
constexpr size_t following(size_t i)
{
    // following(1023) is 1024 & 1023 = 0, so the last input pairs with the first.
    return (i + 1) & (kCount - 1);
}

// ---- normalisation ----

void BM_Vector3Normalize_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<mvl::Vector3>(state, [&in](mvl::Vector3& out, size_t i)
                                { out = in.vectors[i].getNormalized(); });
}
BENCHMARK(BM_Vector3Normalize_mvl);

void BM_Vector3Normalize_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<glm::vec3>(state, [&in](glm::vec3& out, size_t i)
                             { out = glm::normalize(in.glmVectors[i]); });
}
BENCHMARK(BM_Vector3Normalize_glm);

void BM_QuaternionNormalize_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    // Works on the raw quaternions, since the stored unit ones are already normalised.
    runOverInputs<mvl::Quaternion>(state, [&in](mvl::Quaternion& out, size_t i)
                                   { out = in.rawQuats[i].getNormalized(); });
}
BENCHMARK(BM_QuaternionNormalize_mvl);

void BM_QuaternionNormalize_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<glm::quat>(state, [&in](glm::quat& out, size_t i)
                             { out = glm::normalize(in.glmRawQuats[i]); });
}
BENCHMARK(BM_QuaternionNormalize_glm);

// ---- quaternion product ----

void BM_QuaternionMultiply_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    // Each unit quaternion is multiplied by the next one.
    runOverInputs<mvl::Quaternion>(state, [&in](mvl::Quaternion& out, size_t i)
                                   { out = in.quats[i] * in.quats[following(i)]; });
}
BENCHMARK(BM_QuaternionMultiply_mvl);

void BM_QuaternionMultiply_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<glm::quat>(state, [&in](glm::quat& out, size_t i)
                             { out = in.glmQuats[i] * in.glmQuats[following(i)]; });
}
BENCHMARK(BM_QuaternionMultiply_glm);

// ---- quaternion-vector rotation ----

void BM_QuaternionRotateVector_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<mvl::Vector3>(state, [&in](mvl::Vector3& out, size_t i)
                                { out = in.quats[i] * in.vectors[i]; });
}
BENCHMARK(BM_QuaternionRotateVector_mvl);

void BM_QuaternionRotateVector_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<glm::vec3>(state, [&in](glm::vec3& out, size_t i)
                             { out = in.glmQuats[i] * in.glmVectors[i]; });
}
BENCHMARK(BM_QuaternionRotateVector_glm);

// ---- axis-angle and Euler angles -> quaternion (sine and cosine) ----

void BM_AxisAngleToQuaternion_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<mvl::Quaternion>(state, [&in](mvl::Quaternion& out, size_t i)
                                   { mvl::toQuaternion(out, in.axisAngles[i]); });
}
BENCHMARK(BM_AxisAngleToQuaternion_mvl);

void BM_AxisAngleToQuaternion_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    // glm takes the angle first; both libraries get the same angle and axis values.
    runOverInputs<glm::quat>(state, [&in](glm::quat& out, size_t i)
                             { out = glm::angleAxis(in.axisAngles[i].angle, in.glmAxes[i]); });
}
BENCHMARK(BM_AxisAngleToQuaternion_glm);

void BM_EulerToQuaternion_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<mvl::Quaternion>(state, [&in](mvl::Quaternion& out, size_t i)
                                   { mvl::toQuaternionXYZ(out, in.eulers[i]); });
}
BENCHMARK(BM_EulerToQuaternion_mvl);

void BM_EulerToQuaternion_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<glm::quat>(state,
                             [&in](glm::quat& out, size_t i) { out = glm::quat(in.glmEulers[i]); });
}
BENCHMARK(BM_EulerToQuaternion_glm);

void BM_SineCosine_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    // Both sine-cosine benchmarks write into a glm::vec2, so only the computation differs;
    // mvl::sineCosine writes its two results into x and y.
    runOverInputs<glm::vec2>(state, [&in](glm::vec2& out, size_t i)
                             { mvl::sineCosine(in.axisAngles[i].angle, out.x, out.y); });
}
BENCHMARK(BM_SineCosine_mvl);

void BM_SineCosine_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<glm::vec2>(state,
                             [&in](glm::vec2& out, size_t i)
                             {
                                 const float a = in.axisAngles[i].angle;
                                 out = glm::vec2(glm::sin(a), glm::cos(a));
                             });
}
BENCHMARK(BM_SineCosine_glm);

// ---- quaternion -> rotation matrix ----

void BM_QuaternionToMatrix_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<mvl::RotationMatrix>(state, [&in](mvl::RotationMatrix& out, size_t i)
                                       { mvl::toRotationMatrix(out, in.quats[i]); });
}
BENCHMARK(BM_QuaternionToMatrix_mvl);

void BM_QuaternionToMatrix_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<glm::mat3>(state, [&in](glm::mat3& out, size_t i)
                             { out = glm::mat3_cast(in.glmQuats[i]); });
}
BENCHMARK(BM_QuaternionToMatrix_glm);

// ---- rotation matrix -> quaternion ----

void BM_MatrixToQuaternion_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    // Every input matrix is a pure rotation built from a unit quaternion.
    runOverInputs<mvl::Quaternion>(state, [&in](mvl::Quaternion& out, size_t i)
                                   { mvl::toQuaternion(out, in.rotations[i]); });
}
BENCHMARK(BM_MatrixToQuaternion_mvl);

void BM_MatrixToQuaternion_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<glm::quat>(state, [&in](glm::quat& out, size_t i)
                             { out = glm::quat_cast(in.glmRotations[i]); });
}
BENCHMARK(BM_MatrixToQuaternion_glm);

// ---- 4x4 product ----

void BM_Matrix4Multiply_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    // Each matrix is multiplied by the next one, wrapping at the end.
    runOverInputs<mvl::Matrix4>(state, [&in](mvl::Matrix4& out, size_t i)
                                { out = in.matrices[i] * in.matrices[following(i)]; });
}
BENCHMARK(BM_Matrix4Multiply_mvl);

void BM_Matrix4Multiply_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    runOverInputs<glm::mat4>(state, [&in](glm::mat4& out, size_t i)
                             { out = in.glmMatrices[i] * in.glmMatrices[following(i)]; });
}
BENCHMARK(BM_Matrix4Multiply_glm);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
