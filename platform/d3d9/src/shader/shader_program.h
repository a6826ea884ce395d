// shader_program.h - the seam between the device and the shader VM.
//
// In: a Direct3D 9 shader token stream, as CreateVertexShader / CreatePixelShader receive it.
// Out: a decoded, immutable program that the VM runs over batches: vertices in structure-of-arrays
// form, pixels as 2 x 2 quads. The device fills the batch inputs, calls Run*, and reads the outputs;
// textures are reached only through the ShaderSampler that the device supplies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win32_types.h"

namespace d3d9sw {

enum class ShaderKind { Vertex, Pixel };

struct ShaderProgram;  // decoded form; defined by the VM

// Checks a token stream completely (version, opcodes valid for the version, register types and
// ranges, declarations, instruction lengths, the end token) and decodes it. Never reads more than
// `maxTokens` DWORDs. On failure returns null and writes a one-line reason into *pError (if given).
std::shared_ptr<const ShaderProgram> DecodeShader(ShaderKind kind, const DWORD* pTokens,
                                                  size_t maxTokens, std::string* pError);

// The tokens the program was decoded from, end token included (for GetFunction).
const std::vector<DWORD>& ShaderTokens(const ShaderProgram& program);
// The version token (for example 0xFFFE0101 for vs_1_1, 0xFFFF0200 for ps_2_0).
DWORD ShaderVersion(const ShaderProgram& program);

// Vertex shader input declarations: input register `reg` receives the vertex element with this
// usage (D3DDECLUSAGE_*) and usage index.
struct VertexInputBinding {
  BYTE usage;
  BYTE usageIndex;
  int reg;
};
std::vector<VertexInputBinding> VertexInputBindings(const ShaderProgram& program);

// Constants as the device holds them. Counts are what the device stores (256 float4, 16 int4,
// 16 bool for vertex shaders; 224 float4, 16 int4, 16 bool for pixel shaders). `def` constants in
// the program override these.
struct ShaderConstants {
  const float (*f)[4];
  int fCount;
  const int (*i)[4];
  int iCount;
  const BOOL* b;
  int bCount;
  // Bump-mapping matrices of the texture stages, used by texbem, texbeml and bem: per stage
  // {mat00, mat01, mat10, mat11, luminance scale, luminance offset}. Null reads as all zero.
  const float (*bumpEnv)[6] = nullptr;
  int bumpEnvCount = 0;
};

// Pixel shaders 1.x compute in the range [-kPixelShader1xMaxValue, +kPixelShader1xMaxValue]
// (what the device reports as PixelShader1xMaxValue); their constants read within [-1, 1].
constexpr float kPixelShader1xMaxValue = 8.0f;

constexpr int kVertexBatch = 128;
constexpr int kMaxVertexInputs = 16;

// Vertex batch: inputs v0..v15 and the fixed outputs, one array of kVertexBatch floats per
// component. Outputs that a program does not write keep what the device put there (the device
// sets defaults before the run: position 0, colours (1,1,1,1) and (0,0,0,0), texcoords 0).
// vs_3_0 output registers are mapped to these slots by their declared usage.
struct VertexBatch {
  int count = 0;  // 1..kVertexBatch
  float in[kMaxVertexInputs][4][kVertexBatch];
  float pos[4][kVertexBatch];
  float color[2][4][kVertexBatch];
  float tex[8][4][kVertexBatch];
  float fog[kVertexBatch];
  float pointSize[kVertexBatch];
};

void RunVertexShader(const ShaderProgram& program, const ShaderConstants& constants,
                     VertexBatch& batch);

constexpr int kPixelBatch = 128;  // pixels: 32 quads; pixels 4k..4k+3 are one quad, in the order
                                 // top-left, top-right, bottom-left, bottom-right

// How a texture lookup chooses its mip level.
enum class LodMode {
  Derivatives,  // from the coordinates of the quad (texld, tex, and 1.x addressing)
  Bias,         // derivatives plus a per-pixel bias (texldb)
  Explicit,     // per-pixel level (texldl)
};

// Gradients given by texldd, per pixel: ddx[c][i] is how far coordinate c (u, v, w) of pixel i
// moves over one pixel to the right, ddy[c][i] over one pixel down.
struct TextureGradients {
  const float* ddx[3];
  const float* ddy[3];
};

// Implemented by the device: samples the texture bound to `sampler` with that sampler's states.
// `u`, `v`, `w` hold `count` coordinates (count is a multiple of 4, quad-ordered as above); for a
// cube texture (u, v, w) is the direction; `lod` is null for Derivatives. Writes `count` values
// to each of r, g, b, a in [0, 1]. A sampler with no texture returns (0, 0, 0, 1).
struct ShaderSampler {
  virtual void Sample(int sampler, const float* u, const float* v, const float* w, int count,
                      LodMode mode, const float* lod, float* r, float* g, float* b,
                      float* a) = 0;
  // texldd: as Sample, with the mip level chosen from `gradients` instead of the quad's own
  // coordinate differences. A sampler that does not override it samples as Derivatives.
  virtual void SampleWithGradients(int sampler, const float* u, const float* v, const float* w,
                                   int count, const TextureGradients& gradients, float* r,
                                   float* g, float* b, float* a) {
    (void)gradients;
    Sample(sampler, u, v, w, count, LodMode::Derivatives, nullptr, r, g, b, a);
  }

 protected:
  ~ShaderSampler() = default;
};

// vs_3_0 texture loads (texldl) sample through `vertexSampler`, with `sampler` the vertex
// sampler number 0..3 (D3DVERTEXTEXTURESAMPLER0 + n on the device) and LodMode::Explicit. The
// count passed is the batch count rounded up to a multiple of 4. With a null sampler, or through
// the overload without one, such loads read (0, 0, 0, 1).
void RunVertexShader(const ShaderProgram& program, const ShaderConstants& constants,
                     ShaderSampler* vertexSampler, VertexBatch& batch);

// Pixel batch: interpolated inputs and the outputs. ps_3_0 input registers are mapped from these
// slots by their declared usage (colour 0/1 -> color, texcoord n -> tex[n]).
struct PixelBatch {
  int count = 0;  // multiple of 4, at most kPixelBatch
  float color[2][4][kPixelBatch];  // v0, v1: diffuse and specular
  float tex[8][4][kPixelBatch];    // t0..t7: texture coordinates
  float position[2][kPixelBatch];  // vPos: pixel x, y
  float face[kPixelBatch];         // vFace: +1 front, -1 back
  // outputs
  float outColor[4][4][kPixelBatch];  // oC0..oC3 (r0 for 1.x shaders lands in oC0)
  float outDepth[kPixelBatch];        // oDepth, valid when the program writes it
  bool depthWritten = false;
  bool killed[kPixelBatch];  // texkill: the pixel is discarded
};

void RunPixelShader(const ShaderProgram& program, const ShaderConstants& constants,
                    ShaderSampler& sampler, PixelBatch& batch);

}  // namespace d3d9sw
