// hostile_files.h - the files a reader of outside files meets when a name is not what it seems: a
// directory, a FIFO nobody writes, a link to /dev/zero, a dangling link, a file its reader may not
// open, and a file far larger than any cap. Every reader's tests run the same table.
//
// Tests run as root here, whom file modes do not stop; the unreadable file (mode 000) is therefore
// read in a child process that first becomes the user "nobody", where the refusal is real.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace hostile {

struct HostileFile {
  std::string what;  // for messages: "a directory", "a FIFO", ...
  std::string path;
  bool unprivileged;  // read it through ReadAs: only an unprivileged process is refused
};

// Larger than every reader's cap (meshes 1 GiB, textures 2 GiB, shader sources 16 MiB).
constexpr uint64_t kBeyondEveryCap = (uint64_t{4} << 30) + 1;

class HostileFiles {
 public:
  // Makes the files in a fresh scratch folder; the over-large one is sparse, overLargeBytes long.
  explicit HostileFiles(uint64_t overLargeBytes = kBeyondEveryCap);
  ~HostileFiles();
  HostileFiles(const HostileFiles&) = delete;
  HostileFiles& operator=(const HostileFiles&) = delete;

  const std::vector<HostileFile>& Files() const { return files_; }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::vector<HostileFile> files_;
};

// Runs `read` in a child process that drops root for "nobody" first; its result comes back through
// a pipe. False when the child could not drop root or did not report (it crashed).
bool RunUnprivileged(void (*read)(void* context, void* result), void* context, void* result,
                     size_t resultSize);

// Calls read() for the file, in an unprivileged child process where the case needs one, and
// returns what it returned (a trivially copyable value: an HRESULT, an error code). *pRan is false
// when the child failed to report.
template <class Read>
auto ReadAs(const HostileFile& file, Read read, bool* pRan) -> decltype(read()) {
  using Result = decltype(read());
  static_assert(std::is_trivially_copyable_v<Result>);
  *pRan = true;
  if (!file.unprivileged) return read();
  Result result{};
  *pRan = RunUnprivileged(
      [](void* context, void* out) {
        Result value = (*static_cast<Read*>(context))();
        *static_cast<Result*>(out) = value;
      },
      &read, &result, sizeof result);
  return result;
}

}  // namespace hostile
