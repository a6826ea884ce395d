// attribute_planes.h - the planes of a triangle's interpolated attributes, solved in double
// precision four attributes at a time.
//
// In: each vertex's attribute values and 1 / w, the triangle's edge vectors (snapped, in pixels)
// and the reciprocal of their determinant. Out: per attribute (value, d/dx, d/dy) of attribute /
// w at vertex 0, each rounded to float: the same arithmetic, in the same order, as one attribute
// at a time.
#pragma once

namespace d3d9sw {

struct PlaneFrame {
  double e1x, e1y, e2x, e2y;  // vertex 1 - vertex 0, vertex 2 - vertex 0
  double invDet;              // 1 / (e1x e2y - e2x e1y)
};

// `attributes[i]` holds vertex i's `count` values, `invW[i]` its 1 / w; `out` receives 3 x count
// floats. `vectors`: four at a time on vectors (the draw plan's setup choice), the same bytes.
void SolveAttributePlanes(const float* const attributes[3], const float invW[3], int count, const PlaneFrame& f,
                          float* out, bool vectors);

}  // namespace d3d9sw
