// worker_pool.h - the threads that rasterize tiles.
//
// In: a number of independent tasks. Out: each task run exactly once, spread over the pool's
// threads and the calling thread; Run returns when all are done. Which thread runs a task never
// changes its result, because tasks share no writable data.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace d3d9sw {

class WorkerPool {
 public:
  // `threads` counts the caller: 1 runs every task on the calling thread.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Run(int taskCount, const std::function<void(int)>& task);
  int Threads() const { return (int)workers_.size() + 1; }

 private:
  void WorkerLoop();
  void Drain();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* task_ = nullptr;
  int taskCount_ = 0;
  int nextTask_ = 0;
  int finished_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
};

// The thread count for new devices: SetRasterThreadCount, else TESSALOON_RASTER_THREADS, else
// one per core.
int DefaultRasterThreads();

}  // namespace d3d9sw
