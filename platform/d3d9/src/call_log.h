// call_log.h - writing the device call log (format in d3d9_calllog.h).
//
// In: a method name and its arguments, already turned into text by the helpers below.
// Out: one line in the trace file and/or the in-memory capture. Arguments are formatted only
// when the log is on (D3D9_LOG evaluates nothing otherwise), so a silent log costs one test.
#pragma once

#include <initializer_list>
#include <string>

#include <d3d9.h>

namespace d3d9sw {

bool CallLogOn();
void WriteCall(const char* method, std::initializer_list<std::string> args);

// Objects that appear in the log carry their name (kind#n).
struct LoggedObject {
  std::string logName;
  virtual ~LoggedObject() = default;
};

std::string LogDec(long long value);
std::string LogHex(DWORD value);  // 0x%08X
std::string LogFloat(double value);
std::string LogPtr(const void* p);                 // ptr or NULL
std::string LogObj(const IUnknown* object);        // kind#n or NULL
std::string LogBool(BOOL value);                   // TRUE, FALSE or the number
std::string LogRect(const RECT* r);                // {l, t, r, b} or NULL
std::string LogFormat(D3DFORMAT format);
std::string LogPool(D3DPOOL pool);
std::string LogUsage(DWORD usage);
std::string LogLockFlags(DWORD flags);
std::string LogFVF(DWORD fvf);
std::string LogClearFlags(DWORD flags);
std::string LogPrimitive(D3DPRIMITIVETYPE type);
std::string LogTransform(D3DTRANSFORMSTATETYPE state);
std::string LogMatrix(const D3DMATRIX* m);
std::string LogDevType(D3DDEVTYPE type);
std::string LogCreateFlags(DWORD flags);
std::string LogRenderState(D3DRENDERSTATETYPE state);
std::string LogRenderStateValue(D3DRENDERSTATETYPE state, DWORD value);
std::string LogStageState(D3DTEXTURESTAGESTATETYPE state);
std::string LogStageStateValue(D3DTEXTURESTAGESTATETYPE state, DWORD value);
std::string LogSamplerState(D3DSAMPLERSTATETYPE state);
std::string LogSamplerStateValue(D3DSAMPLERSTATETYPE state, DWORD value);
std::string LogPresentParameters(const D3DPRESENT_PARAMETERS* pp);
std::string LogCubeFace(D3DCUBEMAP_FACES face);

}  // namespace d3d9sw

#define D3D9_LOG(method, ...)                                       \
  do {                                                              \
    if (::d3d9sw::CallLogOn()) ::d3d9sw::WriteCall(method, {__VA_ARGS__}); \
  } while (0)
