// read_file.cpp - open without blocking, check the kind and size with fstat, then read.
#include "read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace d3dx_file {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

template <class Container>
ReadError ReadInto(const char* pPath, uint64_t maxBytes, Container* pOut) noexcept {
  if (!pPath || !*pPath) return ReadError::NoName;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
  FileDescriptor file(::open(pPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) return errno == ENOENT || errno == ENOTDIR ? ReadError::Missing : ReadError::CannotOpen;
  struct stat status;
  if (::fstat(file.Get(), &status) != 0) return ReadError::CannotRead;
  if (!S_ISREG(status.st_mode)) return ReadError::NotRegular;
  if (status.st_size < 0 || static_cast<uint64_t>(status.st_size) > maxBytes) return ReadError::TooLarge;
  // A regular file never blocks; reads go back to the ordinary mode all the same.
  const int flags = ::fcntl(file.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);

  Container bytes;
  try {
    bytes.resize(static_cast<size_t>(status.st_size));
  } catch (...) {
    return ReadError::OutOfMemory;
  }
  // Exactly the size fstat gave: a file that grows meanwhile stays within the cap, one that
  // shrinks ends early.
  size_t nRead = 0;
  while (nRead < bytes.size()) {
    const ssize_t n = ::read(file.Get(), bytes.data() + nRead, bytes.size() - nRead);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadError::CannotRead;
    }
    if (n == 0) break;
    nRead += static_cast<size_t>(n);
  }
  bytes.resize(nRead);
  *pOut = std::move(bytes);
  return ReadError::None;
}

}  // namespace

const char* Describe(ReadError error) {
  switch (error) {
    case ReadError::None: return "read";
    case ReadError::NoName: return "no file name";
    case ReadError::Missing: return "file does not exist";
    case ReadError::CannotOpen: return "file cannot be opened";
    case ReadError::NotRegular: return "not a regular file";
    case ReadError::TooLarge: return "file is too large";
    case ReadError::CannotRead: return "file cannot be read";
    case ReadError::OutOfMemory: return "out of memory";
  }
  return "file cannot be read";
}

ReadError ReadRegularFile(const char* pPath, uint64_t maxBytes, std::vector<uint8_t>* pBytes) noexcept {
  return ReadInto(pPath, maxBytes, pBytes);
}

ReadError ReadRegularFile(const char* pPath, uint64_t maxBytes, std::string* pText) noexcept {
  return ReadInto(pPath, maxBytes, pText);
}

}  // namespace d3dx_file
