// assembler.cpp - assembly statements to shader tokens.
//
// In: preprocessed lines, the first of which names the shader version. Each later line is one
// statement: an optional "+" (co-issue), an optional predicate "([!]p0[.swizzle])", the
// instruction name with its "_modifier" suffixes, and comma-separated operands. Out: the token
// stream, or messages for every statement that could not be encoded. A bad statement is reported
// and skipped, so that the lines after it are still checked.
#include "assembler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "device_validation.h"
#include "instruction_set.h"
#include "operand_syntax.h"
#include "register_set.h"
#include "shader_version.h"
#include "token_format.h"

namespace d3dxasm {
namespace {


// Pairs a lowercase usage spelling with its D3DDECLUSAGE number. SplitName compares the whole run
// of letters before any trailing digits, so "positiont" never matches "position", and at most one
// entry matches.
struct UsageName {
  const char* name;
  uint32_t value;
};
// D3DDECLUSAGE values, in their documented order.
const UsageName kUsages[] = {
    {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3},
    {"psize", 4},    {"texcoord", 5},    {"tangent", 6},      {"binormal", 7},
    {"tessfactor", 8}, {"positiont", 9}, {"color", 10},       {"fog", 11},
    {"depth", 12},   {"sample", 13},
};
// Usage indices fit in four bits of the declaration token.
constexpr int kMaxUsageIndex = 15;

// Pairs a comparison suffix with its comparison value. Statement shifts this value into the
// control field of the instruction token. A comparison counts as given only when its value is
// nonzero, because Statement tests mods.comparison != 0.
struct Comparisons {
  const char* name;
  uint32_t value;
};
// Comparison suffixes are read only on names other than dcl, and only the first one counts. In
// "if_gt_lt" the second suffix matches nothing and is reported as an unknown modifier.
const Comparisons kComparisons[] = {{"gt", kCmpGT}, {"eq", kCmpEQ}, {"ge", kCmpGE},
                                    {"lt", kCmpLT}, {"ne", kCmpNE}, {"le", kCmpLE}};

// What the "_suffix" parts of an instruction name asked for.
struct NameModifiers {
  // Bits for _sat, _pp and _centroid, ORed together. Destination shifts them into the
  // result-modifier field of the destination token.
  uint32_t resultMods = 0;
  // x2, x4 and x8 give 1, 2 and 3; d2, d4 and d8 give 15, 14 and 13 (-1, -2 and -3 in four bits).
  int shift = 0;  // shift-scale field value (4 bits, two's complement)
  // Set by the first scale suffix, so that a second scale suffix on the same name is refused.
  bool hasShift = false;
  // Stays 0 when no comparison was given.
  uint32_t comparison = 0;
  // Set only for dcl. For example, dcl_texcoord3 gives usage 5 and usageIndex 3, and dcl_normal
  // gives usage 3 and index 0.
  bool hasUsage = false;
  uint32_t usage = 0;
  int usageIndex = 0;
  // Sampler texture type from _2d, _cube or _volume. It stays 0 when none was given.
  uint32_t textureType = 0;
};

// Assembles one shader, one statement at a time: Statement is called for each line in order, then
// Finish once. State shared across lines (the ordering flags, the labels, the open blocks) lives
// here. Errors go to diag_, attributed to where_; instruction tokens are appended to out_.
class LineAssembler {
 public:
  // Every instruction written to `out` has its source line appended to `lines`. `validate`: the
  // device's validation runs afterwards (see Finish).
  LineAssembler(ShaderVersion version, Diagnostics& diag, std::vector<uint32_t>& out,
                std::vector<SourceLocation>& lines, bool validate)
      : version_(version), diag_(diag), out_(out), lines_(lines), validate_(validate) {}

  // Reports and skips a bad statement, leaving out_ and lines_ untouched for it. The one exception
  // is Declaration, whose tokens are only gathered in params.
  void Statement(const SourceLine& line);
  // Reports blocks still open at the end. When validating, it also reports labels that were used
  // but never defined.
  void Finish();

 private:
  // Splits "base_mod_mod" at every '_' into the base name and the modifiers found. Returns false
  // after reporting the first bad suffix.
  bool SplitName(const std::string& name, std::string* pBase, NameModifiers* pMods);
  // Parses one source operand and appends its token, plus an extra relative-address token from
  // version 2 on. With isPredicate set, the register must be p0.
  bool Source(const std::string& text, std::vector<uint32_t>& params, bool isPredicate = false);
  // Parses a destination operand together with its write mask and the name's result and scale
  // modifiers. anyRegister skips the writable-register check; dcl and texkill use it.
  bool Destination(const std::string& text, const NameModifiers& mods,
                   std::vector<uint32_t>& params, bool anyRegister = false);
  // Resolves the register named by op into pRef and checks that it exists in this version and that
  // its number is in range.
  bool Register(const OperandText& op, RegisterRef* pRef);
  // Folds relative addressing into *pToken. *pExtra says whether an extra address token was
  // produced.
  bool RelativeToken(const OperandText& op, const RegisterRef& ref, uint32_t* pToken,
                     bool* pExtra, uint32_t* pExtraToken);
  // Builds the declaration token followed by the register token. It reports errors only through
  // diag_, so Statement compares error counts to detect a failure.
  void Declaration(const std::vector<std::string>& operands, const NameModifiers& mods,
                   std::vector<uint32_t>& params);
  // Encodes def, defi or defb: a full-mask register token followed by one token per value.
  bool Definition(const InstructionInfo& info, const std::vector<std::string>& operands,
                  std::vector<uint32_t>& params);
  // Writes the instruction token and its parameters to out_ and records where_ in lines_.
  void Emit(uint32_t instruction, const std::vector<uint32_t>& params, bool predicated,
            bool coissue);
  // Keeps the block stack in step with the instruction just emitted. It is called only for
  // statements that passed every other check.
  void FlowControl(uint32_t opcode);
  // Reports at where_, the line of the statement now being assembled.
  void Fail(int code, const std::string& text) { diag_.Error(where_, code, text); }
  // Returns ok so that it can be used inside a condition. The message is reported only when ok is
  // false.
  bool Check(bool ok, int code, const std::string& text) {
    if (!ok) Fail(code, text);
    return ok;
  }

  // Fixed for the whole shader. Level() is compared with values such as 14, 20, 21 and 30, which
  // the messages pair with 1_4, 2_0, 2_x and 3_0.
  ShaderVersion version_;
  Diagnostics& diag_;
  // The same vector that AssembleLines filled with the version token. It appends the end token
  // after Finish.
  std::vector<uint32_t>& out_;
  // Holds one entry per emitted instruction, not per token. Device validation uses it to place its
  // messages.
  std::vector<SourceLocation>& lines_;
  // True unless the caller asked to skip validation. It decides whether Finish checks labels.
  const bool validate_;
  // Set first thing in Statement, so that every message from helper calls names the current line.
  SourceLocation where_;
  // phase may occur only once in a shader.
  bool sawPhase_ = false;
  // Tells whether the previous emitted statement can pair with a following "+" statement. phase,
  // dcl and the def forms clear it.
  bool lastWasArithmetic_ = false;
  bool sawExecutable_ = false;         // declarations must come before this
  bool sawArithmeticInPhase_ = false;  // 1.x texture instructions must come before this
  // Numbers of the labels defined so far. A second definition of the same number is refused.
  std::set<int> labelsDefined_;
  // Every l# read as a source, with its line. These are checked in Finish, because a call may come
  // before the label it names.
  std::vector<std::pair<int, SourceLocation>> labelsUsed_;
  // Open if / loop / rep blocks, innermost last, with the line that opened each.
  enum class Block { If, Else, Loop, Rep };
  // dcl and definitions never touch this stack. Only statements that get through all checks push
  // or pop.
  std::vector<std::pair<Block, SourceLocation>> blocks_;
};

// Keeps if/else/endif, loop/endloop and rep/endrep properly nested, and break inside a loop.
void LineAssembler::FlowControl(uint32_t opcode) {
  // Direct3D 9 opcode values of the flow-control instructions this method tracks.
  enum : uint32_t {
    kLoop = 27, kEndLoop = 29, kRep = 38, kEndRep = 39, kIf = 40, kIfC = 41, kElse = 42,
    kEndIf = 43, kBreak = 44, kBreakC = 45, kBreakP = 96,
  };
  // True only when the innermost open block is b. An end instruction closes only the innermost
  // block, so "loop, if, endloop" fails at endloop.
  auto top = [&](Block b) { return !blocks_.empty() && blocks_.back().first == b; };
  switch (opcode) {
    case kIf:
    // if and if_cmp open the same kind of block, so endif closes either one.
    case kIfC: blocks_.push_back({Block::If, where_}); break;
    case kLoop: blocks_.push_back({Block::Loop, where_}); break;
    case kRep: blocks_.push_back({Block::Rep, where_}); break;
    case kElse:
      // The If block becomes Else, so a second else finds no If on top and is reported as "else
      // without if".
      if (top(Block::If)) blocks_.back().first = Block::Else;
      else Check(false, kErrFlowControl, "else without if");
      break;
    case kEndIf:
      // endif closes a block whether or not it has an else.
      if (top(Block::If) || top(Block::Else)) blocks_.pop_back();
      else Check(false, kErrFlowControl, "endif without if");
      break;
    case kEndLoop:
      if (top(Block::Loop)) blocks_.pop_back();
      else Check(false, kErrFlowControl, "endloop without loop");
      break;
    case kEndRep:
      if (top(Block::Rep)) blocks_.pop_back();
      else Check(false, kErrFlowControl, "endrep without rep");
      break;
    case kBreak:
    case kBreakC:
    case kBreakP: {
      // Searches the whole stack, so a break inside an if inside a loop is accepted.
      bool inLoop = std::any_of(blocks_.begin(), blocks_.end(), [](const auto& b) {
        return b.first == Block::Loop || b.first == Block::Rep;
      });
      Check(inLoop, kErrFlowControl, "break outside loop or rep");
      break;
    }
    // Every other opcode leaves the stack unchanged.
    default: break;
  }
}

// Example: "mul_sat_x2" gives base "mul", resultMods with saturate set and shift 1.
// "dcl_texcoord3" gives base "dcl" with usage 5 and index 3.
bool LineAssembler::SplitName(const std::string& name, std::string* pBase,
                              NameModifiers* pMods) {
  std::vector<std::string> parts;
  size_t s = 0;
  // Runs to i == name.size() so that the last part is pushed too. "a__b" or a trailing '_'
  // produces an empty part, which later fails as an unknown modifier.
  for (size_t i = 0; i <= name.size(); ++i)
    if (i == name.size() || name[i] == '_') {
      parts.push_back(name.substr(s, i - s));
      s = i + 1;
    }
  *pBase = parts[0];
  // This choice decides which suffix families are allowed. Scale and comparison suffixes apply
  // only off dcl; texture types and usages apply only on dcl.
  bool isDcl = parts[0] == "dcl";
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& m = parts[i];
    // _sat, _pp and _centroid are accepted on any name here. Statement later refuses _sat on dcl
    // and checks _pp and _centroid against the version.
    if (m == "sat") {
      pMods->resultMods |= kResultSaturate;
    } else if (m == "pp") {
      pMods->resultMods |= kResultPartialPrecision;
    } else if (m == "centroid") {
      pMods->resultMods |= kResultCentroid;
    } else if (!isDcl && (m == "x2" || m == "x4" || m == "x8" || m == "d2" || m == "d4" ||
                          m == "d8")) {
      if (pMods->hasShift) {
        Fail(kErrBadModifier, "more than one scale modifier on '" + name + "'");
        return false;
      }
      pMods->hasShift = true;
      // Shift scale is a signed four-bit exponent: x2 = 1, d2 = -1 (0xF), and so on.
      int e = m[1] == '2' ? 1 : m[1] == '4' ? 2 : 3;
      // d-forms are stored in four-bit two's complement. For example, d4 gives 16 - 2 = 14, which
      // reads as -2.
      pMods->shift = m[0] == 'x' ? e : 16 - e;
    } else if (isDcl && (m == "2d" || m == "cube" || m == "volume") && !pMods->textureType &&
               !pMods->hasUsage) {
      // Taken only once and only when no usage was given. In "dcl_2d_cube" the second type falls
      // through to the last branch and fails as unknown.
      pMods->textureType = m == "2d" ? kTex2D : m == "cube" ? kTexCube : kTexVolume;
    } else {
      bool matched = false;
      // A usage is read only from the first suffix, so "dcl_2d_texcoord" fails.
      if (isDcl && i == 1) {
        size_t d = m.size();
        while (d > 0 && std::isdigit(static_cast<unsigned char>(m[d - 1]))) --d;
        std::string letters = m.substr(0, d);
        for (const UsageName& u : kUsages)
          if (letters == u.name) {
            int index = 0;
            size_t q = d;
            // Digits are present only when d < m.size(). Without them the index stays 0.
            // "texcoord16" fails because 16 exceeds kMaxUsageIndex.
            if (d < m.size() && (!ReadNumber(m, q, &index) || index > kMaxUsageIndex)) {
              Fail(kErrBadDeclaration, "usage index out of range in '" + name + "'");
              return false;
            }
            pMods->hasUsage = true;
            pMods->usage = u.value;
            pMods->usageIndex = index;
            matched = true;
          }
      }
      // If a comparison was already set, the second one stays unmatched and is reported as an
      // unknown modifier.
      if (!isDcl)
        for (const Comparisons& c : kComparisons)
          if (m == c.name && !pMods->comparison) {
            pMods->comparison = c.value;
            matched = true;
          }
      if (!matched) {
        Fail(kErrBadModifier, "unknown modifier '_" + m + "' in '" + name + "'");
        return false;
      }
    }
  }
  // A comparison on if or break selects ifc or breakc, so "if_gt" looks up the ifc entry. Other
  // bases, such as setp, keep their name.
  if (pMods->comparison && *pBase == "if") *pBase = "ifc";
  if (pMods->comparison && *pBase == "break") *pBase = "breakc";
  return true;
}

bool LineAssembler::Register(const OperandText& op, RegisterRef* pRef) {
  // A number below 0 means the operand was written without one (aL, vPos). The name is rebuilt
  // only for messages.
  std::string name = op.letters + (op.number >= 0 ? std::to_string(op.number) : "");
  RegisterLookup r = ResolveRegister(op.letters, op.number, version_, pRef);
  // Unknown letters fail here, before any check of the version or the range.
  if (r == RegisterLookup::Unknown) {
    Fail(kErrBadRegister, "invalid register '" + name + "'");
    return false;
  }
  // A register of the other shader type would be encoded as something else entirely (a0 and t#
  // share a type), so it is refused even when validation is skipped.
  if (r == RegisterLookup::WrongShaderType ||
      r == RegisterLookup::NotInVersion) {
    Fail(kErrRegisterNotInVersion,
         "register '" + name + "' does not exist in " + version_.Name());
    return false;
  }
  // A relatively addressed register is not range-checked: the address decides what is read.
  int count = RegisterCount(pRef->kind, version_);
  // Only a register found and addressed directly is compared with the version's count. For
  // example, r32 fails when RegisterCount gives 32.
  if (r == RegisterLookup::Found && !op.relative && pRef->number >= count &&
      !Check(false, kErrRegisterOutOfRange,
             "register '" + name + "' out of range for " + version_.Name() + " (" +
                 std::to_string(count) + " available)"))
    return false;
  // Even a relatively addressed number must fit the token's number field.
  if (pRef->number > static_cast<int>(kRegNumberMask)) {
    Fail(kErrRegisterOutOfRange, "register '" + name + "' out of range");
    return false;
  }
  return true;
}

// Sets up relative addressing on a parameter token; from version 2 the address register goes
// into an extra token after it.
bool LineAssembler::RelativeToken(const OperandText& op, const RegisterRef& ref,
                                  uint32_t* pToken, bool* pExtra, uint32_t* pExtraToken) {
  *pExtra = false;
  // A direct operand leaves *pToken untouched and adds no extra token.
  if (!op.relative) return true;
  const int level = version_.Level();
  // Statement lowercased the text, so "aL" arrives as "al". A relNumber below 0 means no digit was
  // written.
  bool isLoop = op.relLetters == "al" && op.relNumber < 0;
  bool isAddress = op.relLetters == "a" && op.relNumber == 0;
  if (!isLoop && !isAddress) {
    Fail(kErrBadRelative, "relative addressing needs a0 or aL, not '" + op.relLetters + "'");
    return false;
  }
  // Any register of type 3 is read as t# in a pixel shader, so a0 cannot be expressed there.
  if (isAddress && version_.pixel) {  // pixel shaders have no a0 (type 3 is t# there)
    Fail(kErrBadRelative, "a0 does not exist in " + version_.Name());
    return false;
  }
  // Only c# in vertex shaders, and v# or o# at level 30, may be addressed relatively. Every other
  // register kind is refused.
  bool allowed = ref.kind == RegisterKind::Const ? !version_.pixel
                 : (ref.kind == RegisterKind::Input || ref.kind == RegisterKind::Output)
                     ? level == 30
                     : false;
  if (!Check(allowed, kErrBadRelative,
             "relative addressing of '" + op.letters + "' registers is not allowed in " +
                 version_.Name()))
    return false;
  // aL exists from 2_0 on.
  if (isLoop && !Check(level >= 20, kErrBadRelative, "aL does not exist in " + version_.Name()))
    return false;
  if (isLoop && op.relHasComponent) {
    Fail(kErrBadRelative, "aL takes no component");
    return false;
  }
  // Below 2_0 only a0.x may address, and the address register is implied rather than encoded.
  if (level < 20 && (!isAddress || op.relComponents != "x")) {
    Fail(kErrBadRelative, "only a0.x can address registers in " + version_.Name());
    return false;
  }
  // The written offset is added to the register number. For example, number 2 with offset 3
  // encodes register 5.
  int number = ref.number + op.offset;
  if (number > static_cast<int>(kRegNumberMask)) {
    Fail(kErrRegisterOutOfRange, "relative address offset out of range");
    return false;
  }
  *pToken = (*pToken & ~kRegNumberMask) | static_cast<uint32_t>(number) | kRelativeBit;
  // From 2_0 the address register travels in an extra token that follows the parameter token.
  if (level >= 20) {
    *pExtra = true;
    // a0: the components as written, the last repeated to fill four (a0.x is .xxxx, a0.xyww
    // stays .xyww; the first supplies the address); a0 alone and aL, which has no components,
    // keep the identity swizzle.
    uint32_t swizzle = kIdentitySwizzle;
    if (isAddress && op.relHasComponent) {
      swizzle = 0;
      const std::string& c = op.relComponents;
      // Two bits per component, with the last one repeated. a0.xy becomes .xyyy.
      for (size_t i = 0; i < 4; ++i)
        swizzle |= static_cast<uint32_t>(ComponentIndex(c[std::min(i, c.size() - 1)])) << (2 * i);
    }
    *pExtraToken = RegisterBits(isLoop ? kRegLoop : kRegAddress, 0) | (swizzle << kSwizzleShift);
  }
  return true;
}

bool LineAssembler::Source(const std::string& text, std::vector<uint32_t>& params,
                           bool isPredicate) {
  OperandText op;
  std::string error;
  // ParseOperand splits the text into its modifiers, letters, number, relative part, swizzle and
  // suffixes. On failure it supplies the message itself.
  if (!ParseOperand(text, op, &error)) {
    Fail(kErrSyntax, error);
    return false;
  }
  RegisterRef ref;
  if (!Register(op, &ref)) return false;
  // For a predicate, Statement passes the text inside the parentheses, including any leading '!'.
  if (isPredicate && ref.kind != RegisterKind::Predicate) {
    Fail(kErrBadPredicate, "predicate must be p0, not '" + Trim(text) + "'");
    return false;
  }
  // Output registers cannot be read. o# is refused here only below 3_0 and only when not relative;
  // a relative o# below 3_0 is refused later, by RelativeToken.
  if (ref.kind == RegisterKind::RastOut || ref.kind == RegisterKind::AttrOut ||
      ref.kind == RegisterKind::TexCrdOut || ref.kind == RegisterKind::ColorOut ||
      ref.kind == RegisterKind::DepthOut ||
      (ref.kind == RegisterKind::Output && !op.relative && version_.Level() < 30)) {
    Fail(kErrRegisterUse, "output register '" + Trim(text) + "' cannot be read");
    return false;
  }
  // Source modifier from the prefix and the suffix.
  uint32_t modifier = kSrcNone;
  // Pixel shaders 1_1 to 1_4 are the only ones that allow 1-, _bias, _bx2 and _x2 on sources.
  const bool ps1 = version_.pixel && version_.Level() <= 14;
  std::string suffix;
  // Only one suffix is allowed, so "r0_bias_x2" fails here.
  if (op.suffixes.size() > 1) {
    Fail(kErrBadModifier, "more than one source modifier on '" + Trim(text) + "'");
    return false;
  }
  if (!op.suffixes.empty()) suffix = op.suffixes[0];
  // '1-' and '!' must stand alone. '-' may combine with a suffix.
  if ((op.complement && (op.negate || op.logicalNot || !suffix.empty())) ||
      (op.logicalNot && (op.negate || !suffix.empty()))) {
    Fail(kErrBadModifier, "modifiers that cannot be combined on '" + Trim(text) + "'");
    return false;
  }
  if (op.complement) {
    modifier = kSrcComplement;
    if (!Check(ps1, kErrBadModifier, "'1-' is not allowed in " + version_.Name())) return false;
  } else if (op.logicalNot) {
    modifier = kSrcNot;
    if (!Check(ref.kind == RegisterKind::ConstBool || ref.kind == RegisterKind::Predicate,
               kErrBadModifier, "'!' applies only to b# and p0"))
      return false;
  } else if (suffix.empty()) {
    modifier = op.negate ? kSrcNegate : kSrcNone;
  } else if (suffix == "bias" || suffix == "bx2" || suffix == "x2") {
    if (!Check(ps1, kErrBadModifier, "'_" + suffix + "' is not allowed in " + version_.Name()))
      return false;
    uint32_t base = suffix == "bias" ? kSrcBias : suffix == "bx2" ? kSrcSign : kSrcX2;
    // The negated form of each modifier is the code after its plain form. For example, -r0_bias
    // encodes kSrcBias + 1.
    modifier = base + (op.negate ? 1 : 0);
  } else if (suffix == "dz" || suffix == "db" || suffix == "dw" || suffix == "da") {
    if (op.negate) {
      Fail(kErrBadModifier, "'-' cannot be combined with '_" + suffix + "'");
      return false;
    }
    if (!Check(version_.pixel && version_.Level() == 14, kErrBadModifier,
               "'_" + suffix + "' needs ps_1_4"))
      return false;
    // _dz and _db share one code; _dw and _da share another.
    modifier = (suffix == "dz" || suffix == "db") ? kSrcDivideZ : kSrcDivideW;
  } else if (suffix == "abs") {
    if (!Check(version_.Level() >= 20, kErrBadModifier,
               "'_abs' is not allowed in " + version_.Name()))
      return false;
    modifier = op.negate ? kSrcAbsNegate : kSrcAbs;
  } else {
    Fail(kErrBadModifier, "unknown source modifier '_" + suffix + "'");
    return false;
  }
  // Without a swizzle the operand reads .xyzw.
  uint32_t swizzle = kIdentitySwizzle;
  if (op.hasComponents) {
    const std::string& c = op.components;
    if (c.empty() || c.size() > 4) {
      Fail(kErrBadSwizzle, "invalid swizzle '." + c + "'");
      return false;
    }
    swizzle = 0;
    for (size_t i = 0; i < 4; ++i) {
      // A short swizzle repeats its last component: .x reads .xxxx and .xy reads .xyyy. An unknown
      // letter fails.
      int idx = ComponentIndex(c[std::min(i, c.size() - 1)]);
      if (idx < 0) {
        Fail(kErrBadSwizzle, "invalid swizzle '." + c + "'");
        return false;
      }
      swizzle |= static_cast<uint32_t>(idx) << (2 * i);
    }
  }
  // Any relative address is folded in afterwards by RelativeToken, which replaces the number bits.
  uint32_t token = RegisterBits(ref.type, static_cast<uint32_t>(ref.number)) |
                   (swizzle << kSwizzleShift) | (modifier << kSourceModShift);
  bool extra = false;
  uint32_t extraToken = 0;
  if (!RelativeToken(op, ref, &token, &extra, &extraToken)) return false;
  params.push_back(token);
  if (extra) params.push_back(extraToken);
  // The operand of the label statement also lands here. Statement removes that entry, because it
  // is a definition.
  if (ref.kind == RegisterKind::Label) labelsUsed_.push_back({ref.number, where_});
  return true;
}

bool LineAssembler::Destination(const std::string& text, const NameModifiers& mods,
                                std::vector<uint32_t>& params, bool anyRegister) {
  OperandText op;
  std::string error;
  if (!ParseOperand(text, op, &error)) {
    Fail(kErrSyntax, error);
    return false;
  }
  // Negation and other source modifiers have no meaning on a destination.
  if (op.negate || op.complement || op.logicalNot || !op.suffixes.empty()) {
    Fail(kErrBadModifier, "a destination takes no source modifiers: '" + Trim(text) + "'");
    return false;
  }
  RegisterRef ref;
  if (!Register(op, &ref)) return false;
  // dcl names registers that are only read, such as v#, s#, vPos and vFace; texkill names the
  // register it tests. Both skip this check.
  if (!anyRegister) {
    bool writable = ref.kind == RegisterKind::Temp || ref.kind == RegisterKind::Address ||
                    ref.kind == RegisterKind::RastOut || ref.kind == RegisterKind::AttrOut ||
                    ref.kind == RegisterKind::TexCrdOut || ref.kind == RegisterKind::Output ||
                    ref.kind == RegisterKind::ColorOut || ref.kind == RegisterKind::DepthOut ||
                    ref.kind == RegisterKind::Predicate ||
                    (ref.kind == RegisterKind::Texture && version_.Level() <= 14);
    if (!writable) {
      Fail(kErrRegisterUse, "register '" + Trim(text) + "' cannot be written");
      return false;
    }
  }
  // Without components the mask is .xyzw.
  uint32_t mask = 0xF;
  if (op.hasComponents) {
    mask = 0;
    int last = -1;
    for (char c : op.components) {
      int idx = ComponentIndex(c);
      // Components must be distinct and in x, y, z, w order: .xz passes, while .zx and .xx fail.
      // An unknown letter also fails, because its index is below 0.
      if (idx <= last) {
        Fail(kErrBadWriteMask, "invalid write mask '." + op.components + "'");
        return false;
      }
      last = idx;
      mask |= 1u << idx;
    }
    // The mask is 0 only when the component list was empty, as in "r0.".
    if (mask == 0) {
      Fail(kErrBadWriteMask, "invalid write mask '." + op.components + "'");
      return false;
    }
  }
  uint32_t token = RegisterBits(ref.type, static_cast<uint32_t>(ref.number)) |
                   (mask << kWriteMaskShift) | (mods.resultMods << kResultModShift) |
                   (static_cast<uint32_t>(mods.shift & 0xF) << kShiftScaleShift);
  bool extra = false;
  uint32_t extraToken = 0;
  if (!RelativeToken(op, ref, &token, &extra, &extraToken)) return false;
  params.push_back(token);
  if (extra) params.push_back(extraToken);
  return true;
}

void LineAssembler::Declaration(const std::vector<std::string>& operands,
                                const NameModifiers& mods, std::vector<uint32_t>& params) {
  if (operands.size() != 1) {
    Fail(kErrOperandCount, "dcl takes one register");
    return;
  }
  OperandText op;
  std::string error;
  if (!ParseOperand(operands[0], op, &error)) {
    Fail(kErrSyntax, error);
    return;
  }
  RegisterRef ref;
  if (!Register(op, &ref)) return;
  const int level = version_.Level();
  // The declaration token comes before the register token and carries the usage or the texture
  // type.
  uint32_t dclToken = kParamBit;
  bool ok = true;
  std::string what;
  if (ref.kind == RegisterKind::Sampler) {
    // A sampler needs a texture type, and SplitName never sets both a texture type and a usage.
    ok = mods.textureType != 0 && !mods.hasUsage;
    what = "a sampler needs dcl_2d, dcl_cube or dcl_volume";
    dclToken |= mods.textureType << kDclTextureTypeShift;
  } else if (mods.textureType) {
    ok = false;
    what = "dcl_2d, dcl_cube and dcl_volume declare samplers";
  } else if (!version_.pixel) {
    // Vertex shaders declare only v# and o#, and always with a usage.
    ok = mods.hasUsage && (ref.kind == RegisterKind::Input || ref.kind == RegisterKind::Output);
    what = "vertex shader declarations need a usage (dcl_position v0) on v# or o#";
  } else if (level < 30) {
    // Before ps_3_0 a pixel shader declares t# or v# without a usage.
    ok = !mods.hasUsage && (ref.kind == RegisterKind::Texture || ref.kind == RegisterKind::Input);
    what = "pixel shader declarations before ps_3_0 take t# or v# without a usage";
  } else {
    // v# without a usage has usage 0, index 0.
    ok = ref.kind == RegisterKind::Input || (!mods.hasUsage && ref.kind == RegisterKind::Misc);
    what = "ps_3_0 declarations take v#, or vPos / vFace without a usage";
  }
  if (!ok) {
    Fail(kErrBadDeclaration, what);
    return;
  }
  if (mods.hasUsage)
    dclToken |= mods.usage | (static_cast<uint32_t>(mods.usageIndex) << kDclUsageIndexShift);
  params.push_back(dclToken);
  // Parses the register a second time, now for its token and write mask. Any error it finds
  // reaches Statement through the error count.
  Destination(operands[0], mods, params, true);
}

bool LineAssembler::Definition(const InstructionInfo& info,
                               const std::vector<std::string>& operands,
                               std::vector<uint32_t>& params) {
  // defb takes one value; def and defi take four.
  const size_t values = info.form == InstructionForm::DefineBool ? 1 : 4;
  if (operands.size() != values + 1) {
    Fail(kErrOperandCount, std::string(info.name) + " takes a register and " +
                               std::to_string(values) + (values == 1 ? " value" : " values"));
    return false;
  }
  OperandText op;
  std::string error;
  if (!ParseOperand(operands[0], op, &error)) {
    Fail(kErrSyntax, error);
    return false;
  }
  RegisterRef ref;
  if (!Register(op, &ref)) return false;
  RegisterKind want = info.form == InstructionForm::DefineFloat ? RegisterKind::Const
                      : info.form == InstructionForm::DefineInt ? RegisterKind::ConstInt
                                                                : RegisterKind::ConstBool;
  // The defined register must be written plainly, with no relative address, swizzle, suffix or
  // sign.
  if (ref.kind != want || op.relative || op.hasComponents || !op.suffixes.empty() || op.negate) {
    Fail(kErrBadConstant, std::string(info.name) + " defines " +
                              (want == RegisterKind::Const      ? "c#"
                               : want == RegisterKind::ConstInt ? "i#"
                                                                : "b#") +
                              " registers");
    return false;
  }
  // The write mask is always .xyzw, even for defb.
  params.push_back(RegisterBits(ref.type, static_cast<uint32_t>(ref.number)) |
                   (0xFu << kWriteMaskShift));
  for (size_t i = 1; i < operands.size(); ++i) {
    std::string v = operands[i];
    // A sign may stand apart from its number ("- 1", "+ 0.5").
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
      size_t digits = 1;
      while (digits < v.size() && IsSpace(v[digits])) ++digits;
      v.erase(1, digits - 1);
    }
    if (info.form == InstructionForm::DefineBool) {
      if (v != "true" && v != "false") {
        Fail(kErrBadConstant, "defb takes true or false, not '" + v + "'");
        return false;
      }
      // Stored as 1 or 0.
      params.push_back(v == "true" ? 1u : 0u);
    } else if (info.form == InstructionForm::DefineInt) {
      // from_chars, unlike strtol, ignores the process locale (a desktop toolkit may set one).
      std::string_view digits = v;
      // from_chars accepts '-' but not '+', so a leading '+' is removed first.
      if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
      int32_t n = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // The whole text must be consumed. "1.5" and "3x" fail for defi, and so does a value beyond
      // the int32 range.
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        Fail(kErrBadConstant, "'" + v + "' is not a 32-bit integer");
        return false;
      }
      // Negative numbers are stored as their two's complement bits.
      params.push_back(static_cast<uint32_t>(static_cast<int32_t>(n)));
    } else {
      // Decimal floats, optionally with an 'f' suffix as in C; read without the process locale.
      std::string_view number = v;
      // Statement lowercased the text, so "0.5F" also loses its suffix. An exponent such as "1e3"
      // is accepted.
      if (!number.empty() && number.back() == 'f') number.remove_suffix(1);
      if (!number.empty() && number[0] == '+') number.remove_prefix(1);
      float f = 0.0f;
      auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), f,
                                       std::chars_format::general);
      // "inf", "nan" and values beyond the float range are refused.
      if (number.empty() || ec != std::errc() || end != number.data() + number.size() ||
          !std::isfinite(f)) {
        Fail(kErrBadConstant, "'" + v + "' is not a number (or out of range)");
        return false;
      }
      uint32_t bits;
      // The stream holds the float's own bit pattern.
      std::memcpy(&bits, &f, sizeof bits);
      params.push_back(bits);
    }
  }
  return true;
}

void LineAssembler::Emit(uint32_t instruction, const std::vector<uint32_t>& params,
                         bool predicated, bool coissue) {
  // From 2_0 the instruction token carries its parameter count. The count includes extra
  // relative-address tokens and the predicate token.
  if (version_.Level() >= 20) instruction |= static_cast<uint32_t>(params.size()) << kLengthShift;
  if (predicated) instruction |= kPredicatedBit;
  if (coissue) instruction |= kCoissueBit;
  out_.push_back(instruction);
  out_.insert(out_.end(), params.begin(), params.end());
  // There is one location per instruction, kept in the same order as the instructions in out_.
  lines_.push_back(where_);
}

void LineAssembler::Statement(const SourceLine& line) {
  where_ = line.where;
  // Everything after this point is matched in lowercase, so "MOV R0, C0" is read the same as "mov
  // r0, c0".
  const std::string s = Lower(line.text);
  size_t p = 0;
  bool coissue = false;
  if (s[p] == '+') {
    coissue = true;
    ++p;
    while (p < s.size() && IsSpace(s[p])) ++p;
  }
  std::string predicateText;
  // For "(!p0.x) add r0, r1, r2", predicateText becomes "!p0.x".
  if (p < s.size() && s[p] == '(') {
    size_t close = s.find(')', p);
    if (close == std::string::npos) {
      Fail(kErrBadPredicate, "missing ')' after the predicate");
      return;
    }
    predicateText = s.substr(p + 1, close - p - 1);
    p = close + 1;
    while (p < s.size() && IsSpace(s[p])) ++p;
  }
  size_t nameStart = p;
  while (p < s.size() && IsIdentChar(s[p])) ++p;
  std::string name = s.substr(nameStart, p - nameStart);
  if (name.empty()) {
    Fail(kErrSyntax, "instruction expected at '" + Trim(s.substr(nameStart)) + "'");
    return;
  }
  // Text that touches the name without a space, as in "mov,r0", fails here.
  if (p < s.size() && !IsSpace(s[p])) {
    Fail(kErrSyntax, "unexpected '" + s.substr(p) + "' after '" + name + "'");
    return;
  }
  // A version token anywhere but the first line is an error.
  if (ParseVersion(name) || ParseSoftwareVersion(name)) {
    Fail(kErrBadVersion, "the shader version may be given only once, on the first line");
    return;
  }
  std::vector<std::string> operands = SplitOperands(std::string_view(s).substr(p));
  // An empty operand, as in "add r0, , r1", fails before the name is examined.
  for (const std::string& o : operands)
    if (o.empty()) {
      Fail(kErrSyntax, "empty operand in '" + Trim(s) + "'");
      return;
    }

  std::string base;
  NameModifiers mods;
  if (!SplitName(name, &base, &mods)) return;
  const InstructionInfo* info = nullptr;
  // NotInVersion still fills info. It is reported through Check, which returns.
  LookupResult found = FindInstruction(base, version_, &info);
  if (found == LookupResult::Unknown) {
    Fail(kErrUnknownInstruction, "unknown instruction '" + base + "'");
    return;
  }
  if (found == LookupResult::NotInVersion &&
      !Check(false, kErrInstructionNotInVersion,
             "instruction '" + base + "' is not supported in " + version_.Name()))
    return;
  // Instructions that take a comparison need one, and all others must have none.
  if (info->takesComparison != (mods.comparison != 0)) {
    Fail(kErrBadModifier, info->takesComparison
                              ? "'" + base + "' needs a comparison (_gt, _lt, _ge, _le, _eq, _ne)"
                              : "'" + base + "' takes no comparison");
    return;
  }
  const int level = version_.Level();
  const bool ps1 = version_.pixel && level <= 14;
  // _x2, _d2 and the other scale suffixes exist only in pixel shaders 1_x.
  if (mods.hasShift && !Check(ps1, kErrBadModifier,
                              "scale modifiers (_x2, _d2 ...) are not allowed in " +
                                  version_.Name()))
    return;
  // _pp and _centroid need a pixel shader at level 20 or above.
  if ((mods.resultMods & (kResultPartialPrecision | kResultCentroid)) &&
      !Check(version_.pixel && level >= 20, kErrBadModifier,
             "_pp and _centroid need ps_2_0 or later"))
    return;
  if ((mods.hasUsage || mods.textureType) && info->form != InstructionForm::Declaration) {
    Fail(kErrBadModifier, "usage and texture type suffixes belong to dcl");
    return;
  }
  if (coissue && !Check(ps1, kErrBadCoissue, "co-issue ('+') needs ps_1_1 to ps_1_4")) return;
  // "+" must directly follow an arithmetic instruction that was not itself co-issued.
  if (coissue && !lastWasArithmetic_) {
    Fail(kErrBadCoissue, "'+' must follow an arithmetic instruction");
    return;
  }
  bool predicated = !predicateText.empty();
  // Predicates are refused below level 21.
  if (predicated && !Check(level >= 21, kErrBadPredicate,
                           "predicates need version 2_x or 3_0, not " + version_.Name()))
    return;

  std::vector<uint32_t> params;
  // Combines the opcode, the instruction's fixed control bits and the comparison, which sits in
  // the control field.
  uint32_t instruction = info->opcode | info->controls | (mods.comparison << kControlShift);
  switch (info->form) {
    case InstructionForm::Phase:
      if (!operands.empty() || predicated || coissue) {
        Fail(kErrOperandCount, "phase stands alone");
        return;
      }
      if (sawPhase_) {
        Fail(kErrSyntax, "phase may appear only once");
        return;
      }
      sawPhase_ = true;
      lastWasArithmetic_ = false;
      sawArithmeticInPhase_ = false;
      // phase is written as a bare token, without Emit. It also resets the 1_x ordering, so the
      // second phase may sample textures again.
      out_.push_back(kOpPhase);
      lines_.push_back(where_);
      return;
    case InstructionForm::Declaration: {
      if (predicated || coissue) {
        Fail(kErrSyntax, "dcl cannot be predicated or co-issued");
        return;
      }
      if (sawExecutable_ &&
          !Check(false, kErrInstructionOrder, "dcl must come before the first instruction"))
        return;
      if (mods.resultMods & kResultSaturate) {
        Fail(kErrBadModifier, "_sat cannot modify a declaration");
        return;
      }
      // Declaration returns nothing, so a change in the error count is what shows it failed.
      size_t errors = diag_.ErrorCount();
      Declaration(operands, mods, params);
      if (diag_.ErrorCount() != static_cast<int>(errors)) return;
      lastWasArithmetic_ = false;
      Emit(instruction, params, false, false);
      return;
    }
    case InstructionForm::DefineFloat:
    case InstructionForm::DefineInt:
    case InstructionForm::DefineBool:
      // Definitions take no modifier of any kind.
      if (predicated || coissue || mods.resultMods || mods.hasShift) {
        Fail(kErrSyntax, std::string(info->name) + " takes no modifiers");
        return;
      }
      if (!Definition(*info, operands, params)) return;
      lastWasArithmetic_ = false;
      Emit(instruction, params, false, false);
      return;
    case InstructionForm::Plain:
      break;
  }
  // The count covers destinations and sources only; the predicate sits in parentheses and is not
  // counted.
  if (operands.size() != size_t(info->dstCount) + info->srcCount) {
    Fail(kErrOperandCount, "'" + base + "' takes " +
                               std::to_string(info->dstCount + info->srcCount) + " operand" +
                               (info->dstCount + info->srcCount == 1 ? "" : "s") + ", not " +
                               std::to_string(operands.size()));
    return;
  }
  // _sat, _pp, _centroid and scale suffixes need a destination to apply to.
  if ((mods.resultMods || mods.hasShift) && info->dstCount == 0) {
    Fail(kErrBadModifier, "'" + base + "' has no destination to modify");
    return;
  }
  bool ok = true;
  size_t i = 0;
  // texkill names the register it tests in the destination slot; it writes nothing.
  if (info->dstCount)
    ok = Destination(operands[i++], mods, params, info->opcode == kOpTexKill);
  // The predicate token goes after the destination and before the sources.
  if (ok && predicated) ok = Source(predicateText, params, true);
  // Relative sources from 2_0 on add an extra token, so each source's position must be recorded,
  // not computed.
  std::vector<size_t> sourceTokens;  // where each source's token sits in params
  for (; ok && i < operands.size(); ++i) {
    sourceTokens.push_back(params.size());
    ok = Source(operands[i], params);
  }
  if (!ok) return;
  // kMaxLength bounds the parameter count of a single instruction.
  if (params.size() > kMaxLength) {
    Fail(kErrSyntax, "instruction too long");
    return;
  }
  // Vertex shaders have no subtract of their own: sub is an add of the negated second source.
  if (!version_.pixel && base == "sub") {
    // For example, "sub r0, r1, -r2" becomes "add r0, r1, r2". Modifiers other than none, negate,
    // abs and abs-negate are left as they are.
    instruction = (instruction & ~kOpcodeMask) | kOpAdd;
    uint32_t& second = params[sourceTokens[1]];
    uint32_t mod = (second >> kSourceModShift) & 0xF;
    uint32_t flipped = mod == kSrcNone     ? kSrcNegate
                       : mod == kSrcNegate ? kSrcNone
                       : mod == kSrcAbs    ? kSrcAbsNegate
                       : mod == kSrcAbsNegate ? kSrcAbs
                                              : mod;
    second = (second & ~(0xFu << kSourceModShift)) | (flipped << kSourceModShift);
  }
  if (base == "label") {
    RegisterRef ref{};
    uint32_t t = params.back();
    // The register type is split across the token: three low bits and two high bits, joined back
    // here.
    uint32_t type = ((t >> kRegTypeLowShift) & 7u) | ((t >> kRegTypeHighShift) & 0x18u);
    if (type != kRegLabel) {
      Fail(kErrRegisterUse, "label takes a label register l#");
      return;
    }
    ref.number = static_cast<int>(t & kRegNumberMask);
    // Source recorded the label's operand as a use. Dropping it keeps Finish from counting the
    // definition as a call.
    labelsUsed_.pop_back();  // a definition, not a use
    // insert reports false for a number already present, which means a second definition of that
    // label.
    if (!labelsDefined_.insert(ref.number).second) {
      Fail(kErrSyntax, "label l" + std::to_string(ref.number) + " defined twice");
      return;
    }
  }
  // Pixel shaders 1.x sample and address textures first, then compute (in each phase of 1.4).
  if (ps1) {
    const uint32_t op = info->opcode;
    // Opcodes 64 to 87, less 78 to 81, count as texture instructions for the 1_x ordering rule.
    const bool textureOp = op >= 64 && op <= 87 && op != 78 && op != 79 && op != 80 && op != 81;
    if (textureOp && sawArithmeticInPhase_ &&
        !Check(false, kErrInstructionOrder,
               "texture instruction '" + base + "' after an arithmetic instruction"))
      return;
    // Opcode 0 counts as neither kind. Every other opcode that is not a texture opcode closes the
    // texture part of the phase.
    if (!textureOp && op != 0) sawArithmeticInPhase_ = true;
  }
  // After any instruction with a nonzero opcode, a later dcl is refused.
  if (info->opcode != 0) sawExecutable_ = true;
  // Only an arithmetic instruction can pair with a following "+" one, and only once.
  lastWasArithmetic_ = !coissue && info->dstCount == 1 &&
                       (info->opcode < 64 || info->opcode == 80 || info->opcode == 88 ||
                        info->opcode == 89);
  // A statement that failed any check never opens a block. Its closing instruction is then
  // reported as unmatched.
  FlowControl(info->opcode);
  Emit(instruction, params, predicated, coissue);
}

void LineAssembler::Finish() {
  // Each block still open is reported at the line that opened it, innermost last.
  for (const auto& [block, where] : blocks_)
    diag_.Error(where, kErrFlowControl,
                  block == Block::Loop  ? "loop without endloop"
                  : block == Block::Rep ? "rep without endrep"
                                        : "if without endif");
  // A call to a label never defined encodes as well as any other; the device refuses it, so it
  // is reported with the device's checks, but at the call's line.
  if (!validate_) return;
  // Each use is reported at its own line. A label called twice and never defined gives two
  // messages.
  for (const auto& [label, where] : labelsUsed_)
    if (!labelsDefined_.count(label))
      diag_.Error(where, kErrUndefinedLabel, "label l" + std::to_string(label) + " is not defined");
}

}  // namespace

std::vector<uint32_t> AssembleLines(const PreprocessedSource& source, SourceLocation fallback,
                                    uint32_t flags, Diagnostics& diagnostics) {
  std::vector<uint32_t> tokens;
  // With no lines at all, the message goes to the fallback location, since there is no first line
  // to name.
  if (source.lines.empty()) {
    diagnostics.Error(fallback, kErrEmptyShader, "empty shader: a version (vs_1_1, ps_2_0 ...) "
                                                 "must come first");
    return tokens;
  }
  const SourceLine& first = source.lines.front();
  // The version line is trimmed and lowercased before matching, so "  VS_2_0 " is accepted.
  std::string versionText = Lower(Trim(first.text));
  std::optional<ShaderVersion> version = ParseVersion(versionText);
  // The software versions are tried only after the ordinary ones.
  if (!version) version = ParseSoftwareVersion(versionText);
  if (!version) {
    diagnostics.Error(first.where, kErrNoVersion,
                      "shader version expected (vs_1_1, vs_2_0, vs_2_x, vs_3_0, ps_1_1 to "
                      "ps_1_4, ps_2_0, ps_2_x, ps_3_0), found '" + Trim(first.text) + "'");
    return tokens;
  }
  // The version token always comes first, before any statement token.
  tokens.push_back(version->Token());
  std::vector<SourceLocation> instructionLines;
  // Device validation runs unless the skip flag is set.
  LineAssembler assembler(*version, diagnostics, tokens, instructionLines,
                          !(flags & kFlagSkipValidation));
  // The first line was the version, so statements start at the second.
  for (size_t i = 1; i < source.lines.size(); ++i) assembler.Statement(source.lines[i]);
  assembler.Finish();
  // The end token is appended even after errors, so the stream is always terminated.
  tokens.push_back(kEndToken);
  // A stream the assembler itself found sound still has to pass what the device checks when the
  // shader is created (declarations, slot budgets, read ports ...), unless the caller skips it.
  if (diagnostics.ErrorCount() == 0 && !(flags & kFlagSkipValidation))
    ValidateForDevice(tokens, instructionLines, source.lines.back().where, diagnostics);
  // Tokens are returned even when errors were found; the caller decides whether to keep them.
  return tokens;
}

AssemblyResult AssembleSource(std::string_view text, const std::string& name,
                              const MacroList& defines, IncludeOpener* includes, uint32_t flags) {
  Diagnostics diagnostics;
  PreprocessedSource source;
  // Macros, includes and conditional blocks are resolved here. Its errors count with the
  // assembler's own.
  Preprocess(text, name, defines, includes, diagnostics, source);
  SourceLocation fallback{&source.fileNames.front(), 1};
  AssemblyResult result;
  std::vector<uint32_t> tokens = AssembleLines(source, fallback, flags, diagnostics);
  // A single error, from either stage, discards the whole token stream.
  result.succeeded = diagnostics.ErrorCount() == 0;
  if (result.succeeded) result.tokens = std::move(tokens);
  // Messages are returned whether or not assembly succeeded, so warnings reach a successful caller
  // too.
  result.messages = diagnostics.Text();
  return result;
}

}  // namespace d3dxasm

d3dxasm::AssemblyResult D3DXAssembleShaderText(const char* text, size_t size, const char* name) {
  // A null text is assembled as an empty source, and its size is then ignored.
  std::string_view source(text ? text : "", text ? size : 0);
  // This path passes no macros and no include handler, and it always skips device validation. A
  // null name is reported as "memory".
  return d3dxasm::AssembleSource(source, name ? name : "memory", {}, nullptr,
                                 d3dxasm::kFlagSkipValidation);
}
