// Time per tangent-space build on UV spheres with a texture seam and poles, about 2 thousand to
// 1 million vertices (about twice as many triangles), single-threaded; and the same build with the
// all-pairs smoothing pass, at the sizes where that finishes in reasonable time (it compares
// n^2 vertex pairs: 4e8 at 20 thousand vertices, 4e10 at 200 thousand).
//
// Each iteration builds from fresh vertex records, as the program does after a device reset, so
// the allocation of every vertex's triangle list is counted; making the copy and freeing it are
// not. g_vTriangles keeps its capacity from one build to the next, as it does in the program.
// Read the CPU column: the wall-clock one counts time the machine gave to other processes.
#include <benchmark/benchmark.h>

#include "all_pairs_builder.h"
#include "tangent/tangent_space.h"
#include "test_meshes.h"

namespace
{
struct SSphereSize
{
    int nRings;
    int nSegments;
};

// (rings + 1) x (segments + 1) vertices: 2,145; 20,301; 200,661; 1,001,820.
constexpr SSphereSize g_aSizes[] = {{32, 64}, {100, 200}, {316, 632}, {707, 1414}};
constexpr int g_nAllPairsSizes = 2;

template <bool (*Build)(std::vector<SVertexFix>&, std::vector<int>)>
void BenchmarkBuild(benchmark::State& state)
{
    const SSphereSize size = g_aSizes[state.range(0)];
    const STestMesh mesh = MakeUvSphere(size.nRings, size.nSegments, false);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<SVertexFix> vVertices = mesh.vVertices;
        state.ResumeTiming();

        const bool bBuilt = Build(vVertices, mesh.vIndices);
        benchmark::DoNotOptimize(bBuilt);
        benchmark::DoNotOptimize(vVertices.data());

        state.PauseTiming();
        vVertices = {};
        state.ResumeTiming();
    }
    state.counters["vertices"] = static_cast<double>(mesh.vVertices.size());
    state.counters["triangles"] = static_cast<double>(mesh.vIndices.size() / 3);
}

void AllSizes(benchmark::internal::Benchmark* pBenchmark)
{
    for (int i = 0; i < static_cast<int>(std::size(g_aSizes)); ++i)
        pBenchmark->Arg(i);
}

void AllPairsSizes(benchmark::internal::Benchmark* pBenchmark)
{
    for (int i = 0; i < g_nAllPairsSizes; ++i)
        pBenchmark->Arg(i);
}
}

BENCHMARK(BenchmarkBuild<ComputeTangentSpace>)
    ->Name("ComputeTangentSpace")
    ->Apply(AllSizes)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchmarkBuild<ComputeTangentSpaceAllPairs>)
    ->Name("ComputeTangentSpaceAllPairs")
    ->Apply(AllPairsSizes)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
