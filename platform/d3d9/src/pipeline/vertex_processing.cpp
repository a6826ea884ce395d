// vertex_processing.cpp - vertex fetch by element type, the fixed-function transform and colours,
// and the vertex shader hand-over, in batches.
#include "vertex_processing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fast_vertex_program.h"
#include "vertex_kernels.h"

namespace d3d9sw {
namespace {

// Registers the fixed-function path fetches into; shaders use their own declarations.
constexpr int kFfPosition = 0, kFfNormal = 1, kFfDiffuse = 2, kFfSpecular = 3, kFfTex0 = 4,
              kFfPsize = 12;

// Rebuilds the half's bits as a single-precision pattern. The sign moves from bit 15 to bit 31,
// the exponent is rebiased from 15 to 127, and the 10-bit mantissa shifts left 13 into the 23-bit
// field. For example, 0x3C00 has exponent 15 and mantissa 0, which gives (15 - 15 + 127) << 23 =
// 0x3F800000, that is 1.0f.
float HalfToFloat(uint16_t h) {
  uint32_t sign = (uint32_t)(h >> 15) << 31;
  int exponent = (h >> 10) & 31;
  uint32_t mantissa = h & 1023;
  uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {  // subnormal: renormalise
      // Shifts the mantissa until its implicit 1024 bit appears, with e counting the extra shifts.
      // For h = 0x0001, ten shifts are needed, so e = 9 and the exponent field is 127 - 15 - 9 =
      // 103. That gives 2^-24, the smallest half subnormal.
      int e = -1;
      do {
        ++e;
        mantissa <<= 1;
      } while (!(mantissa & 1024));
      bits = sign | ((uint32_t)(127 - 15 - e) << 23) | ((mantissa & 1023) << 13);
    }
  } else if (exponent == 31) {
    // Exponent 31 gives infinity when the mantissa is zero and NaN otherwise; the mantissa payload
    // is kept in the top bits.
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else {
    bits = sign | ((uint32_t)(exponent - 15 + 127) << 23) | (mantissa << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Gives the bytes one element of the type occupies. Types not listed give 0, so FetchBatch never
// reads them and fills their values with zeros.
int TypeSize(BYTE type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
  }
}

// Decodes one element; components the type lacks take (0, 0, 0, 1).
void DecodeElement(BYTE type, const uint8_t* p, float out[4]) {
  // Every read goes through memcpy, so p needs no alignment. The caller must make TypeSize(type)
  // bytes readable at p.
  out[0] = out[1] = out[2] = 0.f;
  out[3] = 1.f;
  auto f32 = [&](int i) {
    float f;
    std::memcpy(&f, p + 4 * i, 4);
    return f;
  };
  auto s16 = [&](int i) {
    int16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
  };
  auto u16 = [&](int i) {
    uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
  };
  switch (type) {
    // Each wider float type stores its top component and falls through, so FLOAT4 fills w, z, y
    // and x in turn.
    case D3DDECLTYPE_FLOAT4: out[3] = f32(3); [[fallthrough]];
    case D3DDECLTYPE_FLOAT3: out[2] = f32(2); [[fallthrough]];
    case D3DDECLTYPE_FLOAT2: out[1] = f32(1); [[fallthrough]];
    case D3DDECLTYPE_FLOAT1: out[0] = f32(0); break;
    case D3DDECLTYPE_D3DCOLOR:  // bytes B, G, R, A in memory; x receives red
      out[0] = p[2] / 255.f, out[1] = p[1] / 255.f, out[2] = p[0] / 255.f, out[3] = p[3] / 255.f;
      break;
    case D3DDECLTYPE_UBYTE4:
      for (int i = 0; i < 4; ++i) out[i] = p[i];
      break;
    case D3DDECLTYPE_UBYTE4N:
      for (int i = 0; i < 4; ++i) out[i] = p[i] / 255.f;
      break;
    case D3DDECLTYPE_SHORT2: out[0] = s16(0), out[1] = s16(1); break;
    case D3DDECLTYPE_SHORT4:
      for (int i = 0; i < 4; ++i) out[i] = s16(i);
      break;
    case D3DDECLTYPE_SHORT2N:
      // Dividing by 32767 maps both -32768 and -32767 to -1, because the max clamps the slightly
      // smaller quotient.
      for (int i = 0; i < 2; ++i) out[i] = std::max(s16(i) / 32767.f, -1.f);
      break;
    case D3DDECLTYPE_SHORT4N:
      for (int i = 0; i < 4; ++i) out[i] = std::max(s16(i) / 32767.f, -1.f);
      break;
    case D3DDECLTYPE_USHORT2N:
      for (int i = 0; i < 2; ++i) out[i] = u16(i) / 65535.f;
      break;
    case D3DDECLTYPE_USHORT4N:
      for (int i = 0; i < 4; ++i) out[i] = u16(i) / 65535.f;
      break;
    // Three unsigned 10-bit fields are taken as they are, without normalising. The top two bits
    // are ignored and w stays 1.
    case D3DDECLTYPE_UDEC3: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      out[0] = (float)(v & 1023), out[1] = (float)((v >> 10) & 1023),
      out[2] = (float)((v >> 20) & 1023);
      break;
    }
    case D3DDECLTYPE_DEC3N: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      for (int i = 0; i < 3; ++i) {
        int32_t c = (int32_t)((v >> (10 * i)) & 1023);
        // Sign-extends the 10-bit field. 1023 becomes -1 and gives -1/511, while 512 becomes -512
        // and clamps to -1.
        if (c & 512) c -= 1024;
        out[i] = std::max(c / 511.f, -1.f);
      }
      break;
    }
    // FLOAT16_4 decodes z and w, then falls through to the x and y of FLOAT16_2.
    case D3DDECLTYPE_FLOAT16_4: out[2] = HalfToFloat(u16(2)), out[3] = HalfToFloat(u16(3)); [[fallthrough]];
    case D3DDECLTYPE_FLOAT16_2: out[0] = HalfToFloat(u16(0)), out[1] = HalfToFloat(u16(1)); break;
    default: break;
  }
}

// Pairs a layout element with the input register its values fill. The pointer refers into the
// job's element vector, so that vector must outlive the fetch list.
struct Fetch {
  const D3DVERTEXELEMENT9* element;
  int reg;
};

// Strides up to this keep the byte offsets of a batch's vertices within 32-bit gather indices.
constexpr UINT kMaxGatherStride = 1u << 24;

// Fills batch.in[reg][c][0..count-1] for each fetch. A float element lying wholly inside its
// stream takes the bulk path; any other element is decoded one vertex at a time with a bounds
// check per vertex.
void FetchBatch(const VertexJob& job, const std::vector<Fetch>& fetches, int64_t firstVertex,
                int count, VertexBatch& batch) {
  for (const Fetch& f : fetches) {
    const D3DVERTEXELEMENT9& e = *f.element;
    // Masking keeps the stream number within the job's 16 streams.
    const StreamInput& s = job.streams[e.Stream & 15];
    int size = TypeSize(e.Type);
    // Float elements of a batch wholly inside the stream are copied as they are; the missing
    // components take (0, 0, 0, 1) as DecodeElement gives them.
    const int64_t first = firstVertex * (int64_t)s.stride + e.Offset;
    // The byte range spans from the first vertex's element to the last one's. For example, with
    // firstVertex 10, count 4, stride 32 and offset 12, first = 332 and last = 428, so a FLOAT3
    // needs s.size of at least 440.
    const int64_t last = (firstVertex + count - 1) * (int64_t)s.stride + e.Offset;
    const bool floats = e.Type <= D3DDECLTYPE_FLOAT4;  // FLOAT1 .. FLOAT4
    if (floats && s.data && first >= 0 && (uint64_t)last + size <= s.size) {
      const int components = size / 4;
      const uint8_t* p = s.data + first;
      // Gathers address vertices with 32-bit offsets, so large strides and jobs without fast paths
      // use plain copies instead.
      const bool gather = job.fastPaths && s.stride <= kMaxGatherStride;
      for (int c = 0; c < 4; ++c) {
        float* out = batch.in[f.reg][c];
        if (c < components && gather) {
          GatherFloats(p + 4 * c, (int)s.stride, count, out);
        } else if (c < components) {
          for (int i = 0; i < count; ++i) std::memcpy(&out[i], p + (size_t)i * s.stride + 4 * c, 4);
        } else {
          // Components the float type lacks are filled for the whole batch at once.
          std::fill_n(out, count, c == 3 ? 1.f : 0.f);
        }
      }
      continue;
    }
    float value[4];
    for (int i = 0; i < count; ++i) {
      int64_t at = (firstVertex + i) * (int64_t)s.stride + e.Offset;
      // A vertex whose element is out of range, has a negative offset, or has an unknown type
      // (size 0) reads all zeros, including w = 0. This differs from DecodeElement's (0, 0, 0, 1).
      if (s.data && at >= 0 && size > 0 && (uint64_t)at + size <= s.size) {
        DecodeElement(e.Type, s.data + at, value);
      } else {
        value[0] = value[1] = value[2] = value[3] = 0.f;
      }
      for (int c = 0; c < 4; ++c) batch.in[f.reg][c][i] = value[c];
    }
  }
}

// Returns the first element with that usage and index; later duplicates are never found.
const D3DVERTEXELEMENT9* FindElement(const std::vector<D3DVERTEXELEMENT9>& elements, BYTE usage,
                                     BYTE index) {
  for (const D3DVERTEXELEMENT9& e : elements)
    if (e.Usage == usage && e.UsageIndex == index) return &e;
  return nullptr;
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero-length vector is left unchanged rather than divided by zero.
void Normalize3(float* v) {
  float length = std::sqrt(Dot3(v, v));
  if (length > 0.f)
    for (int k = 0; k < 3; ++k) v[k] /= length;
}

// Direct3D's vertex lighting: emissive + ambient x (global ambient + lights' ambient) + the
// lights' diffuse terms, and the specular terms when D3DRS_SPECULARENABLE is on. Colour
// sources follow D3DRS_COLORVERTEX and the material-source states.
// Vertex i's position and normal in camera space (the normal normalised when the state says so),
// as lighting and texture-coordinate generation both read them.
void CameraSpace(const FixedFunctionState& ff, const VertexBatch& b, int i, float p[3], float nrm[3]) {
  // The position is taken with w = 1 as a row vector times worldView. The normal uses only the 3 x
  // 3 normal matrix, so translation does not affect it.
  float x = b.in[kFfPosition][0][i], y = b.in[kFfPosition][1][i], z = b.in[kFfPosition][2][i];
  for (int c = 0; c < 3; ++c)
    p[c] = x * ff.worldView[0][c] + y * ff.worldView[1][c] + z * ff.worldView[2][c] + ff.worldView[3][c];
  float nx = b.in[kFfNormal][0][i], ny = b.in[kFfNormal][1][i], nz = b.in[kFfNormal][2][i];
  for (int c = 0; c < 3; ++c)
    nrm[c] = nx * ff.normalMatrix[0][c] + ny * ff.normalMatrix[1][c] + nz * ff.normalMatrix[2][c];
  if (ff.normalizeNormals) Normalize3(nrm);
}

// Writes vertex i's diffuse colour into b.color[0] and its specular colour into b.color[1]. hasReg
// says which fixed-function registers were fetched.
void LightVertex(const FixedFunctionState& ff, VertexBatch& b, int i, const bool* hasReg) {
  // A vertex colour replaces the material only when colour-vertex is on and that colour register
  // was fetched. Otherwise component c is read from the material's r, g, b, a in order.
  auto source = [&](DWORD src, const D3DCOLORVALUE& material, int c) {
    if (ff.colorVertex && src == D3DMCS_COLOR1 && hasReg[kFfDiffuse]) return b.in[kFfDiffuse][c][i];
    if (ff.colorVertex && src == D3DMCS_COLOR2 && hasReg[kFfSpecular]) return b.in[kFfSpecular][c][i];
    return (&material.r)[c];
  };
  float diffuse[3] = {}, ambient[3] = {}, specular[3] = {};
  // With no lights, the sums stay zero, so the diffuse colour reduces to emissive + ambient colour
  // x global ambient.
  if (ff.lightCount > 0) {
    float p[3], nrm[3];
    CameraSpace(ff, b, i, p, nrm);
    // Towards the viewer: from the vertex to the camera, or straight back along -z for a
    // viewer at infinity.
    float toViewer[3] = {-p[0], -p[1], -p[2]};
    if (ff.localViewer) Normalize3(toViewer);
    else toViewer[0] = 0.f, toViewer[1] = 0.f, toViewer[2] = -1.f;
    for (int l = 0; l < ff.lightCount; ++l) {
      const CameraLight& light = ff.lights[l];
      float toLight[3], scale = 1.f;
      // Directional lights have no position, range or attenuation; their scale stays 1.
      if (light.type == D3DLIGHT_DIRECTIONAL) {
        for (int c = 0; c < 3; ++c) toLight[c] = -light.direction[c];
      } else {
        for (int c = 0; c < 3; ++c) toLight[c] = light.position[c] - p[c];
        float d = std::sqrt(Dot3(toLight, toLight));
        // A vertex beyond the range gets nothing from this light, not even its ambient term.
        if (d > light.range) continue;
        if (d > 0.f)
          for (int c = 0; c < 3; ++c) toLight[c] /= d;
        // The scale is 1 / (a0 + a1 d + a2 d^2). For example, a = (1, 0, 0.25) and d = 2 give a
        // denominator of 2 and a scale of 0.5. A denominator that is not positive leaves the scale
        // at 1.
        float denominator = light.attenuation[0] + light.attenuation[1] * d + light.attenuation[2] * d * d;
        scale = denominator > 0.f ? 1.f / denominator : 1.f;
        if (light.type == D3DLIGHT_SPOT) {
          // rho is the cosine between the light's direction and the ray from the light to the
          // vertex. Outside the outer cone the light is skipped. Between the cones, t runs from 0
          // to 1; for example, cosHalfPhi 0.8, cosHalfTheta 0.9 and rho 0.85 give t = 0.5, and
          // falloff 2 then gives 0.25.
          float rho = -Dot3(toLight, light.direction);
          if (rho <= light.cosHalfPhi) continue;
          if (rho < light.cosHalfTheta) {
            float t = (rho - light.cosHalfPhi) / (light.cosHalfTheta - light.cosHalfPhi);
            scale *= light.falloff == 1.f ? t : std::pow(t, light.falloff);
          }
        }
      }
      // Clamping means lights behind the surface add no diffuse, though their ambient still
      // counts.
      float nDotL = std::max(Dot3(nrm, toLight), 0.f);
      for (int c = 0; c < 3; ++c) {
        ambient[c] += light.ambient[c] * scale;
        diffuse[c] += light.diffuse[c] * nDotL * scale;
      }
      // Uses the half vector between the light and viewer directions; specular needs the light to
      // face the surface.
      if (ff.specularEnable && nDotL > 0.f) {
        float h[3] = {toLight[0] + toViewer[0], toLight[1] + toViewer[1], toLight[2] + toViewer[2]};
        Normalize3(h);
        float nDotH = std::max(Dot3(nrm, h), 0.f);
        // A power that is not positive gives full specular wherever nDotL > 0.
        float power = ff.material.Power > 0.f ? std::pow(nDotH, ff.material.Power) : 1.f;
        for (int c = 0; c < 3; ++c) specular[c] += light.specular[c] * power * scale;
      }
    }
  }
  for (int c = 0; c < 3; ++c) {
    float emissive = source(ff.emissiveSource, ff.material.Emissive, c);
    float ambientColor = source(ff.ambientSource, ff.material.Ambient, c);
    float diffuseColor = source(ff.diffuseSource, ff.material.Diffuse, c);
    float specularColor = source(ff.specularSource, ff.material.Specular, c);
    // Each channel is clamped to [0, 1] after the sum.
    b.color[0][c][i] = std::clamp(emissive + ambientColor * (ff.ambient[c] + ambient[c]) +
                                      diffuseColor * diffuse[c], 0.f, 1.f);
    b.color[1][c][i] = std::clamp(specularColor * specular[c], 0.f, 1.f);
  }
  // The alphas are not lit: each comes straight from its colour source.
  b.color[0][3][i] = std::clamp(source(ff.diffuseSource, ff.material.Diffuse, 3), 0.f, 1.f);
  b.color[1][3][i] = std::clamp(source(ff.specularSource, ff.material.Specular, 3), 0.f, 1.f);
}

// Computes clip positions, colours, texture sets and point sizes for the batch. All four clip
// components come from worldViewProj, and the input w is ignored.
void RunFixedFunction(const VertexJob& job, const std::vector<Fetch>& fetches, VertexBatch& b) {
  const FixedFunctionState& ff = job.ff;
  const int n = b.count;
  // Fixed-function registers go no higher than 12, so 16 flags cover them.
  bool hasReg[16] = {};
  for (const Fetch& f : fetches) hasReg[f.reg] = true;
  const float (*m)[4] = ff.worldViewProj;
  for (int i = 0; i < n; ++i) {
    float x = b.in[kFfPosition][0][i], y = b.in[kFfPosition][1][i], z = b.in[kFfPosition][2][i];
    for (int c = 0; c < 4; ++c) b.pos[c][i] = x * m[0][c] + y * m[1][c] + z * m[2][c] + m[3][c];
  }
  auto vertexColor = [&](int reg, int c, int i, float absent) {
    return hasReg[reg] ? b.in[reg][c][i] : absent;
  };
  for (int i = 0; i < n; ++i) {
    if (!ff.lighting) {
      for (int c = 0; c < 4; ++c) {
        // Unlit vertices without colours get opaque white diffuse and zero specular.
        b.color[0][c][i] = vertexColor(kFfDiffuse, c, i, 1.f);
        b.color[1][c][i] = vertexColor(kFfSpecular, c, i, 0.f);
      }
      continue;
    }
    LightVertex(ff, b, i, hasReg);
  }
  // Sets pass through; a set not fetched is all zeros, including w.
  for (int t = 0; t < 8; ++t) {
    int reg = kFfTex0 + t;
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < n; ++i) b.tex[t][c][i] = hasReg[reg] ? b.in[reg][c][i] : 0.f;
  }
  // The point size comes from PSIZE's x component, or 1 when PSIZE is not fetched.
  for (int i = 0; i < n; ++i) b.pointSize[i] = hasReg[kFfPsize] ? b.in[kFfPsize][0][i] : 1.f;
}

// The coordinates of each stage, into b.tex[stage] (see StageCoordinates).
void MakeStageCoordinates(const VertexJob& job, const std::vector<Fetch>& fetches, VertexBatch& b) {
  const FixedFunctionState& ff = job.ff;
  const int n = b.count;
  // For float sets this is the component count; for example, FLOAT2 gives 2.
  int components[8] = {};  // values each input set has
  for (const Fetch& f : fetches)
    if (f.reg >= kFfTex0 && f.reg < kFfTex0 + 8) components[f.reg - kFfTex0] = TypeSize(f.element->Type) / 4;
  // The buffer is static and thread_local, so it stays off the stack and each thread has its own.
  static thread_local float out[8][4][kVertexBatch];
  for (int s = 0; s < job.stageCount; ++s) {
    const StageCoordinates& sc = job.stages[s];
    // The high word selects generation and the low three bits name the input set. When generation
    // is on, the set is not read.
    const DWORD generate = sc.source & 0xFFFF0000u;
    const int set = (int)(sc.source & 7);
    for (int i = 0; i < n; ++i) {
      float v[4] = {0.f, 0.f, 0.f, 0.f};
      if (generate == 0) {
        const int k = std::min(components[set], 4);
        for (int c = 0; c < k; ++c) v[c] = b.in[kFfTex0 + set][c][i];
        // A set of k < 4 values gets 1 after its last value. For example, (u, v) enters as (u, v,
        // 1, 0).
        if (k < 4) v[k] = 1.f;
      } else {
        float p[3], nrm[3];
        CameraSpace(ff, b, i, p, nrm);
        if (generate == D3DTSS_TCI_CAMERASPACENORMAL) {
          std::copy(nrm, nrm + 3, v);
        } else if (generate == D3DTSS_TCI_CAMERASPACEPOSITION) {
          std::copy(p, p + 3, v);
        } else if (generate == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR) {
          // The direction from the eye to the vertex (straight ahead for a viewer at
          // infinity), reflected about the unit normal.
          float eye[3] = {p[0], p[1], p[2]};
          if (ff.localViewer) Normalize3(eye);
          else eye[0] = 0.f, eye[1] = 0.f, eye[2] = 1.f;
          // The normal is normalised here even when normalizeNormals is off, because the
          // reflection needs unit length.
          Normalize3(nrm);
          // Computes r = e - 2(n.e)n. For example, n = (0, 0, -1) and e = (0, 0, 1) give d = -2
          // and r = (0, 0, -1).
          float d = 2.f * Dot3(nrm, eye);
          for (int c = 0; c < 3; ++c) v[c] = eye[c] - d * nrm[c];
        }
        v[3] = 1.f;
      }
      // The vector multiplies the matrix as a row. Components at or past count are zeroed; for
      // example, count 2 keeps t0 and t1 and zeroes z and w.
      if (sc.count > 0) {
        float t[4];
        for (int c = 0; c < 4; ++c)
          t[c] = v[0] * sc.matrix[0][c] + v[1] * sc.matrix[1][c] + v[2] * sc.matrix[2][c] + v[3] * sc.matrix[3][c];
        for (int c = 0; c < 4; ++c) v[c] = c < sc.count ? t[c] : 0.f;
      }
      for (int c = 0; c < 4; ++c) out[s][c][i] = v[c];
    }
  }
  for (int s = 0; s < job.stageCount; ++s)
    for (int c = 0; c < 4; ++c) std::copy_n(out[s][c], n, b.tex[s][c]);
}

// Puts the vertex fog factor where the rasterizer interpolates it: the specular alpha.
void FogIntoSpecularAlpha(const VertexJob& job, const std::vector<Fetch>& fetches, VertexBatch& b) {
  const VertexFog& fog = job.fog;
  const int n = b.count;
  switch (fog.kind) {
    case VertexFog::kNone: return;
    // The fetched specular alpha is kept as the factor. It is set to 1 only when no specular
    // register was fetched.
    case VertexFog::kFromSpecular: {
      bool hasSpecular = false;
      for (const Fetch& f : fetches) hasSpecular |= f.reg == kFfSpecular;
      if (!hasSpecular)
        for (int i = 0; i < n; ++i) b.color[1][3][i] = 1.f;
      return;
    }
    case VertexFog::kFromShader:
      // The shader's fog output is clamped to [0, 1] before it is stored.
      for (int i = 0; i < n; ++i) b.color[1][3][i] = std::clamp(b.fog[i], 0.f, 1.f);
      return;
    case VertexFog::kCompute: {
      const float (*m)[4] = job.ff.worldView;
      for (int i = 0; i < n; ++i) {
        float x = b.in[kFfPosition][0][i], y = b.in[kFfPosition][1][i], z = b.in[kFfPosition][2][i];
        float p[3];
        for (int c = 0; c < 3; ++c) p[c] = x * m[0][c] + y * m[1][c] + z * m[2][c] + m[3][c];
        // Range fog uses the Euclidean distance, otherwise camera-space z is used. For example, p
        // = (3, 0, 4) gives 5 with range fog and 4 without.
        float distance = fog.range ? std::sqrt(Dot3(p, p)) : p[2];
        b.color[1][3][i] = FogFactor(fog.formula, distance, fog.start, fog.end, fog.density);
      }
      return;
    }
  }
}

}  // namespace

bool IsPretransformed(const VertexJob& job) {
  // Only a POSITIONT element with usage index 0 counts.
  return !job.shader && FindElement(job.elements, D3DDECLUSAGE_POSITIONT, 0) != nullptr;
}

// Each element's offset is the sum of the sizes before it, and the final sum is the stride. For
// example, XYZ | NORMAL | DIFFUSE | TEX1 places the position at 0, the normal at 12, diffuse at 24
// and tex0 at 28, with stride 36.
bool ElementsFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* elements, UINT* stride) {
  elements->clear();
  WORD offset = 0;
  auto add = [&](BYTE type, BYTE usage, BYTE index) {
    elements->push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
    offset = (WORD)(offset + TypeSize(type));
  };
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  int betas = 0;
  switch (position) {
    case 0: break;
    case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZRHW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
    case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
      add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
      betas = (int)(position - D3DFVF_XYZ) / 2;
      break;
    default: return false;
  }
  if (betas > 0) {
    // With a LASTBETA flag, the last beta holds blend indices, so one fewer weight remains. The
    // weights become FLOAT1..FLOAT4 by their count.
    bool lastIsIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
    int weights = lastIsIndices ? betas - 1 : betas;
    if (weights > 0) add((BYTE)(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
    if (lastIsIndices)
      add((fvf & D3DFVF_LASTBETA_D3DCOLOR) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4,
          D3DDECLUSAGE_BLENDINDICES, 0);
  }
  // Elements are added in the order the FVF lays them out in memory.
  if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
  if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
  DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (texCount > 8) return false;
  for (DWORD t = 0; t < texCount; ++t) {
    // Each set has two format bits from bit 16 up; a format other than 1, 3 or 4 gives FLOAT2.
    DWORD format = (fvf >> (16 + 2 * t)) & 3;
    BYTE type = format == D3DFVF_TEXTUREFORMAT1   ? D3DDECLTYPE_FLOAT1
                : format == D3DFVF_TEXTUREFORMAT3 ? D3DDECLTYPE_FLOAT3
                : format == D3DFVF_TEXTUREFORMAT4 ? D3DDECLTYPE_FLOAT4
                                                  : D3DDECLTYPE_FLOAT2;
    add(type, D3DDECLUSAGE_TEXCOORD, (BYTE)t);
  }
  *stride = offset;
  return true;
}

void ProcessVertices(const VertexJob& job, INT baseVertex, UINT first, UINT count,
                     ClipVertex* out) {
  std::vector<Fetch> fetches;
  // Each shader input is matched to an element by usage and index. POSITION falls back to
  // POSITIONT, and inputs with no element or an out-of-range register are left unfed.
  if (job.shader) {
    for (const VertexInputBinding& binding : VertexInputBindings(*job.shader)) {
      const D3DVERTEXELEMENT9* e = FindElement(job.elements, binding.usage, binding.usageIndex);
      if (!e && binding.usage == D3DDECLUSAGE_POSITION)
        e = FindElement(job.elements, D3DDECLUSAGE_POSITIONT, binding.usageIndex);
      if (e && binding.reg >= 0 && binding.reg < kMaxVertexInputs) fetches.push_back({e, binding.reg});
    }
  } else {
    for (const D3DVERTEXELEMENT9& e : job.elements) {
      int reg = -1;
      switch (e.Usage) {
        case D3DDECLUSAGE_POSITION:
        // Only index 0 feeds position and normal, only colours 0 and 1 are used, and texture
        // indices must be below 8. PSIZE of any index maps to the same register, so the last one
        // fetched wins.
        case D3DDECLUSAGE_POSITIONT: reg = e.UsageIndex == 0 ? kFfPosition : -1; break;
        case D3DDECLUSAGE_NORMAL: reg = e.UsageIndex == 0 ? kFfNormal : -1; break;
        case D3DDECLUSAGE_COLOR: reg = e.UsageIndex == 0 ? kFfDiffuse : e.UsageIndex == 1 ? kFfSpecular : -1; break;
        case D3DDECLUSAGE_TEXCOORD: reg = e.UsageIndex < 8 ? kFfTex0 + e.UsageIndex : -1; break;
        case D3DDECLUSAGE_PSIZE: reg = kFfPsize; break;
        default: break;
      }
      if (reg >= 0) fetches.push_back({&e, reg});
    }
  }
  bool pretransformed = IsPretransformed(job);
  // The count is rounded up to whole sets of four. For example, attributeCount = kAttrTex0 + 5
  // gives (5 + 3) / 4 = 2 sets, clamped to 0..8.
  const int texSets = std::clamp((job.attributeCount - kAttrTex0 + 3) / 4, 0, 8);
  // Straight-line programs run with their operands found once here rather than per batch.
  std::unique_ptr<FastVertexProgram> fast =
      job.shader && job.fastPaths ? FastVertexProgram::Prepare(*job.shader, job.constants) : nullptr;
  const bool clampColors = job.shader && D3DSHADER_VERSION_MAJOR(ShaderVersion(*job.shader)) < 3;
  std::unique_ptr<VertexBatch> batch(new VertexBatch);  // default-initialised: no clearing
  VertexBatch& b = *batch;
  // Inputs no element feeds read (0, 0, 0, 1), never what the memory held before.
  bool fed[kMaxVertexInputs] = {};
  for (const Fetch& f : fetches) fed[f.reg] = true;
  // Unfed registers are filled once for all batches, because FetchBatch writes only the registers
  // in fetches.
  for (int r = 0; r < kMaxVertexInputs; ++r)
    if (!fed[r])
      for (int c = 0; c < 4; ++c) std::fill_n(b.in[r][c], kVertexBatch, c == 3 ? 1.f : 0.f);
  for (UINT done = 0; done < count;) {
    // Every batch is full except the last, which holds the remainder.
    int n = (int)std::min<UINT>(kVertexBatch, count - done);
    b.count = n;
    // The outputs are reset each batch, so a path that leaves one unwritten yields zero position,
    // white diffuse, zero specular and zero texture sets.
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < n; ++i) {
        b.pos[c][i] = 0.f;
        b.color[0][c][i] = 1.f;
        b.color[1][c][i] = 0.f;
        for (int t = 0; t < 8; ++t) b.tex[t][c][i] = 0.f;
      }
    for (int i = 0; i < n; ++i) b.fog[i] = 1.f, b.pointSize[i] = 1.f;
    // The index is widened to 64 bits, so a negative baseVertex cannot wrap. A negative offset
    // then reads as zeros.
    FetchBatch(job, fetches, (int64_t)baseVertex + first + done, n, b);
    if (job.shader) {
      if (fast)
        fast->Run(b);
      else
        RunVertexShader(*job.shader, job.constants, b);
      // The colour outputs of 1.x and 2.x shaders (oD0, oD1) are clamped to [0, 1] before they
      // are interpolated; vs_3_0 outputs are plain registers and keep their range.
      if (clampColors)
        for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 4; ++c)
          for (int i = 0; i < n; ++i) b.color[k][c][i] = std::clamp(b.color[k][c][i], 0.f, 1.f);
    } else {
      RunFixedFunction(job, fetches, b);
      // Pretransformed vertices skip stage generation and keep the pass-through sets.
      if (job.stageCount > 0 && !pretransformed) MakeStageCoordinates(job, fetches, b);
      // The raw XYZRHW values replace the worldViewProj result.
      if (pretransformed)
        for (int c = 0; c < 4; ++c)
          for (int i = 0; i < n; ++i) b.pos[c][i] = b.in[kFfPosition][c][i];
    }
    // Fog runs after the colours because it overwrites the specular alpha they set.
    FogIntoSpecularAlpha(job, fetches, b);
    for (int i = 0; i < n; ++i) {
      // out is indexed from 0, so out[done + i] holds vertex first + done + i.
      ClipVertex& v = out[done + i];
      for (int c = 0; c < 4; ++c) {
        v.pos[c] = b.pos[c][i];
        v.attr[kAttrColor0 + c] = b.color[0][c][i];
        v.attr[kAttrColor1 + c] = b.color[1][c][i];
      }
      // Only texSets sets are copied; the later attributes stay as they were.
      for (int t = 0; t < texSets; ++t)
        for (int c = 0; c < 4; ++c) v.attr[kAttrTex0 + 4 * t + c] = b.tex[t][c][i];
    }
    done += (UINT)n;
  }
}

}  // namespace d3d9sw
