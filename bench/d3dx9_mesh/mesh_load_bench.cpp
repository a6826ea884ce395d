// mesh_load_bench.cpp - how long the X-file reader takes to turn a file into a mesh: header,
// decompression, tokens, objects, normal splitting, triangulation, sorting and adjacency.
//
// The meshes are grids with normals, texture coordinates and one textured material, written in
// memory once per size and encoding; each iteration reads one from bytes to a finished MeshData.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>

#include "mesh_builder.h"
#include "sample_files.h"

namespace {

using xtest::Form;

const std::vector<uint8_t>& File(Form form, uint32_t cells) {
  static std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> cache;
  auto& file = cache[{int(form), cells}];
  if (file.empty()) file = xtest::GridFile(form, cells);
  return file;
}

void LoadGrid(benchmark::State& state) {
  const Form form = Form(state.range(0));
  // (cells + 1)^2 vertices: 99 cells give 10,000 vertices, 315 cells 99,856.
  const uint32_t cells = uint32_t(state.range(1));
  const std::vector<uint8_t>& file = File(form, cells);
  for (auto _ : state) {
    d3dx_mesh::MeshData mesh;
    std::string error;
    if (!d3dx_mesh::ReadXFileMesh(file.data(), file.size(), mesh, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(mesh.indices.data());
  }
  state.counters["vertices"] = double((cells + 1) * (cells + 1));
  state.counters["file_bytes"] = double(file.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int form : {int(Form::Text), int(Form::Binary32), int(Form::TextZip), int(Form::BinaryZip32)})
    for (int cells : {99, 315}) b->Args({form, cells});
  b->ArgNames({"form", "cells"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(LoadGrid)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
