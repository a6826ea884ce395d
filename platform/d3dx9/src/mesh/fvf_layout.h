// fvf_layout.h - where each element of a flexible vertex format sits in a vertex.
//
// In: an FVF code. Out: the byte offset and size of every element (position, blend weights,
// normal, point size, diffuse and specular colours, up to eight texture sets with one to four
// floats each) and the vertex size, or invalid for codes no vertex can have. The mesh uses it to
// size buffers and to convert vertices between formats element by element.
#pragma once

#include <cstdint>

namespace d3dx_mesh {

inline constexpr int kMaxTexSets = 8;

struct FvfLayout {
  bool valid = false;
  uint32_t stride = 0;
  uint32_t positionBytes = 0;  // 12 (XYZ), 16 (XYZRHW, XYZW), 0 without position
  uint32_t positionKind = 0;   // the D3DFVF_POSITION_MASK bits
  uint32_t weightCount = 0;    // blend weights after the position (XYZB1..XYZB5)
  int normal = -1, pointSize = -1, diffuse = -1, specular = -1;  // offsets, -1 when absent
  uint32_t weights = 0;        // offset of the blend weights
  uint32_t texSets = 0;
  uint32_t texOffset[kMaxTexSets] = {};
  uint32_t texFloats[kMaxTexSets] = {};  // 1 to 4 floats per set
};

FvfLayout DescribeFvf(uint32_t fvf);

// Writes count vertices of layout to from count vertices of layout from: elements both formats
// have are copied by meaning (texture sets float by float up to the shorter one), the rest of
// every destination vertex is zero.
void ConvertVertices(const FvfLayout& from, const uint8_t* source, const FvfLayout& to, uint8_t* dest,
                     uint32_t count);

}  // namespace d3dx_mesh
