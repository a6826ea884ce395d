// binning.cpp - Flush's first step: every pending triangle set up (on the worker threads, in
// chunks), then every command binned into the tiles it touches, in submission order.
//
// In: the recorded sequence of clears, triangles, lines and points. Out: one list of commands per
// tile, in the order they were recorded, so that each tile draws them as one thread would.
#include "renderer_impl.h"

namespace d3d9sw {

void Renderer::Impl::SetUpAndBin(WorkerPool& pool, int tilesX, int tilesY, uint32_t depthMax) {
  const int n = (int)pendingTriangles.size();
  // Grown only: every entry a triangle uses is written by its setup, so what the last Flush
  // left needs no clearing (a resize after clear() would zero every record).
  if (triangles.size() < (size_t)n) {
    triangles.resize(n);
    tileRects.resize(n);
    deferred.resize(n);
    zMinDepth.resize(n);
  }
  if (finishedSize < (size_t)n) {
    finishedSize = std::max<size_t>(n, 2 * finishedSize);
    finished.reset(new std::atomic<uint8_t>[finishedSize]);
  }
  for (int i = 0; i < n; ++i) finished[i].store(0, std::memory_order_relaxed);
  // Chunks big enough that handing them out costs nothing next to setting them up.
  constexpr int kChunk = 128;
  pool.Run((n + kChunk - 1) / kChunk, [&](int chunk) {
    SetUpRange(chunk * kChunk, std::min(n, (chunk + 1) * kChunk), tilesX, tilesY, depthMax);
  });
  // Binning in submission order, each band of tile rows by one task: the bins of a band are
  // filled by its task alone, in order.
  const int bands = std::min(pool.Threads(), tilesY);
  pool.Run(bands, [&](int band) {
    const int rowFirst = band * tilesY / bands, rowEnd = (band + 1) * tilesY / bands;
    for (const Pending& p : sequence) {
      if (p.kind == CommandKind::Triangle) {
        const TileRect r = tileRects[p.index];
        const int ty1 = std::min<int>(r.y1, rowEnd - 1);
        for (int ty = std::max<int>(r.y0, rowFirst); ty <= ty1; ++ty)
          for (int tx = r.x0; tx <= r.x1; ++tx) bins[ty * tilesX + tx].push_back({CommandKind::Triangle, p.index});
      } else {
        BinNow(p.kind, p.index, p.minX, p.minY, p.maxX, p.maxY, tilesX, rowFirst, rowEnd);
      }
    }
  });
  sequence.clear();
}

}  // namespace d3d9sw
