// fast_vertex_program.h - straight-line vertex programs (the arithmetic of vs_1_1 and vs_2_0
// without flow control, the address register or relative addressing) run over a vertex batch
// with every operand found once per draw instead of once per instruction and batch.
//
// In: a decoded vertex program and the device's constants. Out: the batch's outputs, the same
// bits as RunVertexShader gives (the same operations in the same order, no fused multiply-add).
// Programs that use anything else are left to the VM: Prepare returns null for them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../shader/shader_program.h"

namespace d3d9sw {

class FastVertexProgram {
 public:
  // Null when the program is not of the straight-line kind, or the processor lacks the vector
  // instructions the runs use.
  static std::unique_ptr<FastVertexProgram> Prepare(const ShaderProgram& program, const ShaderConstants& constants);

  // As RunVertexShader(program, constants, batch) with the program and constants given to Prepare.
  // One thread at a time: the operands are found for the batch of the first run and kept for the
  // runs that follow with the same batch.
  void Run(VertexBatch& batch);

  enum class File : uint8_t { Input, Temp, Const, Position, Fog, PointSize, Color, Texture };
  struct Operand {
    File file;
    uint8_t num;      // register number (Const: slot in the constant lanes)
    uint8_t swizzle[4];
    bool negate;
  };
  struct Step {
    uint16_t op;  // tok::Opcode
    uint8_t mask;
    uint8_t sources;
    Operand dst;  // swizzle and negate unused
    Operand src[3];
  };

  // A step's operands in the bound batch and the calling thread's registers: its sources'
  // swizzled components, and where each destination component is formed (the destination
  // itself, or a result copied there afterwards when a source is read from it).
  struct Bound {
    const float* src[3][4];
    float* out[4];
    float* dst[4];
    bool copy;
  };
 private:
  void Bind(VertexBatch& batch);

  std::vector<Step> steps_;
  std::vector<Bound> bound_;
  const VertexBatch* boundBatch_ = nullptr;
  void* boundWorkspace_ = nullptr;
  std::vector<float> constLanes_;  // per used constant: 4 x kVertexBatch copies of its components
  int temps_ = 0;
};

}  // namespace d3d9sw
