// test_failures.cpp - armed call failures for tests: a list of (method, calls to let through),
// shared by all devices of the process and guarded by a mutex, since draws run on workers.
#include "test_failures.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "d3d9_software.h"

namespace d3d9sw {
namespace {

struct ArmedFailure {
  std::string method;
  int skip;
};

std::mutex g_mutex;
std::vector<ArmedFailure> g_armed;
std::atomic<int> g_armedCount{0};

}  // namespace

void FailCallForTesting(const char* method, int skip) {
  if (!method) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_armed.push_back({method, std::max(skip, 0)});
  g_armedCount = static_cast<int>(g_armed.size());
}

int PendingTestFailures() { return g_armedCount.load(); }

void ClearTestFailures() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_armed.clear();
  g_armedCount = 0;
}

bool TakeTestFailure(const char* method) {
  if (g_armedCount.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_armed.begin(); it != g_armed.end(); ++it) {
    if (it->method != method) continue;
    if (it->skip > 0) {
      --it->skip;
      return false;
    }
    g_armed.erase(it);
    g_armedCount = static_cast<int>(g_armed.size());
    return true;
  }
  return false;
}

}  // namespace d3d9sw
