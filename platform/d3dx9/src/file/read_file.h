// read_file.h - the one way D3DX reads a file named from outside (meshes, textures, shader
// sources and their #includes) into memory.
//
// A name can lead anywhere: to a directory, a FIFO that nobody writes, a device that never ends
// (/dev/zero), a dangling link or a file of many gigabytes. The file is opened without blocking,
// accepted only when it is a regular file, and refused unread when it is larger than the caller's
// cap, so a hostile name costs at most one open() and one fstat(). Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx_file {

enum class ReadError {
  None,
  NoName,       // null or empty name
  Missing,      // no such file, or a link to nothing
  CannotOpen,   // no permission, a link loop, ...
  NotRegular,   // a directory, FIFO, socket or device
  TooLarge,     // above the caller's cap
  CannotRead,   // an I/O error while reading
  OutOfMemory,  // the bytes could not be held
};

// A short phrase for messages: "not a regular file", "larger than the limit", ...
const char* Describe(ReadError error);

// Reads the whole file into *pBytes (*pText). On failure the output is left untouched.
ReadError ReadRegularFile(const char* pPath, uint64_t maxBytes, std::vector<uint8_t>* pBytes) noexcept;
ReadError ReadRegularFile(const char* pPath, uint64_t maxBytes, std::string* pText) noexcept;

}  // namespace d3dx_file
