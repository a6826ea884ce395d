// pixel_shading.cpp - the fixed-function texture stages and the hand-over to the pixel shader VM.
//
// The stage cascade runs each stage over the whole batch: fetch the arguments (texture, diffuse,
// specular, current, temp, texture factor, stage constant, with complement and alpha
// replication), apply the colour and the alpha operation, saturate, and write the result to
// current or temp. The first stage whose colour operation is D3DTOP_DISABLE ends the cascade.
// A stage that reads a texture when none is bound passes the incoming colour (and, when its alpha
// reads the texture, the incoming alpha) on unchanged, as Direct3D does: vertex colour and alpha
// reach blending, alpha test and the target. A shader's sampler with no texture reads
// (0, 0, 0, 1) instead; see texture_sampler.h.
#include "pixel_shading.h"

#include <algorithm>
#include <cstring>

#include "fast_paths.h"
#include "fast_ps1x.h"
#include "fast_stages.h"
#include "texture_sampler.h"

namespace d3d9sw {
namespace {

using Lane = float[kPixelBatch];

struct Color4 {
  Lane c[4];  // r, g, b, a
};

float Sat(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }  // NaN -> 0

void UnpackColor(DWORD argb, float out[4]) {
  out[0] = ((argb >> 16) & 255) / 255.f;
  out[1] = ((argb >> 8) & 255) / 255.f;
  out[2] = (argb & 255) / 255.f;
  out[3] = (argb >> 24) / 255.f;
}

class DeviceSampler final : public ShaderSampler {
 public:
  DeviceSampler(const DrawState& state, bool fastSampler) : state_(state), fastSampler_(fastSampler) {}
  void Sample(int sampler, const float* u, const float* v, const float* w, int count, LodMode mode,
              const float* lod, float* r, float* g, float* b, float* a) override {
    if (sampler < 0 || sampler >= kMaxSamplers) {
      for (int i = 0; i < count; ++i) r[i] = g[i] = b[i] = 0.f, a[i] = 1.f;
      return;
    }
    SampleTexture(state_.samplers[sampler], fastSampler_, u, v, w, count, mode, lod, r, g, b, a);
  }
  void SampleWithGradients(int sampler, const float* u, const float* v, const float* w, int count,
                           const TextureGradients& gradients, float* r, float* g, float* b,
                           float* a) override {
    if (sampler < 0 || sampler >= kMaxSamplers) {
      for (int i = 0; i < count; ++i) r[i] = g[i] = b[i] = 0.f, a[i] = 1.f;
      return;
    }
    SampleTexture(state_.samplers[sampler], fastSampler_, u, v, w, count, LodMode::Derivatives, nullptr,
                  r, g, b, a, &gradients);
  }

 private:
  const DrawState& state_;
  const bool fastSampler_;
};

struct StageInputs {
  const PixelBatch* batch;
  const Color4* current;
  const Color4* temp;
  const Color4* texture;
  float tfactor[4];
  float constant[4];
};

// Writes argument `arg` of `channel` (0-2 colour, 3 alpha) into out.
void FetchArg(const StageInputs& in, DWORD arg, int channel, int n, float* out) {
  int source = channel;
  if ((arg & D3DTA_ALPHAREPLICATE) || channel == 3) source = 3;
  const float* src = nullptr;
  float constant = 0.f;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: src = in.batch->color[0][source]; break;
    case D3DTA_CURRENT: src = in.current->c[source]; break;
    case D3DTA_TEXTURE: src = in.texture->c[source]; break;
    case D3DTA_TFACTOR: constant = in.tfactor[source]; break;
    case D3DTA_SPECULAR: src = in.batch->color[1][source]; break;
    case D3DTA_TEMP: src = in.temp->c[source]; break;
    case D3DTA_CONSTANT: constant = in.constant[source]; break;
    default: break;
  }
  bool complement = (arg & D3DTA_COMPLEMENT) != 0;
  for (int i = 0; i < n; ++i) {
    float v = src ? Sat(src[i]) : constant;
    out[i] = complement ? 1.f - v : v;
  }
}

bool UsesTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// Applies one texture operation to one channel; a1, a2, a0 are the channel's arguments,
// alphas the alpha values some operations blend by.
void ApplyOp(DWORD op, int channel, int n, const float* a0, const float* a1, const float* a2,
             const float* a1Alpha, const float* diffuseAlpha, const float* textureAlpha,
             float factorAlpha, const float* currentAlpha, float* out) {
  switch (op) {
    case D3DTOP_SELECTARG1: for (int i = 0; i < n; ++i) out[i] = a1[i]; break;
    case D3DTOP_SELECTARG2: for (int i = 0; i < n; ++i) out[i] = a2[i]; break;
    case D3DTOP_MODULATE: for (int i = 0; i < n; ++i) out[i] = a1[i] * a2[i]; break;
    case D3DTOP_MODULATE2X: for (int i = 0; i < n; ++i) out[i] = 2.f * a1[i] * a2[i]; break;
    case D3DTOP_MODULATE4X: for (int i = 0; i < n; ++i) out[i] = 4.f * a1[i] * a2[i]; break;
    case D3DTOP_ADD: for (int i = 0; i < n; ++i) out[i] = a1[i] + a2[i]; break;
    case D3DTOP_ADDSIGNED: for (int i = 0; i < n; ++i) out[i] = a1[i] + a2[i] - 0.5f; break;
    case D3DTOP_ADDSIGNED2X:
      for (int i = 0; i < n; ++i) out[i] = 2.f * (a1[i] + a2[i] - 0.5f);
      break;
    case D3DTOP_SUBTRACT: for (int i = 0; i < n; ++i) out[i] = a1[i] - a2[i]; break;
    case D3DTOP_ADDSMOOTH:
      for (int i = 0; i < n; ++i) out[i] = a1[i] + a2[i] - a1[i] * a2[i];
      break;
    case D3DTOP_BLENDDIFFUSEALPHA:
      for (int i = 0; i < n; ++i) {
        float f = Sat(diffuseAlpha[i]);
        out[i] = a1[i] * f + a2[i] * (1.f - f);
      }
      break;
    case D3DTOP_BLENDTEXTUREALPHA:
      for (int i = 0; i < n; ++i) out[i] = a1[i] * textureAlpha[i] + a2[i] * (1.f - textureAlpha[i]);
      break;
    case D3DTOP_BLENDFACTORALPHA:
      for (int i = 0; i < n; ++i) out[i] = a1[i] * factorAlpha + a2[i] * (1.f - factorAlpha);
      break;
    case D3DTOP_BLENDTEXTUREALPHAPM:
      for (int i = 0; i < n; ++i) out[i] = a1[i] + a2[i] * (1.f - textureAlpha[i]);
      break;
    case D3DTOP_BLENDCURRENTALPHA:
      for (int i = 0; i < n; ++i) {
        float f = Sat(currentAlpha[i]);
        out[i] = a1[i] * f + a2[i] * (1.f - f);
      }
      break;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      for (int i = 0; i < n; ++i) out[i] = channel == 3 ? a1[i] : a1[i] + a1Alpha[i] * a2[i];
      break;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      for (int i = 0; i < n; ++i) out[i] = channel == 3 ? a1[i] : a1[i] * a2[i] + a1Alpha[i];
      break;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      for (int i = 0; i < n; ++i)
        out[i] = channel == 3 ? a1[i] : (1.f - a1Alpha[i]) * a2[i] + a1[i];
      break;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      for (int i = 0; i < n; ++i)
        out[i] = channel == 3 ? a1[i] : (1.f - a1[i]) * a2[i] + a1Alpha[i];
      break;
    case D3DTOP_MULTIPLYADD: for (int i = 0; i < n; ++i) out[i] = a0[i] + a1[i] * a2[i]; break;
    case D3DTOP_LERP:
      for (int i = 0; i < n; ++i) out[i] = a0[i] * a1[i] + (1.f - a0[i]) * a2[i];
      break;
    case D3DTOP_PREMODULATE:  // the next stage's texture is not modulated in; acts as select
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE:
    default:
      for (int i = 0; i < n; ++i) out[i] = a1[i];
      break;
  }
  for (int i = 0; i < n; ++i) out[i] = Sat(out[i]);
}

bool IsBumpOp(DWORD op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

// What a bump-map stage hands the next stage: coordinate offsets and a luminance factor.
struct Bump {
  bool pending = false;
  bool luminance = false;
  Lane du, dv, l;
};

// A stage reading an unbound texture: the parts (colour, alpha) that read it take the incoming
// value instead of their result.
void PassOnWithoutTexture(const DWORD* ss, const Color4& current, int n, Color4& result) {
  const DWORD colorOp = ss[D3DTSS_COLOROP], alphaOp = ss[D3DTSS_ALPHAOP];
  const bool colorReads = UsesTexture(ss[D3DTSS_COLORARG0]) || UsesTexture(ss[D3DTSS_COLORARG1]) ||
                          UsesTexture(ss[D3DTSS_COLORARG2]) || colorOp == D3DTOP_BLENDTEXTUREALPHA ||
                          colorOp == D3DTOP_BLENDTEXTUREALPHAPM;
  const bool alphaReads = alphaOp != D3DTOP_DISABLE &&
                          (UsesTexture(ss[D3DTSS_ALPHAARG0]) || UsesTexture(ss[D3DTSS_ALPHAARG1]) ||
                           UsesTexture(ss[D3DTSS_ALPHAARG2]) || alphaOp == D3DTOP_BLENDTEXTUREALPHA ||
                           alphaOp == D3DTOP_BLENDTEXTUREALPHAPM);
  if (colorReads)
    for (int c = 0; c < 3; ++c) std::memcpy(result.c[c], current.c[c], sizeof(float) * n);
  if (alphaReads) std::memcpy(result.c[3], current.c[3], sizeof(float) * n);
}

void RunTextureStages(const DrawState& state, bool fastSampler, PixelBatch& batch) {
  const int n = batch.count;
  Color4 current, temp, texture;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < n; ++i) {
      current.c[c][i] = Sat(batch.color[0][c][i]);
      temp.c[c][i] = 0.f;
    }
  StageInputs in{&batch, &current, &temp, &texture, {}, {}};
  UnpackColor(state.rs[D3DRS_TEXTUREFACTOR], in.tfactor);
  Color4 result;
  Lane a0, a1, a2, a1Alpha;
  Bump bump;
  for (int s = 0; s < kMaxStages; ++s) {
    const DWORD* ss = state.stages[s];
    DWORD colorOp = ss[D3DTSS_COLOROP];
    if (colorOp == D3DTOP_DISABLE) break;
    DWORD alphaOp = ss[D3DTSS_ALPHAOP];
    UnpackColor(ss[D3DTSS_CONSTANT], in.constant);
    bool needTexture = UsesTexture(ss[D3DTSS_COLORARG0]) || UsesTexture(ss[D3DTSS_COLORARG1]) ||
                       UsesTexture(ss[D3DTSS_COLORARG2]) || UsesTexture(ss[D3DTSS_ALPHAARG0]) ||
                       UsesTexture(ss[D3DTSS_ALPHAARG1]) || UsesTexture(ss[D3DTSS_ALPHAARG2]) ||
                       colorOp == D3DTOP_BLENDTEXTUREALPHA || colorOp == D3DTOP_BLENDTEXTUREALPHAPM ||
                       alphaOp == D3DTOP_BLENDTEXTUREALPHA || alphaOp == D3DTOP_BLENDTEXTUREALPHAPM ||
                       IsBumpOp(colorOp);
    if (needTexture && state.samplers[s].texture) {
      // The stage reads the coordinate set its D3DTSS_TEXCOORDINDEX names (low bits).
      int set = (int)(ss[D3DTSS_TEXCOORDINDEX] & 7);
      const SamplerBinding& sampler = state.samplers[s];
      bool projected = (ss[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
      const float* u = batch.tex[set][0];
      const float* v = batch.tex[set][1];
      const float* w = batch.tex[set][2];
      Lane pu, pv, pw;
      if (projected) {
        DWORD countFlag = ss[D3DTSS_TEXTURETRANSFORMFLAGS] & 7;
        const float* q = batch.tex[set][countFlag >= 1 ? countFlag - 1 : 3];
        for (int i = 0; i < n; ++i) {
          float inv = q[i] != 0.f ? 1.f / q[i] : 0.f;
          pu[i] = u[i] * inv, pv[i] = v[i] * inv, pw[i] = w[i] * inv;
        }
        u = pu, v = pv, w = pw;
      }
      Lane bu, bv;
      if (bump.pending) {  // the stage after a bump-map stage reads perturbed coordinates
        for (int i = 0; i < n; ++i) bu[i] = u[i] + bump.du[i], bv[i] = v[i] + bump.dv[i];
        u = bu, v = bv;
      }
      SampleTexture(sampler, fastSampler, u, v, w, n, LodMode::Derivatives, nullptr, texture.c[0],
                    texture.c[1], texture.c[2], texture.c[3]);
      if (bump.pending && bump.luminance)
        for (int c = 0; c < 3; ++c)
          for (int i = 0; i < n; ++i) texture.c[c][i] *= bump.l[i];
    } else {
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < n; ++i) texture.c[c][i] = 1.f;
    }
    const float* diffuseAlpha = batch.color[0][3];
    float factorAlpha = in.tfactor[3];
    if (colorOp == D3DTOP_DOTPRODUCT3) {
      // 4 x the dot product of the signed arguments, saturated and replicated to all channels
      // (alpha included, as Direct3D does for this operation).
      Lane dot = {};
      for (int c = 0; c < 3; ++c) {
        FetchArg(in, ss[D3DTSS_COLORARG1], c, n, a1);
        FetchArg(in, ss[D3DTSS_COLORARG2], c, n, a2);
        for (int i = 0; i < n; ++i) dot[i] += (a1[i] - 0.5f) * (a2[i] - 0.5f);
      }
      for (int i = 0; i < n; ++i) dot[i] = Sat(4.f * dot[i]);
      for (int c = 0; c < 4; ++c) std::memcpy(result.c[c], dot, sizeof(float) * n);
    } else {
      FetchArg(in, ss[D3DTSS_COLORARG1] | D3DTA_ALPHAREPLICATE, 3, n, a1Alpha);
      for (int c = 0; c < 3; ++c) {
        FetchArg(in, ss[D3DTSS_COLORARG0], c, n, a0);
        FetchArg(in, ss[D3DTSS_COLORARG1], c, n, a1);
        FetchArg(in, ss[D3DTSS_COLORARG2], c, n, a2);
        ApplyOp(colorOp, c, n, a0, a1, a2, a1Alpha, diffuseAlpha, texture.c[3], factorAlpha,
                current.c[3], result.c[c]);
      }
      if (alphaOp == D3DTOP_DISABLE) {
        std::memcpy(result.c[3], current.c[3], sizeof(float) * n);
      } else {
        FetchArg(in, ss[D3DTSS_ALPHAARG0], 3, n, a0);
        FetchArg(in, ss[D3DTSS_ALPHAARG1], 3, n, a1);
        FetchArg(in, ss[D3DTSS_ALPHAARG2], 3, n, a2);
        if (alphaOp == D3DTOP_DOTPRODUCT3) alphaOp = D3DTOP_SELECTARG1;
        ApplyOp(alphaOp, 3, n, a0, a1, a2, a1, diffuseAlpha, texture.c[3], factorAlpha,
                current.c[3], result.c[3]);
      }
    }
    bump.pending = false;
    if (IsBumpOp(colorOp)) {
      // The bump map's (du, dv) through the stage's matrix offset the next stage's coordinates;
      // its luminance (blue), scaled and offset, multiplies the next stage's texture colour. The
      // stage's own colour is the incoming one.
      const float* m = state.bumpEnv[s];
      for (int i = 0; i < n; ++i) {
        const float du = texture.c[0][i], dv = texture.c[1][i];
        bump.du[i] = m[0] * du + m[2] * dv;
        bump.dv[i] = m[1] * du + m[3] * dv;
        bump.l[i] = Sat(texture.c[2][i] * m[4] + m[5]);
      }
      bump.pending = state.samplers[s].texture != nullptr;
      bump.luminance = colorOp == D3DTOP_BUMPENVMAPLUMINANCE;
      for (int c = 0; c < 3; ++c) std::memcpy(result.c[c], current.c[c], sizeof(float) * n);
    }
    if (!state.samplers[s].texture) PassOnWithoutTexture(ss, current, n, result);
    Color4& target = (ss[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? temp : current;
    for (int c = 0; c < 4; ++c) std::memcpy(target.c[c], result.c[c], sizeof(float) * n);
  }
  bool specular = state.rs[D3DRS_SPECULARENABLE] != 0;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < n; ++i) {
      float v = current.c[c][i];
      if (specular && c < 3) v = Sat(v + Sat(batch.color[1][c][i]));
      batch.outColor[0][c][i] = v;
    }
}

void RunPixelShaderVm(const DrawState& state, bool fastSampler, PixelBatch& batch) {
  // A shader that leaves its colour output unwritten gets black, not what the buffer held
  // from an earlier batch (which would differ between threads).
  for (int c = 0; c < 4; ++c) std::memset(batch.outColor[0][c], 0, sizeof(float) * batch.count);
  DeviceSampler sampler(state, fastSampler);
  ShaderConstants constants{state.psConstF, kPixelConstF, state.psConstI, kConstIB,
                            state.psConstB, kConstIB, state.bumpEnv, kMaxStages};
  RunPixelShader(*state.pixelShader, constants, sampler, batch);
}

}  // namespace

void ShadePixels(const DrawState& state, const DrawPlan& plan, PixelBatch& batch) {
  switch (plan.shading) {
    case DrawPlan::Shading::Ps1xFast: RunPixelShader1xFast(*plan.ps1x, batch); break;
    case DrawPlan::Shading::Vm: RunPixelShaderVm(state, plan.fastSampler, batch); break;
    case DrawPlan::Shading::StagesFast: RunTextureStagesFast(state, *plan.fastStages, batch); break;
    case DrawPlan::Shading::Stages: RunTextureStages(state, plan.fastSampler, batch); break;
  }
}

void ShadePixelsGeneral(const DrawState& state, PixelBatch& batch) {
  if (state.pixelShader)
    RunPixelShaderVm(state, false, batch);
  else
    RunTextureStages(state, false, batch);
}

}  // namespace d3d9sw
