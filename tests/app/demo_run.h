// demo_run.h - running the demo's executable in a scratch folder, and building that folder.
//
// In: a working folder (with a copy of the repository's Media/ that a test may alter), a headless
// script and launcher options. Out: the exit code, what the run wrote to stderr, and the device's
// call log when asked for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace demo_test {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. With bWithMedia, it holds a copy of the built Media/ folder.
class ScratchDir {
 public:
  explicit ScratchDir(bool bWithMedia = true);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path Media() const { return m_path / "Media"; }
  void WriteFile(const std::string& relativePath, const std::string& content) const;
  std::string ReadFile(const std::string& relativePath) const;
  bool Exists(const std::string& relativePath) const;

 private:
  std::filesystem::path m_path;
};

struct DemoResult {
  int nExitCode = -999;     // the process's exit code; -999 when it did not exit normally
  std::string stderrText;   // everything written to stderr
  std::vector<std::string> vCalls;  // device call log lines (when asked for)
};

// Runs the demo headless in `dir` with `script` (one command per line). With bTraceCalls, the
// device writes its call log to a file in `dir`, returned in vCalls. Extra environment
// assignments ("NAME=value") and launcher options are passed on.
DemoResult RunDemo(const ScratchDir& dir, const std::string& script, bool bTraceCalls = false,
                   const std::vector<std::string>& vEnv = {}, const std::vector<std::string>& vArgs = {});

}  // namespace demo_test
