// vm_machine.h - the shader VM's machine state, shared by the files that implement it.
//
// In: a decoded program, the device's constants and one batch. Out: the batch's outputs. The
// machine keeps its registers in structure-of-arrays form (one array of lanes per component);
// register files that live in the batch (inputs, outputs) are used in place, temporaries and
// broadcast constants live in a per-thread workspace. Flow control keeps an execution mask per
// lane, so divergent branches cost masked writes rather than per-lane interpretation.
//   vm_registers.cpp  operand fetch, modifiers, masked writes, register binding
//   vm_arithmetic.cpp the arithmetic instruction families
//   vm_texture.cpp    texture loads, 1.x texture addressing, texkill
//   vm_flow.cpp       branches, loops, calls and the execution mask
//   shader_vm.cpp     the instruction loop and the entry points
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "decoded_program.h"

namespace d3d9sw::vm {

using namespace tok;

static_assert(kVertexBatch == kPixelBatch, "one workspace layout serves both batch kinds");
constexpr int kLanes = kVertexBatch;
constexpr int kMaxTemps = 32;
constexpr int kScratchRegs = 8;      // operand fetches of one instruction (4 sources + predicate)
constexpr int kMaxCallDepth = 4;     // the deepest nesting of subroutine calls the versions allow
constexpr int kMaxLoopCount = 255;   // rep and loop iteration counts are limited to this
constexpr int kMaxFrames = 64;
// Address register values are kept within this range: wider than any register file, narrow
// enough that adding a register number cannot overflow.
constexpr float kAddressLimit = 8192.0f;
// Executed-instruction budget of one batch. Loops nest four deep with up to 255 iterations each,
// so a hostile shader could otherwise run for billions of steps; the budget is far above what
// the versions let a shader execute (at least 65535 instructions) and stops such a run there.
constexpr long kMaxExecutedInstructions = 1L << 18;

// The lane loops of the arithmetic and of the writes are built twice, for the x86-64 baseline
// and for AVX2, and the loader picks one. Both do the same IEEE operations (no fused
// multiply-add), so results do not depend on the processor.
#if defined(__x86_64__) && !defined(__AVX2__) && defined(__GNUC__) && !defined(__clang__)
#define VM_LANE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define VM_LANE_LOOPS
#endif

using Lanes = float[kLanes];
using Vec = std::array<float*, 4>;
using CVec = std::array<const float*, 4>;

enum class FrameKind : uint8_t { IfUniform, IfLanes, Loop, Call };

struct Frame {
  FrameKind kind;
  int pc;            // loop: the loop instruction; call: the return address
  int count;         // loop iterations left
  int savedLoopReg;  // aL before this loop
  int step;
  uint8_t saved[kLanes];  // lanes active when the frame opened
  uint8_t taken[kLanes];  // if: lanes that took the branch
  uint8_t gone[kLanes];   // loop: lanes that broke out; call: lanes that returned
};

struct Workspace {
  alignas(64) float temp[kMaxTemps][4][kLanes];
  alignas(64) float texReg[8][4][kLanes];  // ps 1.1-1.3 t registers
  alignas(64) float addr[4][kLanes];
  alignas(64) float pred[4][kLanes];
  alignas(64) float scratch[kScratchRegs][4][kLanes];
  alignas(64) float gather[kScratchRegs][4][kLanes];  // relatively addressed constants
  alignas(64) float result[4][kLanes];
  alignas(64) float sample[4][kLanes];
  alignas(64) float zero[kLanes];
  alignas(64) float sink[kLanes];  // absorbs writes to components an output does not have
  uint8_t exec[kLanes];
  uint8_t laneMask[kLanes];
  std::vector<float> constLanes;  // [slot][4][kLanes]
  std::vector<float> constValues;  // [slot][4] of the current run
  std::vector<float> lanesValues;  // the values constLanes was filled with
  Frame frames[kMaxFrames];
};

// The calling thread's workspace; each thread has its own, so batches run in parallel.
Workspace& ThreadWorkspace();

inline float Sat(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Per-lane comparison for ifc/breakc (src0 against src1, x components).
inline bool Compare(unsigned cmp, float a, float b) {
  switch (cmp) {
    case CMP_GT: return a > b;
    case CMP_EQ: return a == b;
    case CMP_GE: return a >= b;
    case CMP_LT: return a < b;
    case CMP_NE: return a != b;
    case CMP_LE: return a <= b;
    default: return false;
  }
}

class Machine {
 public:
  Machine(const ShaderProgram& p, const ShaderConstants& k, int n)
      : p_(p), k_(k), w_(ThreadWorkspace()), n_(n) {}

  void BindVertex(VertexBatch& b, ShaderSampler* s);
  void BindPixel(PixelBatch& b, ShaderSampler& s);
  void Execute();
  void FinishPixel();

 private:
  // Register access.
  float ConstValue(int num, int c) const;
  int IntConst(int num, int c) const;
  bool BoolConst(int num) const;
  Vec Reg(unsigned type, int num);
  CVec Fetch(const DecodedSrc& s, int slot);
  Vec DstRegs(const DecodedDst& d);
  void Write(const DecodedInstr& in);
  bool LaneMaskFor(const DecodedInstr& in, int c);

  // Instruction families.
  void Arithmetic(const DecodedInstr& in);
  void TextureLoad(const DecodedInstr& in);
  void Texture1x(const DecodedInstr& in);
  void Kill(const DecodedInstr& in);
  void SampleInto(int stage, const float* u, const float* v, const float* w, LodMode mode,
                  const float* lod, const TextureGradients* gradients = nullptr);
  int Flow(const DecodedInstr& in, int pc);

  // Execution mask.
  bool AnyActive() const;
  void SetExecAll();
  void DisableGone(uint8_t* mask) const;
  void LaneCondition(const DecodedInstr& in, int srcA, uint8_t* cond);

  const ShaderProgram& p_;
  const ShaderConstants& k_;
  Workspace& w_;
  int n_;
  VertexBatch* vb_ = nullptr;
  PixelBatch* pb_ = nullptr;
  ShaderSampler* sampler_ = nullptr;
  bool full_ = true;  // every lane active: writes need no mask
  int depth_ = 0;     // frames in use
  int loopReg_ = 0;   // aL
  Vec inputMap_[16]{};
  Vec outputMap_[12]{};
};

}  // namespace d3d9sw::vm
