// fast_ps1x.cpp - see fast_ps1x.h. Each operation follows the VM's (vm_registers.cpp,
// vm_arithmetic.cpp, vm_texture.cpp) in the order of its arithmetic, including the result
// register's components that an instruction leaves as they were.
//
// Preparation turns the program into a list of steps, each a function specialised for its
// operation (and, for lookups, for its sampler's filter and addressing) with its operands
// resolved to places in a register file (r0 and the v registers: in the batch itself). Each
// step runs over the batch's groups of eight pixels, whose registers stay in the first-level
// cache; nothing is decoded and no sampler flag is tested while pixels are shaded.
#include "fast_ps1x.h"

#include <algorithm>
#include <cstddef>
#include <immintrin.h>
#include <atomic>
#include <memory>

#include "../shader/decoded_program.h"
#include "fast_sampler.h"
#include "fast_sampler_kernels.h"
#include "merge_kernels.h"
#include "ps1x_value_range.h"
#include "simd_x86.h"

namespace d3d9sw {
namespace {

using namespace simd;
using namespace tok;

constexpr int kTemps = 2;     // r0, r1
constexpr int kTexRegs = 4;   // t0-t3
constexpr int kConsts = 8;    // c0-c7
constexpr int kModifiedSlots = 6;  // modified source operands kept for later instructions

// The register file, in components of eight lanes. r0's and the v registers' components here
// only number them for the analysis of what is read before written: they lie in the batch.
constexpr int kConstFile = 0;
constexpr int kTempFile = kConstFile + 4 * kConsts;
constexpr int kTexFile = kTempFile + 4 * kTemps;
constexpr int kInputFile = kTexFile + 4 * kTexRegs;
constexpr int kSlotFile = kInputFile + 4 * 2;                     // kept modified operands
constexpr int kScratchFile = kSlotFile + 4 * kModifiedSlots;      // an instruction's own ones
constexpr int kFileSize = kScratchFile + 4 * 3;

// The registers of a batch's groups lie component by component, the groups of each next to
// each other: a step runs over the groups with one base moving through them.
constexpr int kGroups = kPixelBatch / kLanes;
// Where an operand's component lies: a byte offset from the file's base. r0 and the v registers
// lie in the batch itself (outColor[0], color: the same layout, eight lanes a group), so that
// nothing is copied in or out; their offsets are kept for the batch at hand (Program::batchDelta).
using Offset = std::ptrdiff_t;
constexpr Offset Place(int component) { return component * kGroups * (Offset)sizeof(v8f); }
constexpr Offset BatchPlace(std::size_t array, int row) { return (Offset)(array + row * kPixelBatch * sizeof(float)); }

constexpr unsigned kNoLastOp = ~0u;
constexpr int kMaxInstructions = 64;  // far above what 1.1-1.3 allow (8 arithmetic + 4 texture)
constexpr int kMaxSteps = kMaxInstructions * 4;  // an instruction and its modified operands

struct Step;
// How many groups a step runs over: a type of its own, so that a function shading one group
// (whose last parameter is its first lane) cannot be taken for a step.
struct GroupCount {
  int n;
};
using StepFn = void (*)(const Step& step, v8f* file, const PixelBatch& batch, GroupCount groups);

// One step: an instruction, or the computing of a modified source operand.
struct Step {
  StepFn run = nullptr;
  Offset dst[4] = {};     // places of the destination's components
  Offset src[3][4] = {};  // of each source's components, swizzled
  uint16_t inBatch = 0;   // places in the batch: bit c for dst[c], 4 + 4k + c for src[k][c]
  uint8_t mask = 0;        // destination components written
  uint8_t op = NOP;        // the instruction's operation (NOP for a modifier step)
  bool wholeLookup = false;  // a lookup writing its four components unscaled, and nothing else
  bool guarded = false;      // a lookup skipped in groups whose guard is 0 (GuardLookups)
  int stage = 0, first = 0;  // the texture stage read; the first row of a texture matrix
  Offset signedCopy[4] = {};  // a lookup's: where it also writes the _bx2 of its result
  Offset guard[4] = {};       // a guarded lookup's: the places of the factor its result meets
  float scale = 1, lo = 0, hi = 0;  // result modifiers: scale, then clamp to [lo, hi]
  const FastSampler* sampler = nullptr;
};

// A step over every group of the batch: `kGroup` on one group's registers at a time.
template <auto kGroup>
SIMD_KERNEL void OverGroups(const Step& st, v8f* file, const PixelBatch& batch, GroupCount groups) {
  for (int g = 0; g < groups.n; ++g) kGroup(st, file + g, batch, g * kLanes);
}

struct Program {
  Step steps[kMaxSteps];
  int stepCount = 0;
  FastSampler samplers[kTexRegs];
  std::ptrdiff_t batchDelta = 0;  // the batch's address less the file's, as the places hold it
  uint8_t texCoords = 0;    // t registers that start as their coordinates
  uint8_t tempsZeroed = 0;  // r registers read before written (they start as 0)
  uint8_t texZeroed = 0;    // t registers read before written and not starting as coordinates
  // The last instruction's operation when it is one the merge can compute itself, group by group
  // (mov, add, mul, mad writing all of r0, unscaled); kNoLastOp otherwise.
  unsigned lastOp = 0;
  // With a last operation, the one of the step before it when the merge computes that too
  // (FeedingOp); kNoLastOp otherwise.
  unsigned feedingOp = 0;
  // The register file, its constants (clamped to [-1, 1] as 1.x reads them) set once here.
  alignas(32) v8f file[kFileSize * kGroups];
};

// A place's eight lanes. The batch's rows need not be 32-byte aligned: the lanes are a packed
// member, which both compilers read and write unaligned.
struct __attribute__((packed)) PlaceLanes {
  v8f v;
};
SIMD_INLINE PlaceLanes* Lanes(v8f* file, Offset offset) {
  return reinterpret_cast<PlaceLanes*>(reinterpret_cast<uintptr_t>(file) + offset);
}
SIMD_INLINE v8f Get(v8f* file, Offset offset) { return Lanes(file, offset)->v; }
SIMD_INLINE void Put(v8f* file, Offset offset, v8f v) { Lanes(file, offset)->v = v; }

// The VM's max(v, lo) and min(v, hi), NaN passing through: the instructions' own operand order.
SIMD_INLINE v8f ClampToRange(v8f v, v8f lo, v8f hi) {
  v = (v8f)_mm256_max_ps((__m256)lo, (__m256)v);    // lo > v ? lo : v
  return (v8f)_mm256_min_ps((__m256)hi, (__m256)v);  // hi < v ? hi : v
}

// The VM's saturate, which lets NaN through.
SIMD_INLINE v8f SaturateKeepingNaN(v8f x) {
  return Select(x < Splat(0.f), Splat(0.f), Select(x > Splat(1.f), Splat(1.f), x));
}

SIMD_INLINE v8f Abs(v8f a) { return (v8f)((v8i)a & Splat(0x7FFFFFFF)); }

template <unsigned kMod>
SIMD_INLINE v8f ApplyModifier(v8f a) {
  switch (kMod) {
    case MOD_NEG: return -a;
    case MOD_BIAS: return a - Splat(0.5f);
    case MOD_BIASNEG: return -(a - Splat(0.5f));
    case MOD_SIGN: return Splat(2.0f) * a - Splat(1.0f);
    case MOD_SIGNNEG: return -(Splat(2.0f) * a - Splat(1.0f));
    case MOD_COMP: return Splat(1.0f) - a;
    case MOD_X2: return Splat(2.0f) * a;
    case MOD_X2NEG: return Splat(-2.0f) * a;
    case MOD_ABS: return Abs(a);
    case MOD_ABSNEG: return -Abs(a);
    case MOD_NOT: return Select(a != Splat(0.f), Splat(0.f), Splat(1.f));
    default: return a;
  }
}

// Writes the masked components of `out`, scaled and clamped as the VM's Write does. kClamp
// false: no value of the program can leave [lo, hi] here (preparation found), so the clamp
// would change nothing.
template <bool kScaled, bool kFullMask, bool kClamp = true>
SIMD_INLINE void WriteResult(const Step& st, v8f* file, const v8f (&out)[4]) {
  const v8f lo = Splat(st.lo), hi = Splat(st.hi);
  for (int c = 0; c < 4; ++c) {
    if (!kFullMask && !(st.mask & (1 << c))) continue;
    const v8f v = kScaled ? out[c] * Splat(st.scale) : out[c];  // x * 1 is x, NaN and -0 included
    Put(file, st.dst[c], kClamp ? ClampToRange(v, lo, hi) : v);
  }
}

template <unsigned kMod>
SIMD_INLINE void ModifierStep(const Step& st, v8f* file, const PixelBatch&, int) {
  for (int c = 0; c < 4; ++c) Put(file, st.dst[c], ApplyModifier<kMod>(Get(file, st.src[0][c])));
}

template <unsigned kOp>
SIMD_INLINE v8f Operate(v8f x, v8f y, v8f z) {
  switch (kOp) {
    case MOV: return x;
    case ADD: return x + y;
    case SUB: return x - y;
    case MUL: return x * y;
    case MAD: return x * y + z;
    case LRP: return x * (y - z) + z;
    case CND: return Select(x > Splat(0.5f), y, z);
    default: return Select(x >= Splat(0.0f), y, z);  // CMP
  }
}

// An arithmetic instruction (not a dot product). Every component is computed before any is
// written, since sources may read the destination through their swizzles.
template <unsigned kOp, bool kScaled, bool kFullMask, bool kClamp>
SIMD_INLINE void ArithmeticStep(const Step& st, v8f* file, const PixelBatch&, int) {
  v8f out[4];
  for (int c = 0; c < 4; ++c)
    out[c] = Operate<kOp>(Get(file, st.src[0][c]), Get(file, st.src[1][c]), Get(file, st.src[2][c]));
  WriteResult<kScaled, kFullMask, kClamp>(st, file, out);
}

// A source component, with the _bx2 modifier applied here when kSigned (an operand read by this
// instruction alone is not worth a step and a store of its own).
template <bool kSigned>
SIMD_INLINE v8f GetOperand(v8f* file, Offset offset) {
  const v8f x = Get(file, offset);
  return kSigned ? ApplyModifier<MOD_SIGN>(x) : x;
}

template <bool kFour, bool kSignedA, bool kSignedB, bool kScaled, bool kFullMask, bool kClamp>
SIMD_INLINE void DotStep(const Step& st, v8f* file, const PixelBatch&, int) {
  const Offset* a = st.src[0];
  const Offset* b = st.src[1];
  v8f o = GetOperand<kSignedA>(file, a[0]) * GetOperand<kSignedB>(file, b[0]) +
          GetOperand<kSignedA>(file, a[1]) * GetOperand<kSignedB>(file, b[1]);
  o += GetOperand<kSignedA>(file, a[2]) * GetOperand<kSignedB>(file, b[2]);
  if (kFour) o += GetOperand<kSignedA>(file, a[3]) * GetOperand<kSignedB>(file, b[3]);
  const v8f out[4] = {o, o, o, o};
  WriteResult<kScaled, kFullMask, kClamp>(st, file, out);
}

// Component c of stage `stage`'s interpolated coordinates, for the group at `lane`.
SIMD_INLINE v8f Coord(const PixelBatch& batch, int lane, int stage, int c) { return Load(batch.tex[stage][c] + lane); }

// x of a texture-matrix row: the coordinates of stage `stage` (the row's) dotted with the source.
SIMD_INLINE v8f RowDotAt(const Step& st, v8f* file, const PixelBatch& batch, int lane, int stage) {
  return Coord(batch, lane, stage, 0) * Get(file, st.src[0][0]) + Coord(batch, lane, stage, 1) * Get(file, st.src[0][1]) +
         Coord(batch, lane, stage, 2) * Get(file, st.src[0][2]);
}
SIMD_INLINE v8f RowDot(const Step& st, v8f* file, const PixelBatch& batch, int lane) {
  return RowDotAt(st, file, batch, lane, st.stage);
}

SIMD_INLINE void TexcoordStep(const Step& st, v8f* file, const PixelBatch& batch, int lane) {
  v8f out[4];
  for (int c = 0; c < 3; ++c) out[c] = SaturateKeepingNaN(Coord(batch, lane, st.stage, c));
  out[3] = Splat(1.0f);
  WriteResult<true, false>(st, file, out);
}

// texm3x2pad, texm3x3pad: only x of a pad row is ever read (Prepare refuses programs that read
// more), so only x is written.
SIMD_INLINE void PadStep(const Step& st, v8f* file, const PixelBatch& batch, int lane) {
  const v8f x = RowDot(st, file, batch, lane) * Splat(st.scale);
  Put(file, st.dst[0], ClampToRange(x, Splat(st.lo), Splat(st.hi)));
}

// How a lookup writes its result: kWhole, all four components unscaled (most do), so that its
// step tests neither per group; kWholeAndSigned, besides, its _bx2 into the slot a modifier step
// right after it would compute it in (signedCopy).
enum LookupWrite { kSomeComponents, kWhole, kWholeAndSigned };

// The samplers a lookup step is specialised for, and how it writes.
// kFootprints: bilinear from one block of memory, so that a step can find every group's
// footprint first (FootprintAt) and then filter them (Filtered); Texels does both. kPrefetch:
// the footprints' texels are asked for as soon as they are found (a cube's are scattered over
// more memory than the caches near the core hold).
template <bool kLinear, bool kWrapU, bool kWrapV, int kWrite>
struct Flat {
  static constexpr int kWriting = kWrite;
  static constexpr bool kFootprints = kLinear, kPrefetch = false;
  SIMD_INLINE static sampling::Channels Texels(const FastSampler& s, v8f u, v8f v, v8f) {
    return sampling::Texels2DOf<kLinear, kWrapU, kWrapV>(s, u, v);
  }
  SIMD_INLINE static sampling::Footprint FootprintAt(const FastSampler& s, v8f u, v8f v, v8f) {
    return sampling::FootprintOf(s, u, v, kWrapU, kWrapV, Splat(0));
  }
  SIMD_INLINE static sampling::Channels Filtered(const FastSampler& s, const sampling::Footprint& f) {
    return sampling::ChannelsOf(sampling::FilterFootprint(s.texels[0], f));
  }
};
template <bool kLinear, bool kGather, int kWrite>
struct Cube {
  static constexpr int kWriting = kWrite;
  static constexpr bool kFootprints = kLinear && kGather, kPrefetch = true;
  SIMD_INLINE static sampling::Channels Texels(const FastSampler& s, v8f x, v8f y, v8f z) {
    return sampling::TexelsCubeOf<kLinear, kGather>(s, x, y, z);
  }
  SIMD_INLINE static sampling::Footprint FootprintAt(const FastSampler& s, v8f x, v8f y, v8f z) {
    return sampling::CubeFootprintOf(s, x, y, z);
  }
  SIMD_INLINE static sampling::Channels Filtered(const FastSampler& s, const sampling::Footprint& f) {
    return sampling::ChannelsOf(sampling::FilterFootprint(s.texels[0], f));
  }
};

// A lookup's texels into the destination. Channels lie in [0, 1], inside every range a result
// modifier can clamp to, so an unscaled result is written as it is.
template <class Sampler>
SIMD_INLINE void WriteChannels(const Step& st, v8f* file, const sampling::Channels& c) {
  const v8f out[4] = {c.r, c.g, c.b, c.a};
  if (Sampler::kWriting != kSomeComponents) {
    for (int k = 0; k < 4; ++k) Put(file, st.dst[k], out[k]);
    if (Sampler::kWriting == kWholeAndSigned)
      for (int k = 0; k < 4; ++k) Put(file, st.signedCopy[k], ApplyModifier<MOD_SIGN>(out[k]));
    return;
  }
  if (st.scale != 1.0f) return WriteResult<true, false>(st, file, out);
  if (st.mask == 0xF) {
    for (int k = 0; k < 4; ++k) Put(file, st.dst[k], out[k]);
    return;
  }
  for (int k = 0; k < 4; ++k)
    if (st.mask & (1 << k)) Put(file, st.dst[k], out[k]);
}

// Where a lookup reads: a direction for cubes.
struct Coords {
  v8f u, v, w;
};

SIMD_INLINE Coords TexCoords(const Step& st, v8f*, const PixelBatch& batch, int lane) {
  return {Coord(batch, lane, st.stage, 0), Coord(batch, lane, st.stage, 1), Coord(batch, lane, st.stage, 2)};
}

// x of the texture matrix's earlier row `row` (0 the first): what its pad step wrote, or
// (kRowsHere) computed here as a pad step without a shift or saturation computes it (the pads'
// steps dropped, when no later instruction reads the rows).
template <bool kRowsHere>
SIMD_INLINE v8f EarlierRow(const Step& st, v8f* file, const PixelBatch& batch, int lane, int row) {
  if (!kRowsHere) return Get(file, Place(kTexFile + 4 * (st.first + row)));
  const v8f range = Splat(kPixelShader1xMaxValue);
  return ClampToRange(RowDotAt(st, file, batch, lane, st.first + row), -range, range);
}

template <bool kRowsHere>
SIMD_INLINE Coords Matrix3x2Coords(const Step& st, v8f* file, const PixelBatch& batch, int lane) {
  return {EarlierRow<kRowsHere>(st, file, batch, lane, 0), RowDot(st, file, batch, lane), Splat(0.f)};
}

template <bool kRowsHere>
SIMD_INLINE Coords Matrix3x3Coords(const Step& st, v8f* file, const PixelBatch& batch, int lane) {
  return {EarlierRow<kRowsHere>(st, file, batch, lane, 0), EarlierRow<kRowsHere>(st, file, batch, lane, 1),
          RowDot(st, file, batch, lane)};
}

// texm3x3spec (eye in the second source) and texm3x3vspec (eye in the rows' w): the normal's
// reflection of the eye.
template <bool kEyeInRows, bool kRowsHere>
SIMD_INLINE Coords Matrix3x3SpecCoords(const Step& st, v8f* file, const PixelBatch& batch, int lane) {
  const v8f nx = EarlierRow<kRowsHere>(st, file, batch, lane, 0), ny = EarlierRow<kRowsHere>(st, file, batch, lane, 1);
  const v8f nz = RowDot(st, file, batch, lane);
  v8f ex, ey, ez;
  if (kEyeInRows) {
    ex = Coord(batch, lane, st.first, 3), ey = Coord(batch, lane, st.first + 1, 3), ez = Coord(batch, lane, st.stage, 3);
  } else {
    ex = Get(file, st.src[1][0]), ey = Get(file, st.src[1][1]), ez = Get(file, st.src[1][2]);
  }
  const v8f ne = nx * ex + ny * ey + nz * ez;
  const v8f nn = nx * nx + ny * ny + nz * nz;
  const v8f f = Select(nn == Splat(0.f), Splat(0.f), Splat(2.0f) * ne / nn);
  return {f * nx - ex, f * ny - ey, f * nz - ez};
}

// Asks for the lines of a footprint's texels (the two rows' left ones; a right one shares the
// line but where the pair crosses into the next).
SIMD_INLINE void PrefetchFootprint(const uint32_t* block, const sampling::Footprint& f) {
  // Unsigned (offsets are not negative): an offset read is an address index with no extension.
  alignas(32) uint32_t at[2][kLanes];
  Store(at[0], f.at00);
  Store(at[1], f.at01);
  for (int r = 0; r < 2; ++r)
    for (int l = 0; l < kLanes; ++l) _mm_prefetch(reinterpret_cast<const char*>(block + at[r][l]), _MM_HINT_T0);
}

// Whether the guard of a guarded lookup is 0 (either sign) in every lane of the group at `file`.
SIMD_INLINE bool GuardIsZero(const Step& st, v8f* file) {
  v8i any = Splat(0);
  for (int c = 0; c < 4; ++c) any |= (v8i)Get(file, st.guard[c]);
  any &= Splat(0x7FFFFFFF);
  return _mm256_testz_si256((__m256i)any, (__m256i)any);
}

// The groups a lookup step reads texels for, into `todo`; returns how many. A guarded step's
// other groups get 0 as their result, which the only instruction reading it multiplies by 0.
SIMD_INLINE int GroupsToLookUp(const Step& st, v8f* file, GroupCount groups, int (&todo)[kGroups]) {
  int n = 0;
  for (int g = 0; g < groups.n; ++g) {
    if (st.guarded && GuardIsZero(st, file + g)) {
      for (int c = 0; c < 4; ++c) Put(file + g, st.dst[c], Splat(0.f));
      continue;
    }
    todo[n++] = g;
  }
  return n;
}

// A lookup step over every group it reads texels for: `kCoords` gives a group's coordinates,
// the sampler its texels, written as the step says. The sampler is copied where no store of the
// loop can change it, so that its sizes and addresses stay in registers. Samplers with
// footprints find every group's first and load and filter them after: the loads of several
// groups are then in flight together (a group's texels often come from memory, the cube's above
// all). Every group reads all it needs before any writes, and each group reads and writes
// registers of its own only.
template <class Sampler, auto kCoords>
SIMD_KERNEL void LookupOverGroups(const Step& st, v8f* file, const PixelBatch& batch, GroupCount groups) {
  const FastSampler sampler = *st.sampler;
  int todo[kGroups];
  const int n = GroupsToLookUp(st, file, groups, todo);
  if constexpr (Sampler::kFootprints) {
    sampling::Footprint footprints[kGroups];
    // Two groups at a time: each one's coordinates are a long chain of dependent steps (a
    // cube's holds three divisions), and two chains side by side keep the processor busy.
    int i = 0;
    for (; i + 1 < n; i += 2) {
      const int g0 = todo[i], g1 = todo[i + 1];
      const Coords c0 = kCoords(st, file + g0, batch, g0 * kLanes), c1 = kCoords(st, file + g1, batch, g1 * kLanes);
      footprints[i] = Sampler::FootprintAt(sampler, c0.u, c0.v, c0.w);
      footprints[i + 1] = Sampler::FootprintAt(sampler, c1.u, c1.v, c1.w);
      if (Sampler::kPrefetch) {
        PrefetchFootprint(sampler.texels[0], footprints[i]);
        PrefetchFootprint(sampler.texels[0], footprints[i + 1]);
      }
    }
    if (i < n) {
      const int g = todo[i];
      const Coords c = kCoords(st, file + g, batch, g * kLanes);
      footprints[i] = Sampler::FootprintAt(sampler, c.u, c.v, c.w);
      if (Sampler::kPrefetch) PrefetchFootprint(sampler.texels[0], footprints[i]);
    }
    for (int i = 0; i < n; ++i) WriteChannels<Sampler>(st, file + todo[i], Sampler::Filtered(sampler, footprints[i]));
  } else {
    for (int i = 0; i < n; ++i) {
      const int g = todo[i];
      const Coords c = kCoords(st, file + g, batch, g * kLanes);
      WriteChannels<Sampler>(st, file + g, Sampler::Texels(sampler, c.u, c.v, c.w));
    }
  }
}

// The lookup step `Instr` specialised for the sampler `s` and how it writes.
template <template <class> class Instr, int kWhole>
StepFn ForSamplerWriting(const FastSampler& s) {
  if (s.cube) {
    if (s.linear) return s.faceGather ? Instr<Cube<true, true, kWhole>>::Run : Instr<Cube<true, false, kWhole>>::Run;
    return s.faceGather ? Instr<Cube<false, true, kWhole>>::Run : Instr<Cube<false, false, kWhole>>::Run;
  }
  const int wrap = (s.wrapU ? 1 : 0) | (s.wrapV ? 2 : 0);
  static constexpr StepFn kLinear[4] = {Instr<Flat<true, false, false, kWhole>>::Run, Instr<Flat<true, true, false, kWhole>>::Run,
                                        Instr<Flat<true, false, true, kWhole>>::Run, Instr<Flat<true, true, true, kWhole>>::Run};
  static constexpr StepFn kPoint[4] = {Instr<Flat<false, false, false, kWhole>>::Run, Instr<Flat<false, true, false, kWhole>>::Run,
                                       Instr<Flat<false, false, true, kWhole>>::Run, Instr<Flat<false, true, true, kWhole>>::Run};
  return s.linear ? kLinear[wrap] : kPoint[wrap];
}
template <template <class> class Instr>
StepFn ForSampler(const FastSampler& s, LookupWrite write) {
  switch (write) {
    case kSomeComponents: return ForSamplerWriting<Instr, kSomeComponents>(s);
    case kWhole: return ForSamplerWriting<Instr, kWhole>(s);
    default: return ForSamplerWriting<Instr, kWholeAndSigned>(s);
  }
}
template <class S> struct TexOp { static constexpr StepFn Run = &LookupOverGroups<S, &TexCoords>; };
template <bool kRowsHere> struct Matrix3x2Tex {
  template <class S> struct Op { static constexpr StepFn Run = &LookupOverGroups<S, &Matrix3x2Coords<kRowsHere>>; };
};
template <bool kRowsHere> struct Matrix3x3Tex {
  template <class S> struct Op { static constexpr StepFn Run = &LookupOverGroups<S, &Matrix3x3Coords<kRowsHere>>; };
};
template <bool kEyeInRows, bool kRowsHere> struct Matrix3x3Spec {
  template <class S> struct Op { static constexpr StepFn Run = &LookupOverGroups<S, &Matrix3x3SpecCoords<kEyeInRows, kRowsHere>>; };
};

// The matrix lookup `op`'s step for sampler `s`, with the earlier rows computed in it or not.
template <bool kRowsHere>
StepFn MatrixLookup(unsigned op, const FastSampler& s, LookupWrite write) {
  switch (op) {
    case TEXM3x2TEX: return ForSampler<Matrix3x2Tex<kRowsHere>::template Op>(s, write);
    case TEXM3x3TEX: return ForSampler<Matrix3x3Tex<kRowsHere>::template Op>(s, write);
    case TEXM3x3SPEC: return ForSampler<Matrix3x3Spec<false, kRowsHere>::template Op>(s, write);
    default: return ForSampler<Matrix3x3Spec<true, kRowsHere>::template Op>(s, write);  // TEXM3x3VSPEC
  }
}

// The variants of a result-writing step: scaled or not, all components or some, clamped or not.
template <template <bool, bool, bool> class Kind>
StepFn WriteVariant(bool scaled, bool fullMask, bool clamp) {
  static constexpr StepFn kVariants[8] = {
      Kind<false, false, false>::Run, Kind<false, false, true>::Run, Kind<false, true, false>::Run,
      Kind<false, true, true>::Run,   Kind<true, false, false>::Run,  Kind<true, false, true>::Run,
      Kind<true, true, false>::Run,   Kind<true, true, true>::Run};
  return kVariants[(scaled ? 4 : 0) | (fullMask ? 2 : 0) | (clamp ? 1 : 0)];
}

template <unsigned kOp> struct Arithmetic {
  template <bool kScaled, bool kFullMask, bool kClamp> struct Of {
    static constexpr StepFn Run = &OverGroups<&ArithmeticStep<kOp, kScaled, kFullMask, kClamp>>;
  };
};

StepFn ArithmeticStepFor(unsigned op, bool scaled, bool fullMask, bool clamp) {
  switch (op) {
    case MOV: return WriteVariant<Arithmetic<MOV>::Of>(scaled, fullMask, clamp);
    case ADD: return WriteVariant<Arithmetic<ADD>::Of>(scaled, fullMask, clamp);
    case SUB: return WriteVariant<Arithmetic<SUB>::Of>(scaled, fullMask, clamp);
    case MUL: return WriteVariant<Arithmetic<MUL>::Of>(scaled, fullMask, clamp);
    case MAD: return WriteVariant<Arithmetic<MAD>::Of>(scaled, fullMask, clamp);
    case LRP: return WriteVariant<Arithmetic<LRP>::Of>(scaled, fullMask, clamp);
    case CND: return WriteVariant<Arithmetic<CND>::Of>(scaled, fullMask, clamp);
    default: return WriteVariant<Arithmetic<CMP>::Of>(scaled, fullMask, clamp);
  }
}

template <bool kFour, bool kSignedA, bool kSignedB> struct Dot {
  template <bool kScaled, bool kFullMask, bool kClamp> struct Of {
    static constexpr StepFn Run = &OverGroups<&DotStep<kFour, kSignedA, kSignedB, kScaled, kFullMask, kClamp>>;
  };
};

template <bool kFour>
StepFn DotStepFor(bool signedA, bool signedB, bool scaled, bool fullMask, bool clamp) {
  if (signedA) {
    return signedB ? WriteVariant<Dot<kFour, true, true>::template Of>(scaled, fullMask, clamp)
                   : WriteVariant<Dot<kFour, true, false>::template Of>(scaled, fullMask, clamp);
  }
  return signedB ? WriteVariant<Dot<kFour, false, true>::template Of>(scaled, fullMask, clamp)
                 : WriteVariant<Dot<kFour, false, false>::template Of>(scaled, fullMask, clamp);
}

// Whether instruction i's source operand `s` is read, modified the same way, by a later
// instruction before its register changes.
bool ReadAgain(const ShaderProgram& p, int i, const DecodedSrc& s) {
  for (int j = i + 1; j < p.mainEnd && j < (int)p.code.size(); ++j) {
    const DecodedInstr& in = p.code[j];
    for (int k = 0; k < in.srcCount && k < 3; ++k) {
      const DecodedSrc& o = in.src[k];
      if (o.type == s.type && o.num == s.num && o.mod == s.mod && o.swizzle == s.swizzle) return true;
    }
    if (in.hasDst && in.dst.type == s.type && in.dst.num == s.num) return false;
  }
  return false;
}

template <unsigned kMod> struct Modifier { static constexpr StepFn Run = &OverGroups<&ModifierStep<kMod>>; };

StepFn ModifierStepFor(unsigned mod) {
  switch (mod) {
    case MOD_NEG: return Modifier<MOD_NEG>::Run;
    case MOD_BIAS: return Modifier<MOD_BIAS>::Run;
    case MOD_BIASNEG: return Modifier<MOD_BIASNEG>::Run;
    case MOD_SIGN: return Modifier<MOD_SIGN>::Run;
    case MOD_SIGNNEG: return Modifier<MOD_SIGNNEG>::Run;
    case MOD_COMP: return Modifier<MOD_COMP>::Run;
    case MOD_X2: return Modifier<MOD_X2>::Run;
    case MOD_X2NEG: return Modifier<MOD_X2NEG>::Run;
    case MOD_ABS: return Modifier<MOD_ABS>::Run;
    case MOD_ABSNEG: return Modifier<MOD_ABSNEG>::Run;
    default: return Modifier<MOD_NOT>::Run;
  }
}

bool SourceCovered(const DecodedSrc& s) {
  if (s.rel != RelativeKind::None || s.mod == MOD_DZ || s.mod == MOD_DW) return false;
  switch (s.type) {
    case R_TEMP: return s.num < kTemps;
    case R_INPUT: return s.num < 2;
    case R_CONST: return s.num < kConsts;
    case R_TEXTURE: return s.num < kTexRegs;
    default: return false;
  }
}

bool IsLookup(unsigned op) {
  return op == TEX || op == TEXM3x2TEX || op == TEXM3x3TEX || op == TEXM3x3SPEC || op == TEXM3x3VSPEC;
}

// The pad rows a texture-matrix lookup reads before its own (0 for other operations).
int EarlierMatrixRows(unsigned op) {
  if (op == TEXM3x2TEX) return 1;
  return op == TEXM3x3TEX || op == TEXM3x3SPEC || op == TEXM3x3VSPEC ? 2 : 0;
}

// First component of a register in the file.
int FileBase(unsigned type, int num) {
  switch (type) {
    case R_TEMP: return kTempFile + 4 * num;
    case R_TEXTURE: return kTexFile + 4 * num;
    case R_INPUT: return kInputFile + 4 * num;
    default: return kConstFile + 4 * num;  // R_CONST
  }
}

// Where component c of a register lies: r0 and v registers in the batch (*inBatch set), the
// others in the file.
Offset PlaceOf(unsigned type, int num, int c, bool* inBatch) {
  *inBatch = (type == R_TEMP && num == 0) || type == R_INPUT;
  if (type == R_TEMP && num == 0) return BatchPlace(offsetof(PixelBatch, outColor), c);
  if (type == R_INPUT) return BatchPlace(offsetof(PixelBatch, color), 4 * num + c);
  return Place(FileBase(type, num) + c);
}

// What a source modifier makes of values in `a`, with ApplyModifier's operations.
ps1x::ValueRange ModifiedRange(ps1x::ValueRange a, unsigned mod) {
  using namespace ps1x;
  const ValueRange half = Exactly(0.5f), one = Exactly(1.f), two = Exactly(2.f);
  switch (mod) {
    case MOD_NONE: return a;
    case MOD_NEG: return Negated(a);
    case MOD_BIAS: return Difference(a, half);
    case MOD_BIASNEG: return Negated(Difference(a, half));
    case MOD_SIGN: return Difference(Product(two, a), one);
    case MOD_SIGNNEG: return Negated(Difference(Product(two, a), one));
    case MOD_COMP: return Difference(one, a);
    case MOD_X2: return Product(two, a);
    case MOD_X2NEG: return Product(Exactly(-2.f), a);
    case MOD_ABS: return Magnitude(a);
    case MOD_ABSNEG: return Negated(Magnitude(a));
    case MOD_NOT: return {0.f, 1.f};
    default: return kAnyValue;
  }
}

// What instruction `op` computes from sources holding `s`, component by component, before its
// result modifiers: with its steps' operations in their order.
void ResultRanges(unsigned op, const ps1x::ValueRange (&s)[3][4], ps1x::ValueRange (&out)[4]) {
  using namespace ps1x;
  const ValueRange texel{0.f, 255.f * (1.f / 255.f)};  // a channel byte times 1 / 255, as sampled
  for (int c = 0; c < 4; ++c) {
    const ValueRange x = s[0][c], y = s[1][c], z = s[2][c];
    switch (op) {
      case MOV: out[c] = x; break;
      case ADD: out[c] = Sum(x, y); break;
      case SUB: out[c] = Difference(x, y); break;
      case MUL: out[c] = Product(x, y); break;
      case MAD: out[c] = Sum(Product(x, y), z); break;
      case LRP: out[c] = Sum(Product(x, Difference(y, z)), z); break;
      case CND: case CMP: out[c] = Union(y, z); break;
      case DP3: case DP4: {
        ValueRange d = Sum(Product(s[0][0], s[1][0]), Product(s[0][1], s[1][1]));
        d = Sum(d, Product(s[0][2], s[1][2]));
        out[c] = op == DP4 ? Sum(d, Product(s[0][3], s[1][3])) : d;
        break;
      }
      case TEXCOORD: out[c] = c < 3 ? ValueRange{0.f, 1.f} : Exactly(1.f); break;
      case TEXM3x2PAD: case TEXM3x3PAD: out[c] = kAnyValue; break;
      default: out[c] = texel; break;  // the lookups
    }
  }
}

// Turns a checked program into steps. A modified source operand gets a step of its own that
// computes it into a slot; equal ones (register, modifier, swizzle) with no write to their
// register in between share the slot, so that an operand several instructions read (the demo's
// t0_bx2) is computed once per group.
class StepBuilder {
 public:
  explicit StepBuilder(Program* prog) : prog_(prog) {}

  // Where source k of `in` is read from (bit c of *inBatch: component c lies in the batch),
  // emitting the step that computes it when modified; *ranges: what each component read holds.
  // `foldable`: the instruction can apply the modifier itself; returns true when it must (the
  // places are then the register's own).
  bool Source(const DecodedSrc& s, int k, Offset (&out)[4], uint16_t* inBatch, ps1x::ValueRange (&ranges)[4],
              bool foldable = false) {
    const int base = FileBase(s.type, s.num);
    for (int c = 0; c < 4; ++c) NoteRead(base + s.swizzle[c]);
    for (int c = 0; c < 4; ++c) ranges[c] = ModifiedRange(range_[base + s.swizzle[c]], s.mod);
    *inBatch = 0;
    for (int e = 0; e < keptCount_ && s.mod != MOD_NONE; ++e) {
      const DecodedSrc& o = *kept_[e].src;
      if (o.type == s.type && o.num == s.num && o.mod == s.mod && o.swizzle == s.swizzle) {
        for (int c = 0; c < 4; ++c) out[c] = Place(kSlotFile + 4 * kept_[e].slot + c);
        return false;
      }
    }
    if (s.mod == MOD_NONE || foldable) {
      for (int c = 0; c < 4; ++c) {
        bool batch;
        out[c] = PlaceOf(s.type, s.num, s.swizzle[c], &batch);
        *inBatch |= batch << c;
      }
      return s.mod != MOD_NONE;
    }
    int place;
    if (nextSlot_ < kModifiedSlots) {
      kept_[keptCount_++] = {&s, nextSlot_};
      place = kSlotFile + 4 * nextSlot_++;
    } else {
      place = kScratchFile + 4 * k;
    }
    Step& st = Add();
    st.run = ModifierStepFor(s.mod);
    for (int c = 0; c < 4; ++c) {
      bool batch;
      st.src[0][c] = PlaceOf(s.type, s.num, s.swizzle[c], &batch);
      st.inBatch |= batch << (4 + c);
      st.dst[c] = out[c] = Place(place + c);
    }
    return false;
  }

  Step& Add() { return prog_->steps[prog_->stepCount++] = Step{}; }

  // What a register component holds before the program writes it.
  void StartsAs(int component, ps1x::ValueRange range) { range_[component] = range; }

  // After an instruction: what it wrote (holding `ranges` now) is no longer what the kept
  // operands were computed from.
  void Written(const DecodedDst& d, uint8_t mask, const ps1x::ValueRange (&ranges)[4]) {
    const int base = FileBase(d.type, d.num);
    for (int c = 0; c < 4; ++c)
      if (mask & (1 << c)) written_[base + c] = true, range_[base + c] = ranges[c];
    int keep = 0;
    for (int e = 0; e < keptCount_; ++e)
      if (!(kept_[e].src->type == d.type && kept_[e].src->num == d.num)) kept_[keep++] = kept_[e];
    keptCount_ = keep;
  }

  // A register component read before anything wrote it keeps its starting value.
  void NoteRead(int component) {
    if (written_[component]) return;
    if (component >= kTempFile && component < kTexFile) prog_->tempsZeroed |= 1 << ((component - kTempFile) / 4);
    if (component >= kTexFile && component < kInputFile) prog_->texZeroed |= 1 << ((component - kTexFile) / 4);
  }

 private:
  struct Kept {
    const DecodedSrc* src;
    int slot;
  };
  Program* prog_;
  Kept kept_[kModifiedSlots];
  int keptCount_ = 0, nextSlot_ = 0;
  bool written_[kFileSize] = {};
  ps1x::ValueRange range_[kFileSize] = {};
};

// Whether an instruction after the i-th reads one of the `count` t registers from `first` on.
bool ReadLater(const ShaderProgram& p, int i, int first, int count) {
  for (int j = i + 1; j < p.mainEnd && j < (int)p.code.size(); ++j)
    for (int k = 0; k < p.code[j].srcCount && k < 3; ++k) {
      const DecodedSrc& s = p.code[j].src[k];
      if (s.type == R_TEXTURE && s.num >= first && s.num < first + count) return true;
    }
  return false;
}

// Whether the `rows` steps before the matrix lookup at `at` are its pad rows, unshifted and
// unsaturated, reading the same source as it does: the lookup can compute them itself.
bool PadsRightBefore(const Program& prog, int at, int rows) {
  if (at < rows) return false;
  const Step& lookup = prog.steps[at];
  for (int r = 0; r < rows; ++r) {
    const Step& pad = prog.steps[at - rows + r];
    if (pad.run != &OverGroups<&PadStep> || pad.stage != lookup.first + r || pad.dst[0] != Place(kTexFile + 4 * pad.stage) ||
        pad.scale != 1.0f || pad.lo != -kPixelShader1xMaxValue || pad.hi != kPixelShader1xMaxValue ||
        ((pad.inBatch ^ lookup.inBatch) >> 4 & 0x7) != 0)
      return false;
    for (int c = 0; c < 3; ++c)
      if (pad.src[0][c] != lookup.src[0][c]) return false;
  }
  return true;
}

// A whole lookup followed by the step computing the _bx2 of its result, unswizzled (the demo's
// tex t0 and t0_bx2), becomes one step writing both: the texels are still in registers.
// `signedRun`: each whole lookup step's variant that does so.
void FuseSignedCopies(Program* prog, const StepFn* signedRun) {
  int n = 0;
  for (int s = 0; s < prog->stepCount; ++s) {
    Step st = prog->steps[s];
    if (signedRun[s] && s + 1 < prog->stepCount && !(st.inBatch & 0xF)) {
      const Step& next = prog->steps[s + 1];
      bool reads = next.run == Modifier<MOD_SIGN>::Run && !(next.inBatch >> 4);
      for (int c = 0; c < 4; ++c) reads &= next.src[0][c] == st.dst[c];
      if (reads) {
        st.run = signedRun[s];
        st.wholeLookup = false;  // it writes the copy too
        std::copy(next.dst, next.dst + 4, st.signedCopy);
        prog->steps[n++] = st;
        ++s;
        continue;
      }
    }
    prog->steps[n++] = st;
  }
  prog->stepCount = n;
}

// Whether source k of a step reads the file place `place` (places in the batch are not the
// file's).
bool SourceReads(const Step& st, int k, Offset place) {
  for (int c = 0; c < 4; ++c)
    if (!((st.inBatch >> (4 + 4 * k + c)) & 1) && st.src[k][c] == place) return true;
  return false;
}

// Whether a step reads any of the four places of `result`.
bool ReadsAny(const Step& st, const Offset (&result)[4]) {
  // A matrix lookup's earlier rows, which it may read from their registers.
  const int rows = EarlierMatrixRows(st.op);
  for (Offset place : result) {
    for (int k = 0; k < 3; ++k)
      if (SourceReads(st, k, place)) return true;
    for (int r = 0; r < rows; ++r)
      if (Place(kTexFile + 4 * (st.first + r)) == place) return true;
  }
  return false;
}

// Whether a step writes the file place `place` (a lookup's _bx2 copies lie in the slots, never
// at place 0).
bool WritesPlace(const Step& st, Offset place) {
  for (int c = 0; c < 4; ++c)
    if ((!((st.inBatch >> c) & 1) && st.dst[c] == place) || (st.signedCopy[c] != 0 && st.signedCopy[c] == place))
      return true;
  return false;
}

// A whole lookup whose result only one later instruction reads, a mul taking it as one factor,
// needs no texels in a group whose other factor is 0 in every lane: texels are finite and not
// negative, so the product is then 0 (of that factor's sign) whatever they are, and 0 stands in
// for them. The usual case is a gloss mask: a reflection multiplied by a texture's alpha, 0 on
// matte parts. The other factor must lie in the file and hold, when the lookup runs, what the
// mul reads.
void GuardLookups(Program* prog) {
  for (int l = 0; l < prog->stepCount; ++l) {
    Step& lookup = prog->steps[l];
    if (!lookup.wholeLookup || (lookup.inBatch & 0xF)) continue;
    int reader = -1;
    bool others = false;
    for (int s = l + 1; s < prog->stepCount && !others; ++s) {
      if (!ReadsAny(prog->steps[s], lookup.dst)) continue;
      others = reader >= 0;
      reader = s;
    }
    if (others || reader < 0 || prog->steps[reader].op != MUL) continue;
    const Step& mul = prog->steps[reader];
    // The other factor: the source that does not read the result.
    bool firstReads = false;
    for (Offset place : lookup.dst) firstReads |= SourceReads(mul, 0, place);
    const int factor = firstReads ? 1 : 0;
    bool guardable = !((mul.inBatch >> (4 + 4 * factor)) & 0xF);
    for (int c = 0; c < 4 && guardable; ++c) {
      const Offset g = mul.src[factor][c];
      for (Offset place : lookup.dst) guardable &= g != place;
      for (int s = l; s < reader; ++s) guardable &= !WritesPlace(prog->steps[s], g);
    }
    if (!guardable) continue;
    lookup.guarded = true;
    std::copy(mul.src[factor], mul.src[factor] + 4, lookup.guard);
  }
}

// The operation of the step before the last when the merge can compute it as well, in registers:
// add, mul or mad writing all of a register outside the batch, unscaled and with no clamp to
// apply, whose result the last instruction reads as its first source, unswizzled and unmodified,
// and in no other source (nothing after the last instruction reads it either).
unsigned FeedingOp(const Program& prog) {
  if (prog.stepCount < 2) return kNoLastOp;
  const Step& prev = prog.steps[prog.stepCount - 2];
  const Step& last = prog.steps[prog.stepCount - 1];
  unsigned op = kNoLastOp;
  if (prev.run == Arithmetic<ADD>::Of<false, true, false>::Run) op = ADD;
  if (prev.run == Arithmetic<MUL>::Of<false, true, false>::Run) op = MUL;
  if (prev.run == Arithmetic<MAD>::Of<false, true, false>::Run) op = MAD;
  if (op == kNoLastOp || (prev.inBatch & 0xF)) return kNoLastOp;
  for (int c = 0; c < 4; ++c)
    if (last.src[0][c] != prev.dst[c] || ((last.inBatch >> (4 + c)) & 1)) return kNoLastOp;
  for (int k = 1; k < 3; ++k)
    for (int c = 0; c < 4; ++c)
      for (int d = 0; d < 4; ++d)
        if (last.src[k][c] == prev.dst[d] && !((last.inBatch >> (4 + 4 * k + c)) & 1)) return kNoLastOp;
  return op;
}

// Constant c[n]'s component c as 1.x reads it: its def or the state's value, clamped to [-1, 1].
float ConstantValue(const DrawState& state, const ShaderProgram& p, int n, int c) {
  float v = state.psConstF[n][c];
  for (const auto& def : p.defF)
    if (def.num == n) {
      v = def.v[c];
      break;
    }
  return std::clamp(v, -1.0f, 1.0f);
}

// Checks the program and the samplers it reads; fills the constants, samplers and steps.
SIMD_TARGET bool Prepare(const DrawState& state, Program* out) {
  const ShaderProgram& p = *state.pixelShader;
  if (p.kind != ShaderKind::Pixel || p.major != 1 || p.minor > 3 || p.writesDepth ||
      p.mainEnd > kMaxInstructions)
    return false;
  out->batchDelta = 0;  // the places in the batch are offsets within it
  out->stepCount = 0;
  out->lastOp = kNoLastOp;
  out->tempsZeroed = out->texZeroed = 0;
  out->texCoords = p.texReadBeforeWrite & 0xF;
  StepBuilder build(out);
  StepFn signedRun[kMaxSteps] = {};
  for (int n = 0; n < kConsts; ++n)
    for (int c = 0; c < 4; ++c) build.StartsAs(kConstFile + 4 * n + c, ps1x::Exactly(ConstantValue(state, p, n, c)));
  for (int c = 0; c < 4 * kTemps; ++c) build.StartsAs(kTempFile + c, ps1x::Exactly(0.f));
  for (int c = 0; c < 4 * kTexRegs; ++c)
    build.StartsAs(kTexFile + c, (p.texReadBeforeWrite >> (c / 4)) & 1 ? ps1x::kAnyValue : ps1x::Exactly(0.f));
  for (int c = kInputFile; c < kFileSize; ++c) build.StartsAs(c, ps1x::kAnyValue);
  uint8_t padRegs = 0;  // t registers written by a pad row: only their x is meaningful
  for (int i = 0; i < p.mainEnd && i < (int)p.code.size(); ++i) {
    const DecodedInstr& in = p.code[i];
    switch (in.op) {
      case NOP: case DCL: case DEF: case DEFI: case DEFB: case PHASE: continue;
      case MOV: case ADD: case SUB: case MUL: case MAD: case LRP: case DP3: case DP4: case CND:
      case CMP: case TEX: case TEXCOORD: case TEXM3x2PAD: case TEXM3x2TEX: case TEXM3x3PAD:
      case TEXM3x3TEX: case TEXM3x3SPEC: case TEXM3x3VSPEC:
        break;
      default: return false;
    }
    if (in.predicated || !in.hasDst || in.dst.rel != RelativeKind::None) return false;
    if (!(in.dst.type == R_TEMP && in.dst.num < kTemps) && !(in.dst.type == R_TEXTURE && in.dst.num < kTexRegs))
      return false;
    for (int s = 0; s < in.srcCount; ++s) {
      if (!SourceCovered(in.src[s])) return false;
      if (in.src[s].type == R_TEXTURE && (padRegs >> in.src[s].num) & 1 && in.op != TEXM3x2PAD &&
          in.op != TEXM3x3PAD)
        return false;
    }
    if (in.dst.type == R_TEXTURE && in.op >= TEXCOORD) {
      if (in.op == TEXM3x2PAD || in.op == TEXM3x3PAD) padRegs |= 1 << in.dst.num;
      if (EarlierMatrixRows(in.op) && in.target < 0) return false;
    }
    const int stage = in.dst.num;
    if (IsLookup(in.op) && !PrepareFastSampler(state.samplers[stage], LodMode::Derivatives, &out->samplers[stage]))
      return false;

    // The sources (and the steps computing modified ones), then the instruction's own step.
    Offset src[3][4];
    uint16_t srcInBatch[3] = {};
    ps1x::ValueRange srcRanges[3][4];
    for (auto& place : src) std::fill(place, place + 4, Place(kScratchFile));  // read by no operation
    for (auto& r : srcRanges) std::fill(r, r + 4, ps1x::Exactly(0.f));
    // A dot product computes the _bx2 of an operand no later instruction reads itself.
    bool folded[3] = {};
    for (int k = 0; k < in.srcCount && k < 3; ++k) {
      const bool foldable = (in.op == DP3 || in.op == DP4) && k < 2 && in.src[k].mod == MOD_SIGN && !ReadAgain(p, i, in.src[k]);
      folded[k] = build.Source(in.src[k], k, src[k], &srcInBatch[k], srcRanges[k], foldable);
    }
    const DecodedDst& d = in.dst;
    uint8_t mask = d.mask;
    if (in.op == TEXM3x2PAD || in.op == TEXM3x3PAD) mask &= 1;
    const int earlierRows = EarlierMatrixRows(in.op);
    if (earlierRows) {
      // The earlier rows' x.
      build.NoteRead(kTexFile + 4 * in.target);
      if (earlierRows == 2) build.NoteRead(kTexFile + 4 * (in.target + 1));
    }
    Step& st = build.Add();
    std::copy(&src[0][0], &src[0][0] + 12, &st.src[0][0]);
    for (int k = 0; k < 3; ++k) st.inBatch |= srcInBatch[k] << (4 + 4 * k);
    for (int c = 0; c < 4; ++c) {
      bool batch;
      st.dst[c] = PlaceOf(d.type, d.num, c, &batch);
      st.inBatch |= batch << c;
    }
    st.mask = mask;
    st.op = (uint8_t)in.op;
    st.stage = stage;
    st.first = in.target;
    st.scale = d.shift >= 0 ? (float)(1 << d.shift) : 1.0f / (float)(1 << -d.shift);
    st.lo = d.saturate ? 0.0f : -kPixelShader1xMaxValue;
    st.hi = d.saturate ? 1.0f : kPixelShader1xMaxValue;
    st.sampler = &out->samplers[stage];
    const bool scaled = st.scale != 1.0f, full = mask == 0xF;
    const LookupWrite write = full && !scaled ? kWhole : kSomeComponents;
    st.wholeLookup = IsLookup(in.op) && write == kWhole;
    const FastSampler& sampler = out->samplers[stage];
    const int at = out->stepCount - 1;  // a whole lookup's step: its variant writing a _bx2 copy too
    const bool rowsHere = earlierRows && PadsRightBefore(*out, at, earlierRows) && !ReadLater(p, i, in.target, earlierRows);
    // The result's ranges, and whether its clamp can change any value.
    ps1x::ValueRange result[4];
    ResultRanges(in.op, srcRanges, result);
    bool clamp = false;
    for (int c = 0; c < 4; ++c) {
      result[c] = ps1x::Scaled(result[c], st.scale);
      if ((mask >> c) & 1) clamp |= !ps1x::Within(result[c], st.lo, st.hi);
      result[c] = ps1x::Clamped(result[c], st.lo, st.hi);
    }
    switch (in.op) {
      case TEX: st.run = ForSampler<TexOp>(sampler, write), signedRun[at] = ForSampler<TexOp>(sampler, kWholeAndSigned); break;
      case TEXCOORD: st.run = &OverGroups<&TexcoordStep>; break;
      case TEXM3x2PAD: case TEXM3x3PAD: st.run = &OverGroups<&PadStep>; break;
      case TEXM3x2TEX: case TEXM3x3TEX: case TEXM3x3SPEC: case TEXM3x3VSPEC:
        if (rowsHere) {
          st.run = MatrixLookup<true>(in.op, sampler, write), signedRun[at] = MatrixLookup<true>(in.op, sampler, kWholeAndSigned);
        } else {
          st.run = MatrixLookup<false>(in.op, sampler, write), signedRun[at] = MatrixLookup<false>(in.op, sampler, kWholeAndSigned);
        }
        break;
      case DP3: st.run = DotStepFor<false>(folded[0], folded[1], scaled, full, clamp); break;
      case DP4: st.run = DotStepFor<true>(folded[0], folded[1], scaled, full, clamp); break;
      default: st.run = ArithmeticStepFor(in.op, scaled, full, clamp); break;
    }
    if (write != kWhole) signedRun[at] = nullptr;
    if (rowsHere) {  // the pad steps go: the lookup takes their place
      out->steps[at - earlierRows] = out->steps[at];
      signedRun[at - earlierRows] = signedRun[at];
      signedRun[at] = nullptr;
      out->stepCount -= earlierRows;
    }
    build.Written(d, mask, result);
    const bool mergeable = in.op == MOV || in.op == ADD || in.op == MUL || in.op == MAD;
    out->lastOp = mergeable && d.type == R_TEMP && d.num == 0 && full && !scaled ? in.op : kNoLastOp;
  }
  FuseSignedCopies(out, signedRun);
  GuardLookups(out);
  out->feedingOp = out->lastOp == MOV || out->lastOp == kNoLastOp ? kNoLastOp : FeedingOp(*out);
  // r0 is the colour: what no instruction wrote of it is 0.
  for (int c = 0; c < 4; ++c) build.NoteRead(kTempFile + c);
  out->texZeroed &= ~out->texCoords;
  for (int n = 0; n < kConsts; ++n)
    for (int c = 0; c < 4; ++c)
      for (int g = 0; g < kGroups; ++g) out->file[(kConstFile + 4 * n + c) * kGroups + g] = Splat(ConstantValue(state, p, n, c));
  for (int g = 0; g < kGroups; ++g) out->file[kScratchFile * kGroups + g] = Splat(0.f);
  return true;
}

SIMD_INLINE void Zero(v8f* file, int base, int groups) {
  for (int c = 0; c < 4; ++c)
    for (int g = 0; g < groups; ++g) file[(base + c) * kGroups + g] = Splat(0.f);
}

// Points the steps' places in the batch at `batch`.
void PlaceBatch(Program& prog, const PixelBatch& batch) {
  const std::ptrdiff_t delta = (std::ptrdiff_t)(reinterpret_cast<uintptr_t>(&batch) - reinterpret_cast<uintptr_t>(prog.file));
  if (delta == prog.batchDelta) return;
  const std::ptrdiff_t by = delta - prog.batchDelta;
  for (int s = 0; s < prog.stepCount; ++s) {
    Step& st = prog.steps[s];
    for (int c = 0; c < 4; ++c)
      if ((st.inBatch >> c) & 1) st.dst[c] += by;
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 4; ++c)
        if ((st.inBatch >> (4 + 4 * k + c)) & 1) st.src[k][c] += by;
  }
  prog.batchDelta = delta;
}

// Runs the first `stepCount` steps over the first `groups` groups of the batch; r0, the colour,
// ends in outColor[0] (when the last step runs).
SIMD_INLINE void RunSteps(Program& prog, PixelBatch& batch, int groups, int stepCount) {
  PlaceBatch(prog, batch);
  v8f* file = prog.file;
  if (prog.tempsZeroed & 1)  // r0, the colour
    for (int c = 0; c < 4; ++c)
      for (int g = 0; g < groups; ++g) Store(batch.outColor[0][c] + g * kLanes, Splat(0.f));
  for (int r = 1; r < kTemps; ++r)
    if ((prog.tempsZeroed >> r) & 1) Zero(file, kTempFile + 4 * r, groups);
  // Only the t registers that need it (none, for most programs): no loop over the others.
  for (unsigned set = prog.texCoords | prog.texZeroed; set; set &= set - 1) {
    const int t = __builtin_ctz(set);
    if ((prog.texCoords >> t) & 1) {
      for (int c = 0; c < 4; ++c)
        for (int g = 0; g < groups; ++g) file[(kTexFile + 4 * t + c) * kGroups + g] = Load(batch.tex[t][c] + g * kLanes);
    } else if ((prog.texZeroed >> t) & 1) {
      Zero(file, kTexFile + 4 * t, groups);
    }
  }
  const Step* steps = prog.steps;
  for (int s = 0; s < stepCount; ++s) steps[s].run(steps[s], file, batch, GroupCount{groups});
}

SIMD_KERNEL void Run(Program& prog, PixelBatch& batch) {
  RunSteps(prog, batch, (batch.count + kLanes - 1) / kLanes, prog.stepCount);
}

using namespace merging;

// The thread's copy of a prepared program: the steps point into the thread's own batch and the
// register file is the thread's, so each thread runs a copy, made when it first runs the program
// and kept while the thread runs nothing else. An opaque pointer: handed the thread-local
// itself, GCC specialises the kernels for its address and reads the thread pointer inside their
// loops (saving the vector registers around each read).
struct ThreadProgram {
  uint64_t id = 0;  // PreparedPixelShader1x::id of the copy; 0: none
  Program prog;
};

Program& ProgramOnThisThread(const PreparedPixelShader1x& prepared);

// The colour of the group at `file` (the file's base moved to the group) as the program's last
// step computes it, the operation `kOp` on all of r0, unscaled, kept in registers for the merge
// instead of stored to the batch. The step's clamp is left out: its range ([-8, 8] or [0, 1])
// holds [0, 1], and the merge saturates every value (NaN too) before it blends or packs, so the
// clamp changes no byte.
// kFeedingOp: the step before the last (`prev`) is computed here too, its result taking the
// place of the last step's first source.
template <unsigned kFeedingOp, unsigned kOp>
SIMD_INLINE Rgba8 LastStepColor(const Step& prev, const Step& st, v8f* file) {
  Rgba8 s;
  for (int c = 0; c < 4; ++c) {
    const v8f x = kFeedingOp == kNoLastOp
                      ? Get(file, st.src[0][c])
                      : Operate<kFeedingOp>(Get(file, prev.src[0][c]), Get(file, prev.src[1][c]), Get(file, prev.src[2][c]));
    s.c[c] = Operate<kOp>(x, Get(file, st.src[1][c]), Get(file, st.src[2][c]));
  }
  return s;
}

// The merged colour of a group from its shaded colour: r0 in the batch, or (kLastOp) the last
// step's result.
template <unsigned kFeedingOp, unsigned kLastOp, Factors kFactors>
struct ShadedColor {
  const MergeParams& mp;
  const Step& prev;
  const Step& last;
  v8f* file;
  const PixelBatch& batch;
  int i;
  SIMD_INLINE v8u operator()(v8u old) const {
    if constexpr (kLastOp == kNoLastOp) {
      return BatchColor<kFactors>{mp, batch, i}(old);
    } else {
      Rgba8 s = LastStepColor<kFeedingOp, kLastOp>(prev, last, file + i / kLanes);
      if (mp.blend)  // as the factors read it; unblended, the packing clamps
        for (auto& c : s.c) c = Saturate(c);
      return MergedColor<kFactors>(mp, s, old);
    }
  }
};

// Shades the buffer's pixels and merges each group of eight into the target, group by group:
// after the steps, from the batch where r0 lies (still in the first-level cache), or with the
// last step (and the one before, kFeedingOp) computed in the merge itself (kLastOp).
template <unsigned kFeedingOp, unsigned kLastOp, bool kBlend, Factors kFactors = Factors::kAnyFactors>
SIMD_KERNEL void RunAndMerge(Program& prog, const MergeParams& params, ShadeBuffer& sb, const Target& targetIn) {
  // A copy no store into the buffers can change, as far as the compiler knows: the target's
  // pointers and sizes stay in registers instead of being read again for every group.
  const Target target = targetIn;
  // Nothing is killed: the programs covered hold no texkill, and the merge's state no test.
  const int n = sb.perPixel ? sb.pixels : 4 * sb.quads;
  PixelBatch& batch = sb.batch;
  const int fused = (kLastOp != kNoLastOp) + (kFeedingOp != kNoLastOp);
  RunSteps(prog, batch, (n + kLanes - 1) / kLanes, prog.stepCount - fused);
  const Step& last = prog.steps[fused ? prog.stepCount - 1 : 0];
  const Step& prev = prog.steps[fused == 2 ? prog.stepCount - 2 : 0];
  v8f* file = prog.file;
  MergeParams mp = params;
  mp.blend = kBlend;  // a constant the compiler sees, to drop the other case's code
  MergeCoveredGroups(mp, sb, target, [&](int i) SIMD_TARGET __attribute__((always_inline)) {
    return ShadedColor<kFeedingOp, kLastOp, kFactors>{mp, prev, last, file, batch, i};
  });
}

template <unsigned kFeedingOp, unsigned kLastOp>
void RunAndMergeBlending(Program& prog, const MergeParams& mp, ShadeBuffer& sb, const Target& target) {
  if (!mp.blend) return RunAndMerge<kFeedingOp, kLastOp, false>(prog, mp, sb, target);
  switch (FactorsOf(mp)) {
    case Factors::kDestColorSrcColor:
      return RunAndMerge<kFeedingOp, kLastOp, true, Factors::kDestColorSrcColor>(prog, mp, sb, target);
    case Factors::kSrcAlphaInvSrcAlpha:
      return RunAndMerge<kFeedingOp, kLastOp, true, Factors::kSrcAlphaInvSrcAlpha>(prog, mp, sb, target);
    default: return RunAndMerge<kFeedingOp, kLastOp, true>(prog, mp, sb, target);
  }
}

template <unsigned kLastOp>
void RunAndMergeFor(Program& prog, const MergeParams& mp, ShadeBuffer& sb, const Target& target) {
  if constexpr (kLastOp != kNoLastOp && kLastOp != MOV) {
    switch (prog.feedingOp) {
      case ADD: return RunAndMergeBlending<ADD, kLastOp>(prog, mp, sb, target);
      case MUL: return RunAndMergeBlending<MUL, kLastOp>(prog, mp, sb, target);
      case MAD: return RunAndMergeBlending<MAD, kLastOp>(prog, mp, sb, target);
      default: break;
    }
  }
  RunAndMergeBlending<kNoLastOp, kLastOp>(prog, mp, sb, target);
}

}  // namespace

struct PreparedPixelShader1x {
  uint64_t id;
  Program prog;
};

namespace {

Program& ProgramOnThisThread(const PreparedPixelShader1x& prepared) {
  thread_local ThreadProgram t;
  ThreadProgram* copy = &t;
  asm("" : "+r"(copy));
  if (copy->id != prepared.id) {
    copy->prog = prepared.prog;
    copy->id = prepared.id;
  }
  return copy->prog;
}

}  // namespace

std::shared_ptr<const PreparedPixelShader1x> PreparePixelShader1x(const DrawState& state) {
  if (!state.pixelShader) return nullptr;
  static std::atomic<uint64_t> s_nextId{1};
  auto prepared = std::make_shared<PreparedPixelShader1x>();
  if (!Prepare(state, &prepared->prog)) return nullptr;
  prepared->id = s_nextId.fetch_add(1, std::memory_order_relaxed);
  return prepared;
}

void RunPixelShader1xFast(const PreparedPixelShader1x& prepared, PixelBatch& batch) {
  for (int i = 0; i < batch.count; ++i) batch.killed[i] = false;
  batch.depthWritten = false;
  Run(ProgramOnThisThread(prepared), batch);
}

void ShadeAndMergePixelShader1xFast(const PreparedPixelShader1x& prepared, const PreparedMerge& merge,
                                    ShadeBuffer& sb, uint32_t* color, uint32_t* depth, int width) {
  // Nothing to shade (a buffer the rasterizer flushes empty, about one in four): done.
  if ((sb.perPixel ? sb.pixels : sb.quads) == 0) return;
  Program& prog = ProgramOnThisThread(prepared);
  const MergeParams mp = merge.params;
  const Target target{color, depth, width, sb.height};
  switch (prog.lastOp) {
    case MOV: RunAndMergeFor<MOV>(prog, mp, sb, target); break;
    case ADD: RunAndMergeFor<ADD>(prog, mp, sb, target); break;
    case MUL: RunAndMergeFor<MUL>(prog, mp, sb, target); break;
    case MAD: RunAndMergeFor<MAD>(prog, mp, sb, target); break;
    default: RunAndMergeFor<kNoLastOp>(prog, mp, sb, target); break;
  }
}

}  // namespace d3d9sw
