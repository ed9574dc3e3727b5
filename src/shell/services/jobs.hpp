#pragma once
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace orvi::shell::services {
// Worker threads of one service. Each job gets a stop token that is triggered when the owner
// goes away; the owner then waits for its jobs, so none outlives what it borrowed.
class Jobs {
 public:
  Jobs() = default;
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;
  ~Jobs() {
    std::lock_guard lock(mutex_);
    for (auto& job : jobs_) job.thread.request_stop();
    jobs_.clear();  // joins
  }

  void run(std::function<void(std::stop_token)> work) {
    std::lock_guard lock(mutex_);
    jobs_.remove_if([](const Job& job) { return job.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    jobs_.push_back(Job{done, std::jthread([work = std::move(work), done](std::stop_token stop) {
                          work(stop);
                          done->store(true);
                        })});
  }

 private:
  struct Job {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex mutex_;
  std::list<Job> jobs_;
};
}  // namespace orvi::shell::services
