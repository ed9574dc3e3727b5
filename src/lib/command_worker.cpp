/*
 * Runs queued commands on one thread per lane and returns their results through post. queue
 * records the responder under a fresh id in the shared Waiting map, then pushes a job onto its
 * lane's deque under mutex_; each lane thread takes jobs in order, and finish posts a task that
 * answers by id and then carries out any requested exit.
 */
#include "lib/command_worker.hpp"

#include <unistd.h>

namespace orvi::app {
// What a command body sees of the application on the worker thread: the states, and an
// exit request that is carried out on the main thread once the answer has gone out.
class CommandWorker::Handle final : public AppHandle {
 public:
  explicit Handle(StateRegistry& states) : states_(states) {}
  StateRegistry& states() override { return states_; }
  // Only records the code; the posted task in finish hands it to exit_ after the answer has gone
  // out.
  bool request_exit(int code) override {
    exit_code = code;
    return true;
  }
  // Not reached: request_exit always queues.
  [[noreturn]] void exit_now(int code) override { _exit(code); }
  std::optional<int> exit_code;

 private:
  StateRegistry& states_;
};

CommandWorker::CommandWorker(StateRegistry& states, Post post, std::function<void(int)> exit,
                             std::span<const Command> table)
    : states_(states), table_(table), post_(std::move(post)), exit_(std::move(exit)) {
  for (auto& queue : queues_) queue.thread = std::thread([this, &queue] { loop(queue); });
}

CommandWorker::~CommandWorker() {
  stop();
  for (auto& queue : queues_) queue.thread.join();
}

void CommandWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Cleared jobs leave their responders in Waiting, where they are never called.
    for (auto& queue : queues_) queue.jobs.clear();
  }
  wake_.notify_all();
}

bool CommandWorker::queue(std::string name, ArgumentBody body, Respond&& respond) {
  const Command* command = find_command(name, table_);
  if (!command) return false;
  // No lock is needed here, because queue and the posted tasks that read Waiting both run on the
  // main thread.
  const std::uint64_t id = waiting_->next_id++;
  waiting_->responders.emplace(id, std::move(respond));
  {
    std::lock_guard lock(mutex_);
    // After stop the responder stays registered but no job is queued, and true is still returned
    // because the name was found.
    if (stopping_) return true;
    queues_[static_cast<std::size_t>(command->lane)].jobs.push_back(
        Job{id, command, std::move(name), std::move(body)});
  }
  wake_.notify_all();
  return true;
}

void CommandWorker::loop(Queue& queue) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue.jobs.empty(); });
      if (stopping_) return;
      job = std::move(queue.jobs.front());
      queue.jobs.pop_front();
    }
    Handle handle(states_);
    CommandResult result = nullptr;
    CommandRequest request{std::move(job.name), std::move(job.body), handle,
                           [&](CommandResult r) { result = std::move(r); }};
    run_command(*job.command, request);
    finish(job.id, std::move(result), handle.exit_code);
  }
}

void CommandWorker::finish(std::uint64_t id, CommandResult result, std::optional<int> exit_code) {
  // The task holds its own copies of waiting_ and exit_, so it stays usable even if it runs after
  // the worker is destroyed.
  post_([waiting = waiting_, exit = exit_, id, result = std::move(result), exit_code]() mutable {
    auto it = waiting->responders.find(id);
    if (it != waiting->responders.end()) {
      auto respond = std::move(it->second);
      waiting->responders.erase(it);
      respond(std::move(result));
    }
    if (exit_code) exit(*exit_code);
  });
}
}  // namespace orvi::app
