// vm_arithmetic.cpp - the arithmetic instructions of the shader VM.
//
// In: an arithmetic instruction and its fetched sources. Out: the result components in the
// workspace, then written through Write. Each family is a loop over the lanes per component.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "vm_machine.h"

namespace d3d9sw::vm {

// Fetches as many sources as in.srcCount says into a, b and c3, computes into w_.result, then
// calls Write. Sources that are not fetched stay empty, so each case reads only the operands its
// opcode has. Most families compute only the components in the destination write mask.
VM_LANE_LOOPS void Machine::Arithmetic(const DecodedInstr& in) {
  const int n = n_;
  const uint8_t mask = in.dst.mask;
  CVec a{}, b{}, c3{};
  if (in.srcCount > 0) a = Fetch(in.src[0], 0);
  if (in.srcCount > 1) b = Fetch(in.src[1], 1);
  if (in.srcCount > 2) c3 = Fetch(in.src[2], 2);
  float (*r)[kLanes] = w_.result;
  // Calls f once for each component whose write-mask bit is set, with bit 0 for x through bit 3
  // for w.
  auto each = [&](auto f) {
    for (int c = 0; c < 4; ++c)
      if (mask & (1 << c)) f(c, r[c]);
  };
  switch (in.op) {
    case MOV: case MOVA:
      each([&](int c, float* __restrict o) { std::memcpy(o, a[c], sizeof(float) * n); });
      break;
    case ADD:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        for (int i = 0; i < n; ++i) o[i] = x[i] + y[i];
      });
      break;
    case SUB:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        for (int i = 0; i < n; ++i) o[i] = x[i] - y[i];
      });
      break;
    case MUL:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        for (int i = 0; i < n; ++i) o[i] = x[i] * y[i];
      });
      break;
    case MAD:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c], *__restrict z = c3[c];
        for (int i = 0; i < n; ++i) o[i] = x[i] * y[i] + z[i];
      });
      break;
    case LRP:
      each([&](int c, float* __restrict o) {
        const float *__restrict t = a[c], *__restrict x = b[c], *__restrict y = c3[c];
        for (int i = 0; i < n; ++i) o[i] = t[i] * (x[i] - y[i]) + y[i];
      });
      break;
    // The dot product is built in r[0] even when x is masked out, then copied to the other masked
    // components. Example dp2add: a=(1,2), b=(3,4), c.x=5 gives 3+8+5=16.
    case DP3: case DP4: case DP2ADD: {
      float* __restrict o = r[0];
      for (int i = 0; i < n; ++i) o[i] = a[0][i] * b[0][i] + a[1][i] * b[1][i];
      if (in.op == DP2ADD) {
        for (int i = 0; i < n; ++i) o[i] += c3[0][i];
      } else {
        for (int i = 0; i < n; ++i) o[i] += a[2][i] * b[2][i];
        if (in.op == DP4)
          for (int i = 0; i < n; ++i) o[i] += a[3][i] * b[3][i];
      }
      each([&](int c, float* oc) {
        if (c) std::memcpy(oc, o, sizeof(float) * n);
      });
      break;
    }
    case MIN: case MAX:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        // If a comparison is false because of a NaN, the second source is taken.
        if (in.op == MIN)
          for (int i = 0; i < n; ++i) o[i] = x[i] < y[i] ? x[i] : y[i];
        else
          for (int i = 0; i < n; ++i) o[i] = x[i] >= y[i] ? x[i] : y[i];
      });
      break;
    case SLT: case SGE:
      each([&](int c, float* __restrict o) {
        const float *__restrict x = a[c], *__restrict y = b[c];
        if (in.op == SLT)
          for (int i = 0; i < n; ++i) o[i] = x[i] < y[i] ? 1.0f : 0.0f;
        else
          for (int i = 0; i < n; ++i) o[i] = x[i] >= y[i] ? 1.0f : 0.0f;
      });
      break;
    // cmp picks b when a is at least 0, and -0.0 also counts. cnd needs a above 0.5, so exactly
    // 0.5 picks c3.
    case CMP:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = a[c][i] >= 0.0f ? b[c][i] : c3[c][i];
      });
      break;
    case CND:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = a[c][i] > 0.5f ? b[c][i] : c3[c][i];
      });
      break;
    // Subtracts the floor, so the result lies in [0,1). Example: -1.25 gives 0.75.
    case FRC:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = a[c][i] - std::floor(a[c][i]);
      });
      break;
    case ABS:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = std::fabs(a[c][i]);
      });
      break;
    case SGN:
      each([&](int c, float* __restrict o) {
        for (int i = 0; i < n; ++i) o[i] = a[c][i] > 0.0f ? 1.0f : (a[c][i] < 0.0f ? -1.0f : 0.0f);
      });
      break;
    // Scalar instructions read the last component of the swizzled source (the replicated one
    // in the usual .x/.y/.z/.w form) and write the result to every masked component.
    case RCP: case RSQ: case EXP: case LOG: case POW: {
      float* __restrict o = r[0];
      const float* __restrict x = a[3];
      switch (in.op) {
        case RCP:
          for (int i = 0; i < n; ++i) o[i] = x[i] == 0.0f ? FLT_MAX : 1.0f / x[i];
          break;
        case RSQ:
          for (int i = 0; i < n; ++i) {
            const float v = std::fabs(x[i]);
            o[i] = v == 0.0f ? FLT_MAX : 1.0f / std::sqrt(v);
          }
          break;
        case EXP:
          for (int i = 0; i < n; ++i) o[i] = std::exp2(x[i]);
          break;
        case LOG:
          for (int i = 0; i < n; ++i) {
            const float v = std::fabs(x[i]);
            o[i] = v == 0.0f ? -FLT_MAX : std::log2(v);
          }
          break;
        default:  // POW
          // pow raises the absolute value of a.w to b.w, so a negative base never produces NaN
          // here.
          for (int i = 0; i < n; ++i) o[i] = std::pow(std::fabs(x[i]), b[3][i]);
          break;
      }
      each([&](int c, float* oc) {
        if (c) std::memcpy(oc, o, sizeof(float) * n);
      });
      break;
    }
    // These fill all four components. Example: x=2.5 gives (4, 0.5, about 5.657, 1).
    case EXPP:
      for (int i = 0; i < n; ++i) {
        const float x = a[3][i], f = std::floor(x);
        r[0][i] = std::exp2(f);
        r[1][i] = x - f;
        r[2][i] = std::exp2(x);
        r[3][i] = 1.0f;
      }
      break;
    case LOGP:
      for (int i = 0; i < n; ++i) {
        const float x = std::fabs(a[3][i]);
        if (x == 0.0f) {
          r[0][i] = r[2][i] = -FLT_MAX;
          r[1][i] = 1.0f;
        } else {
          int e = 0;
          // Example: x=12 gives frexp 0.75 with e=4, so the result is (3, 1.5, about 3.585, 1). An
          // x of zero takes the branch above instead.
          const float m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
          r[0][i] = static_cast<float>(e - 1);
          r[1][i] = m * 2.0f;
          r[2][i] = std::log2(x);
        }
        r[3][i] = 1.0f;
      }
      break;
    // The result is (1, max(a.x,0), a.y to the power of a.w when both a.x and a.y are positive and
    // 0 otherwise, 1).
    case LIT:
      for (int i = 0; i < n; ++i) {
        // The power is limited to +-128, as the instruction defines.
        const float nl = a[0][i], nh = a[1][i], pw = std::clamp(a[3][i], -128.0f, 128.0f);
        r[0][i] = 1.0f;
        r[1][i] = nl > 0.0f ? nl : 0.0f;
        r[2][i] = (nl > 0.0f && nh > 0.0f) ? std::pow(nh, pw) : 0.0f;
        r[3][i] = 1.0f;
      }
      break;
    // The result is (1, a.y*b.y, a.z, b.w).
    case DST:
      for (int i = 0; i < n; ++i) {
        r[0][i] = 1.0f;
        r[1][i] = a[1][i] * b[1][i];
        r[2][i] = a[2][i];
        r[3][i] = b[3][i];
      }
      break;
    case CRS:
      for (int i = 0; i < n; ++i) {
        r[0][i] = a[1][i] * b[2][i] - a[2][i] * b[1][i];
        r[1][i] = a[2][i] * b[0][i] - a[0][i] * b[2][i];
        r[2][i] = a[0][i] * b[1][i] - a[1][i] * b[0][i];
        r[3][i] = 0.0f;
      }
      break;
    // All four components, w included, are scaled by the inverse of the xyz length. A zero vector
    // multiplies its zero components by FLT_MAX.
    case NRM:
      for (int i = 0; i < n; ++i) {
        const float len2 = a[0][i] * a[0][i] + a[1][i] * a[1][i] + a[2][i] * a[2][i];
        const float inv = len2 == 0.0f ? FLT_MAX : 1.0f / std::sqrt(len2);
        for (int c = 0; c < 4; ++c) r[c][i] = a[c][i] * inv;
      }
      break;
    // Takes its angle from a.w and writes (cos, sin, 0, 0).
    case SINCOS:
      for (int i = 0; i < n; ++i) {
        const float x = a[3][i];
        r[0][i] = std::cos(x);
        r[1][i] = std::sin(x);
        r[2][i] = r[3][i] = 0.0f;
      }
      break;
    case DSX: case DSY:
      // Quads are ordered top-left, top-right, bottom-left, bottom-right.
      each([&](int c, float* __restrict o) {
        const float* x = a[c];
        // Only whole quads are processed. Example: quad values 1,3,4,8 give dsx 2,2,4,4 and dsy
        // 3,5,3,5.
        for (int q = 0; q + 3 < n; q += 4) {
          if (in.op == DSX) {
            o[q] = o[q + 1] = x[q + 1] - x[q];
            o[q + 2] = o[q + 3] = x[q + 3] - x[q + 2];
          } else {
            o[q] = o[q + 2] = x[q + 2] - x[q];
            o[q + 1] = o[q + 3] = x[q + 3] - x[q + 1];
          }
        }
      });
      break;
    case SETP:
      each([&](int c, float* __restrict o) {
        // Each masked component becomes 1 or 0 from the comparison selected by in.control.
        for (int i = 0; i < n; ++i) o[i] = Compare(in.control, a[c][i], b[c][i]) ? 1.0f : 0.0f;
      });
      break;
    case BEM: {
      // The destination register number selects the bump-environment stage. A missing table or a
      // stage out of range leaves m at zero, so the result is just a.xy.
      const int stage = in.dst.num;
      float m[4] = {0, 0, 0, 0};
      if (k_.bumpEnv && stage < k_.bumpEnvCount)
        for (int j = 0; j < 4; ++j) m[j] = k_.bumpEnv[stage][j];
      for (int i = 0; i < n; ++i) {
        r[0][i] = a[0][i] + (m[0] * b[0][i] + m[2] * b[1][i]);
        r[1][i] = a[1][i] + (m[1] * b[0][i] + m[3] * b[1][i]);
      }
      break;
    }
    default:
      break;
  }
  Write(in);
}

}  // namespace d3d9sw::vm
