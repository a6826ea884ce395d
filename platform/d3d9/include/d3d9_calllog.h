// d3d9_calllog.h - the call log of the software Direct3D 9 device.
//
// Every IDirect3D9 and IDirect3DDevice9 call (and Direct3DCreate9) produces one line: the method
// name, then its arguments in parentheses separated by ", ". Arguments are written as follows:
//   - enumerations and flags by their symbolic names where known (D3DRS_FILLMODE, D3DFILL_SOLID,
//     D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER); a value with no name as a decimal number;
//   - values of render, sampler and texture-stage states symbolically where the state has named
//     values, otherwise in decimal (TRUE/FALSE for boolean states, 0x%08X for colours and masks,
//     and floats stored in a DWORD as %g);
//   - objects as kind#n, n counting the objects a device created from 1 in creation order, one
//     count for all kinds: vb#, ib#, tex#, cube#, surf#, vs#, ps#, decl#, swapchain#; the device is
//     dev#n and the Direct3D object d3d#n (counted per process); a null object as NULL;
//   - other pointers as ptr (or NULL), floats as %g, colours as 0xAARRGGBB.
// Example: SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID)   SetTexture(0, tex#3)
//          DrawPrimitiveUP(D3DPT_LINELIST, 100, ptr, 16)   Present(NULL, NULL, NULL, NULL)
// Results are not logged. The log is on when TESSALOON_TRACE_CALLS names a file (lines are
// appended and flushed per line) or while a capture is running.
#pragma once

#include <string>
#include <vector>

namespace d3d9log {

// Starts collecting call lines in memory (in addition to any file). Clears earlier lines.
void BeginCallCapture();
// Stops collecting and returns the lines collected since BeginCallCapture.
std::vector<std::string> EndCallCapture();

}  // namespace d3d9log
