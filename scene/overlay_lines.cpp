// overlay_lines.cpp - the three line lists of the tangent-frame overlay.
//
// In: the locked vertices of the clone after the frames were written back. Out: g_pNormalLines
// (yellow), g_pTangentLines (red), g_pBinormalLines (green), two SLineVertex per vertex: the
// vertex's position and that position plus 0.1 x the vector, in single precision.
#include "scene/scene.h"

SLineVertex* g_pNormalLines = NULL;
SLineVertex* g_pTangentLines = NULL;
SLineVertex* g_pBinormalLines = NULL;

namespace {

void SetSegment(SLineVertex* pLines, int i, const SVector3f& start, const SVector3f& vector, D3DCOLOR color) {
  SLineVertex& a = pLines[2 * i];
  SLineVertex& b = pLines[2 * i + 1];
  a.position = start;
  // Product first, then the sum, each rounded to single precision.
  b.position.x = kLineScale * vector.x + start.x;
  b.position.y = kLineScale * vector.y + start.y;
  b.position.z = kLineScale * vector.z + start.z;
  a.color = color;
  b.color = color;
}

}  // namespace

void BuildOverlayLines(const SMeshVertex* pVertices, int nVertices) {
  g_pNormalLines = new SLineVertex[2 * size_t(nVertices)];
  g_pTangentLines = new SLineVertex[2 * size_t(nVertices)];
  g_pBinormalLines = new SLineVertex[2 * size_t(nVertices)];
  for (int i = 0; i < nVertices; ++i) {
    const SMeshVertex& v = pVertices[i];
    SetSegment(g_pNormalLines, i, v.position, v.frameNormal, kNormalLineColor);
    SetSegment(g_pTangentLines, i, v.position, v.tangent, kTangentLineColor);
    SetSegment(g_pBinormalLines, i, v.position, v.binormal, kBinormalLineColor);
  }
}
