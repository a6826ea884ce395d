// hostile_files.cpp - making the hostile files, and reading as an unprivileged user.
#include "hostile_files.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace hostile {
namespace {

// The value 65534 is used both as the user id and as the group id.
constexpr uid_t kNobody = 65534;

// Check must follow the failing call directly, so that errno still describes that call.
void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("hostile files: cannot make " + what + ": " + std::strerror(errno));
}

}  // namespace

HostileFiles::HostileFiles(uint64_t overLargeBytes) {
  // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is passed.
  std::string pattern = (std::filesystem::temp_directory_path() / "hostile-XXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr, "a scratch folder");
  folder_ = pattern;
  // "nobody" must reach the files inside.
  Check(::chmod(folder_.c_str(), 0755) == 0, "the folder searchable");
  auto path = [&](const char* name) { return (folder_ / name).string(); };

  Check(::mkdir(path("directory").c_str(), 0755) == 0, "a directory");
  // The third field is true only for the unreadable file, whose description says it is read as
  // nobody.
  files_.push_back({"a directory", path("directory"), false});
  Check(::mkfifo(path("fifo").c_str(), 0644) == 0, "a FIFO");
  files_.push_back({"a FIFO nobody writes", path("fifo"), false});
  Check(::symlink("/dev/zero", path("zero").c_str()) == 0, "a link to /dev/zero");
  files_.push_back({"a link to /dev/zero", path("zero"), false});
  // The relative target "nothing-here" resolves inside the folder and is never created.
  Check(::symlink("nothing-here", path("dangling").c_str()) == 0, "a dangling link");
  files_.push_back({"a dangling link", path("dangling"), false});

  int fd = ::open(path("unreadable").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  Check(fd >= 0, "an unreadable file");
  // 17 is the length of the header text including its newline.
  Check(::write(fd, "xof 0302txt 0032\n", 17) == 17, "an unreadable file");
  ::close(fd);
  // Mode 0 is set after writing. The owner, or root, could still get past it, hence the reading as
  // nobody.
  Check(::chmod(path("unreadable").c_str(), 0) == 0, "an unreadable file");
  files_.push_back({"a file without read permission (read as nobody)", path("unreadable"), true});

  fd = ::open(path("huge").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  Check(fd >= 0, "an over-large file");
  // ftruncate sets the length to overLargeBytes without writing the data.
  Check(::ftruncate(fd, static_cast<off_t>(overLargeBytes)) == 0, "an over-large file");
  ::close(fd);
  files_.push_back({"an over-large file", path("huge"), false});
}

HostileFiles::~HostileFiles() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(folder_, ignored);
}

// The child writes exactly resultSize raw bytes of its buffer into the pipe. The parent copies
// them into result, so the result type must survive a byte copy.
bool RunUnprivileged(void (*read)(void* context, void* result), void* context, void* result,
                     size_t resultSize) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    // Groups are cleared and the gid is set before setuid, since after setuid the child may no
    // longer change them. A child not running as root reads as its current user.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(2);
    std::vector<unsigned char> buffer(resultSize);
    read(context, buffer.data());
    const bool written = ::write(fds[1], buffer.data(), resultSize) == static_cast<ssize_t>(resultSize);
    ::_exit(written ? 0 : 3);
  }
  ::close(fds[1]);
  size_t got = 0;
  // Reads are retried on EINTR and stop at end of file or on an error, leaving got short of
  // resultSize.
  while (got < resultSize) {
    const ssize_t n = ::read(fds[0], static_cast<unsigned char*>(result) + got, resultSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fds[0]);
  int status = 0;
  // The child is always waited for, with retries on EINTR, so it does not linger as a zombie.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Success needs the full result and an exit status of 0. The child exits with 2 when it cannot
  // drop privileges and 3 after a short write.
  return got == resultSize && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace hostile
