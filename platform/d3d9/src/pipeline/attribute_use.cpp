// attribute_use.cpp - see attribute_use.h.
#include "attribute_use.h"

#include "../shader/decoded_program.h"

namespace d3d9sw {
namespace {

using namespace tok;

constexpr uint8_t kAllComponents = 0xF;

struct Needs {
  uint8_t color[2] = {};
  uint8_t tex[8] = {};
};

// The coordinates a stage's lookup reads: u, v for a 2-D texture, u, v, w for a cube, and all
// four when they are projected.
uint8_t LookupComponents(const SamplerBinding& sampler, bool projected) {
  if (projected) return kAllComponents;
  return sampler.texture && sampler.texture->cube ? 0x7 : 0x3;
}

// The components of its sources an instruction reads, before their swizzles: those its
// arithmetic reaches; every component for anything else.
uint8_t ComponentsRead(const DecodedInstr& in) {
  switch (in.op) {
    case MOV: case ADD: case SUB: case MUL: case MAD: case LRP: case CND: case CMP:
      return in.hasDst ? in.dst.mask : kAllComponents;
    case DP3: return 0x7;
    default: return kAllComponents;
  }
}

void PixelShaderNeeds(const DrawState& state, Needs& needs) {
  const ShaderProgram& p = *state.pixelShader;
  if (p.major >= 3) {  // inputs are bound by declaration: take every one
    for (uint8_t& c : needs.color) c = kAllComponents;
    for (uint8_t& t : needs.tex) t = kAllComponents;
    return;
  }
  const bool textureResults = p.major == 1 && p.minor <= 3;  // t# hold what texture instructions wrote
  for (const DecodedInstr& in : p.code) {
    const uint8_t read = ComponentsRead(in);
    for (int i = 0; i < in.srcCount; ++i) {
      const DecodedSrc& s = in.src[i];
      uint8_t components = 0;
      for (int c = 0; c < 4; ++c)
        if ((read >> c) & 1) components |= (uint8_t)(1 << (s.swizzle[c] & 3));
      if (s.rel != RelativeKind::None && (s.type == R_INPUT || s.type == R_TEXTURE)) {
        for (uint8_t& c : needs.color) c = kAllComponents;
        for (uint8_t& t : needs.tex) t = kAllComponents;
      } else if (s.type == R_INPUT && s.num < 2) {
        needs.color[s.num] |= components;
      } else if (s.type == R_TEXTURE && s.num < 8) {
        // 1.4 and 2.x read the coordinates themselves; 1.1-1.3 read what a texture instruction
        // wrote, and the coordinates only where nothing wrote before (texReadBeforeWrite).
        if (!textureResults || ((p.texReadBeforeWrite >> s.num) & 1)) needs.tex[s.num] |= components;
      }
    }
    // texkill names the register it tests as its destination: in 1.4 and later an input read
    // like any source (1.1-1.3 test the stage's coordinates, below).
    if (in.op == TEXKILL && in.hasDst && !textureResults) {
      if (in.dst.type == R_TEXTURE && in.dst.num < 8) needs.tex[in.dst.num] |= kAllComponents;
      if (in.dst.type == R_INPUT && in.dst.num < 2) needs.color[in.dst.num] |= kAllComponents;
    }
    // 1.1-1.3 texture instructions read the coordinates of the stage their destination names.
    if (p.major == 1 && p.minor <= 3 && in.hasDst && in.dst.type == R_TEXTURE && in.dst.num < 8) {
      const int stage = in.dst.num;
      needs.tex[stage] |= in.op == TEX ? LookupComponents(state.samplers[stage], false) : kAllComponents;
    }
  }
}

bool ReadsTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

void TextureStageNeeds(const DrawState& state, Needs& needs) {
  // Whether current still holds the diffuse colour (colour part, alpha part), and whether temp
  // holds it: a stage that passes current on (an unbound texture, a bump-map stage's colour, a
  // disabled alpha part) into temp leaves it there, unread until a later stage reads temp.
  bool currentIsDiffuse[2] = {true, true};
  bool tempIsDiffuse[2] = {false, false};
  // The components of the diffuse and specular colours read: rgb for a colour part, alpha for an
  // alpha part or a replicated alpha. Specular colour is added to the result's rgb when enabled.
  uint8_t diffuse = 0, specular = state.rs[D3DRS_SPECULARENABLE] ? 0x7 : 0;
  auto read = [&](DWORD arg, bool alpha) {
    const bool part = alpha || (arg & D3DTA_ALPHAREPLICATE);
    const uint8_t components = part ? 0x8 : 0x7;
    switch (arg & D3DTA_SELECTMASK) {
      case D3DTA_DIFFUSE: diffuse |= components; break;
      case D3DTA_SPECULAR: specular |= components; break;
      case D3DTA_CURRENT: if (currentIsDiffuse[part ? 1 : 0]) diffuse |= components; break;
      case D3DTA_TEMP: if (tempIsDiffuse[part ? 1 : 0]) diffuse |= components; break;
      default: break;
    }
  };
  auto readOp = [&](DWORD op, const DWORD* args, bool alpha) {
    switch (op) {
      case D3DTOP_SELECTARG1: read(args[1], alpha); break;
      case D3DTOP_SELECTARG2: read(args[2], alpha); break;
      case D3DTOP_MULTIPLYADD: case D3DTOP_LERP:
        read(args[0], alpha), read(args[1], alpha), read(args[2], alpha);
        break;
      default: read(args[1], alpha), read(args[2], alpha); break;
    }
    if (op == D3DTOP_BLENDDIFFUSEALPHA) diffuse |= 0x8;
    if (op == D3DTOP_BLENDCURRENTALPHA && currentIsDiffuse[1]) diffuse |= 0x8;
    // These read the alpha of colour argument 1 too.
    if (op >= D3DTOP_MODULATEALPHA_ADDCOLOR && op <= D3DTOP_MODULATEINVCOLOR_ADDALPHA)
      read(args[1] | D3DTA_ALPHAREPLICATE, alpha);
  };
  for (int s = 0; s < kMaxStages; ++s) {
    const DWORD* ss = state.stages[s];
    const DWORD colorOp = ss[D3DTSS_COLOROP], alphaOp = ss[D3DTSS_ALPHAOP];
    if (colorOp == D3DTOP_DISABLE) break;
    const DWORD colorArgs[3] = {ss[D3DTSS_COLORARG0], ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2]};
    const DWORD alphaArgs[3] = {ss[D3DTSS_ALPHAARG0], ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]};
    readOp(colorOp, colorArgs, false);
    if (alphaOp != D3DTOP_DISABLE) readOp(alphaOp, alphaArgs, true);
    bool texture = false;
    for (int i = 0; i < 3; ++i) texture |= ReadsTexture(colorArgs[i]) || ReadsTexture(alphaArgs[i]);
    texture |= colorOp == D3DTOP_BLENDTEXTUREALPHA || colorOp == D3DTOP_BLENDTEXTUREALPHAPM ||
               alphaOp == D3DTOP_BLENDTEXTUREALPHA || alphaOp == D3DTOP_BLENDTEXTUREALPHAPM;
    const bool bump = colorOp == D3DTOP_BUMPENVMAP || colorOp == D3DTOP_BUMPENVMAPLUMINANCE;
    if ((texture || bump) && state.samplers[s].texture) {
      const bool projected = (ss[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
      needs.tex[ss[D3DTSS_TEXCOORDINDEX] & 7] |= LookupComponents(state.samplers[s], projected);
    }
    // A part (colour, alpha) that reads an unbound texture passes current on, as does the colour
    // of a bump-map stage: current keeps what it held.
    const bool unbound = texture && !state.samplers[s].texture;
    if ((ss[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) != D3DTA_TEMP) {
      if (!unbound && !bump) currentIsDiffuse[0] = false;
      if (alphaOp != D3DTOP_DISABLE && !unbound) currentIsDiffuse[1] = false;
    } else {
      tempIsDiffuse[0] = (unbound || bump) && currentIsDiffuse[0];
      tempIsDiffuse[1] = (alphaOp == D3DTOP_DISABLE || unbound) && currentIsDiffuse[1];
    }
  }
  // What current ends with.
  if (currentIsDiffuse[0]) diffuse |= 0x7;
  if (currentIsDiffuse[1]) diffuse |= 0x8;
  needs.color[0] = diffuse;
  needs.color[1] = specular;
}

}  // namespace

AttributeUse UsedAttributes(const DrawState& state) {
  Needs needs;
  if (state.pixelShader)
    PixelShaderNeeds(state, needs);
  else
    TextureStageNeeds(state, needs);
  if (state.fogMode == DrawState::kFogVertex) needs.color[1] |= 0x8;  // the fog factor
  AttributeUse use;
  use.position = state.pixelShader && state.pixelShader->major >= 3;
  for (int k = 0; k < state.attributeCount && k < kMaxAttributes; ++k) {
    const uint8_t mask = k < kAttrTex0 ? needs.color[k / 4] : needs.tex[(k - kAttrTex0) / 4];
    if (mask & (1 << (k % 4))) use.index[use.count++] = (uint8_t)k;
  }
  return use;
}

}  // namespace d3d9sw
