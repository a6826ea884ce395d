// sample_shaders.h - whole shaders shared by the VM tests and benchmarks.
//
// In: nothing. Out: token streams for an environment-mapped bump shader written twice, with the
// ps 1.1 texture-matrix instructions and as its ps 2.0 equivalent, and a 20-instruction vertex
// shader of the kind the demo runs (transform, tangent frame, eye vector).
#pragma once

#include "token_stream.h"

namespace shader_test {

// t0: normal map; t1..t3: rows of the tangent-to-world matrix with the eye vector in w;
// reflects the eye about the bumped normal and looks the result up in the cube map on stage 3.
inline std::vector<DWORD> BumpReflectPs11() {
  return Stream(false, 1, 1)
      .Op(TEX, {D(R_TEXTURE, 0)})
      .Op(TEXM3x3PAD, {D(R_TEXTURE, 1), S(R_TEXTURE, 0, kXYZW, MOD_SIGN)})
      .Op(TEXM3x3PAD, {D(R_TEXTURE, 2), S(R_TEXTURE, 0, kXYZW, MOD_SIGN)})
      .Op(TEXM3x3VSPEC, {D(R_TEXTURE, 3), S(R_TEXTURE, 0, kXYZW, MOD_SIGN)})
      .Op(MOV, {D(R_TEMP, 0), S(R_TEXTURE, 3)})
      .End();
}

// The same computation in ps_2_0: c0 = (2, 2, 2, 2), c1 = (-1, -1, -1, -1) expand the normal.
inline std::vector<DWORD> BumpReflectPs20() {
  return Stream(false, 2, 0)
      .Def(0, 2, 2, 2, 2)
      .Def(1, -1, -1, -1, -1)
      .Op(DCL, {kParamBit, D(R_TEXTURE, 0)})
      .Op(DCL, {kParamBit, D(R_TEXTURE, 1)})
      .Op(DCL, {kParamBit, D(R_TEXTURE, 2)})
      .Op(DCL, {kParamBit, D(R_TEXTURE, 3)})
      .Op(DCL, {DclSampler(TT_2D), D(R_SAMPLER, 0)})
      .Op(DCL, {DclSampler(TT_CUBE), D(R_SAMPLER, 3)})
      .Op(TEX, {D(R_TEMP, 0), S(R_TEXTURE, 0), S(R_SAMPLER, 0)})
      .Op(MAD, {D(R_TEMP, 0), S(R_TEMP, 0), S(R_CONST, 0), S(R_CONST, 1)})
      .Op(DP3, {D(R_TEMP, 1, 0x1), S(R_TEXTURE, 1), S(R_TEMP, 0)})
      .Op(DP3, {D(R_TEMP, 1, 0x2), S(R_TEXTURE, 2), S(R_TEMP, 0)})
      .Op(DP3, {D(R_TEMP, 1, 0x4), S(R_TEXTURE, 3), S(R_TEMP, 0)})
      .Op(MOV, {D(R_TEMP, 2, 0x1), S(R_TEXTURE, 1, Rep(3))})
      .Op(MOV, {D(R_TEMP, 2, 0x2), S(R_TEXTURE, 2, Rep(3))})
      .Op(MOV, {D(R_TEMP, 2, 0x4), S(R_TEXTURE, 3, Rep(3))})
      .Op(DP3, {D(R_TEMP, 3, 0x1), S(R_TEMP, 1), S(R_TEMP, 2)})
      .Op(DP3, {D(R_TEMP, 3, 0x2), S(R_TEMP, 1), S(R_TEMP, 1)})
      .Op(RCP, {D(R_TEMP, 3, 0x2), S(R_TEMP, 3, Rep(1))})
      .Op(MUL, {D(R_TEMP, 3, 0x1), S(R_TEMP, 3, Rep(0)), S(R_TEMP, 3, Rep(1))})
      .Op(ADD, {D(R_TEMP, 3, 0x1), S(R_TEMP, 3, Rep(0)), S(R_TEMP, 3, Rep(0))})
      .Op(MAD, {D(R_TEMP, 4), S(R_TEMP, 1), S(R_TEMP, 3, Rep(0)), S(R_TEMP, 2, kXYZW, MOD_NEG)})
      .Op(TEX, {D(R_TEMP, 5), S(R_TEMP, 4), S(R_SAMPLER, 3)})
      .Op(MOV, {D(R_COLOROUT, 0), S(R_TEMP, 5)})
      .End();
}

// Twenty instructions: position through world and view-projection, the tangent frame into
// world space, the eye vector from c8 and texture coordinates out.
inline std::vector<DWORD> TangentFrameVs11() {
  return Stream(true, 1, 1)
      .Op(DCL, {DclUsage(USAGE_POSITION), D(R_INPUT, 0)})
      .Op(DCL, {DclUsage(USAGE_NORMAL), D(R_INPUT, 3)})
      .Op(DCL, {DclUsage(USAGE_TEXCOORD, 0), D(R_INPUT, 7)})
      .Op(DCL, {DclUsage(USAGE_TEXCOORD, 1), D(R_INPUT, 8)})
      .Op(DCL, {DclUsage(USAGE_TEXCOORD, 2), D(R_INPUT, 9)})
      .Op(M4x4, {D(R_TEMP, 0), S(R_INPUT, 0), S(R_CONST, 0)})                       // 4
      .Op(M4x4, {D(R_RASTOUT, 0), S(R_TEMP, 0), S(R_CONST, 4)})                     // 8
      .Op(M3x3, {D(R_TEMP, 1, 0x7), S(R_INPUT, 8), S(R_CONST, 0)})                  // 11
      .Op(M3x3, {D(R_TEMP, 2, 0x7), S(R_INPUT, 9), S(R_CONST, 0)})                  // 14
      .Op(ADD, {D(R_TEMP, 3), S(R_CONST, 8), S(R_TEMP, 0, kXYZW, MOD_NEG)})         // 15
      .Op(DP3, {D(R_TEMP, 3, 0x8), S(R_TEMP, 3), S(R_TEMP, 3)})                     // 16
      .Op(RSQ, {D(R_TEMP, 3, 0x8), S(R_TEMP, 3, Rep(3))})                          // 17
      .Op(MUL, {D(R_OUTPUT, 1, 0x7), S(R_TEMP, 3), S(R_TEMP, 3, Rep(3))})           // 18
      .Op(MOV, {D(R_OUTPUT, 2, 0x7), S(R_TEMP, 1)})                                 // 19
      .Op(MOV, {D(R_OUTPUT, 0, 0x3), S(R_INPUT, 7)})                                // 20
      .End();
}

}  // namespace shader_test
