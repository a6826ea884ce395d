// demo_run.cpp - scratch folders and running the demo's executable as a child process.
//
// In: TESSALOON_DEMO_EXE and TESSALOON_MEDIA_DIR, compiled in by the build. Out: the helpers of
// demo_run.h. The child runs in the scratch folder with stderr sent to a file there.
#include "demo_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace demo_test {

namespace fs = std::filesystem;

// The name joins the process id with a counter shared by every ScratchDir in the process, so
// concurrent test processes and successive folders in one process get different paths; removing
// first clears a folder left by an earlier process that had the same id.
ScratchDir::ScratchDir(bool bWithMedia) {
  static std::atomic<int> s_nCounter{0};
  m_path = fs::temp_directory_path() /
           ("tessaloon_app_test_" + std::to_string(getpid()) + "_" + std::to_string(s_nCounter++));
  fs::remove_all(m_path);
  fs::create_directories(m_path);
  if (bWithMedia) fs::copy(TESSALOON_MEDIA_DIR, m_path / "Media", fs::copy_options::recursive);
}

// The error_code form reports a failed removal instead of throwing from the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(m_path, ec);
}

void ScratchDir::WriteFile(const std::string& relativePath, const std::string& content) const {
  fs::path p = m_path / relativePath;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

// A missing file yields an empty string, which the screenshot comparisons take as not written.
std::string ScratchDir::ReadFile(const std::string& relativePath) const {
  std::ifstream in(m_path / relativePath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ScratchDir::Exists(const std::string& relativePath) const { return fs::exists(m_path / relativePath); }

DemoResult RunDemo(const ScratchDir& dir, const std::string& script, bool bTraceCalls, const std::vector<std::string>& vEnv,
                   const std::vector<std::string>& vArgs) {
  dir.WriteFile("run.script", script);
  const fs::path stderrPath = dir.Path() / "run.stderr";
  const fs::path callsPath = dir.Path() / "run.calls";
  // Removed first so that a log left by an earlier run in the same folder is not read back when
  // this run writes none.
  fs::remove(callsPath);

  std::vector<std::string> vArgv = {TESSALOON_DEMO_EXE, "--backend=headless", "--script=run.script"};
  if (bTraceCalls) vArgv.push_back("--trace-calls=" + callsPath.string());
  vArgv.insert(vArgv.end(), vArgs.begin(), vArgs.end());

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only in the child: exit codes 120, 121 and 122 mark a failed chdir, stderr redirect or exec,
    // before the demo itself runs.
    if (chdir(dir.Path().c_str()) != 0) _exit(120);
    int fd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(121);
    dup2(fd, 2);
    close(fd);
    // Unset so the test process's own display and trace settings do not reach the run; vEnv is
    // applied afterwards, so a test can still set them.
    unsetenv("DISPLAY");
    unsetenv("TESSALOON_TRACE_CALLS");
    for (const std::string& assignment : vEnv) putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> vPtrs;
    for (std::string& a : vArgv) vPtrs.push_back(a.data());
    vPtrs.push_back(nullptr);
    execv(vPtrs[0], vPtrs.data());
    _exit(122);
  }
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);

  DemoResult result;
  // WEXITSTATUS gives 0 to 255; the int8_t cast maps 128 to 255 back to negative values, so 255
  // becomes -1. A run ended by a signal keeps -999.
  if (WIFEXITED(nStatus)) result.nExitCode = int(int8_t(WEXITSTATUS(nStatus)));  // -1 arrives as 255
  result.stderrText = dir.ReadFile("run.stderr");
  if (bTraceCalls) {
    std::ifstream in(callsPath);
    for (std::string line; std::getline(in, line);) result.vCalls.push_back(line);
  }
  return result;
}

}  // namespace demo_test
