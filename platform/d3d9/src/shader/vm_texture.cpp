// vm_texture.cpp - texture instructions of the shader VM.
//
// In: texld and its variants, the ps 1.x texture-addressing instructions and texkill. Out:
// sampled colours through the device's ShaderSampler, written to the destination; killed pixels
// and depth where the instruction produces them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vm_machine.h"

namespace d3d9sw::vm {

void Machine::SampleInto(int stage, const float* u, const float* v, const float* w,
                         LodMode mode, const float* lod, const TextureGradients* gradients) {
  // Without a sampler (a vertex shader run without one) every load reads (0, 0, 0, 1).
  if (!sampler_) {
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < n_; ++i) w_.sample[c][i] = c == 3 ? 1.0f : 0.0f;
    return;
  }
  // The sampler works on whole quads; a vertex batch's count is rounded up, which stays within
  // the arrays because they hold a full batch.
  const int count = (n_ + 3) & ~3;
  if (gradients) {
    sampler_->SampleWithGradients(stage, u, v, w, count, *gradients, w_.sample[0], w_.sample[1],
                                  w_.sample[2], w_.sample[3]);
    return;
  }
  sampler_->Sample(stage, u, v, w, count, mode, lod, w_.sample[0], w_.sample[1], w_.sample[2],
                   w_.sample[3]);
}

// texld and its variants in versions 1.4 and 2.0 and later.
void Machine::TextureLoad(const DecodedInstr& in) {
  const int n = n_;
  CVec coord = Fetch(in.src[0], 0);
  int stage = in.dst.num;  // ps 1.4: the destination register names the stage
  LodMode mode = LodMode::Derivatives;
  const float* lod = nullptr;
  const float* u = coord[0];
  const float* v = coord[1];
  const float* w = coord[2];
  std::array<uint8_t, 4> swz{0, 1, 2, 3};
  TextureGradients gradients{};
  const TextureGradients* pGradients = nullptr;
  if (in.op != TEX || p_.major >= 2) {
    stage = in.src[1].num;
    swz = in.src[1].swizzle;
    if (in.op == TEXLDL) {
      mode = LodMode::Explicit;
      lod = coord[3];
    } else if (in.op == TEXLDD) {
      // texldd dst, coord, sampler, ddx, ddy: the level comes from the given gradients.
      CVec ddx = Fetch(in.src[2], 2);
      CVec ddy = Fetch(in.src[3], 3);
      gradients = {{ddx[0], ddx[1], ddx[2]}, {ddy[0], ddy[1], ddy[2]}};
      pGradients = &gradients;
    } else if (in.op == TEX && (in.control & kTexldBias)) {
      mode = LodMode::Bias;
      lod = coord[3];
    } else if (in.op == TEX && (in.control & kTexldProject)) {
      float (*p)[kLanes] = w_.scratch[5];
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i)
          p[c][i] = coord[3][i] != 0.0f ? coord[c][i] / coord[3][i] : 0.0f;
      u = p[0];
      v = p[1];
      w = p[2];
    }
  }
  SampleInto(stage, u, v, w, mode, lod, pGradients);
  for (int c = 0; c < 4; ++c) std::memcpy(w_.result[c], w_.sample[swz[c]], sizeof(float) * n);
  Write(in);
}

void Machine::Kill(const DecodedInstr& in) {
  // 1.1-1.3 test the stage's texture coordinates; later versions the register's value. 1.x
  // looks at x, y and z; 2.0 and later at the components the mask names.
  Vec regs;
  if (p_.major == 1 && (p_.minor <= 3 || in.dst.type == R_TEXTURE))
    regs = {pb_->tex[in.dst.num][0], pb_->tex[in.dst.num][1], pb_->tex[in.dst.num][2],
            pb_->tex[in.dst.num][3]};
  else
    regs = Reg(in.dst.type, in.dst.num);
  const uint8_t comps = p_.major == 1 ? 0x7 : in.dst.mask;
  for (int i = 0; i < n_; ++i) {
    if (!w_.exec[i]) continue;
    for (int c = 0; c < 4; ++c)
      if ((comps & (1 << c)) && regs[c][i] < 0.0f) pb_->killed[i] = true;
  }
}

// The texture-addressing instructions of ps 1.1-1.3. Texture coordinates come from the batch,
// results go to the t register named by the destination, whose number is also the stage sampled.
void Machine::Texture1x(const DecodedInstr& in) {
  const int n = n_;
  const int stage = in.dst.num;
  const float* const tc[4] = {pb_->tex[stage][0], pb_->tex[stage][1], pb_->tex[stage][2],
                              pb_->tex[stage][3]};
  float (*r)[kLanes] = w_.result;
  auto dot3 = [&](const CVec& s, float* __restrict o) {
    for (int i = 0; i < n; ++i) o[i] = tc[0][i] * s[0][i] + tc[1][i] * s[1][i] + tc[2][i] * s[2][i];
  };
  auto take = [&]() {
    for (int c = 0; c < 4; ++c) std::memcpy(r[c], w_.sample[c], sizeof(float) * n);
  };
  auto bump = [&](int j) {
    return (k_.bumpEnv && stage < k_.bumpEnvCount) ? k_.bumpEnv[stage][j] : 0.0f;
  };
  float (*tmp)[kLanes] = w_.scratch[6];
  switch (in.op) {
    case TEX:
      SampleInto(stage, tc[0], tc[1], tc[2], LodMode::Derivatives, nullptr);
      take();
      break;
    case TEXCOORD:
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) r[c][i] = Sat(tc[c][i]);
      for (int i = 0; i < n; ++i) r[3][i] = 1.0f;
      break;
    case TEXBEM: case TEXBEML: {
      CVec s = Fetch(in.src[0], 0);
      const float m00 = bump(0), m01 = bump(1), m10 = bump(2), m11 = bump(3);
      for (int i = 0; i < n; ++i) {
        tmp[0][i] = tc[0][i] + m00 * s[0][i] + m10 * s[1][i];
        tmp[1][i] = tc[1][i] + m01 * s[0][i] + m11 * s[1][i];
      }
      SampleInto(stage, tmp[0], tmp[1], w_.zero, LodMode::Derivatives, nullptr);
      take();
      if (in.op == TEXBEML) {
        const float scale = bump(4), offset = bump(5);
        for (int i = 0; i < n; ++i) {
          const float l = Sat(s[2][i] * scale + offset);
          for (int c = 0; c < 3; ++c) r[c][i] *= l;
        }
      }
      break;
    }
    case TEXREG2AR: case TEXREG2GB: case TEXREG2RGB: {
      CVec s = Fetch(in.src[0], 0);
      if (in.op == TEXREG2AR)
        SampleInto(stage, s[3], s[0], w_.zero, LodMode::Derivatives, nullptr);
      else if (in.op == TEXREG2GB)
        SampleInto(stage, s[1], s[2], w_.zero, LodMode::Derivatives, nullptr);
      else
        SampleInto(stage, s[0], s[1], s[2], LodMode::Derivatives, nullptr);
      take();
      break;
    }
    case TEXM3x2PAD: case TEXM3x3PAD: {
      // The row's dot product waits in x of this stage's t register for the last row.
      CVec s = Fetch(in.src[0], 0);
      dot3(s, r[0]);
      break;
    }
    case TEXDP3: case TEXDP3TEX: {
      CVec s = Fetch(in.src[0], 0);
      dot3(s, r[0]);
      if (in.op == TEXDP3) {
        for (int c = 1; c < 4; ++c) std::memcpy(r[c], r[0], sizeof(float) * n);
      } else {
        std::memcpy(tmp[0], r[0], sizeof(float) * n);
        SampleInto(stage, tmp[0], w_.zero, w_.zero, LodMode::Derivatives, nullptr);
        take();
      }
      break;
    }
    case TEXM3x2TEX: case TEXM3x2DEPTH: {
      CVec s = Fetch(in.src[0], 0);
      const float* u = w_.texReg[in.target][0];
      dot3(s, tmp[1]);
      if (in.op == TEXM3x2TEX) {
        SampleInto(stage, u, tmp[1], w_.zero, LodMode::Derivatives, nullptr);
        take();
      } else {
        // Depth is z / w with the two rows as z and w; w = 0 gives the far plane.
        for (int i = 0; i < n; ++i)
          pb_->outDepth[i] = tmp[1][i] == 0.0f ? 1.0f : Sat(u[i] / tmp[1][i]);
        for (int c = 0; c < 4; ++c) std::memcpy(r[c], w_.texReg[stage][c], sizeof(float) * n);
      }
      break;
    }
    case TEXM3x3: case TEXM3x3TEX: case TEXM3x3SPEC: case TEXM3x3VSPEC: {
      CVec s = Fetch(in.src[0], 0);
      const int first = in.target;
      const float* nx = w_.texReg[first][0];
      const float* ny = w_.texReg[first + 1][0];
      float* nz = tmp[2];
      dot3(s, nz);
      if (in.op == TEXM3x3) {
        std::memcpy(r[0], nx, sizeof(float) * n);
        std::memcpy(r[1], ny, sizeof(float) * n);
        std::memcpy(r[2], nz, sizeof(float) * n);
        for (int i = 0; i < n; ++i) r[3][i] = 1.0f;
        break;
      }
      if (in.op == TEXM3x3TEX) {
        std::memcpy(tmp[0], nx, sizeof(float) * n);
        std::memcpy(tmp[1], ny, sizeof(float) * n);
        SampleInto(stage, tmp[0], tmp[1], nz, LodMode::Derivatives, nullptr);
        take();
        break;
      }
      // Reflection of the eye vector E about the normal N: 2 N (N.E) / (N.N) - E. The eye
      // vector is a constant (spec) or the w coordinates of the three stages (vspec).
      const float* ex;
      const float* ey;
      const float* ez;
      if (in.op == TEXM3x3SPEC) {
        CVec e = Fetch(in.src[1], 1);
        ex = e[0];
        ey = e[1];
        ez = e[2];
      } else {
        ex = pb_->tex[first][3];
        ey = pb_->tex[first + 1][3];
        ez = pb_->tex[stage][3];
      }
      float (*rv)[kLanes] = w_.scratch[7];
      for (int i = 0; i < n; ++i) {
        const float ne = nx[i] * ex[i] + ny[i] * ey[i] + nz[i] * ez[i];
        const float nn = nx[i] * nx[i] + ny[i] * ny[i] + nz[i] * nz[i];
        const float f = nn == 0.0f ? 0.0f : 2.0f * ne / nn;
        rv[0][i] = f * nx[i] - ex[i];
        rv[1][i] = f * ny[i] - ey[i];
        rv[2][i] = f * nz[i] - ez[i];
      }
      SampleInto(stage, rv[0], rv[1], rv[2], LodMode::Derivatives, nullptr);
      take();
      break;
    }
    default:
      return;
  }
  Write(in);
}

}  // namespace d3d9sw::vm
