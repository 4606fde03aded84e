// Rotation and matrix kernels of the math library side by side with the same operations of glm:
// quaternion product, quaternion-vector rotation, quaternion <-> 3x3 matrix and 4x4 product.
// Each benchmark walks the same arrays of inputs so that nothing folds into a constant.
#include "mvlCore/math/types/mvlMatrix4.h"
#include "mvlCore/math/types/mvlQuaternion.h"
#include "mvlCore/math/types/mvlRotationConversions.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace
{

constexpr size_t kCount = 1024;

struct Inputs
{
    std::vector<mvl::Quaternion> quats;
    std::vector<mvl::Vector3> vectors;
    std::vector<mvl::RotationMatrix> rotations;
    std::vector<mvl::Matrix4> matrices;
    std::vector<glm::quat> glmQuats;
    std::vector<glm::vec3> glmVectors;
    std::vector<glm::mat3> glmRotations;
    std::vector<glm::mat4> glmMatrices;

    Inputs()
    {
        uint32_t state = 12345u;
        auto next = [&state]
        {
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / 16777216.0f * 2.0f - 1.0f;
        };
        for (size_t i = 0; i < kCount; ++i)
        {
            mvl::Quaternion q(next(), next(), next(), next());
            q.normalizeSelf();
            quats.push_back(q);
            glmQuats.push_back(glm::quat(q.w, q.x, q.y, q.z));
            const mvl::Vector3 v(next() * 10, next() * 10, next() * 10);
            vectors.push_back(v);
            glmVectors.push_back(glm::vec3(v.x, v.y, v.z));
            mvl::RotationMatrix r;
            mvl::toRotationMatrix(r, q);
            rotations.push_back(r);
            glmRotations.push_back(glm::mat3_cast(glmQuats.back()));
            mvl::Matrix4 m(false);
            glm::mat4 g(1.0f);
            for (int row = 0; row < 4; ++row)
            {
                for (int col = 0; col < 4; ++col)
                {
                    const float value = next();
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
    static const Inputs data;
    return data;
}

// ---- quaternion product ----

void BM_QuaternionMultiply_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<mvl::Quaternion> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            out[i] = in.quats[i] * in.quats[(i + 1) & (kCount - 1)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QuaternionMultiply_mvl);

void BM_QuaternionMultiply_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<glm::quat> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            out[i] = in.glmQuats[i] * in.glmQuats[(i + 1) & (kCount - 1)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QuaternionMultiply_glm);

// ---- quaternion-vector rotation ----

void BM_QuaternionRotateVector_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<mvl::Vector3> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            out[i] = in.quats[i] * in.vectors[i];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QuaternionRotateVector_mvl);

void BM_QuaternionRotateVector_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<glm::vec3> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            out[i] = in.glmQuats[i] * in.glmVectors[i];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QuaternionRotateVector_glm);

// ---- quaternion -> rotation matrix ----

void BM_QuaternionToMatrix_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<mvl::RotationMatrix> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            mvl::toRotationMatrix(out[i], in.quats[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QuaternionToMatrix_mvl);

void BM_QuaternionToMatrix_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<glm::mat3> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            out[i] = glm::mat3_cast(in.glmQuats[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_QuaternionToMatrix_glm);

// ---- rotation matrix -> quaternion ----

void BM_MatrixToQuaternion_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<mvl::Quaternion> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            mvl::toQuaternion(out[i], in.rotations[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixToQuaternion_mvl);

void BM_MatrixToQuaternion_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<glm::quat> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            out[i] = glm::quat_cast(in.glmRotations[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixToQuaternion_glm);

// ---- 4x4 product ----

void BM_Matrix4Multiply_mvl(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<mvl::Matrix4> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            out[i] = in.matrices[i] * in.matrices[(i + 1) & (kCount - 1)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4Multiply_mvl);

void BM_Matrix4Multiply_glm(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<glm::mat4> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            out[i] = in.glmMatrices[i] * in.glmMatrices[(i + 1) & (kCount - 1)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4Multiply_glm);

} // namespace

BENCHMARK_MAIN();
