// matrix_multiply.h - the 4 x 4 product the device forms when it combines its transforms.
#pragma once

#include <d3d9types.h>

namespace d3d9sw {

// a x b in the row-vector convention (a applies first), single precision, summed in k order.
inline D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

}  // namespace d3d9sw
