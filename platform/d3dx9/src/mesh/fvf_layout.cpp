// fvf_layout.cpp - flexible-vertex-format layouts, conversion between formats, and the D3DX
// functions that describe a format (vertex size, declaration).
//
// Element order within a vertex is fixed by the format: position (with blend weights), normal,
// point size, diffuse, specular, texture sets 0..n-1.
#include "fvf_layout.h"

#include <d3dx9mesh.h>

#include <algorithm>
#include <cstring>

namespace d3dx_mesh {

// Walks the elements in the fixed vertex order, giving each the running byte offset and adding its
// size, so the final offset is the stride. For XYZ | NORMAL | TEX1 with one two-float set:
// position at 0, normal at 12, set 0 at 24, stride 32. Every early return leaves valid false, so
// callers need only check that flag.
FvfLayout DescribeFvf(uint32_t fvf) {
  FvfLayout l;
  // Bits that no documented element uses make the code invalid.
  constexpr uint32_t kKnownBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                                  D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
                                  D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
  // Unknown bits stop the walk here; the upper sixteen bits are accepted because they hold the
  // per-set texture float codes.
  if (fvf & ~kKnownBits) return l;
  uint32_t offset = 0;
  l.positionKind = fvf & D3DFVF_POSITION_MASK;
  switch (l.positionKind) {
    case 0:
      break;
    case D3DFVF_XYZ:
      l.positionBytes = 12;
      break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
      l.positionBytes = 16;
      break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
      l.positionBytes = 12;
      l.weightCount = (l.positionKind - D3DFVF_XYZ) / 2;
      break;
    default:
      return l;
  }
  offset = l.positionBytes;
  l.weights = offset;
  offset += l.weightCount * 4;
  if (fvf & D3DFVF_NORMAL) {
    l.normal = int(offset);
    offset += 12;
  }
  if (fvf & D3DFVF_PSIZE) {
    l.pointSize = int(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    l.diffuse = int(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    l.specular = int(offset);
    offset += 4;
  }
  l.texSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // More sets than the arrays hold makes the code invalid, which also keeps the loop below inside
  // texFloats and texOffset.
  if (l.texSets > uint32_t(kMaxTexSets)) return l;
  for (uint32_t i = 0; i < l.texSets; ++i) {
    // Two bits per set from bit 16: 0 = two floats, 1 = three, 2 = four, 3 = one.
    static constexpr uint32_t kFloatsByCode[4] = {2, 3, 4, 1};
    l.texFloats[i] = kFloatsByCode[(fvf >> (16 + 2 * i)) & 3];
    l.texOffset[i] = offset;
    offset += l.texFloats[i] * 4;
  }
  l.stride = offset;
  // A code with no elements at all, such as 0, gives stride 0 and stays invalid, so no caller
  // sizes a buffer from it.
  l.valid = offset > 0;
  return l;
}

// Zeroing the whole destination first is what leaves every element the source lacks at zero. dest
// must hold count x to.stride bytes and source count x from.stride; each element moves between its
// own offsets in the two formats.
void ConvertVertices(const FvfLayout& from, const uint8_t* source, const FvfLayout& to, uint8_t* dest,
                     uint32_t count) {
  std::memset(dest, 0, size_t(count) * to.stride);
  // Skips an element that either format lacks (offset -1), or one whose shared size is zero, as
  // with weights when one side has none.
  auto copyElement = [&](int fromOffset, int toOffset, uint32_t bytes) {
    if (fromOffset < 0 || toOffset < 0 || bytes == 0) return;
    for (uint32_t v = 0; v < count; ++v)
      std::memcpy(dest + size_t(v) * to.stride + toOffset, source + size_t(v) * from.stride + fromOffset, bytes);
  };
  // Position is copied up to the smaller size: XYZW (16 bytes) into XYZ (12) keeps x, y and z and
  // drops w.
  if (from.positionBytes && to.positionBytes) copyElement(0, 0, std::min(from.positionBytes, to.positionBytes));
  copyElement(int(from.weights), int(to.weights), std::min(from.weightCount, to.weightCount) * 4);
  copyElement(from.normal, to.normal, 12);
  copyElement(from.pointSize, to.pointSize, 4);
  copyElement(from.diffuse, to.diffuse, 4);
  copyElement(from.specular, to.specular, 4);
  // Sets pair by index up to the smaller set count; a two-float set copied into a three-float one
  // fills two floats and leaves the third zero.
  for (uint32_t i = 0; i < std::min(from.texSets, to.texSets); ++i)
    copyElement(int(from.texOffset[i]), int(to.texOffset[i]), std::min(from.texFloats[i], to.texFloats[i]) * 4);
}

}  // namespace d3dx_mesh

using d3dx_mesh::DescribeFvf;
using d3dx_mesh::FvfLayout;

UINT WINAPI D3DXGetFVFVertexSize(DWORD FVF) {
  const FvfLayout l = DescribeFvf(FVF);
  return l.valid ? l.stride : 0;
}

// Emits one stream-0 element for each element DescribeFvf found, in the same order and at the same
// offsets, then the end marker.
HRESULT WINAPI D3DXDeclaratorFromFVF(DWORD FVF, D3DVERTEXELEMENT9 pDeclarator[MAX_FVF_DECL_SIZE]) {
  const FvfLayout l = DescribeFvf(FVF);
  if (!pDeclarator || !l.valid) return D3DERR_INVALIDCALL;
  int n = 0;
  auto add = [&](uint32_t offset, BYTE type, BYTE usage, BYTE index) {
    pDeclarator[n++] = D3DVERTEXELEMENT9{0, WORD(offset), type, D3DDECLMETHOD_DEFAULT, usage, index};
  };
  if (l.positionKind == D3DFVF_XYZRHW) {
    add(0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
  } else if (l.positionKind == D3DFVF_XYZW) {
    add(0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
  } else if (l.positionBytes) {
    add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  }
  if (l.weightCount) {
    // With a LASTBETA flag the last weight slot holds the blend indices instead.
    const bool lastBeta = FVF & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
    const uint32_t floats = lastBeta ? l.weightCount - 1 : l.weightCount;
    // The FLOAT1 to FLOAT4 types are consecutive, so adding the float count minus one picks the
    // type for one to four floats; texture sets use the same step.
    if (floats) add(l.weights, BYTE(D3DDECLTYPE_FLOAT1 + floats - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
    if (lastBeta)
      add(l.weights + floats * 4,
          (FVF & D3DFVF_LASTBETA_UBYTE4) ? BYTE(D3DDECLTYPE_UBYTE4) : BYTE(D3DDECLTYPE_D3DCOLOR),
          D3DDECLUSAGE_BLENDINDICES, 0);
  }
  if (l.normal >= 0) add(uint32_t(l.normal), D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  if (l.pointSize >= 0) add(uint32_t(l.pointSize), D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
  if (l.diffuse >= 0) add(uint32_t(l.diffuse), D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  if (l.specular >= 0) add(uint32_t(l.specular), D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
  for (uint32_t i = 0; i < l.texSets; ++i)
    add(l.texOffset[i], BYTE(D3DDECLTYPE_FLOAT1 + l.texFloats[i] - 1), D3DDECLUSAGE_TEXCOORD, BYTE(i));
  pDeclarator[n] = D3DVERTEXELEMENT9 D3DDECL_END();
  return D3D_OK;
}

// Builds a code from the usages, then checks it by regenerating that code's declaration and
// comparing the two element by element, so any declaration whose order, offsets or types differ
// from what the code gives is refused. *pFVF is written only on success.
HRESULT WINAPI D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* pDeclarator, DWORD* pFVF) {
  if (!pDeclarator || !pFVF) return D3DERR_INVALIDCALL;
  // Build the code element by element, then check that its own declaration is the one given.
  DWORD fvf = 0;
  DWORD texSets = 0;
  int n = 0;
  for (; n < MAXD3DDECLLENGTH && pDeclarator[n].Stream != 0xFF; ++n) {
    const D3DVERTEXELEMENT9& e = pDeclarator[n];
    switch (e.Usage) {
      case D3DDECLUSAGE_POSITION:
        // Only FLOAT4 maps to XYZW; any other type gives XYZ, and a mismatched type is caught by
        // the comparison below.
        fvf |= e.Type == D3DDECLTYPE_FLOAT4 ? D3DFVF_XYZW : D3DFVF_XYZ;
        break;
      case D3DDECLUSAGE_POSITIONT:
        fvf |= D3DFVF_XYZRHW;
        break;
      case D3DDECLUSAGE_NORMAL:
        fvf |= D3DFVF_NORMAL;
        break;
      case D3DDECLUSAGE_PSIZE:
        fvf |= D3DFVF_PSIZE;
        break;
      case D3DDECLUSAGE_COLOR:
        fvf |= e.UsageIndex == 0 ? D3DFVF_DIFFUSE : D3DFVF_SPECULAR;
        break;
      case D3DDECLUSAGE_TEXCOORD: {
        // Non-float types are refused because the type value, 0 to 3 for FLOAT1 to FLOAT4, indexes
        // the next table, the inverse of the one in DescribeFvf.
        if (e.UsageIndex >= d3dx_mesh::kMaxTexSets || e.Type > D3DDECLTYPE_FLOAT4) return D3DERR_INVALIDCALL;
        static constexpr DWORD kCodeByFloats[4] = {3, 0, 1, 2};
        fvf |= kCodeByFloats[e.Type] << (16 + 2 * e.UsageIndex);
        // The set count is the highest index plus one: a declaration holding only TEXCOORD1 yields
        // two sets, so the rebuilt declaration gains a TEXCOORD0 and the comparison refuses it.
        texSets = std::max<DWORD>(texSets, DWORD(e.UsageIndex) + 1);
        break;
      }
      // Any other usage, blend weights and blend indices included, has no mapping here and is
      // refused.
      default:
        return D3DERR_INVALIDCALL;
    }
  }
  fvf |= texSets << D3DFVF_TEXCOUNT_SHIFT;
  D3DVERTEXELEMENT9 expected[MAX_FVF_DECL_SIZE];
  if (D3DXDeclaratorFromFVF(fvf, expected) != D3D_OK) return D3DERR_INVALIDCALL;
  // The bound i <= n also compares the end marker, so a rebuilt declaration with more elements
  // than the given one fails.
  for (int i = 0; i <= n; ++i) {
    const D3DVERTEXELEMENT9& a = expected[i];
    const D3DVERTEXELEMENT9& b = pDeclarator[i];
    if (a.Stream != b.Stream || a.Offset != b.Offset || a.Type != b.Type || a.Usage != b.Usage ||
        a.UsageIndex != b.UsageIndex)
      return D3DERR_INVALIDCALL;
  }
  *pFVF = fvf;
  return D3D_OK;
}
