// worker_pool.cpp - a fixed pool of threads that share out the tasks of one Run at a time.
#include "worker_pool.h"

#include <atomic>
#include <cstdlib>

#include <d3d9_software.h>

namespace d3d9sw {
namespace {
std::atomic<int> g_requestedThreads{0};
}

void SetRasterThreadCount(int count) { g_requestedThreads.store(count < 0 ? 0 : count); }

int DefaultRasterThreads() {
  int requested = g_requestedThreads.load();
  if (requested > 0) return requested;
  if (const char* env = std::getenv("TESSALOON_RASTER_THREADS")) {
    int n = std::atoi(env);
    if (n > 0) return n;
  }
  unsigned cores = std::thread::hardware_concurrency();
  return cores ? (int)cores : 1;
}

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

// Takes tasks until none is left; called with the mutex held, returns with it held.
void WorkerPool::Drain() {
  std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
  while (nextTask_ < taskCount_) {
    int index = nextTask_++;
    const std::function<void(int)>* task = task_;
    lock.unlock();
    (*task)(index);
    lock.lock();
    if (++finished_ == taskCount_) done_.notify_all();
  }
  lock.release();
}

void WorkerPool::WorkerLoop() {
  unsigned seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    lock.release();  // the mutex stays held; Drain adopts it and returns with it held
    Drain();
    lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
  }
}

void WorkerPool::Run(int taskCount, const std::function<void(int)>& task) {
  if (taskCount <= 0) return;
  if (workers_.empty()) {
    for (int i = 0; i < taskCount; ++i) task(i);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  task_ = &task;
  taskCount_ = taskCount;
  nextTask_ = 0;
  finished_ = 0;
  ++generation_;
  wake_.notify_all();
  lock.release();
  Drain();
  lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
  done_.wait(lock, [&] { return finished_ == taskCount_; });
  task_ = nullptr;
  taskCount_ = 0;
}

}  // namespace d3d9sw
