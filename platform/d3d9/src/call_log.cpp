// call_log.cpp - the call log: where lines go, and the symbolic names of Direct3D values.
#include "call_log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <d3d9_calllog.h>

namespace d3d9sw {
namespace {

// Holds the two destinations of call lines, the trace file and the in-memory capture, behind one
// mutex shared by writers and by capture start and stop.
struct LogSink {
  // Guards `file` writes and every access to `captured`, so lines from concurrent threads appear
  // whole and in the same order in both destinations.
  std::mutex mutex;
  FILE* file = nullptr;
  // Atomic because CallLogOn reads it without taking the mutex; WriteCall and the capture
  // functions read and change it only under the lock.
  std::atomic<bool> capturing{false};
  // Lines collected since BeginCallCapture; handed out by move in EndCallCapture and cleared again
  // by the next BeginCallCapture.
  std::vector<std::string> captured;
};

// A function-local static, so the sink is built on first use whatever the order of static
// initialisation, and its construction is thread-safe.
LogSink& Sink() {
  static LogSink sink;
  return sink;
}

// Opens the trace file named by TESSALOON_TRACE_CALLS once, on the first call.
bool FileOn() {
  // The lambda runs exactly once, under the language's guarantee for static locals, so the
  // environment is read and the file opened at most once per process, even with concurrent first
  // calls.
  static const bool on = [] {
    const char* path = std::getenv("TESSALOON_TRACE_CALLS");
    // An unset or empty variable leaves `file` null, so the file log stays off for the whole
    // process; a failed fopen has the same effect. The file is opened in append mode, so earlier
    // runs' lines are kept.
    if (path && *path) Sink().file = std::fopen(path, "a");
    return Sink().file != nullptr;
  }();
  return on;
}

// One row of a name table: a Direct3D value and the identifier it was written as in the source.
struct Name {
  DWORD value;
  const char* name;
};

// Returns the name of the first row whose value equals `value`, by a linear scan; a value in no
// row is written in decimal, so D3DFILL_SOLID gives "D3DFILL_SOLID" but an unknown 42 gives "42".
template <size_t N>
std::string Lookup(const Name (&table)[N], DWORD value) {
  for (const Name& n : table)
    if (n.value == value) return n.name;
  return LogDec((long long)value);
}

// Writes a bit set as the names of the table rows whose bits are all present, joined by "|", in
// table order, followed by any leftover bits in hex.
template <size_t N>
std::string Flags(const Name (&table)[N], DWORD value) {
  // Zero has no named bits, so it is written as "0" rather than as an empty string.
  if (value == 0) return "0";
  std::string out;
  for (const Name& n : table) {
    // Rows with value 0 are skipped, since every value would contain them; a multi-bit row matches
    // only when all of its bits are set.
    if (n.value != 0 && (value & n.value) == n.value) {
      if (!out.empty()) out += "|";
      out += n.name;
      // Clearing the matched bits keeps a later row that overlaps an earlier one from being named
      // a second time, and leaves only the unnamed bits for the hex tail.
      value &= ~n.value;
    }
  }
  // Example: clear flags 0x9 name D3DCLEAR_TARGET (bit 0) and leave 0x8, giving
  // "D3DCLEAR_TARGET|0x00000008".
  if (value) {
    if (!out.empty()) out += "|";
    out += LogHex(value);
  }
  return out;
}

// Stringises the argument, so each row's name is exactly the identifier written in the table.
#define N(x) {(DWORD)(x), #x}

// Names of render-state types for the first argument of SetRenderState-style calls; a state
// missing here is written in decimal by Lookup.
const Name kRenderStates[] = {
    N(D3DRS_ZENABLE), N(D3DRS_FILLMODE), N(D3DRS_SHADEMODE), N(D3DRS_ZWRITEENABLE),
    N(D3DRS_ALPHATESTENABLE), N(D3DRS_LASTPIXEL), N(D3DRS_SRCBLEND), N(D3DRS_DESTBLEND),
    N(D3DRS_CULLMODE), N(D3DRS_ZFUNC), N(D3DRS_ALPHAREF), N(D3DRS_ALPHAFUNC),
    N(D3DRS_DITHERENABLE), N(D3DRS_ALPHABLENDENABLE), N(D3DRS_FOGENABLE),
    N(D3DRS_SPECULARENABLE), N(D3DRS_FOGCOLOR), N(D3DRS_FOGTABLEMODE), N(D3DRS_FOGSTART),
    N(D3DRS_FOGEND), N(D3DRS_FOGDENSITY), N(D3DRS_RANGEFOGENABLE), N(D3DRS_STENCILENABLE),
    N(D3DRS_STENCILFAIL), N(D3DRS_STENCILZFAIL), N(D3DRS_STENCILPASS), N(D3DRS_STENCILFUNC),
    N(D3DRS_STENCILREF), N(D3DRS_STENCILMASK), N(D3DRS_STENCILWRITEMASK),
    N(D3DRS_TEXTUREFACTOR), N(D3DRS_WRAP0), N(D3DRS_WRAP1), N(D3DRS_WRAP2), N(D3DRS_WRAP3),
    N(D3DRS_WRAP4), N(D3DRS_WRAP5), N(D3DRS_WRAP6), N(D3DRS_WRAP7), N(D3DRS_CLIPPING),
    N(D3DRS_LIGHTING), N(D3DRS_AMBIENT), N(D3DRS_FOGVERTEXMODE), N(D3DRS_COLORVERTEX),
    N(D3DRS_LOCALVIEWER), N(D3DRS_NORMALIZENORMALS), N(D3DRS_DIFFUSEMATERIALSOURCE),
    N(D3DRS_SPECULARMATERIALSOURCE), N(D3DRS_AMBIENTMATERIALSOURCE),
    N(D3DRS_EMISSIVEMATERIALSOURCE), N(D3DRS_VERTEXBLEND), N(D3DRS_CLIPPLANEENABLE),
    N(D3DRS_POINTSIZE), N(D3DRS_POINTSIZE_MIN), N(D3DRS_POINTSPRITEENABLE),
    N(D3DRS_POINTSCALEENABLE), N(D3DRS_POINTSCALE_A), N(D3DRS_POINTSCALE_B),
    N(D3DRS_POINTSCALE_C), N(D3DRS_MULTISAMPLEANTIALIAS), N(D3DRS_MULTISAMPLEMASK),
    N(D3DRS_PATCHEDGESTYLE), N(D3DRS_DEBUGMONITORTOKEN), N(D3DRS_POINTSIZE_MAX),
    N(D3DRS_INDEXEDVERTEXBLENDENABLE), N(D3DRS_COLORWRITEENABLE), N(D3DRS_TWEENFACTOR),
    N(D3DRS_BLENDOP), N(D3DRS_POSITIONDEGREE), N(D3DRS_NORMALDEGREE),
    N(D3DRS_SCISSORTESTENABLE), N(D3DRS_SLOPESCALEDEPTHBIAS), N(D3DRS_ANTIALIASEDLINEENABLE),
    N(D3DRS_MINTESSELLATIONLEVEL), N(D3DRS_MAXTESSELLATIONLEVEL), N(D3DRS_ADAPTIVETESS_X),
    N(D3DRS_ADAPTIVETESS_Y), N(D3DRS_ADAPTIVETESS_Z), N(D3DRS_ADAPTIVETESS_W),
    N(D3DRS_ENABLEADAPTIVETESSELLATION), N(D3DRS_TWOSIDEDSTENCILMODE),
    N(D3DRS_CCW_STENCILFAIL), N(D3DRS_CCW_STENCILZFAIL), N(D3DRS_CCW_STENCILPASS),
    N(D3DRS_CCW_STENCILFUNC), N(D3DRS_COLORWRITEENABLE1), N(D3DRS_COLORWRITEENABLE2),
    N(D3DRS_COLORWRITEENABLE3), N(D3DRS_BLENDFACTOR), N(D3DRS_SRGBWRITEENABLE),
    N(D3DRS_DEPTHBIAS), N(D3DRS_WRAP8), N(D3DRS_WRAP9), N(D3DRS_WRAP10), N(D3DRS_WRAP11),
    N(D3DRS_WRAP12), N(D3DRS_WRAP13), N(D3DRS_WRAP14), N(D3DRS_WRAP15),
    N(D3DRS_SEPARATEALPHABLENDENABLE), N(D3DRS_SRCBLENDALPHA), N(D3DRS_DESTBLENDALPHA),
    N(D3DRS_BLENDOPALPHA)};

// Tables from here to kMcs name the values of particular render states and are selected by
// LogRenderStateValue according to the state.
const Name kZB[] = {N(D3DZB_FALSE), N(D3DZB_TRUE), N(D3DZB_USEW)};
const Name kFill[] = {N(D3DFILL_POINT), N(D3DFILL_WIREFRAME), N(D3DFILL_SOLID)};
const Name kShade[] = {N(D3DSHADE_FLAT), N(D3DSHADE_GOURAUD), N(D3DSHADE_PHONG)};
const Name kCull[] = {N(D3DCULL_NONE), N(D3DCULL_CW), N(D3DCULL_CCW)};
const Name kCmp[] = {N(D3DCMP_NEVER), N(D3DCMP_LESS), N(D3DCMP_EQUAL), N(D3DCMP_LESSEQUAL),
                     N(D3DCMP_GREATER), N(D3DCMP_NOTEQUAL), N(D3DCMP_GREATEREQUAL),
                     N(D3DCMP_ALWAYS)};
const Name kBlend[] = {N(D3DBLEND_ZERO), N(D3DBLEND_ONE), N(D3DBLEND_SRCCOLOR),
                       N(D3DBLEND_INVSRCCOLOR), N(D3DBLEND_SRCALPHA), N(D3DBLEND_INVSRCALPHA),
                       N(D3DBLEND_DESTALPHA), N(D3DBLEND_INVDESTALPHA), N(D3DBLEND_DESTCOLOR),
                       N(D3DBLEND_INVDESTCOLOR), N(D3DBLEND_SRCALPHASAT),
                       N(D3DBLEND_BOTHSRCALPHA), N(D3DBLEND_BOTHINVSRCALPHA),
                       N(D3DBLEND_BLENDFACTOR), N(D3DBLEND_INVBLENDFACTOR),
                       N(D3DBLEND_SRCCOLOR2), N(D3DBLEND_INVSRCCOLOR2)};
const Name kBlendOp[] = {N(D3DBLENDOP_ADD), N(D3DBLENDOP_SUBTRACT), N(D3DBLENDOP_REVSUBTRACT),
                         N(D3DBLENDOP_MIN), N(D3DBLENDOP_MAX)};
const Name kStencilOp[] = {N(D3DSTENCILOP_KEEP), N(D3DSTENCILOP_ZERO),
                           N(D3DSTENCILOP_REPLACE), N(D3DSTENCILOP_INCRSAT),
                           N(D3DSTENCILOP_DECRSAT), N(D3DSTENCILOP_INVERT),
                           N(D3DSTENCILOP_INCR), N(D3DSTENCILOP_DECR)};
const Name kFog[] = {N(D3DFOG_NONE), N(D3DFOG_EXP), N(D3DFOG_EXP2), N(D3DFOG_LINEAR)};
const Name kMcs[] = {N(D3DMCS_MATERIAL), N(D3DMCS_COLOR1), N(D3DMCS_COLOR2)};
// Individual channel bits, decoded with Flags rather than Lookup because a colour-write mask
// combines them.
const Name kColorWrite[] = {N(D3DCOLORWRITEENABLE_RED), N(D3DCOLORWRITEENABLE_GREEN),
                            N(D3DCOLORWRITEENABLE_BLUE), N(D3DCOLORWRITEENABLE_ALPHA)};

// Names of texture-stage state types; their values are decoded by LogStageStateValue.
const Name kStageStates[] = {
    N(D3DTSS_COLOROP), N(D3DTSS_COLORARG1), N(D3DTSS_COLORARG2), N(D3DTSS_ALPHAOP),
    N(D3DTSS_ALPHAARG1), N(D3DTSS_ALPHAARG2), N(D3DTSS_BUMPENVMAT00), N(D3DTSS_BUMPENVMAT01),
    N(D3DTSS_BUMPENVMAT10), N(D3DTSS_BUMPENVMAT11), N(D3DTSS_TEXCOORDINDEX),
    N(D3DTSS_BUMPENVLSCALE), N(D3DTSS_BUMPENVLOFFSET), N(D3DTSS_TEXTURETRANSFORMFLAGS),
    N(D3DTSS_COLORARG0), N(D3DTSS_ALPHAARG0), N(D3DTSS_RESULTARG), N(D3DTSS_CONSTANT)};
const Name kTextureOps[] = {
    N(D3DTOP_DISABLE), N(D3DTOP_SELECTARG1), N(D3DTOP_SELECTARG2), N(D3DTOP_MODULATE),
    N(D3DTOP_MODULATE2X), N(D3DTOP_MODULATE4X), N(D3DTOP_ADD), N(D3DTOP_ADDSIGNED),
    N(D3DTOP_ADDSIGNED2X), N(D3DTOP_SUBTRACT), N(D3DTOP_ADDSMOOTH),
    N(D3DTOP_BLENDDIFFUSEALPHA), N(D3DTOP_BLENDTEXTUREALPHA), N(D3DTOP_BLENDFACTORALPHA),
    N(D3DTOP_BLENDTEXTUREALPHAPM), N(D3DTOP_BLENDCURRENTALPHA), N(D3DTOP_PREMODULATE),
    N(D3DTOP_MODULATEALPHA_ADDCOLOR), N(D3DTOP_MODULATECOLOR_ADDALPHA),
    N(D3DTOP_MODULATEINVALPHA_ADDCOLOR), N(D3DTOP_MODULATEINVCOLOR_ADDALPHA),
    N(D3DTOP_BUMPENVMAP), N(D3DTOP_BUMPENVMAPLUMINANCE), N(D3DTOP_DOTPRODUCT3),
    N(D3DTOP_MULTIPLYADD), N(D3DTOP_LERP)};
// Only the argument selector values; the modifier bits are handled separately in TextureArg.
const Name kArgSelectors[] = {N(D3DTA_DIFFUSE), N(D3DTA_CURRENT), N(D3DTA_TEXTURE),
                              N(D3DTA_TFACTOR), N(D3DTA_SPECULAR), N(D3DTA_TEMP),
                              N(D3DTA_CONSTANT)};
const Name kSamplerStates[] = {
    N(D3DSAMP_ADDRESSU), N(D3DSAMP_ADDRESSV), N(D3DSAMP_ADDRESSW), N(D3DSAMP_BORDERCOLOR),
    N(D3DSAMP_MAGFILTER), N(D3DSAMP_MINFILTER), N(D3DSAMP_MIPFILTER), N(D3DSAMP_MIPMAPLODBIAS),
    N(D3DSAMP_MAXMIPLEVEL), N(D3DSAMP_MAXANISOTROPY), N(D3DSAMP_SRGBTEXTURE),
    N(D3DSAMP_ELEMENTINDEX), N(D3DSAMP_DMAPOFFSET)};
const Name kAddress[] = {N(D3DTADDRESS_WRAP), N(D3DTADDRESS_MIRROR), N(D3DTADDRESS_CLAMP),
                         N(D3DTADDRESS_BORDER), N(D3DTADDRESS_MIRRORONCE)};
const Name kFilter[] = {N(D3DTEXF_NONE), N(D3DTEXF_POINT), N(D3DTEXF_LINEAR),
                        N(D3DTEXF_ANISOTROPIC), N(D3DTEXF_PYRAMIDALQUAD),
                        N(D3DTEXF_GAUSSIANQUAD), N(D3DTEXF_CONVOLUTIONMONO)};
// Formats absent from this table, such as other FOURCC formats, are written in decimal.
const Name kFormats[] = {
    N(D3DFMT_UNKNOWN), N(D3DFMT_R8G8B8), N(D3DFMT_A8R8G8B8), N(D3DFMT_X8R8G8B8),
    N(D3DFMT_R5G6B5), N(D3DFMT_X1R5G5B5), N(D3DFMT_A1R5G5B5), N(D3DFMT_A4R4G4B4),
    N(D3DFMT_R3G3B2), N(D3DFMT_A8), N(D3DFMT_A8R3G3B2), N(D3DFMT_X4R4G4B4),
    N(D3DFMT_A2B10G10R10), N(D3DFMT_A8B8G8R8), N(D3DFMT_X8B8G8R8), N(D3DFMT_G16R16),
    N(D3DFMT_A2R10G10B10), N(D3DFMT_A16B16G16R16), N(D3DFMT_L8), N(D3DFMT_A8L8),
    N(D3DFMT_A4L4), N(D3DFMT_V8U8), N(D3DFMT_DXT1), N(D3DFMT_DXT2), N(D3DFMT_DXT3),
    N(D3DFMT_DXT4), N(D3DFMT_DXT5), N(D3DFMT_D16_LOCKABLE), N(D3DFMT_D32), N(D3DFMT_D15S1),
    N(D3DFMT_D24S8), N(D3DFMT_D24X8), N(D3DFMT_D24X4S4), N(D3DFMT_D16), N(D3DFMT_L16),
    N(D3DFMT_VERTEXDATA), N(D3DFMT_INDEX16), N(D3DFMT_INDEX32), N(D3DFMT_R16F),
    N(D3DFMT_G16R16F), N(D3DFMT_A16B16G16R16F), N(D3DFMT_R32F), N(D3DFMT_G32R32F),
    N(D3DFMT_A32B32G32R32F)};
const Name kPools[] = {N(D3DPOOL_DEFAULT), N(D3DPOOL_MANAGED), N(D3DPOOL_SYSTEMMEM),
                       N(D3DPOOL_SCRATCH)};
const Name kUsage[] = {N(D3DUSAGE_RENDERTARGET), N(D3DUSAGE_DEPTHSTENCIL), N(D3DUSAGE_WRITEONLY),
                       N(D3DUSAGE_SOFTWAREPROCESSING), N(D3DUSAGE_DONOTCLIP),
                       N(D3DUSAGE_POINTS), N(D3DUSAGE_RTPATCHES), N(D3DUSAGE_NPATCHES),
                       N(D3DUSAGE_DYNAMIC), N(D3DUSAGE_AUTOGENMIPMAP), N(D3DUSAGE_DMAP)};
const Name kLock[] = {N(D3DLOCK_READONLY), N(D3DLOCK_DISCARD), N(D3DLOCK_NOOVERWRITE),
                      N(D3DLOCK_NOSYSLOCK), N(D3DLOCK_DONOTWAIT), N(D3DLOCK_NO_DIRTY_UPDATE)};
const Name kClear[] = {N(D3DCLEAR_TARGET), N(D3DCLEAR_ZBUFFER), N(D3DCLEAR_STENCIL)};
const Name kPrims[] = {N(D3DPT_POINTLIST), N(D3DPT_LINELIST), N(D3DPT_LINESTRIP),
                       N(D3DPT_TRIANGLELIST), N(D3DPT_TRIANGLESTRIP), N(D3DPT_TRIANGLEFAN)};
// The four world-matrix rows give their numeric values 256 to 259 directly next to their names.
const Name kTransforms[] = {
    N(D3DTS_VIEW), N(D3DTS_PROJECTION), N(D3DTS_TEXTURE0), N(D3DTS_TEXTURE1),
    N(D3DTS_TEXTURE2), N(D3DTS_TEXTURE3), N(D3DTS_TEXTURE4), N(D3DTS_TEXTURE5),
    N(D3DTS_TEXTURE6), N(D3DTS_TEXTURE7), {256, "D3DTS_WORLD"}, {257, "D3DTS_WORLD1"},
    {258, "D3DTS_WORLD2"}, {259, "D3DTS_WORLD3"}};
const Name kDevTypes[] = {N(D3DDEVTYPE_HAL), N(D3DDEVTYPE_REF), N(D3DDEVTYPE_SW),
                          N(D3DDEVTYPE_NULLREF)};
const Name kCreate[] = {N(D3DCREATE_FPU_PRESERVE), N(D3DCREATE_MULTITHREADED),
                        N(D3DCREATE_PUREDEVICE), N(D3DCREATE_SOFTWARE_VERTEXPROCESSING),
                        N(D3DCREATE_HARDWARE_VERTEXPROCESSING),
                        N(D3DCREATE_MIXED_VERTEXPROCESSING),
                        N(D3DCREATE_DISABLE_DRIVER_MANAGEMENT),
                        N(D3DCREATE_ADAPTERGROUP_DEVICE),
                        N(D3DCREATE_DISABLE_DRIVER_MANAGEMENT_EX),
                        N(D3DCREATE_NOWINDOWCHANGES)};
// Position kinds form one field of the FVF rather than independent bits, so LogFVF looks them up
// as a single value.
const Name kFvfPositions[] = {N(D3DFVF_XYZ), N(D3DFVF_XYZRHW), N(D3DFVF_XYZB1),
                              N(D3DFVF_XYZB2), N(D3DFVF_XYZB3), N(D3DFVF_XYZB4),
                              N(D3DFVF_XYZB5), N(D3DFVF_XYZW)};
const Name kFaces[] = {N(D3DCUBEMAP_FACE_POSITIVE_X), N(D3DCUBEMAP_FACE_NEGATIVE_X),
                       N(D3DCUBEMAP_FACE_POSITIVE_Y), N(D3DCUBEMAP_FACE_NEGATIVE_Y),
                       N(D3DCUBEMAP_FACE_POSITIVE_Z), N(D3DCUBEMAP_FACE_NEGATIVE_Z)};
#undef N

// Float-valued states are passed as a DWORD holding the float's bits; memcpy reinterprets them, so
// 0x42C80000 is read as 100.0f and written "100".
std::string FloatBits(DWORD value) {
  float f;
  std::memcpy(&f, &value, sizeof f);
  return LogFloat(f);
}

// A texture argument combines a selector in the low bits with modifier bits;
// D3DTA_TEXTURE|D3DTA_COMPLEMENT (0x12) becomes "D3DTA_TEXTURE|D3DTA_COMPLEMENT".
std::string TextureArg(DWORD value) {
  // The selector is always written, even when zero, because zero is itself a named selector
  // (D3DTA_DIFFUSE).
  std::string out = Lookup(kArgSelectors, value & D3DTA_SELECTMASK);
  if (value & D3DTA_COMPLEMENT) out += "|D3DTA_COMPLEMENT";
  if (value & D3DTA_ALPHAREPLICATE) out += "|D3DTA_ALPHAREPLICATE";
  // Bits above the selector and the two modifiers have no name here and are appended in hex so
  // that no bit goes unseen.
  if (value & ~(DWORD)0x3F) out.append("|").append(LogHex(value & ~(DWORD)0x3F));
  return out;
}

}  // namespace

// FileOn's first call opens the file; the capture flag is read relaxed because it only decides
// whether a line is written at all, and WriteCall checks it again under the lock.
bool CallLogOn() { return FileOn() || Sink().capturing.load(std::memory_order_relaxed); }

// Joins the method and its already formatted arguments as "Method(a, b)"; an empty list gives
// "Method()".
void WriteCall(const char* method, std::initializer_list<std::string> args) {
  std::string line = method;
  line += "(";
  bool first = true;
  for (const std::string& a : args) {
    if (!first) line += ", ";
    line += a;
    first = false;
  }
  line += ")";
  // The line is built before the lock is taken, so only the output itself is serialised between
  // threads.
  LogSink& sink = Sink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  if (sink.file) {
    std::fputs(line.c_str(), sink.file);
    std::fputc('\n', sink.file);
    // Flushing after every line keeps the file complete up to the last call even if the process
    // ends abruptly.
    std::fflush(sink.file);
  }
  // Checked under the same lock that BeginCallCapture and EndCallCapture take, so a line is
  // captured only while a capture is running and never lands in a vector that has already been
  // handed out.
  if (sink.capturing) sink.captured.push_back(std::move(line));
}

std::string LogDec(long long value) { return std::to_string(value); }
// Always eight hex digits with the 0x prefix; 16 bytes holds the 10 characters plus the
// terminator.
std::string LogHex(DWORD value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", value);
  return buf;
}
// %g keeps six significant digits and drops trailing zeros, so 0.5f gives "0.5" and 1e-7 gives
// "1e-07".
std::string LogFloat(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}
// Only whether a pointer is null is logged, never its address.
std::string LogPtr(const void* p) { return p ? "ptr" : "NULL"; }
// Objects carrying a LoggedObject base are written by their kind#n name; any other non-null object
// is written as "ptr".
std::string LogObj(const IUnknown* object) {
  if (!object) return "NULL";
  if (auto* named = dynamic_cast<const LoggedObject*>(object)) return named->logName;
  return "ptr";
}
// Values other than TRUE (1) and FALSE (0) are written in decimal, so a boolean state set to 2
// shows as "2".
std::string LogBool(BOOL value) {
  if (value == TRUE) return "TRUE";
  if (value == FALSE) return "FALSE";
  return LogDec(value);
}
// Written as {left, top, right, bottom}; a null rectangle is "NULL".
std::string LogRect(const RECT* r) {
  if (!r) return "NULL";
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%d, %d, %d, %d}", (int)r->left, (int)r->top, (int)r->right,
                (int)r->bottom);
  return buf;
}
std::string LogFormat(D3DFORMAT format) { return Lookup(kFormats, format); }
std::string LogPool(D3DPOOL pool) { return Lookup(kPools, pool); }
std::string LogUsage(DWORD usage) { return Flags(kUsage, usage); }
std::string LogLockFlags(DWORD flags) { return Flags(kLock, flags); }
std::string LogClearFlags(DWORD flags) { return Flags(kClear, flags); }
std::string LogPrimitive(D3DPRIMITIVETYPE type) { return Lookup(kPrims, type); }
std::string LogTransform(D3DTRANSFORMSTATETYPE state) { return Lookup(kTransforms, state); }
std::string LogDevType(D3DDEVTYPE type) { return Lookup(kDevTypes, type); }
std::string LogCreateFlags(DWORD flags) { return Flags(kCreate, flags); }
std::string LogCubeFace(D3DCUBEMAP_FACES face) { return Lookup(kFaces, face); }

// Writes all sixteen elements row by row: i / 4 selects the row and i % 4 the column, so m[1][0]
// is the fifth value.
std::string LogMatrix(const D3DMATRIX* m) {
  if (!m) return "NULL";
  std::string out = "{";
  for (int i = 0; i < 16; ++i) {
    if (i) out += ", ";
    out += LogFloat(m->m[i / 4][i % 4]);
  }
  return out + "}";
}

// Decodes an FVF field by field instead of with Flags, because the position kind, the texture
// count and the texcoord sizes are packed numbers rather than single bits.
std::string LogFVF(DWORD fvf) {
  if (fvf == 0) return "0";
  std::string out;
  auto add = [&](const std::string& s) {
    if (!out.empty()) out += "|";
    out += s;
  };
  // The masked position field is looked up as one value; D3DFVF_XYZ|D3DFVF_DIFFUSE|D3DFVF_TEX1
  // (0x142) gives "D3DFVF_XYZ|D3DFVF_DIFFUSE|D3DFVF_TEX1".
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position) add(Lookup(kFvfPositions, position));
  if (fvf & D3DFVF_NORMAL) add("D3DFVF_NORMAL");
  if (fvf & D3DFVF_PSIZE) add("D3DFVF_PSIZE");
  if (fvf & D3DFVF_DIFFUSE) add("D3DFVF_DIFFUSE");
  if (fvf & D3DFVF_SPECULAR) add("D3DFVF_SPECULAR");
  // The texture count sits in its own bit field and is shifted down to a plain number, so a count
  // of 2 becomes "D3DFVF_TEX2".
  DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  char buf[40];
  if (texCount) {
    std::snprintf(buf, sizeof buf, "D3DFVF_TEX%u", texCount);
    add(buf);
  }
  // Each of the eight texture sets has a two-bit size field starting at bit 16.
  for (int i = 0; i < 8; ++i) {
    DWORD size = (fvf >> (16 + 2 * i)) & 3;
    // Size code 0 means two components, the default, so two-component sets are not written;
    // D3DFVF_TEXCOORDSIZE3(1) sets code 1 at bits 18 and 19 and is written back in that form.
    int components = size == D3DFVF_TEXTUREFORMAT1 ? 1 : size == D3DFVF_TEXTUREFORMAT3 ? 3
                     : size == D3DFVF_TEXTUREFORMAT4 ? 4 : 0;
    if (components) {
      std::snprintf(buf, sizeof buf, "D3DFVF_TEXCOORDSIZE%d(%d)", components, i);
      add(buf);
    }
  }
  // Everything from bit 16 up is excluded because the texcoord loop has already decoded it; any
  // other unnamed bits are appended in hex.
  DWORD rest = fvf & ~(DWORD)(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE |
                              D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK |
                              0xFFFF0000u);
  if (rest) add(LogHex(rest));
  return out;
}

std::string LogRenderState(D3DRENDERSTATETYPE state) { return Lookup(kRenderStates, state); }

// Chooses the value's format from the state it belongs to; any state not listed, such as
// D3DRS_ALPHAREF or the wrap states, is written in decimal.
std::string LogRenderStateValue(D3DRENDERSTATETYPE state, DWORD value) {
  switch (state) {
    // D3DRS_ZENABLE uses the D3DZB names, so TRUE appears as "D3DZB_TRUE" rather than "TRUE".
    case D3DRS_ZENABLE: return Lookup(kZB, value);
    case D3DRS_FILLMODE: return Lookup(kFill, value);
    case D3DRS_SHADEMODE: return Lookup(kShade, value);
    case D3DRS_CULLMODE: return Lookup(kCull, value);
    case D3DRS_ZFUNC:
    case D3DRS_ALPHAFUNC:
    case D3DRS_STENCILFUNC:
    case D3DRS_CCW_STENCILFUNC: return Lookup(kCmp, value);
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA: return Lookup(kBlend, value);
    case D3DRS_BLENDOP:
    case D3DRS_BLENDOPALPHA: return Lookup(kBlendOp, value);
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS: return Lookup(kStencilOp, value);
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE: return Lookup(kFog, value);
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE: return Lookup(kMcs, value);
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_COLORWRITEENABLE1:
    case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3: return Flags(kColorWrite, value);
    // On/off states go through LogBool, which writes TRUE or FALSE and falls back to decimal for
    // any other value.
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_LASTPIXEL:
    case D3DRS_DITHERENABLE:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_FOGENABLE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_STENCILENABLE:
    case D3DRS_CLIPPING:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_POINTSCALEENABLE:
    case D3DRS_MULTISAMPLEANTIALIAS:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
    case D3DRS_SCISSORTESTENABLE:
    case D3DRS_ANTIALIASEDLINEENABLE:
    case D3DRS_ENABLEADAPTIVETESSELLATION:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_SRGBWRITEENABLE:
    case D3DRS_SEPARATEALPHABLENDENABLE: return LogBool((BOOL)value);
    // Colours and bit masks are written as 0x%08X, so a colour appears as 0xAARRGGBB.
    case D3DRS_FOGCOLOR:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_AMBIENT:
    case D3DRS_BLENDFACTOR:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_MULTISAMPLEMASK: return LogHex(value);
    // These states hold float bits in the DWORD and are decoded by FloatBits.
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
    case D3DRS_TWEENFACTOR:
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_DEPTHBIAS:
    case D3DRS_MINTESSELLATIONLEVEL:
    case D3DRS_MAXTESSELLATIONLEVEL:
    case D3DRS_ADAPTIVETESS_X:
    case D3DRS_ADAPTIVETESS_Y:
    case D3DRS_ADAPTIVETESS_Z:
    case D3DRS_ADAPTIVETESS_W: return FloatBits(value);
    default: return LogDec(value);
  }
}

std::string LogStageState(D3DTEXTURESTAGESTATETYPE state) { return Lookup(kStageStates, state); }

// COLOROP and ALPHAOP take named operations, the argument states take selector-and-modifier
// values, and TEXCOORDINDEX and TEXTURETRANSFORMFLAGS fall through to decimal.
std::string LogStageStateValue(D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  switch (state) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP: return Lookup(kTextureOps, value);
    case D3DTSS_COLORARG0:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_RESULTARG: return TextureArg(value);
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET: return FloatBits(value);
    case D3DTSS_CONSTANT: return LogHex(value);
    default: return LogDec(value);
  }
}

std::string LogSamplerState(D3DSAMPLERSTATETYPE state) { return Lookup(kSamplerStates, state); }

// Address modes and filters are named, the border colour is hex, the LOD bias is float bits, and
// counts such as MAXANISOTROPY are decimal.
std::string LogSamplerStateValue(D3DSAMPLERSTATETYPE state, DWORD value) {
  switch (state) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW: return Lookup(kAddress, value);
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER: return Lookup(kFilter, value);
    case D3DSAMP_BORDERCOLOR: return LogHex(value);
    case D3DSAMP_MIPMAPLODBIAS: return FloatBits(value);
    case D3DSAMP_SRGBTEXTURE: return LogBool((BOOL)value);
    default: return LogDec(value);
  }
}

// Writes only the back-buffer size and format, windowed mode, automatic depth with its format, and
// the presentation interval; any other fields of the structure do not appear.
std::string LogPresentParameters(const D3DPRESENT_PARAMETERS* pp) {
  if (!pp) return "NULL";
  std::string out;
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%ux%u, ", pp->BackBufferWidth, pp->BackBufferHeight);
  out.append(buf).append(LogFormat(pp->BackBufferFormat));
  out.append(", Windowed=").append(LogBool(pp->Windowed));
  out.append(", AutoDepth=").append(LogBool(pp->EnableAutoDepthStencil));
  // The depth format is written even when automatic depth is off, as in "AutoDepth=FALSE
  // D3DFMT_UNKNOWN".
  out.append(" ").append(LogFormat(pp->AutoDepthStencilFormat));
  out.append(", Interval=").append(LogHex(pp->PresentationInterval)).append("}");
  return out;
}

}  // namespace d3d9sw

namespace d3d9log {

// Clearing and setting the flag under the mutex means no line written before this call can appear
// in the new capture.
void BeginCallCapture() {
  auto& sink = d3d9sw::Sink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  sink.captured.clear();
  sink.capturing = true;
}

// Setting the flag to false first, under the lock, ensures that no further line can be added to
// the vector as it is moved out.
std::vector<std::string> EndCallCapture() {
  auto& sink = d3d9sw::Sink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  sink.capturing = false;
  // The vector is moved out rather than copied; the next BeginCallCapture clears whatever remains
  // in it.
  return std::move(sink.captured);
}

}  // namespace d3d9log
