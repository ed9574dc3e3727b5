#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "lib/command_worker.hpp"

namespace orvi::test {
// The main loop as the worker sees it: posted tasks wait here until the test runs them.
struct MainLoop {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<app::CommandWorker::Task> tasks;
  app::CommandWorker::Post post() {
    return [this](app::CommandWorker::Task task) {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
      posted.notify_all();
    };
  }
  // Runs posted tasks on this thread until `done` holds (10 s at most, for a hung worker).
  template <class Pred>
  bool run_until(Pred done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      std::unique_lock lock(mutex);
      if (!posted.wait_until(lock, until, [&] { return !tasks.empty(); })) return false;
      auto task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
    }
    return true;
  }
};

}  // namespace orvi::test
