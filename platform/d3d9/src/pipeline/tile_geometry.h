// tile_geometry.h - the sizes of the renderer's screen tiles and of the depth cells inside them.
//
// Tiles are the unit of parallel work: one thread draws a tile's commands in order. Cells are the
// unit of what the renderer knows of a tile without looking (depth bounds, known clear values):
// one bit each in a CellSet, row by row.
#pragma once

#include <cstdint>

namespace d3d9sw {

// 128 pixels: a tile's colour and depth rows stay in the second-level cache while its commands
// run, and a 584 x 542 frame still splits into enough tiles for several threads.
constexpr int kTileShift = 7;
constexpr int kTileSize = 1 << kTileShift;

// 16 pixels: one comparison decides a cell that a back face would otherwise visit pixel by pixel.
constexpr int kCellSize = 16;
constexpr int kCellsPerSide = kTileSize / kCellSize;

using CellSet = uint64_t;
constexpr CellSet kAllCells = ~CellSet(0);
static_assert(kCellsPerSide * kCellsPerSide == 64, "a tile's cells fill a CellSet exactly");

}  // namespace d3d9sw
