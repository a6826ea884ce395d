// modules.cpp - module handles: GetModuleHandleA and the handle of the executable.
//
// The executable's module is the one that holds the program's linked-in templates. A file name is
// matched without case against the executable's file name (read from /proc/self/exe) and the shared
// libraries loaded into the process; "name.exe" also matches "name", because Linux executables
// carry no extension. Shared libraries are found but hold no templates.
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "core_state.h"

namespace win32::core {
namespace {

// The executable's handle is the address of this object: unique, nonzero, and never the address of
// a shared library's image.
const char g_executableModuleTag = 0;

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExecutableFileName() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return std::string();
  buffer[n] = 0;
  return BaseName(buffer);
}

bool NameMatches(const std::string& wanted, const std::string& fileName) {
  if (fileName.empty()) return false;
  std::string a = Lower(wanted);
  std::string b = Lower(fileName);
  if (a == b) return true;
  static const std::string kExe = ".exe";
  return a.size() > kExe.size() && a.compare(a.size() - kExe.size(), kExe.size(), kExe) == 0 &&
         a.substr(0, a.size() - kExe.size()) == b;
}

struct LibrarySearch {
  std::string wanted;
  HMODULE found = nullptr;
};

int VisitLibrary(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<LibrarySearch*>(data);
  if (!info->dlpi_name || !*info->dlpi_name || info->dlpi_addr == 0) return 0;
  if (NameMatches(search->wanted, BaseName(info->dlpi_name))) {
    search->found = reinterpret_cast<HMODULE>(info->dlpi_addr);
    return 1;
  }
  return 0;
}

}  // namespace

HINSTANCE ExecutableModule() {
  return reinterpret_cast<HINSTANCE>(const_cast<char*>(&g_executableModuleTag));
}

bool IsExecutableModule(HINSTANCE hInstance) { return hInstance == ExecutableModule(); }

}  // namespace win32::core

using namespace win32;
using namespace win32::core;

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return ExecutableModule();
  if (NameMatches(lpModuleName, ExecutableFileName())) return ExecutableModule();
  LibrarySearch search;
  search.wanted = lpModuleName;
  dl_iterate_phdr(VisitLibrary, &search);
  if (!search.found) SetError(ERROR_MOD_NOT_FOUND);
  return search.found;
}
